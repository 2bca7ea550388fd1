// Residue records through the fragment stream: what is written reads back,
// and a damaged record is the stream's corruption, not a crash.
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "../model/RecordBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The damage cases also use these ids to pick a residue name that suits the class of the record.
constexpr uint32_t kPeptideRecord = 0xBD000180;
constexpr uint32_t kNucleotideRecord = 0xBD000170;

// Five atoms in a row; the residue (made by the case) has all as members.
void AddAtoms(CFragment& fragment)
{
    // The indices 0 to 4 of these atoms are what the expected backbone lists and the hand-built
    // references below count in.
    const char* names[] = {"N", "CA", "C", "O", "P"};
    const int elements[] = {7, 6, 6, 8, 15};
    for (int i = 0; i < 5; ++i)
        fragment.AddNamedAtom(names[i], elements[i], 4, 0, 1.5 * i, 0, 0);
    for (int i = 0; i < 4; ++i)
        fragment.AddLinkByIndex(i, i + 1, 1);
}

// Membership is kept as a parent link from atom to residue, so after this the residue has five
// parents. The backbone pointers are separate and stay as they were.
void JoinAll(CFragment& fragment, CResidue* pResidue)
{
    for (auto& pAtom : fragment.m_atoms)
        pAtom->AddChild(pResidue);
}

// The checks are EXPECT and not ASSERT because an ASSERT may only stand in a function that returns
// void. A failure here is recorded and the test goes on with whatever bytes there are.
std::vector<uint8_t> Written(CFragment& fragment)
{
    CStream out;
    EXPECT_TRUE(out.OpenMemory());
    EXPECT_TRUE(fragment.WriteStream(out));
    return StreamBytes(out);
}

// Hands back the reader's own verdict unchecked, since the damage cases need it to be false. The
// stream is attached to the caller's buffer, so bytes must stay alive and unresized during the
// call.
bool ReadBack(std::vector<uint8_t>& bytes, CFragment& target, CMsgStack& messages)
{
    CStream in;
    EXPECT_TRUE(in.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
    uint64_t model = 0;
    return target.ReadStream(in, model, messages);
}

// Returns the first peptide or nucleotide and steps over other metas such as rings. Null means
// that no residue was read, which the damage test expects.
CResidue* OnlyResidue(const CFragment& fragment)
{
    for (const auto& pMeta : fragment.m_metas) {
        if (pMeta->IsClass(QV_PEPTIDE) || pMeta->IsClass(QV_NUCLEOTIDE))
            return static_cast<CResidue*>(pMeta.get());
    }
    return nullptr;
}

// Compares addresses, so a pointer to an atom of another fragment gives -1 just as an absent atom
// does. A reference left pointing into the source would therefore show up as -1 in the target.
int IndexOf(const CFragment& fragment, const CCenter* pAtom)
{
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        if (fragment.m_atoms[i].get() == pAtom)
            return static_cast<int>(i);
    }
    return -1;
}

// Backbone atoms by index (-1 for null), in the record's order.
std::vector<int> Backbone(const CFragment& fragment, const CResidue& residue)
{
    // The order here differs from the atom order of AddAtoms: with N, CA, C and O at 0 to 3, a
    // full peptide backbone gives 1, 2, 3, 0.
    std::vector<const CCenter*> atoms;
    if (residue.IsClass(QV_PEPTIDE)) {
        const auto& p = static_cast<const CPeptide&>(residue);
        atoms = {p.m_alphaCarbon, p.m_carbonylCarbon, p.m_carbonylOxygen, p.m_nitrogen};
    } else {
        const auto& n = static_cast<const CNucleotide&>(residue);
        atoms = {n.m_threePrimeOxygen, n.m_fivePrimeOxygen, n.m_phosphateOxygen1,
                 n.m_phosphateOxygen2, n.m_phosphorus};
    }
    std::vector<int> indices;
    for (const CCenter* pAtom : atoms)
        indices.push_back(pAtom ? IndexOf(fragment, pAtom) : -1);
    return indices;
}

