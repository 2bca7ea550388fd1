/*
 * Checks that a fragment survives being written to a binary record stream and read back, and how
 * the reader treats odd or broken records. Write and Read wrap the two directions over memory;
 * Header, AtomRecord, BondRecord and Join compose streams by hand, which fixes the byte layout
 * independently of the writer. Records refer to each other by kind and zero-based serial, where
 * kind 1 is an atom, 17 a point, 33 a bond and 0 an absent reference, so the order of records in a
 * hand-made stream decides what a reference means. Writing also changes the fragment it is given,
 * by moving centroid atoms and numbering groups.
 */
#include "core/model/Fragment.h"

#include "core/model/CFD.h"
#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Cycle.h"
#include "core/model/EntityArena.h"
#include "core/model/Het.h"
#include "core/model/HydrogenBond.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/SuperCenter.h"
#include "core/model/Transition.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"
#include "RecordBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
// Spelled out here as literals so that a changed tag in the writer shows up as a difference in the
// bytes.
constexpr uint32_t kHeader = 0xBD000350;
constexpr uint32_t kAtom = 0xBD000010;
constexpr uint32_t kBond = 0xBD000020;
constexpr uint32_t kCentroid = 0xBD000030;
constexpr uint32_t kDistance = 0xBD000040;
constexpr uint32_t kPoint = 0xBD000070;
constexpr uint32_t kPlane = 0xBD000080;
constexpr uint32_t kArrow = 0xBD000110;
constexpr uint32_t kRing = 0xBD000320;
constexpr uint32_t kHBond = 0xBD000330;
constexpr uint32_t kSuper = 0xBD000340;
constexpr uint32_t kFeatureGroup = 0xBD000441;

// The fragment is not const because writing reorders its atoms and assigns serials. EXPECT is used
// since a fatal assertion can only stand in a function without a return value.
std::vector<uint8_t> Write(CFragment& fragment)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(fragment.WriteStream(stream));
    return StreamBytes(stream);
}

// Nothing separates the records, so a record's place among those of its kind is its serial.
std::vector<uint8_t> Join(const std::vector<CRecordBytes>& records)
{
    std::vector<uint8_t> bytes;
    for (const CRecordBytes& record : records) {
        // Held in a local so that both iterators of the insertion belong to the same vector.
        std::vector<uint8_t> one = record.Bytes();
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// Outcome of one read. A false ok does not mean an empty fragment: what was read before the
// failure stays in it.
struct CReadResult
{
    bool ok = false;
    uint64_t modelMask = 0;
    CMsgStack messages;
};

// The bytes are taken by value, so the extra one appended here never reaches the caller, and the
// size passed on leaves it out. The result is returned on failure too, so a test can look at the
// messages and the partly filled fragment.
CReadResult Read(std::vector<uint8_t> bytes, CFragment& fragment)
{
    CReadResult result;
    CStream stream;
    bytes.push_back(0); // a valid pointer for an empty stream
    EXPECT_TRUE(stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size() - 1)));
    result.ok = fragment.ReadStream(stream, result.modelMask, result.messages);
    return result;
}

// The status tells the reader how to take stored folds of zero; with 1 they become unset.
CRecordBytes Header(const std::string& name, int32_t status)
{
    return std::move(CRecordBytes(kHeader).Str(name).I32(status));
}

// An atom record without tail.
CRecordBytes AtomRecord(const std::string& name, int16_t element, double x, int16_t fold = 0,
                        int16_t massNumber = 0)
{
    // The mass number defaults to 0 here, whereas the writer stores 12 for a plain carbon, so
    // comparisons with written bytes must pass the 12. Optional tail fields are appended to this
    // record in the order colour word, model word, charge.
    return std::move(CRecordBytes(kAtom)
                         .Str(name)
                         .I32(0)
                         .I16(element)
                         .I16(massNumber)
                         .I16(4)
                         .I16(0)
                         .I16(fold)
                         .F64(x)
                         .F64(0.0)
                         .F64(0.0));
}

CRecordBytes BondRecord(const std::string& name, int32_t a, int32_t b)
{
    // Both atoms are given by serial and may name an atom that does not exist or comes later in
    // the stream. The bond is single with a stored fold of 0.
    return std::move(CRecordBytes(kBond).Str(name).Ref(1, a).Ref(1, b).I16(1).I16(0).I16(0));
}

