/*
 * Checks residues, the peptides and nucleotides that hang as children under their atoms, so that
 * an atom is a parent of its residue. The tests build a small alanine, then look up members and
 * names, delete from either side, set the model, and write and read records. Record tests write
 * into a memory stream, compare it byte for byte with a record put together by hand, and read such
 * bytes back through a card. Atom references in records depend on serial numbers, so atoms must be
 * numbered before a residue is written.
 */
#include "core/model/Residue.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/model/PseudoCenter.h"
#include "core/records/Card.h"

#include "../model/RecordBytes.h"

#include <gtest/gtest.h>

namespace {

// N, CA, C, O bonded in a row, all members of one alanine.
CPeptide* BuildAlanine(CFragment& fragment)
{
    const char* names[] = {"N", "CA", "C", "O"};
    const int elements[] = {7, 6, 6, 8};
    for (int i = 0; i < 4; ++i)
        fragment.AddNamedAtom(names[i], elements[i], 4, 0, 1.5 * i, 0, 0);
    for (int i = 0; i < 3; ++i)
        fragment.AddLinkByIndex(i, i + 1, 1);
    CPeptide* pPeptide = fragment.AddPeptide("ALA");
    pPeptide->m_name = "ALA12";
    pPeptide->m_chain = 2;
    // The order of these calls sets the order of the residue's parents, which AtomAt and the
    // member references in the record follow.
    for (auto& pAtom : fragment.m_atoms)
        pAtom->AddChild(pPeptide);
    // The backbone fields are set apart from the parent list and are written to the record as a
    // second group of references.
    pPeptide->m_nitrogen = fragment.m_atoms[0].get();
    pPeptide->m_alphaCarbon = fragment.m_atoms[1].get();
    pPeptide->m_carbonylCarbon = fragment.m_atoms[2].get();
    pPeptide->m_carbonylOxygen = fragment.m_atoms[3].get();
    return pPeptide;
}

} // namespace

TEST(CResidueTables, AminoAcidAndBaseCodes)
{
    // Codes run from 1 to 20 for amino acids and from 1 to 5 for bases. An unknown name gives 0,
    // and a code outside the range gives an empty name.
    EXPECT_EQ(CPeptide::AminoAcidCode("GLY"), 1);
    EXPECT_EQ(CPeptide::AminoAcidCode("PRO"), 20);
    EXPECT_EQ(CPeptide::AminoAcidCode("HOH"), 0);
    EXPECT_EQ(CPeptide::AminoAcidCode(""), 0);
    EXPECT_EQ(CPeptide::AminoAcidName(11), "TYR");
    EXPECT_EQ(CPeptide::AminoAcidName(0), "");
    EXPECT_EQ(CPeptide::AminoAcidName(21), "");
    EXPECT_EQ(CNucleotide::BaseCode("U"), 5);
    EXPECT_EQ(CNucleotide::BaseCode("X"), 0);
    EXPECT_EQ(CNucleotide::BaseName(2), "G");
    EXPECT_EQ(CNucleotide::BaseName(6), "");

    CFragment fragment;
    EXPECT_EQ(fragment.AddPeptide("TRP")->m_aminoAcid, 12);
    EXPECT_EQ(fragment.AddNucleotide("C")->m_base, 4);
    EXPECT_EQ(fragment.m_metas[0]->GetClass(), QV_PEPTIDE);
    EXPECT_EQ(fragment.m_metas[1]->GetClass(), QV_NUCLEOTIDE);
}

TEST(CResidueMembers, AtomAtChainAndFullName)
{
    CFragment fragment;
    CPeptide* pPeptide = BuildAlanine(fragment);
    // The point becomes the fifth parent, at index 4, so AtomAt(4) meets an entity that is no atom
    // while AtomAt(5) is past the end.
    auto pPoint = std::make_unique<CPseudoCenter>("P", 0);
    pPoint->AddChild(pPeptide);
    EXPECT_EQ(pPeptide->AtomAt(0), fragment.m_atoms[0].get());
    EXPECT_EQ(pPeptide->AtomAt(3), fragment.m_atoms[3].get());
    EXPECT_EQ(pPeptide->AtomAt(-1), nullptr);
    EXPECT_EQ(pPeptide->AtomAt(4), nullptr); // the point is not an atom
    EXPECT_EQ(pPeptide->AtomAt(5), nullptr);
    // Both sides are undone, the point's child list and the residue's parent list, because the
    // point is destroyed before the fragment that owns the residue.
    pPoint->RemoveChild(pPeptide);
    pPeptide->RemoveParent(pPoint.get());

    // Chain 2 shows as the letter B before the residue name. The search needs no chain and ignores
    // case.
    EXPECT_EQ(fragment.m_atoms[1]->GetFullName(), "B:ALA12\\CA");
    EXPECT_EQ(fragment.FindEntity("ala12\\ca"), fragment.m_atoms[1].get());
}

