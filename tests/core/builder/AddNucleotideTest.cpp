#include "core/builder/AddNucleotide.h"

#include "ResidueFixture.h"
#include "core/model/ChangeBits.h"
#include "core/model/PseudoCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr double kRise = 2.548;
constexpr double kTwist = 32.7;

class CAddNucleotideTest : public ::testing::Test
{
protected:
    CAddNucleotideTest()
    {
        // The templates are compiled in and loaded as the program loads them.
        if (Library().m_nucleotideTemplates.size() < 25)
            ADD_FAILURE() << "the nucleotide templates are missing";
    }

    static CFragmentLibrary& Library() { return CFragmentLibrary::Instance(); }

    uint64_t Build(const std::string& text, int helix = 1, double rise = kRise,
                   double twist = kTwist, CEntity* pPoint = nullptr)
    {
        return AddNucleotide(m_geometry, nullptr, pPoint, nullptr, 1, text, helix, rise, twist,
                             m_messages);
    }

    static const CNucleotide& TemplateResidue(int index)
    {
        const CFragment& fragment = *Library().m_nucleotideTemplates[static_cast<size_t>(index)];
        return *Nucleotides(fragment).front();
    }

    // The template atom of the residue's member at that position, moved by
    // the helix frame of step i (flipped for the partner strand).
    static CVec3 Expected(const CEntity& templateAtom, int step, bool flipped, double rise,
                          double twist)
    {
        CVec3 p = PositionOf(templateAtom);
        if (flipped)
            p = {p.x, -p.y, -p.z};
        const double angle = -step * twist * M_PI / 180.0;
        return {p.x * std::cos(angle) - p.y * std::sin(angle),
                p.x * std::sin(angle) + p.y * std::cos(angle), p.z - step * rise};
    }

    static void ExpectAt(const CEntity& atom, const CVec3& expected)
    {
        const CVec3 p = PositionOf(atom);
        EXPECT_NEAR(p.x, expected.x, 1e-6);
        EXPECT_NEAR(p.y, expected.y, 1e-6);
        EXPECT_NEAR(p.z, expected.z, 1e-6);
    }

    // The residue's C1*: its second member (after O5*), as in every template.
    static const CEntity& C1(const CNucleotide& residue) { return *residue.Parents().at(1); }

    CResidueStateScope m_state;
    CGeometry m_geometry;
    CMsgStack m_messages;
};

TEST_F(CAddNucleotideTest, ADoubleHelixPairsEveryBaseOnAnAntiparallelStrand)
{
    EXPECT_EQ(Build("A T G"), CHANGE_STRUCTURE);
    EXPECT_EQ(m_messages.Count(), 0u);
    const std::vector<CNucleotide*> residues = Nucleotides(m_geometry);
    ASSERT_EQ(residues.size(), 6u);
    // Strand 1 first, 5' to 3': A, T, G; then strand 2 from its own 5' end,
    // the partner of the last base: C, A, T.
    const char* names[] = {"A", "T", "G", "C", "A", "T"};
    const int templates[] = {1, 3, 2, 4, 1, 3};
    const int steps[] = {0, 1, 2, 2, 1, 0};
    for (size_t k = 0; k < residues.size(); ++k) {
        SCOPED_TRACE(k);
        const CNucleotide& residue = *residues[k];
        const bool partner = k >= 3;
        EXPECT_EQ(residue.m_residueName, names[k]);
        EXPECT_EQ(residue.m_chain, partner ? 2 : 1);
        const CNucleotide& model = TemplateResidue(templates[k]);
        ExpectAt(C1(residue), Expected(C1(model), steps[k], partner, kRise, kTwist));
    }
    // Strand 1 runs 5' to 3' down the axis, strand 2 back up: each phosphate
    // joins the 3' oxygen of one residue to the 5' oxygen of the next, at the
    // standard P-O3' and P-O5' lengths.
    const struct
    {
        size_t from; // its 3' oxygen
        size_t to;   // holds the phosphate
    } joins[] = {{0, 1}, {1, 2}, {3, 4}, {4, 5}};
    for (const auto& join : joins) {
        SCOPED_TRACE(::testing::Message() << join.from << " to " << join.to);
        const CNucleotide& from = *residues[join.from];
        const CNucleotide& to = *residues[join.to];
        ASSERT_NE(to.m_phosphorus, nullptr);
        ASSERT_TRUE(to.m_phosphorus->IsBondedTo(from.m_threePrimeOxygen));
        ASSERT_TRUE(to.m_phosphorus->IsBondedTo(to.m_fivePrimeOxygen));
        EXPECT_NEAR(Distance(*to.m_phosphorus, *from.m_threePrimeOxygen), 1.607, 0.02);
        EXPECT_NEAR(Distance(*to.m_phosphorus, *to.m_fivePrimeOxygen), 1.593, 0.02);
        EXPECT_TRUE(to.m_phosphateOxygen1->IsBondedTo(to.m_phosphorus));
        EXPECT_TRUE(to.m_phosphateOxygen2->IsBondedTo(to.m_phosphorus));
        // The phosphate atoms are members of the residue.
        const auto& owners = to.m_phosphorus->Children();
        EXPECT_NE(std::find(owners.begin(), owners.end(), &to), owners.end());
    }
    for (size_t k : {size_t{0}, size_t{3}})
        EXPECT_EQ(residues[k]->m_phosphorus, nullptr) << k;
    // Each strand keeps one free valence at each end; two fragments.
    EXPECT_EQ(CountFreeValences(m_geometry), 4);
    EXPECT_EQ(m_geometry.m_numberOfSegments, 2);
    EXPECT_NE(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);
}