// Counts warnings only, so an error with the same text does not satisfy it.
bool HasWarningAbout(const CMsgStack& messages, const std::string& part)
{
    for (const CMsgRecord& record : messages.Records()) {
        if (record.m_type == kMsgWarning && record.m_text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// Every record kind the stream knows, each with its flags and tail set.
void BuildEveryKind(CFragment& f)
{
    f.m_name = "every";
    // Without this flag the hydrogen bond below would be left out of the stream, and the groups
    // after it would come back one place earlier.
    f.m_saveHydrogenBonds = true;
    f.m_hasFeatures = true;
    CCenter* pC1 = f.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pC2 = f.AddNamedAtom("C2", 6, 4, 0, 1.5, 0.0, 0.0);
    CCenter* pC3 = f.AddNamedAtom("C3", 6, 4, 0, 2.0, 1.4, 0.0);
    CCenter* pN = f.AddNamedAtom("N1", 7, 3, 0, 0.5, 2.2, 0.3);
    CCenter* pO = f.AddNamedAtom("O1", 8, 2, 0, -1.0, 0.5, 0.1);
    CCenter* pH = f.AddNamedAtom("H1", 1, 1, 1, -0.5, -0.9, 0.2);
    pC1->m_frozen = 1;
    pC1->m_wildcard = 2;
    pH->m_wildcard = 1;
    pC2->m_alignSelection[0] = 1;
    pC3->m_alignSelection[1] = 2;
    pN->m_formalCharge = CFraction(1, 2);
    pO->SetColor(0x00FF00FF);
    pO->SetModelWord(0x8);
    pC1->m_fold = 3;
    pC1->m_massNumber = 13;

    // Together the seven bonds use each type from 0 to 6 once, which the round trip checks type by
    // type.
    CLink* pRingBonds[3] = {f.AddNamedLink("B1", pC1, pC2, 1), f.AddNamedLink("B2", pC2, pC3, 2),
                            f.AddNamedLink("B3", pC3, pC1, 5)};
    f.AddNamedLink("B4", pC3, pN, 0);
    CLink* pB5 = f.AddNamedLink("B5", pN, pO, 3);
    f.AddNamedLink("B6", pC1, pH, 4);
    f.AddNamedLink("B7", pO, pC2, 6);
    pRingBonds[0]->m_stereo = CLink::kStereoUp;
    pRingBonds[1]->m_stereo = CLink::kStereoDown;
    pB5->m_wildcard = 2;
    pB5->SetColor(0x12345678);
    pB5->SetFold(2);

    auto pPoint = std::make_unique<CPseudoCenter>("P1", 0);
    pC1->AddChild(pPoint.get());
    pC2->AddChild(pPoint.get());
    // The raw pointer is taken before the move, after which pPoint is null; the fragment keeps the
    // point alive.
    CPseudoCenter* pP1 = pPoint.get();
    f.m_points.push_back(std::move(pPoint));

    // One parent is an atom and the other a point, so the centroid's record has to carry
    // references of two kinds.
    auto pCentroid = std::make_unique<CCenter>("X1", 0, 7, 0, 0, 0, 0, -1, 0.0, 0.0, 0.0);
    pN->AddChild(pCentroid.get());
    pP1->AddChild(pCentroid.get());
    f.m_atoms.push_back(std::move(pCentroid));

    // The class of a constraint follows from its parents and flags: two parents give a distance,
    // three with a step count of 12 a dynamic angle, four a dihedral, flag 0x10 an NOE, and flag
    // 0x4 with four parents a keyword constraint. The 7 in the first one is the reserved field,
    // checked after reading.
    f.m_constraints.push_back(std::make_unique<CConstraint>("Con1", pC1, pP1, nullptr, nullptr, 1.5,
                                                            10.0, 0.0, 0, 7, 0, 0));
    f.m_constraints.push_back(std::make_unique<CConstraint>("Con2", pC1, pC2, pC3, nullptr, 109.5,
                                                            5.0, 120.0, 12, 0, 0, 0));
    f.m_constraints.push_back(
        std::make_unique<CConstraint>("Con3", pC1, pC2, pC3, pN, 60.0, 1.0, 0.0, 0, 0, 0, 0));
    f.m_constraints.push_back(std::make_unique<CConstraint>("Noe1", pC1, pN, nullptr, nullptr, 3.5,
                                                            0.0, 0.0, 0, 0, 0, 0x10));
    auto pKeyword =
        std::make_unique<CConstraint>("Kw1", pC1, pC2, pC3, pN, 0.5, 0.0, 2.5, 0, 0, 0, 0x4);
    pKeyword->m_keyword = "OOPS";
    f.m_constraints.push_back(std::move(pKeyword));

    f.m_planes.push_back(std::make_unique<CPlane>("Plane1", pC1, pC2, pP1, 0));
    f.m_planes.back()->SetColor(0xAABBCCDD);
    // The first arrow runs between two atoms and has no third parent; the second starts at a bond,
    // so its first reference is of another kind.
    f.m_transitions.push_back(std::make_unique<CTransition>("T1", pC1, pO, nullptr, 0));
    f.m_transitions.push_back(std::make_unique<CTransition>("T2", pB5, pC2, pC3, 0));

    // A ring's parents are its bonds, and the order of these AddChild calls is the order of the
    // parents.
    auto pRing = std::make_unique<CCycle>("Cycle1", 0);
    for (CLink* pLink : pRingBonds)
        pLink->AddChild(pRing.get());
    CCycle* pRingView = pRing.get();
    pRing->SetModelWord(0x2);
    f.m_metas.push_back(std::move(pRing));
    // Groups are appended in the order of these calls, and the round trip looks them up by index:
    // ring 0, hydrogen bond 1, feature 2, feature group 3, het 4, peptide 5, nucleotide 6,
    // substituent centre 7.
    f.AddHydrogenBond(pH, pO)->SetColor(0x11);

    const double position[3] = {1.0, 2.0, 3.0};
    f.m_metas.push_back(std::make_unique<CCFD>("cfd1", 0x4, position, 2, 1.5, 0.25, 1, 2));
    auto pGroup = std::make_unique<CCFDGroup>("grp1", 0x8, "label", 3);
    pC1->AddChild(pGroup.get());
    // The second parent of this group is the ring, so its record refers to another group and not
    // only to atoms.
    pRingView->AddChild(pGroup.get());
    f.m_metas.push_back(std::move(pGroup));

    auto pHet = std::make_unique<CHet>("Het1", 2, 7, "HEM", 0, "heme");
    pN->AddChild(pHet.get());
    f.m_metas.push_back(std::move(pHet));

    CPeptide* pPeptide = f.AddPeptide("ALA");
    pPeptide->m_name = "ALA1";
    pPeptide->m_chain = 1;
    pPeptide->m_residueNumber = 12;
    pPeptide->m_secondaryStructure = 2;
    pPeptide->m_insertionCode = 'B';
    pC1->AddChild(pPeptide);
    pN->AddChild(pPeptide);
    // The role pointers are separate from the parent links: C2 and O1 have a role in the peptide
    // without being its parents.
    pPeptide->m_alphaCarbon = pC1;
    pPeptide->m_nitrogen = pN;
    pPeptide->m_carbonylCarbon = pC2;
    pPeptide->m_carbonylOxygen = pO;

    CNucleotide* pNucleotide = f.AddNucleotide("DA");
    pNucleotide->m_name = "DA2";
    pO->AddChild(pNucleotide);
    // One atom fills two roles, so the reader must resolve each role by itself.
    pNucleotide->m_phosphorus = pO;
    pNucleotide->m_fivePrimeOxygen = pO;

    auto pSuper = std::make_unique<CSuperCenter>("R1", "subst", 0);
    pH->AddChild(pSuper.get());
    auto pSubstituent = std::make_unique<CFragment>();
    pSubstituent->m_name = "methyl";
    CCenter* pSubC = pSubstituent->AddNamedAtom("C", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pSubH = pSubstituent->AddNamedAtom("H", 1, 1, 1, 1.0, 0.0, 0.0);
    pSubstituent->AddNamedLink("b", pSubC, pSubH, 1);
    pSuper->m_substituents.push_back(std::move(pSubstituent));
    // An empty slot has to survive as a null entry, since dropping it would shift the substituents
    // behind it.
    pSuper->m_substituents.push_back(nullptr);
    f.m_metas.push_back(std::move(pSuper));
}
} // namespace

// An empty name and status 1 are all that is stored, and reading them gives no message.
TEST(CFragmentStream, EmptyFragmentWritesOnlyTheHeaderAndReadsBackEmpty)
{
    CFragment empty;
    const std::vector<uint8_t> bytes = Write(empty);
    EXPECT_EQ(bytes, Header("", 1).Bytes());

    CFragment back;
    CReadResult result = Read(bytes, back);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.messages.Count(), 0u);
    EXPECT_TRUE(back.m_atoms.empty());
    EXPECT_TRUE(back.m_metas.empty());
}

// Coordinates a record called 3-D are flagged after the header's fold
// status, only then: other headers stay as they were, and read unflagged.
TEST(CFragmentStream, TheHeaderFlagsCoordinatesDeclaredThreeDimensional)
{
    // The flag alone, without any atom, adds one more integer to the header. The second half reads
    // a header without that integer, which has to leave the flag clear.
    CFragment planar;
    planar.m_declared3D = true;
    const std::vector<uint8_t> bytes = Write(planar);
    EXPECT_EQ(bytes, Header("", 1).I32(1).Bytes());
    CFragment back;
    ASSERT_TRUE(Read(bytes, back).ok);
    EXPECT_TRUE(back.m_declared3D);

    CFragment plain;
    ASSERT_TRUE(Read(Header("", 1).Bytes(), plain).ok);
    EXPECT_FALSE(plain.m_declared3D);
}

// In memory the order is X1, C, X2, O. Writing turns it into C, O, X1, X2, keeping the order
// within each group, and references must use these new places.
TEST(CFragmentStream, CentroidAtomsMoveBehindOrdinaryAtomsAndResolve)
{
    CFragment f;
    auto pFirst = std::make_unique<CCenter>("X1", 0, 7, 0, 0, 0, 0, -1, 0.0, 0.0, 0.0);
    CCenter* pX1 = pFirst.get();
    f.m_atoms.push_back(std::move(pFirst));
    CCenter* pC = f.AddNamedAtom("C", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pX2 = f.AddNamedAtom("X2", 0, 7, 0, 0.0, 0.0, 0.0);
    CCenter* pO = f.AddNamedAtom("O", 8, 2, 0, 2.0, 0.0, 0.0);
    pC->AddChild(pX1);
    pO->AddChild(pX1);
    pO->AddChild(pX2);
    // Bonds name the centroids by their places behind the ordinary atoms.
    f.AddNamedLink("Bond1", pC, pX2, 1);
    f.AddNamedLink("Bond2", pX1, pO, 1);

    // Write has reordered f itself, so the indices checked from here on differ from the order in
    // which the atoms were added.
    const std::vector<uint8_t> bytes = Write(f);
    ASSERT_EQ(f.m_atoms.size(), 4u);
    EXPECT_EQ(f.m_atoms[0]->m_name, "C");
    EXPECT_EQ(f.m_atoms[1]->m_name, "O");
    EXPECT_EQ(f.m_atoms[2]->m_name, "X1");
    EXPECT_EQ(f.m_atoms[3]->m_name, "X2");

    CFragment back;
    ASSERT_TRUE(Read(bytes, back).ok);
    ASSERT_EQ(back.m_atoms.size(), 4u);
    const CCenter* pBackX1 = back.m_atoms[2].get();
    ASSERT_EQ(pBackX1->NumberOfParents(), 2u);
    EXPECT_EQ(pBackX1->FirstParent(), back.m_atoms[0].get());
    EXPECT_EQ(pBackX1->SecondParent(), back.m_atoms[1].get());
    // A centroid record stores its parents and no position, so this value is computed on reading:
    // halfway between C at 0 and O at 2.
    EXPECT_NEAR(pBackX1->GetX(), 1.0, 1e-12);
    EXPECT_EQ(back.m_atoms[3]->FirstParent(), back.m_atoms[1].get());
    ASSERT_EQ(back.m_links.size(), 2u);
    // Bond1 joined C and X2, which are now atoms 0 and 3; Bond2 joined X1 and O, now atoms 2 and
    // 1, with the direction kept.
    EXPECT_EQ(back.m_links[0]->AtomA(), back.m_atoms[0].get());
    EXPECT_EQ(back.m_links[0]->AtomB(), back.m_atoms[3].get());
    EXPECT_EQ(back.m_links[1]->AtomA(), back.m_atoms[2].get());
    EXPECT_EQ(back.m_links[1]->AtomB(), back.m_atoms[1].get());
}

// In memory an unset fold is -1, but it is stored as 0, and the header's status 1 tells the reader
// to turn that 0 back into -1.
TEST(CFragmentStream, UnsetFoldsAreWrittenZeroAndReadBackUnset)
{
    CFragment f;
    CCenter* pA = f.AddNamedAtom("A", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = f.AddNamedAtom("B", 6, 4, 0, 1.5, 0.0, 0.0);
    CLink* pLink = f.AddNamedLink("AB", pA, pB, 1);
    pLink->SetFold(-1);
    const std::vector<uint8_t> bytes = Write(f);
    // A header with an empty name takes 13 bytes, so the first atom record begins at offset 13.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 13), Header("", 1).Bytes());
    const std::vector<uint8_t> atomA = AtomRecord("A", 6, 0.0, 0, 12).Bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13, bytes.begin() + 13 + atomA.size()), atomA);

    CFragment back;
    ASSERT_TRUE(Read(bytes, back).ok);
    EXPECT_EQ(back.m_atoms[0]->m_fold, -1);
    EXPECT_EQ(back.m_links[0]->m_fold, -1);

    // Without a header, all-zero folds are unset; a positive one keeps them.
    struct Case
    {
        int16_t secondFold;
        int32_t expectedFirst;
    };
    // If both folds are 0 the first atom reads as -1; if the second is 2, the stored 0 of the
    // first counts as a real fold and stays 0.
    for (const Case& c : {Case{0, -1}, Case{2, 0}}) {
        SCOPED_TRACE(c.secondFold);
        CFragment noHeader;
        ASSERT_TRUE(
            Read(Join({AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.0, c.secondFold)}), noHeader)
                .ok);
        EXPECT_EQ(noHeader.m_atoms[0]->m_fold, c.expectedFirst);
    }
}

// What a stored fold of zero or below means can be settled only after the whole stream is read,
// because a later header replaces the status of an earlier one.
TEST(CFragmentStream, StoredFoldsBecomeUnsetOnlyUnderTheLastHeader)
{
    // A bond record with a fold; `a` or `b` may name an atom written later.
    auto bond = [](const std::string& name, int32_t a, int32_t b, int16_t fold) {
        return std::move(CRecordBytes(kBond).Str(name).Ref(1, a).Ref(1, b).I16(1).I16(fold).I16(0));
    };
    // Gives one "name:fold " item for each atom and then each bond, every one with a trailing
    // space, which is why the expected texts end in a space.
    auto folds = [](const CFragment& f) {
        std::string text;
        for (const auto& pAtom : f.m_atoms)
            text += pAtom->m_name + ":" + std::to_string(pAtom->m_fold) + " ";
        for (const auto& pLink : f.m_links)
            text += pLink->m_name + ":" + std::to_string(pLink->m_fold) + " ";
        return text;
    };
    struct Case
    {
        const char* what;
        std::vector<CRecordBytes> records;
        const char* folds;
    };
    // Under a final status of 1, zero and negative folds become -1 and positive ones stay. Under 2
    // or 3 the stored values stay, even -2. Under 0 the folds decide: one positive fold keeps the
    // zeros, none turns them into -1. The place of the header does not matter, so it also applies
    // to atoms read before it.
    const Case cases[] = {
        {"status 1 first",
         {Header("", 1), AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5, 2), bond("AB", 0, 1, 0)},
         "A:-1 B:2 AB:-1 "},
        {"a stored negative fold",
         {Header("", 1), AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5, -3), bond("AB", 0, 1, 0)},
         "A:-1 B:-1 AB:-1 "},
        {"a later header of status 2",
         {Header("", 1), AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5, 2), bond("AB", 0, 1, 0),
          Header("", 2)},
         "A:0 B:2 AB:0 "},
        {"a later header of status 0 over a set fold",
         {Header("", 1), AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5, 2), bond("AB", 0, 1, 0),
          Header("", 0)},
         "A:0 B:2 AB:0 "},
        {"a later header of status 0 over no set fold",
         {Header("", 1), AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5), bond("AB", 0, 1, 0),
          Header("", 0)},
         "A:-1 B:-1 AB:-1 "},
        {"the header after an atom",
         {AtomRecord("A", 6, 0.0), Header("", 1), AtomRecord("B", 6, 1.5, 2)},
         "A:-1 B:2 "},
        {"a negative fold on a bond read again",
         {Header("", 1), AtomRecord("A", 6, 0.0), bond("AB", 0, 1, -2), AtomRecord("B", 6, 1.5, 4),
          bond("BA", 1, 0, 0)},
         "A:-1 B:4 AB:-1 BA:-1 "},
        {"a negative fold on a bond read again after a later header",
         {Header("", 1), AtomRecord("A", 6, 0.0), bond("AB", 0, 1, -2), AtomRecord("B", 6, 1.5, 4),
          bond("BA", 1, 0, 0), Header("", 3)},
         "A:0 B:4 AB:-2 BA:0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment f;
        EXPECT_TRUE(Read(Join(c.records), f).ok);
        EXPECT_EQ(folds(f), c.folds);
    }
}