TEST(CResidueMembers, DeletingTheResidueDeletesItsAtomsButNotTheOtherWayRound)
{
    CFragment whole;
    CPeptide* pPeptide = BuildAlanine(whole);
    CreatedEntities created;
    // Delete only marks the entities; they stay in the fragment's lists until PurgeDeleted, so the
    // loop below can still visit them.
    pPeptide->Delete(created);
    for (const auto& pAtom : whole.m_atoms)
        EXPECT_TRUE(pAtom->IsDeleting());
    pPeptide->Delete(created); // a second deletion does nothing
    whole.PurgeDeleted();
    EXPECT_TRUE(whole.m_atoms.empty());
    EXPECT_TRUE(whole.m_metas.empty());

    CFragment one;
    pPeptide = BuildAlanine(one);
    CreatedEntities replacements;
    // Losing one member, the oxygen, ends the residue, but the other atoms stay and no longer
    // report one.
    one.m_atoms[3]->Delete(replacements);
    EXPECT_TRUE(pPeptide->IsDeleting());
    EXPECT_FALSE(one.m_atoms[0]->IsDeleting());
    EXPECT_EQ(one.m_atoms[0]->Residue(), nullptr);
    // What the deletion created is handed to the fragment before the marked entities are purged.
    one.AdoptEntities(replacements, true);
    one.PurgeDeleted();
    EXPECT_TRUE(one.m_metas.empty());
    EXPECT_EQ(one.m_atoms[0]->m_name, "N");
}

TEST(CResidueMembers, SetModelReachesAtomsAndTheirBonds)
{
    CFragment fragment;
    CPeptide* pPeptide = BuildAlanine(fragment);
    CCenter* pOutside = fragment.AddAtom(6, 4, 0, -1.5, 0, 0);
    // This bond has one end in the residue and one outside. It follows the residue's model, while
    // the outside atom keeps its own.
    CLink* pToNext = fragment.AddLink(pOutside, fragment.m_atoms[0].get(), 1);
    EXPECT_TRUE(pPeptide->SetModel(0x8));
    EXPECT_EQ(pPeptide->GetModel(), 0x8u);
    EXPECT_EQ(fragment.m_atoms[2]->GetModel(), 0x8u);
    EXPECT_EQ(fragment.m_links[1]->GetModel(), 0x8u);
    EXPECT_EQ(pToNext->GetModel(), 0x8u);
    EXPECT_EQ(pOutside->GetModel(), 0u);
    // Setting the same model again reports that nothing changed.
    EXPECT_FALSE(pPeptide->SetModel(0x8));
}