struct CRecordCase
{
    const char* what;
    std::function<CResidue*(CFragment&)> make;
    // expected after reading
    int chain;
    int secondaryStructure;
    // Compared with m_aminoAcid for a peptide and with m_base for a nucleotide.
    int code;
    char insertionCode;
    uint32_t color;
    std::vector<int> backbone;
};

// Makes a residue whose label differs from its residue name, for example "SER7" against "SER", so
// a reader that swapped the two strings would be noticed. All five atoms become members, while the
// backbone pointers are left to the case.
CPeptide* Peptide(CFragment& f, const std::string& name)
{
    CPeptide* p = f.AddPeptide(name);
    JoinAll(f, p);
    p->m_name = name + "7";
    p->m_residueNumber = 7;
    return p;
}

CNucleotide* Nucleotide(CFragment& f, const std::string& name)
{
    CNucleotide* n = f.AddNucleotide(name);
    JoinAll(f, n);
    n->m_name = name + "3";
    n->m_residueNumber = 3;
    return n;
}

} // namespace

TEST(ResidueRecords, RoundTripThroughTheFragmentStream)
{
    const CRecordCase cases[] = {
        {"peptide with its four backbone atoms",
         [](CFragment& f) {
             CPeptide* p = Peptide(f, "SER");
             p->m_nitrogen = f.m_atoms[0].get();
             p->m_alphaCarbon = f.m_atoms[1].get();
             p->m_carbonylCarbon = f.m_atoms[2].get();
             p->m_carbonylOxygen = f.m_atoms[3].get();
             p->m_chain = 3;
             p->m_secondaryStructure = 2;
             return p;
         },
         3, 2, 6, 0, 0, {1, 2, 3, 0}},
        {"peptide with null backbone references",
         [](CFragment& f) { return Peptide(f, "PRO"); }, 0, 0, 20, 0, 0, {-1, -1, -1, -1}},
        {"nucleotide with its five backbone atoms",
         [](CFragment& f) {
             CNucleotide* n = Nucleotide(f, "G");
             n->m_threePrimeOxygen = f.m_atoms[3].get();
             n->m_fivePrimeOxygen = f.m_atoms[0].get();
             n->m_phosphateOxygen1 = f.m_atoms[1].get();
             n->m_phosphateOxygen2 = f.m_atoms[2].get();
             n->m_phosphorus = f.m_atoms[4].get();
             // A value other than 0 is needed here, because the check after reading expects 0 and
             // would prove nothing if the source held 0 as well.
             n->m_ringStart = 3; // not saved
             return n;
         },
         0, 0, 2, 0, 0, {3, 0, 1, 2, 4}},
        {"only an insertion code still writes the whole tail",
         [](CFragment& f) {
             CPeptide* p = Peptide(f, "GLY");
             p->m_insertionCode = 'A';
             return p;
         },
         0, 0, 1, 'A', 0, {-1, -1, -1, -1}},
        {"a colour of its own",
         [](CFragment& f) {
             CNucleotide* n = Nucleotide(f, "u");
             n->SetColor(0xFF112233);
             return n;
         },
         0, 0, 5, 0, 0xFF112233, {-1, -1, -1, -1, -1}},
        {"out-of-range chain and secondary structure read as 0",
         [](CFragment& f) {
             CPeptide* p = Peptide(f, "ALA");
             // Writing still succeeds with these values. It is after reading that both fields are
             // 0, so the written residue cannot serve as the expectation and the case carries its
             // own numbers.
             p->m_chain = 27;
             p->m_secondaryStructure = 4;
             return p;
         },
         0, 0, 2, 0, 0, {-1, -1, -1, -1}},
        {"the residue code follows the name, not the stored field",
         [](CFragment& f) {
             CPeptide* p = Peptide(f, "TRP");
             // The stored 3 disagrees with the name "TRP" on purpose; after reading, the code is
             // 12, the one that belongs to TRP.
             p->m_aminoAcid = 3;
             return p;
         },
         0, 0, 12, 0, 0, {-1, -1, -1, -1}},
    };
    for (const CRecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment source;
        AddAtoms(source);
        // Points into source, which therefore has to outlive the comparisons below.
        const CResidue* pWritten = c.make(source);
        std::vector<uint8_t> bytes = Written(source);

        CFragment target;
        CMsgStack messages;
        ASSERT_TRUE(ReadBack(bytes, target, messages));
        const CResidue* pRead = OnlyResidue(target);
        // A failed ASSERT leaves the whole test, so the later cases are not run; without it the
        // next lines would dereference null.
        ASSERT_NE(pRead, nullptr);
        EXPECT_EQ(pRead->GetClass(), pWritten->GetClass());
        EXPECT_EQ(pRead->m_name, pWritten->m_name);
        EXPECT_EQ(pRead->m_residueName, pWritten->m_residueName);
        EXPECT_EQ(pRead->m_residueNumber, pWritten->m_residueNumber);
        EXPECT_EQ(pRead->m_chain, c.chain);
        EXPECT_EQ(pRead->m_secondaryStructure, c.secondaryStructure);
        EXPECT_EQ(pRead->m_insertionCode, c.insertionCode);
        EXPECT_EQ(pRead->GetColor(), c.color);
        EXPECT_EQ(pRead->GetModel(), 0u);
        // The five members of JoinAll come back even in the cases whose backbone references are
        // null.
        EXPECT_EQ(pRead->NumberOfParents(), 5u);
        EXPECT_EQ(Backbone(target, *pRead), c.backbone);
        if (pRead->IsClass(QV_PEPTIDE)) {
            EXPECT_EQ(static_cast<const CPeptide*>(pRead)->m_aminoAcid, c.code);
        } else {
            EXPECT_EQ(static_cast<const CNucleotide*>(pRead)->m_base, c.code);
            EXPECT_EQ(static_cast<const CNucleotide*>(pRead)->m_ringStart, 0);
        }
    }
}