// The carbon has no charge, so its record stops after the coordinates. The oxygen's charge comes
// last in the tail, so the colour and model words before it are written as zeros to bring it to
// its place.
TEST(CFragmentStream, AtomTailCarriesChargeOnlyWhenSet)
{
    CFragment f;
    f.AddNamedAtom("C", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pO = f.AddNamedAtom("O", 8, 1, 0, 1.0, 0.0, 0.0);
    pO->m_formalCharge = CFraction(-1, 1);
    const std::vector<uint8_t> expected = Join({Header("", 1), AtomRecord("C", 6, 0.0, 0, 12),
                                                std::move(CRecordBytes(kAtom)
                                                              .Str("O")
                                                              .I32(0)
                                                              .I16(8)
                                                              .I16(16)
                                                              .I16(1)
                                                              .I16(0)
                                                              .I16(0)
                                                              .F64(1.0)
                                                              .F64(0.0)
                                                              .F64(0.0)
                                                              .U32(0)
                                                              .U64(0)
                                                              .I16(-1)
                                                              .I16(1))});
    EXPECT_EQ(Write(f), expected);

    CFragment back;
    ASSERT_TRUE(Read(expected, back).ok);
    // A numerator of 32767 is the mark for a charge that was never set; 0 would be a real value.
    EXPECT_EQ(back.m_atoms[0]->m_formalCharge.Numerator(), 32767);
    EXPECT_EQ(back.m_atoms[0]->m_formalCharge.Denominator(), 1);
    EXPECT_EQ(back.m_atoms[1]->m_formalCharge.Numerator(), -1);

    // A tail that ends after the numerator is accepted, and the denominator is then 1.
    CFragment numeratorOnly;
    ASSERT_TRUE(
        Read(Join({std::move(AtomRecord("N", 7, 0.0).U32(0).U64(0).I16(2))}), numeratorOnly).ok);
    EXPECT_EQ(numeratorOnly.m_atoms[0]->m_formalCharge.Numerator(), 2);
    EXPECT_EQ(numeratorOnly.m_atoms[0]->m_formalCharge.Denominator(), 1);
}

// A record with one word carries only the low 24 bits; the top byte of that word and the whole
// upper half come from the preferences. With 0x01000008 the 0x8 is kept and the 0x01 is replaced.
// A second word supplies the upper half, so the preferences play no part in the last two cases.
TEST(CFragmentStream, DisplayModelRecordIsDecodedIntoTheModelMask)
{
    // Read from the running preferences, so the expected mask follows whatever settings are in
    // force.
    const uint64_t defaults = GetPreferences().m_showSettings;
    struct Case
    {
        CRecordBytes record;
        uint64_t expected;
    };
    const Case cases[] = {
        {std::move(CRecordBytes(0xBD000090).U32(0x01000008)),
         (defaults & 0xFFFFFFFF00000000ULL) | (defaults & 0xFF000000ULL) | 0x8},
        {std::move(CRecordBytes(0xBD000090).U32(0x01000008).U32(0x5)), 0x0000000500000008ULL},
        {std::move(CRecordBytes(0xBD000090).U32(0x01000000).U32(0x0)), 0x01000000ULL},
    };
    for (const Case& c : cases) {
        CFragment f;
        CReadResult result = Read(Join({c.record}), f);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.modelMask, c.expected);
    }
}