TEST_F(CAddNucleotideTest, TheStrandTypeChoosesTemplatesAndComplement)
{
    const struct
    {
        int strandType;
        std::vector<int> templates; // in building order
    } cases[] = {{0, {1, 3, 1, 3}},     {1, {1, 3}},   {2, {1, 3, 13, 17}},
                 {3, {13, 15, 13, 17}}, {4, {13, 15}}, {5, {13, 15, 1, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strandType);
        m_geometry.Clear();
        Library().m_strandType = c.strandType;
        // T under an RNA type still takes the T template of the RNA group.
        ASSERT_EQ(Build("A-T"), CHANGE_STRUCTURE);
        const std::vector<CNucleotide*> residues = Nucleotides(m_geometry);
        ASSERT_EQ(residues.size(), c.templates.size());
        for (size_t k = 0; k < residues.size(); ++k) {
            SCOPED_TRACE(k);
            const CNucleotide& model = TemplateResidue(c.templates[k]);
            EXPECT_EQ(residues[k]->m_residueName, model.m_residueName);
            const size_t phosphate = residues[k]->m_phosphorus ? 3 : 0;
            EXPECT_EQ(residues[k]->NumberOfParents(), model.NumberOfParents() + phosphate);
        }
    }
}

TEST_F(CAddNucleotideTest, TheBFormTakesItsOwnTemplatesAndLinker)
{
    const double rise = 3.375;
    const double twist = 36.0;
    ASSERT_EQ(Build("G C", 2, rise, twist), CHANGE_STRUCTURE);
    const std::vector<CNucleotide*> residues = Nucleotides(m_geometry);
    ASSERT_EQ(residues.size(), 4u);
    const int templates[] = {8, 10, 8, 10};
    const int steps[] = {0, 1, 1, 0};
    for (size_t k = 0; k < residues.size(); ++k) {
        SCOPED_TRACE(k);
        const CNucleotide& model = TemplateResidue(templates[k]);
        ExpectAt(C1(*residues[k]), Expected(C1(model), steps[k], k >= 2, rise, twist));
    }
    const CFragment& linker = *Library().m_nucleotideTemplates[12];
    ExpectAt(*residues[1]->m_phosphorus, Expected(*linker.m_atoms[0], 1, false, rise, twist));
    ExpectAt(*residues[3]->m_phosphorus, Expected(*linker.m_atoms[0], 0, true, rise, twist));
}

TEST_F(CAddNucleotideTest, SingleModeBuildsThePageBaseAtThePoint)
{
    Library().m_nucleotideSequenceMode = 0;
    auto* pPoint = m_geometry.m_points
                       .emplace_back(std::make_unique<CPseudoCenter>("Point1", 0))
                       .get();
    const double at[3] = {1.0, 2.0, -3.0};
    pPoint->SetPosition(at);
    EXPECT_EQ(AddNucleotide(m_geometry, nullptr, pPoint, nullptr, 4, "A-A-A", 1, kRise, kTwist,
                            m_messages),
              CHANGE_STRUCTURE);
    const std::vector<CNucleotide*> residues = Nucleotides(m_geometry);
    ASSERT_EQ(residues.size(), 2u);
    EXPECT_EQ(residues[0]->m_residueName, "C");
    EXPECT_EQ(residues[1]->m_residueName, "G");
    const CVec3 expected = Expected(C1(TemplateResidue(4)), 0, false, kRise, kTwist);
    ExpectAt(C1(*residues[0]), {expected.x + 1.0, expected.y + 2.0, expected.z - 3.0});
}

TEST_F(CAddNucleotideTest, AnUnknownSymbolStopsTheBuildWithAFailure)
{
    for (const char* text : {"A,X", "AT", "A-T-GG", "A-T-N"}) {
        SCOPED_TRACE(text);
        m_messages.Clear();
        EXPECT_EQ(Build(text), 0u);
        ASSERT_EQ(m_messages.Count(), 1u);
        EXPECT_EQ(m_messages.Text(0), "Sequence Error: Unrecognized nucleic acid.");
        EXPECT_EQ(m_messages.Records()[0].m_type, kMsgFailure);
        EXPECT_FALSE(m_geometry.HasAtoms());
    }
}

TEST_F(CAddNucleotideTest, WhatIsNotBuilt)
{
    // An empty text in sequence mode.
    EXPECT_EQ(Build(""), 0u);
    EXPECT_FALSE(m_geometry.HasAtoms());
    // A base outside the templates: a warning, never an internal error.
    Library().m_nucleotideSequenceMode = 0;
    for (int base : {0, 6, -2}) {
        m_messages.Clear();
        EXPECT_EQ(AddNucleotide(m_geometry, nullptr, nullptr, nullptr, base, "", 1, kRise, kTwist,
                                m_messages),
                  0u);
        EXPECT_EQ(m_messages.Count(), 1u);
        EXPECT_FALSE(m_geometry.HasAtoms());
    }
    // A molecule with atoms is left alone.
    Library().m_nucleotideSequenceMode = 1;
    BuildType(m_geometry);
    const std::vector<uint8_t> before = WrittenForm(m_geometry);
    EXPECT_EQ(Build("A"), 0u);
    EXPECT_EQ(WrittenForm(m_geometry), before);
}

TEST_F(CAddNucleotideTest, ARefusedJoinEndsTheStrandAndKeepsWhatWasBuilt)
{
    // A linker whose free valence toward the 3' oxygen is double bonded: the
    // strict join refuses it.
    auto& templates = Library().m_nucleotideTemplates;
    auto pBroken = std::make_unique<CFragment>();
    pBroken->Assign(*templates[6]);
    pBroken->m_atoms[3]->FindLinkTo(pBroken->m_atoms[0].get())->m_bondType = CLink::kDouble;
    std::swap(templates[6], pBroken);
    const uint64_t result = Build("A-T-G");
    std::swap(templates[6], pBroken);
    EXPECT_EQ(result, 0u);
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Text(0), "Only equivalent free valences can be joined.");
    // The first two strand-1 residues stay; nothing after.
    EXPECT_EQ(Nucleotides(m_geometry).size(), 2u);
    EXPECT_EQ(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);
}

TEST_F(CAddNucleotideTest, SeparatorsAloneBuildNothingYetCountAsBuilt)
{
    EXPECT_EQ(Build(" - ,"), CHANGE_STRUCTURE);
    EXPECT_FALSE(m_geometry.HasAtoms());
}

} // namespace