TEST(ResidueRecords, TailIsWrittenOnlyWhenSomethingIsInIt)
{
    CFragment fragment;
    AddAtoms(fragment);
    CPeptide* pPeptide = Peptide(fragment, "GLY");
    // The residue is written by itself below and not through WriteStream, so the atoms it refers
    // to are numbered here first.
    fragment.NumberAtoms();
    auto recordSize = [&] {
        CStream out;
        EXPECT_TRUE(out.OpenMemory());
        EXPECT_TRUE(pPeptide->Write(out));
        return StreamBytes(out).size();
    };
    // The size with no insertion code, no colour of its own and no model word, which is the base
    // for both comparisons.
    const size_t bare = recordSize();
    pPeptide->m_insertionCode = 'B';
    // One field that is set brings the whole tail of 4 + 8 + 1 = 13 bytes, not just its own byte.
    EXPECT_EQ(recordSize(), bare + 4 + 8 + 1);
    // Cleared first, so that the second growth of 13 bytes can only come from the model word.
    pPeptide->m_insertionCode = 0;
    pPeptide->SetModelWord(0x8);
    EXPECT_EQ(recordSize(), bare + 4 + 8 + 1);
}

// A record body after the leading fields, built by each case.
struct CDamageCase
{
    const char* what;
    uint32_t id;
    std::function<void(CRecordBytes&)> body;
};