// Writing the read fragment again must give the same bytes, which covers fields that the single
// checks below do not name. Those checks guard against a value that is lost the same way in both
// writes.
TEST(CFragmentStream, EveryRecordKindRoundTripsAndRewritesIdentically)
{
    CFragment f;
    BuildEveryKind(f);
    const std::vector<uint8_t> first = Write(f);

    CFragment back;
    CReadResult result = Read(first, back);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.messages.Count(), 0u) << result.messages.Text(0);
    EXPECT_EQ(Write(back), first);

    EXPECT_EQ(back.m_name, "every");
    ASSERT_EQ(back.m_atoms.size(), 7u);
    const CCenter* pC1 = back.m_atoms[0].get();
    EXPECT_EQ(pC1->m_frozen, 1);
    EXPECT_EQ(pC1->m_wildcard, 2);
    EXPECT_EQ(pC1->m_massNumber, 13);
    EXPECT_EQ(pC1->m_fold, 3);
    EXPECT_EQ(back.m_atoms[5]->m_wildcard, 1);
    EXPECT_TRUE(back.m_atoms[5]->IsFreeValence());
    EXPECT_EQ(back.m_atoms[1]->m_alignSelection[0], 1);
    EXPECT_EQ(back.m_atoms[2]->m_alignSelection[1], 2);
    EXPECT_EQ(back.m_atoms[3]->m_formalCharge.Numerator(), 1);
    EXPECT_EQ(back.m_atoms[3]->m_formalCharge.Denominator(), 2);
    EXPECT_EQ(back.m_atoms[4]->GetColor(), 0x00FF00FFu);
    EXPECT_EQ(back.m_atoms[4]->GetModel(), 0x8u);
    // The centroid is the last atom, and its second parent must be the point and not an atom with
    // the same serial.
    EXPECT_EQ(back.m_atoms[6]->SecondParent(), back.m_points[0].get());

    ASSERT_EQ(back.m_links.size(), 7u);
    for (int type = 0; type <= 6; ++type) {
        SCOPED_TRACE(type);
        bool found = false;
        for (const auto& pLink : back.m_links)
            found = found || pLink->m_bondType == type;
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(back.m_links[0]->m_stereo, CLink::kStereoUp);
    EXPECT_EQ(back.m_links[4]->m_wildcard, 2);
    EXPECT_EQ(back.m_links[4]->m_fold, 2);
    EXPECT_GT(back.m_links[0]->m_length, 1.4); // frames recomputed at the end

    ASSERT_EQ(back.m_constraints.size(), 5u);
    // The class is checked for each constraint, since the reader has to build it again from the
    // record.
    EXPECT_EQ(back.m_constraints[0]->GetClass(), QV_DISTANCE_CONSTRAINT);
    EXPECT_EQ(back.m_constraints[0]->SecondParent(), back.m_points[0].get());
    EXPECT_EQ(back.m_constraints[0]->m_reserved, 7);
    EXPECT_EQ(back.m_constraints[1]->GetClass(), QV_DYNAMIC_ANGLE);
    EXPECT_EQ(back.m_constraints[1]->m_stepCount, 12);
    EXPECT_EQ(back.m_constraints[2]->GetClass(), QV_DIHEDRAL_CONSTRAINT);
    EXPECT_EQ(back.m_constraints[3]->GetClass(), QV_NOE);
    EXPECT_EQ(back.m_constraints[4]->GetClass(), kKeywordConstraint4);
    EXPECT_EQ(back.m_constraints[4]->m_keyword, "OOPS");
    EXPECT_EQ(back.m_constraints[4]->NumberOfParents(), 4u);
    EXPECT_EQ(back.m_planes.at(0)->ThirdParent(), back.m_points[0].get());
    ASSERT_EQ(back.m_transitions.size(), 2u);
    EXPECT_EQ(back.m_transitions[0]->NumberOfParents(), 2u);
    EXPECT_EQ(back.m_transitions[1]->NumberOfParents(), 3u);
    EXPECT_EQ(back.m_transitions[1]->FirstParent(), back.m_links[4].get());

    // All eight groups are present, so the hydrogen bond was stored as well; the indices below
    // rely on that.
    ASSERT_EQ(back.m_metas.size(), 8u);
    EXPECT_EQ(back.m_metas[0]->NumberOfParents(), 3u);
    EXPECT_TRUE(back.m_saveHydrogenBonds);
    EXPECT_TRUE(back.m_hasFeatures);
    EXPECT_EQ(back.m_metas[3]->SecondParent(), back.m_metas[0].get());
    const auto* pPeptide = static_cast<const CPeptide*>(back.m_metas[5].get());
    EXPECT_EQ(pPeptide->m_alphaCarbon, back.m_atoms[0].get());
    EXPECT_EQ(pPeptide->m_nitrogen, back.m_atoms[3].get());
    const auto* pSuper = static_cast<const CSuperCenter*>(back.m_metas[7].get());
    EXPECT_EQ(pSuper->FirstParent(), back.m_atoms[5].get());
    ASSERT_EQ(pSuper->m_substituents.size(), 2u);
    // Fatal, because the next lines follow the pointer.
    ASSERT_TRUE(pSuper->m_substituents[0]);
    EXPECT_EQ(pSuper->m_substituents[0]->m_name, "methyl");
    EXPECT_EQ(pSuper->m_substituents[0]->m_links.size(), 1u);
    EXPECT_FALSE(pSuper->m_substituents[1]);
}