TEST(CResidueRecord, PeptideRoundTripsWithBackbone)
{
    CFragment fragment;
    CPeptide* pPeptide = BuildAlanine(fragment);
    pPeptide->m_secondaryStructure = 1;
    pPeptide->m_residueNumber = 12;
    // Gives the atoms the serials 0 to 3, which the references below carry.
    fragment.NumberAtoms();
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(pPeptide->Write(out));
    CRecordBytes expected(0xBD000180);
    // Name, chain, residue type, secondary structure, residue number, amino acid code (2 for ALA)
    // and the number of member atoms, 4, which tells how many references follow before the
    // backbone.
    expected.Str("ALA12").I16(2).Str("ALA").I16(1).I32(12).I16(2).I16(4);
    expected.Ref(1, 0).Ref(1, 1).Ref(1, 2).Ref(1, 3);
    expected.Ref(1, 1).Ref(1, 2).Ref(1, 3).Ref(1, 0); // CA, C, O, N
    EXPECT_EQ(StreamBytes(out), expected.Bytes());

    // An insertion code makes the record longer: twelve zero bytes and then the code. Without one,
    // as in the first write, the record ends after the backbone.
    pPeptide->m_insertionCode = 'B';
    CStream tailed;
    ASSERT_TRUE(tailed.OpenMemory());
    ASSERT_TRUE(pPeptide->Write(tailed));
    CRecordBytes withTail = expected;
    withTail.U32(0).U64(0).U8('B');
    EXPECT_EQ(StreamBytes(tailed), withTail.Bytes());

    std::vector<uint8_t> bytes = withTail.Bytes();
    CStream in;
    ASSERT_TRUE(in.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
    CCard card;
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&in, id));
    // References are resolved by position in the atom list, so four plain carbons will do: the
    // nitrogen field simply points to the first of them.
    CFragment target;
    for (int i = 0; i < 4; ++i)
        target.AddAtom(6, 4, 0, i, 0, 0);
    target.m_metas.push_back(CPeptide::ReadRecord(card, target.m_atoms));
    const auto* pRead = static_cast<const CPeptide*>(target.m_metas[0].get());
    EXPECT_EQ(pRead->m_name, "ALA12");
    EXPECT_EQ(pRead->m_chain, 2);
    EXPECT_EQ(pRead->m_residueNumber, 12);
    EXPECT_EQ(pRead->m_secondaryStructure, 1);
    EXPECT_EQ(pRead->m_aminoAcid, 2);
    EXPECT_EQ(pRead->m_insertionCode, 'B');
    EXPECT_EQ(pRead->NumberOfParents(), 4u);
    EXPECT_EQ(pRead->m_alphaCarbon, target.m_atoms[1].get());
    EXPECT_EQ(pRead->m_nitrogen, target.m_atoms[0].get());
}

TEST(CResidueRecord, NucleotideOutOfRangeValuesAndShortRecord)
{
    std::vector<std::unique_ptr<CCenter>> atoms;
    atoms.push_back(std::make_unique<CCenter>("P", 15, 4, 0, 0, 0, 0, -1, 0, 0, 0));
    CRecordBytes record(0xBD000170);
    // Chain 27 and secondary structure 4 are out of range and read as 0. Two members are
    // announced, but the reference (17, 9) finds no atom, so one parent remains.
    record.Str("A5").I16(27).Str("A").I16(4).I32(5).I16(1).I16(2).Ref(1, 0).Ref(17, 9);
    // Both (0, 0) and (17, 0) give a null pointer, even though an atom 0 exists: the first number
    // of a reference has to fit as well.
    record.Ref(0, 0).Ref(1, 0).Ref(1, 0).Ref(17, 0).Ref(1, 0); // 3', 5', O1P, O2P, P
    std::vector<uint8_t> bytes = record.Bytes();
    CStream in;
    ASSERT_TRUE(in.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
    CCard card;
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&in, id));
    std::unique_ptr<CNucleotide> pRead = CNucleotide::ReadRecord(card, atoms);
    EXPECT_EQ(pRead->m_chain, 0);
    EXPECT_EQ(pRead->m_secondaryStructure, 0);
    EXPECT_EQ(pRead->m_base, 1);
    EXPECT_EQ(pRead->Parents().ToVector(), (std::vector<CEntity*>{atoms[0].get()}));
    EXPECT_EQ(pRead->m_threePrimeOxygen, nullptr);
    EXPECT_EQ(pRead->m_fivePrimeOxygen, atoms[0].get());
    EXPECT_EQ(pRead->m_phosphateOxygen2, nullptr);
    EXPECT_EQ(pRead->m_phosphorus, atoms[0].get());
    // The record stops after the references, so the values of the tail keep 0.
    EXPECT_EQ(pRead->GetColor(), 0u);
    EXPECT_EQ(pRead->m_insertionCode, 0);
    // The atom outlives the residue, so it drops it from its children here. The residue's own
    // parent list still holds the atom, and the write below counts it.
    atoms[0]->RemoveChild(pRead.get());

    pRead->m_chain = 1;
    pRead->m_phosphorus = atoms[0].get();
    // No fragment numbers this atom, so its serial is set by hand.
    atoms[0]->m_serial = 0;
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(pRead->Write(out));
    CRecordBytes expected(0xBD000170);
    // What was read as 0 or null is written that way: secondary structure 4 comes out as 0, the
    // member count as 1, and the (17, 0) reference as (0, 0).
    expected.Str("A5").I16(1).Str("A").I16(0).I32(5).I16(1).I16(1).Ref(1, 0);
    expected.Ref(0, 0).Ref(1, 0).Ref(1, 0).Ref(0, 0).Ref(1, 0);
    EXPECT_EQ(StreamBytes(out), expected.Bytes());
}