TEST(ResidueRecords, DamagedRecordIsTheStreamsCorruptionAndJoinsNothing)
{
    // A body starts with the residue code and the member count, followed by the member references
    // and then four backbone references for a peptide or five for a nucleotide. The fragment has
    // atoms 0 to 4, so index 9 is out of range.
    const CDamageCase cases[] = {
        {"member reference beyond the atoms", kPeptideRecord,
         [](CRecordBytes& r) {
             r.I16(1).I16(2).Ref(1, 0).Ref(1, 9);
             r.Ref(0, 0).Ref(0, 0).Ref(0, 0).Ref(0, 0);
         }},
        {"negative member reference", kNucleotideRecord,
         [](CRecordBytes& r) {
             r.I16(1).I16(1).Ref(1, -1);
             r.Ref(0, 0).Ref(0, 0).Ref(0, 0).Ref(0, 0).Ref(0, 0);
         }},
        {"member count beyond the record", kPeptideRecord,
         [](CRecordBytes& r) { r.I16(1).I16(40).Ref(1, 0).Ref(1, 1); }},
        {"negative member count", kPeptideRecord,
         [](CRecordBytes& r) { r.I16(1).I16(-3).Ref(0, 0).Ref(0, 0).Ref(0, 0).Ref(0, 0); }},
        {"record ends inside the backbone", kNucleotideRecord,
         [](CRecordBytes& r) { r.I16(1).I16(1).Ref(1, 0).Ref(1, 1).Ref(1, 2); }},
        {"record ends before the residue code", kPeptideRecord, [](CRecordBytes&) {}},
    };
    for (const CDamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment source;
        AddAtoms(source);
        // The source has no residue of its own, so the record appended below is the only one in
        // the stream.
        std::vector<uint8_t> bytes = Written(source);
        // The damaged residue record follows the atoms and bonds.
        CRecordBytes record(c.id);
        // The leading fields are the same sound ones for each case and the name suits the class,
        // which leaves the body as the only reason for the reader to refuse.
        record.Str("R1").I16(1).Str(c.id == kPeptideRecord ? "GLY" : "A").I16(0).I32(1);
        c.body(record);
        const std::vector<uint8_t> residue = record.Bytes();
        bytes.insert(bytes.end(), residue.begin(), residue.end());

        CFragment target;
        CMsgStack messages;
        EXPECT_FALSE(ReadBack(bytes, target, messages));
        EXPECT_EQ(OnlyResidue(target), nullptr);
        // The atoms read before the damaged record stay in the fragment. None of them may have
        // joined a residue, not even atom 0 in the first case, whose valid reference comes ahead
        // of the bad one.
        EXPECT_EQ(target.m_atoms.size(), 5u);
        for (const auto& pAtom : target.m_atoms)
            EXPECT_EQ(pAtom->Residue(), nullptr);
        ASSERT_GE(messages.Count(), 1);
        // Only the last message is fixed; the reader may add others before it.
        EXPECT_EQ(messages.Text(messages.Count() - 1), "Fragment stream is corrupted.");
    }
}

TEST(ResidueRecords, BackboneReferenceOutOfRangeReadsAsNull)
{
    CFragment source;
    AddAtoms(source);
    std::vector<uint8_t> bytes = Written(source);
    CRecordBytes record(kPeptideRecord);
    record.Str("GLY1").I16(1).Str("GLY").I16(0).I32(1).I16(1).I16(1).Ref(1, 0);
    // In backbone order: atom 1 is the alpha carbon, index 77 is beyond the five atoms, kind 3 is
    // not an atom reference, and atom 0 is the nitrogen. The two bad ones read as null, which
    // gives 1, -1, -1, 0, and the record as a whole is still accepted.
    record.Ref(1, 1).Ref(1, 77).Ref(3, 2).Ref(1, 0);
    const std::vector<uint8_t> residue = record.Bytes();
    bytes.insert(bytes.end(), residue.begin(), residue.end());

    CFragment target;
    CMsgStack messages;
    ASSERT_TRUE(ReadBack(bytes, target, messages));
    const auto* pPeptide = static_cast<const CPeptide*>(OnlyResidue(target));
    ASSERT_NE(pPeptide, nullptr);
    EXPECT_EQ(Backbone(target, *pPeptide), (std::vector<int>{1, -1, -1, 0}));
    EXPECT_FALSE(pPeptide->HasBackbone());
    // The record lists one member, so there is one parent: a backbone reference to atom 1 does not
    // make that atom a member.
    EXPECT_EQ(pPeptide->NumberOfParents(), 1u);
}