// A large molecule's read turns to an arena of its own once its atoms reach
// the threshold: the atoms before it stay on the heap, the later atoms and
// everything built after them come from blocks, the molecule reads back to
// the same bytes, and the reading thread has no arena left afterwards.
TEST(CFragmentStream, ALargeReadTakesItsLaterEntitiesFromAnArenaAndReadsTheSame)
{
    // The mixed fragment supplies groups and unusual bonds, and the chain of carbons added behind
    // it takes the atom count 50 past the threshold.
    CFragment f;
    BuildEveryKind(f);
    const std::size_t small = f.m_atoms.size();
    const std::size_t atoms = CEntityArena::kLargeReadAtoms + 50;
    for (std::size_t i = small; i < atoms; ++i) {
        CCenter* pAtom = f.AddAtom(6, 4, 0, 1.5 * static_cast<double>(i), 0.0, 0.0);
        f.AddLink(f.m_atoms[i - 1].get(), pAtom, CLink::kSingle);
    }
    const std::vector<uint8_t> first = Write(f);
    struct CCase
    {
        const char* what;
        bool inOuterScope; // as a document's import of many records reads
    };
    for (const CCase& c : {CCase{"alone", false}, CCase{"inside a list's scope", true}}) {
        SCOPED_TRACE(c.what);
        // Holds a scope only in the second case. It is declared before the fragment, so at the end
        // of each round the fragment is destroyed first, while the scope still exists.
        std::optional<CEntityArenaScope> outer;
        if (c.inOuterScope)
            outer.emplace();
        // Reading may switch the thread to an arena of its own, but has to put back whatever was
        // in use before.
        CEntityArena* pOuter = CEntityArena::ThreadArena();
        CFragment back;
        const CReadResult result = Read(first, back);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.messages.Count(), 0u);
        EXPECT_EQ(CEntityArena::ThreadArena(), pOuter);
        EXPECT_EQ(Write(back), first);
        ASSERT_EQ(back.m_atoms.size(), atoms);
        // The atoms before the threshold follow the surroundings: on the heap when the read stands
        // alone, in the outer scope's blocks otherwise. Index kLargeReadAtoms - 1 is the last of
        // them.
        for (std::size_t i : {std::size_t{0}, CEntityArena::kLargeReadAtoms - 1})
            EXPECT_EQ(CEntityArena::IsInBlock(back.m_atoms[i].get()), c.inOuterScope) << i;
        for (std::size_t i : {CEntityArena::kLargeReadAtoms, atoms - 1})
            EXPECT_TRUE(CEntityArena::IsInBlock(back.m_atoms[i].get())) << i;
        // Bonds and groups are built after the atoms, so in both cases they come from blocks, the
        // first group included.
        EXPECT_TRUE(CEntityArena::IsInBlock(back.m_links.back().get()));
        EXPECT_TRUE(CEntityArena::IsInBlock(back.m_metas.front().get()));
    }
}

// A molecule below the threshold reads wholly onto the heap.
TEST(CFragmentStream, ASmallReadTakesNoArena)
{
    CFragment f;
    BuildEveryKind(f);
    CFragment back;
    ASSERT_TRUE(Read(Write(f), back).ok);
    for (const auto& pAtom : back.m_atoms)
        EXPECT_FALSE(CEntityArena::IsInBlock(pAtom.get()));
    for (const auto& pMeta : back.m_metas)
        EXPECT_FALSE(CEntityArena::IsInBlock(pMeta.get()));
}

// The hydrogen bond is the first group in memory and the ring the second. Leaving out the first
// must not use up a serial, because other records name groups by it.
TEST(CFragmentStream, HydrogenBondsMadeInMemoryAreNotWrittenWithoutTheFlag)
{
    CFragment f;
    CCenter* pH = f.AddNamedAtom("H", 1, 1, 0, 0.0, 0.0, 0.0);
    CCenter* pO = f.AddNamedAtom("O", 8, 2, 0, 1.8, 0.0, 0.0);
    f.AddHydrogenBond(pH, pO);
    auto pRing = std::make_unique<CCycle>("R", 0);
    CLink* pLink = f.AddNamedLink("HO", pH, pO, 1);
    pLink->AddChild(pRing.get());
    f.m_metas.push_back(std::move(pRing));
    const std::vector<uint8_t> bytes = Write(f);
    EXPECT_EQ(f.m_metas[1]->m_serial, 0); // the ring is the first group written

    CFragment back;
    ASSERT_TRUE(Read(bytes, back).ok);
    ASSERT_EQ(back.m_metas.size(), 1u);
    EXPECT_TRUE(back.m_metas[0]->IsClass(QV_CYCLE));
    EXPECT_FALSE(back.m_saveHydrogenBonds);
}

// The reader has to step over the whole unknown record, its four-byte value included, or the atom
// behind it would be read from the wrong place.
TEST(CFragmentStream, UnknownRecordsAreSkipped)
{
    CFragment f;
    ASSERT_TRUE(Read(Join({Header("x", 2), std::move(CRecordBytes(0xBD000999).U32(7)),
                           AtomRecord("A", 6, 0.0)}),
                     f)
                    .ok);
    EXPECT_EQ(f.m_atoms.size(), 1u);
}

// Three bytes are too few even for the 32-bit tag of the next record. The read fails with one
// error, but the atom completed before it stays in the fragment.
TEST(CFragmentStream, TruncatedHeaderFailsAndKeepsWhatWasRead)
{
    std::vector<uint8_t> bytes = Join({Header("x", 2), AtomRecord("A", 6, 0.0)});
    const std::vector<uint8_t> next = AtomRecord("B", 6, 1.0).Bytes();
    bytes.insert(bytes.end(), next.begin(), next.begin() + 3);

    CFragment f;
    CReadResult result = Read(bytes, f);
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.messages.Count(), 1u);
    const CMsgRecord& message = result.messages.Records()[0];
    EXPECT_EQ(message.m_type, 0);
    EXPECT_EQ(message.m_text, "Fragment stream is corrupted.");
    EXPECT_EQ(message.m_sourceFile, "Fragment");
    ASSERT_EQ(f.m_atoms.size(), 1u);
    EXPECT_EQ(f.m_atoms[0]->m_name, "A");
}

// The record without content between the atoms ends the first fragment and leaves the stream just
// behind itself. Both reads need the same stream, so it is set up here and not through Read. The
// second fragment has no header and ends with the stream.
TEST(CFragmentStream, EmbeddedEndLeavesTheFollowingRecordsToTheCaller)
{
    std::vector<uint8_t> bytes = Join({Header("x", 2), AtomRecord("A", 6, 0.0),
                                       CRecordBytes(0xBD0002A0), AtomRecord("B", 6, 1.0)});
    bytes.push_back(0);
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size() - 1)));
    CFragment first;
    uint64_t mask = 0;
    CMsgStack messages;
    ASSERT_TRUE(first.ReadStream(stream, mask, messages));
    CFragment second;
    ASSERT_TRUE(second.ReadStream(stream, mask, messages));
    EXPECT_EQ(first.m_atoms.size(), 1u);
    ASSERT_EQ(second.m_atoms.size(), 1u);
    EXPECT_EQ(second.m_atoms[0]->m_name, "B");
}

// Each record can be read but lacks a usable parent: a serial beyond the two atoms, a point or
// bond that does not exist, or an arrow with a single end. The read goes on and succeeds, and only
// the entity is dropped.
TEST(CFragmentStream, HalfDefinedEntitiesAreDroppedWithAWarning)
{
    struct Case
    {
        const char* what;
        CRecordBytes record;
    };
    const Case cases[] = {
        {"bond \"Bad\"", BondRecord("Bad", 0, 5)},
        {"plane \"Pl\"",
         std::move(CRecordBytes(kPlane).Str("Pl").I16(3).Ref(1, 0).Ref(1, 1).Ref(1, 9))},
        {"constraint \"Cn\"", std::move(CRecordBytes(kDistance)
                                            .Str("Cn")
                                            .F64(1.0)
                                            .F64(0.0)
                                            .Ref(1, 0)
                                            .Ref(17, 4)
                                            .F64(0.0)
                                            .I32(0)
                                            .I32(0))},
        {"ring \"Rg\"", std::move(CRecordBytes(kRing).Str("Rg").I16(1).Ref(33, 8))},
        {"reaction arrow \"Ar\"",
         std::move(CRecordBytes(kArrow).Str("Ar").Ref(1, 0).Ref(0, 0).Ref(0, 0))},
        {"hydrogen bond \"Hb\"", std::move(CRecordBytes(kHBond).Str("Hb").Ref(1, 0).Ref(33, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment f;
        CReadResult result = Read(
            Join({Header("", 2), AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5), c.record}), f);
        EXPECT_TRUE(result.ok);
        EXPECT_TRUE(HasWarningAbout(result.messages, c.what));
        EXPECT_TRUE(f.m_links.empty() && f.m_planes.empty() && f.m_constraints.empty() &&
                    f.m_transitions.empty() && f.m_metas.empty());
        // Some references of a dropped entity were valid. Atom A must not keep a child pointer to
        // an entity that is gone.
        EXPECT_EQ(f.m_atoms[0]->NumberOfChildren(), 0u);
        EXPECT_EQ(f.m_atoms[1]->NumberOfChildren(), 0u);
    }
}

// A refused record still uses up its serial. The bond CD names serials 2 and 3, although C ends up
// at index 1 of m_atoms; counting only the accepted atoms would make it join the wrong ones.
TEST(CFragmentStream, RefusedRecordsKeepTheirSerialSlots)
{
    // Atom 1 has a NaN coordinate, bond 0 an unresolved atom: the later
    // references still name the entities written at their positions.
    CFragment f;
    CReadResult result =
        Read(Join({Header("", 2), AtomRecord("A", 6, 0.0),
                   AtomRecord("Nan", 6, std::numeric_limits<double>::quiet_NaN()),
                   AtomRecord("C", 6, 1.5), AtomRecord("D", 6, 3.0), BondRecord("Bad", 0, 1),
                   BondRecord("CD", 2, 3),
                   std::move(CRecordBytes(kRing).Str("Rg").I16(2).Ref(33, 0).Ref(33, 1))}),
             f);
    EXPECT_TRUE(result.ok);
    ASSERT_EQ(f.m_atoms.size(), 3u);
    ASSERT_EQ(f.m_links.size(), 1u);
    EXPECT_EQ(f.m_links[0]->AtomA()->m_name, "C");
    EXPECT_EQ(f.m_links[0]->AtomB()->m_name, "D");
    ASSERT_EQ(f.m_metas.size(), 1u);
    // The ring names bonds 0 and 1. The first was refused, so its one remaining parent is CD,
    // which has serial 1 but index 0.
    EXPECT_EQ(f.m_metas[0]->FirstParent(), f.m_links[0].get());
}

// Each atom's children and each bond's atoms, by name, in list order.
std::string Topology(const CFragment& f)
{
    std::string text;
    // Joins the names with commas; an empty list gives an empty text, so an atom without children
    // shows as "A: ".
    auto names = [](const CRelationList& list) {
        std::string joined;
        for (const CEntity* pEntity : list)
            joined += (joined.empty() ? "" : ",") + pEntity->m_name;
        return joined;
    };
    for (const auto& pAtom : f.m_atoms)
        text += pAtom->m_name + ":" + names(pAtom->Children()) + " ";
    for (const auto& pLink : f.m_links)
        text += pLink->m_name + "<" + names(pLink->Parents()) + " ";
    return text;
}

TEST(CFragmentStream, ChildListsKeepTheirOrderWhateverTheRecordOrder)
{
    // Centroids and points join their atoms before any bond, and bonds join
    // in record order, also when a point names a bond or a bond names an
    // atom written after it.
    const CRecordBytes point = std::move(CRecordBytes(kPoint).Str("P").I16(2).Ref(1, 0).Ref(1, 1));
    // Names bond serial 1 before its atoms, so that bond has to exist before the point can be
    // attached.
    const CRecordBytes pointNamingBond =
        std::move(CRecordBytes(kPoint).Str("P").I16(3).Ref(33, 1).Ref(1, 0).Ref(1, 1));
    const CRecordBytes centroid =
        std::move(CRecordBytes(kCentroid).Str("X").I16(2).Ref(1, 0).Ref(1, 2));
    struct Case
    {
        const char* what;
        std::vector<CRecordBytes> records;
        const char* topology;
    };
    // In the case of the point that names a bond, BC is built early, then the point joins, then
    // the other bond, which gives B the order BC, P, AB. Without such a reference the point comes
    // ahead of all bonds, even when its record follows theirs.
    const Case cases[] = {
        {"bonds only",
         {AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5), AtomRecord("C", 6, 3.0),
          BondRecord("AB", 0, 1), BondRecord("BC", 1, 2), BondRecord("CA", 2, 0)},
         "A:AB,CA B:AB,BC C:BC,CA AB<A,B BC<B,C CA<C,A "},
        {"a point after the bonds",
         {AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5), AtomRecord("C", 6, 3.0),
          BondRecord("AB", 0, 1), BondRecord("BC", 1, 2), BondRecord("CA", 2, 0), point},
         "A:P,AB,CA B:P,AB,BC C:BC,CA AB<A,B BC<B,C CA<C,A "},
        {"a point that names a bond",
         {AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5), AtomRecord("C", 6, 3.0),
          BondRecord("AB", 0, 1), BondRecord("BC", 1, 2), pointNamingBond},
         "A:P,AB B:BC,P,AB C:BC AB<A,B BC<B,C "},
        {"a bonded centroid",
         {AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5), AtomRecord("C", 6, 3.0), centroid,
          BondRecord("AB", 0, 1), BondRecord("XB", 3, 1), BondRecord("BC", 1, 2)},
         "A:X,AB B:AB,XB,BC C:X,BC X:XB AB<A,B XB<X,B BC<B,C "},
        {"a bond before one of its atoms",
         {AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5), BondRecord("BC", 1, 2),
          AtomRecord("C", 6, 3.0), BondRecord("AB", 0, 1)},
         "A:AB B:BC,AB C:BC BC<B,C AB<A,B "},
        {"a refused bond",
         {AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 1.5), BondRecord("AA", 0, 0),
          BondRecord("AB", 0, 1)},
         "A:AB B:AB AB<A,B "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment f;
        CReadResult result = Read(Join(c.records), f);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(Topology(f), c.topology);
        // The warning has to appear for the bond from an atom to itself and in no other case.
        EXPECT_EQ(HasWarningAbout(result.messages, "same atom"),
                  std::string(c.what) == "a refused bond");
    }
}

TEST(CFragmentStream, RecordsLargerThanTheCardAreReadOnceInOrder)
{
    // A name longer than a card's first buffer makes its record take the
    // copying read in the middle of the stream.
    CFragment f;
    // Short records stand before and between the long ones, so a stream position that is off after
    // a long record would spoil the next one.
    CCenter* pA = f.AddNamedAtom("A", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pLong = f.AddNamedAtom(std::string(9000, 'L'), 6, 4, 0, 1.5, 0.0, 0.0);
    CCenter* pB = f.AddNamedAtom("B", 6, 4, 0, 3.0, 0.0, 0.0);
    f.AddNamedLink("AL", pA, pLong, 1);
    f.AddNamedLink(std::string(9000, 'M'), pLong, pB, 2);
    const std::vector<uint8_t> bytes = Write(f);

    CFragment back;
    ASSERT_TRUE(Read(bytes, back).ok);
    EXPECT_EQ(Topology(back), Topology(f));
    EXPECT_EQ(Write(back), bytes);
}

// In memory the ring is group 1, behind the unwritten hydrogen bond, but in the stream it has
// serial 0. The feature group must refer to it by the serial; the memory index 1 would be the
// feature group's own serial.
TEST(CFragmentStream, FeatureGroupRingReferenceSurvivesASkippedGroup)
{
    CFragment f;
    f.m_hasFeatures = true;
    CCenter* pA = f.AddNamedAtom("A", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = f.AddNamedAtom("B", 6, 4, 0, 1.5, 0.0, 0.0);
    CLink* pLink = f.AddNamedLink("AB", pA, pB, 1);
    f.AddHydrogenBond(pA, pB); // not written: the flag is clear
    auto pRing = std::make_unique<CCycle>("R", 0);
    pLink->AddChild(pRing.get());
    auto pGroup = std::make_unique<CCFDGroup>("G", 1, "", -1);
    pRing->AddChild(pGroup.get());
    f.m_metas.push_back(std::move(pRing));
    f.m_metas.push_back(std::move(pGroup));

    CFragment back;
    ASSERT_TRUE(Read(Write(f), back).ok);
    ASSERT_EQ(back.m_metas.size(), 2u);
    EXPECT_EQ(back.m_metas[1]->FirstParent(), back.m_metas[0].get());
}

// The record announces one substituent of 500 bytes but ends right there. The length is checked
// against the record, the substituent is given up with a warning, and the centre itself stays.
TEST(CFragmentStream, SubstituentLengthMustLieInsideItsRecord)
{
    CFragment f;
    CReadResult result =
        Read(Join({AtomRecord("A", 6, 0.0),
                   std::move(CRecordBytes(kSuper).Str("R").Str("l").Ref(1, 0).I32(1).I32(500))}),
             f);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(HasWarningAbout(result.messages, "does not fit"));
    ASSERT_EQ(f.m_metas.size(), 1u);
    EXPECT_TRUE(static_cast<CSuperCenter*>(f.m_metas[0].get())->m_substituents.empty());
}

// P0 needs P1, which comes after it, so the parents are resolved and placed in order of
// dependence. P1 lies between 0 and 2 at x = 1, and P0 between P1 and atom A at x = 0.5. The point
// that names itself is kept, but without a parent.
TEST(CFragmentStream, PointsMayBeDefinedByPointsWrittenLater)
{
    CFragment f;
    CReadResult result =
        Read(Join({AtomRecord("A", 6, 0.0), AtomRecord("B", 6, 2.0),
                   std::move(CRecordBytes(kPoint).Str("P0").I16(2).Ref(17, 1).Ref(1, 0)),
                   std::move(CRecordBytes(kPoint).Str("P1").I16(2).Ref(1, 0).Ref(1, 1)),
                   std::move(CRecordBytes(kPoint).Str("Loop").I16(1).Ref(17, 2))}),
             f);
    EXPECT_TRUE(result.ok);
    ASSERT_EQ(f.m_points.size(), 3u);
    EXPECT_EQ(f.m_points[0]->FirstParent(), f.m_points[1].get());
    EXPECT_NEAR(f.m_points[0]->GetX(), 0.5, 1e-12);
    EXPECT_EQ(f.m_points[2]->NumberOfParents(), 0u);
}

// Two places of failure are covered. The header with an empty name needs 13 bytes, so 4 bytes fail
// within the header, while 20 bytes hold it and run out within the atom record.
TEST(CFragmentStream, AFailedWriteIsReported)
{
    CFragment f;
    f.AddNamedAtom("C", 6, 4, 0, 0.0, 0.0, 0.0);
    for (uint32_t capacity : {4u, 20u}) {
        SCOPED_TRACE(capacity);
        std::vector<uint8_t> buffer(capacity);
        CStream stream;
        ASSERT_TRUE(stream.AttachBuffer(buffer.data(), "w", capacity));
        EXPECT_FALSE(f.WriteStream(stream));
    }
}
