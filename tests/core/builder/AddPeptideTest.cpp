/*
 * Checks that peptide chains are built with the right bonds, geometry, handedness and messages,
 * both from a typed sequence and one residue at a time. The tests set angles or a strand number on
 * the shared fragment library, call the builder through the fixture, then read the residues back
 * from the fixture's geometry and measure them. Expected values come from fixed numbers, from the
 * loaded templates or from a second reference geometry. Tests that loop over cases clear the
 * geometry wherever a case adds atoms, because residues are counted or taken by position.
 */
#include "core/builder/AddPeptide.h"

#include "ResidueFixture.h"
#include "core/model/ChangeBits.h"
#include "core/model/ElementData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CAddPeptideTest : public ::testing::Test
{
protected:
    // The tests index the template list directly, so a short list is reported here first.
    // ADD_FAILURE is used because fatal assertions return from the function and cannot stand in a
    // constructor.
    CAddPeptideTest()
    {
        // The templates are compiled in and loaded as the program loads them.
        const CFragmentLibrary& library = CFragmentLibrary::Instance();
        if (library.m_peptideTemplates.size() < 21)
            ADD_FAILURE() << "the peptide templates are missing";
    }

    // The result is 1 when the sequence was built and 0 when nothing was added. Without pAttach
    // the chain starts on its own.
    int Sequence(const std::string& text, CCenter* pAttach = nullptr)
    {
        return AddPeptideSequence(m_geometry, pAttach, nullptr, nullptr, text, m_messages);
    }

    // Adds one residue by template index; lForm 1 gives the L form and 0 the D form. The result is
    // null when the residue is refused.
    CCenter* Residue(int templateIndex, int lForm, CCenter* pAttach = nullptr)
    {
        return AddPeptide(m_geometry, pAttach, nullptr, nullptr, templateIndex, lForm, m_messages);
    }

    // The signed volume at the alpha carbon spanned by N, C and CB: its sign
    // tells L from D.
    static double Handedness(const CPeptide& residue)
    {
        const CCenter& ca = *residue.m_alphaCarbon;
        // The alpha carbon is bonded to two carbons, so the element alone does not single out the
        // beta carbon; the carbonyl carbon is passed along to tell them apart. The residue must
        // have a beta carbon, which glycine lacks.
        const CCenter* pBeta = BondedOfElement(ca, 6, residue.m_carbonylCarbon);
        EXPECT_NE(pBeta, nullptr);
        const CVec3 n = PositionOf(*residue.m_nitrogen) - PositionOf(ca);
        const CVec3 c = PositionOf(*residue.m_carbonylCarbon) - PositionOf(ca);
        const CVec3 b = PositionOf(*pBeta) - PositionOf(ca);
        // The triple product (N x C) . CB changes sign when the residue is mirrored, while moving
        // or turning it in space leaves the value alone.
        return Dot(Cross(n, c), b);
    }

    // Tests change m_psi, m_phi and m_peptideStrand on the shared library without putting them
    // back themselves. As the first member, this scope is constructed before the geometry and
    // destroyed after it.
    CResidueStateScope m_state;
    CGeometry m_geometry;
    CMsgStack m_messages;
};

TEST_F(CAddPeptideTest, ASequenceGrowsFromEachCarboxylEnd)
{
    EXPECT_EQ(Sequence("gly-ala-ser"), 1);
    EXPECT_EQ(m_messages.Count(), 0u);
    const std::vector<CPeptide*> residues = Peptides(m_geometry);
    ASSERT_EQ(residues.size(), 3u);
    const char* names[] = {"GLY", "ALA", "SER"};
    for (size_t k = 0; k < residues.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(residues[k]->m_residueName, names[k]);
        EXPECT_EQ(residues[k]->m_chain, 1);
        // The first residue has no predecessor, so the join checks start with the second.
        if (k == 0)
            continue;
        const CPeptide& before = *residues[k - 1];
        const CPeptide& after = *residues[k];
        ASSERT_TRUE(after.m_nitrogen->IsBondedTo(before.m_carbonylCarbon));
        EXPECT_NEAR(Distance(*after.m_nitrogen, *before.m_carbonylCarbon), 1.32, 1e-9);
        // A trans peptide bond: the amide hydrogen opposite the carbonyl oxygen.
        const CCenter* pHydrogen = BondedOfElement(*after.m_nitrogen, 1);
        ASSERT_NE(pHydrogen, nullptr);
        // The absolute value is taken because a trans torsion may come out as 179.999 or -179.999,
        // which are nearly the same angle.
        EXPECT_NEAR(std::fabs(TorsionDegrees(*pHydrogen, *after.m_nitrogen,
                                             *before.m_carbonylCarbon, *before.m_carbonylOxygen)),
                    180.0, 0.01);
        // The torsion over the two alpha carbons gets a wider margin, 5 degrees instead of 0.01,
        // since it also depends on the angles inside the templates.
        EXPECT_GT(std::fabs(TorsionDegrees(*before.m_alphaCarbon, *before.m_carbonylCarbon,
                                           *after.m_nitrogen, *after.m_alphaCarbon)),
                  175.0);
    }
    // One free valence is left at each end of the chain, on one fragment.
    EXPECT_EQ(CountFreeValences(m_geometry), 2);
    // With a total of two, one on the first nitrogen and one on the last carbonyl carbon leave
    // none over at the joins.
    EXPECT_EQ(FreeValencesOf(*residues.front()->m_nitrogen).size(), 1u);
    EXPECT_EQ(FreeValencesOf(*residues.back()->m_carbonylCarbon).size(), 1u);
    for (const auto& pAtom : m_geometry.m_atoms)
        EXPECT_EQ(pAtom->m_segment, residues.front()->m_nitrogen->m_segment);
    EXPECT_NE(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);
}

TEST_F(CAddPeptideTest, TokensChooseTheFormInAnyLetterCase)
{
    CGeometry reference;
    CMsgStack messages;
    ASSERT_NE(AddPeptide(reference, nullptr, nullptr, nullptr, 2, 1, messages), nullptr);
    // The sign of a known L alanine serves as the yardstick, so the test does not have to assume
    // which sign means L.
    const double lHand = Handedness(*Peptides(reference).front());

    // Mixes letter cases and suffixes: a token without a suffix gives the L form, as .L does, and
    // .d gives the D form.
    EXPECT_EQ(Sequence("GLY ALA.d Ser.L ala aLa.L"), 1);
    const std::vector<CPeptide*> residues = Peptides(m_geometry);
    ASSERT_EQ(residues.size(), 5u);
    const struct
    {
        const char* name;
        double hand; // 0: glycine has none
    } expected[] = {{"GLY", 0.0}, {"ALA", -1.0}, {"SER", 1.0}, {"ALA", 1.0}, {"ALA", 1.0}};
    for (size_t k = 0; k < residues.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(residues[k]->m_residueName, expected[k].name);
        // The product is positive when the hand is as expected. If the reference is -2, a D
        // residue measures about 2, and 2 * -2 * -1 = 4. Glycine is left out because Handedness
        // needs a beta carbon.
        if (expected[k].hand != 0.0)
            EXPECT_GT(Handedness(*residues[k]) * lHand * expected[k].hand, 0.0);
    }
}

TEST_F(CAddPeptideTest, AnUnknownTokenIsReportedAndNothingIsBuilt)
{
    const std::string longToken(300, 'x');
    // The quoted part is the offending token alone, in its own letter case and with its suffix.
    // The 300-character token is cut to its first 200 characters in the message.
    const struct
    {
        std::string text;
        std::string quoted;
    } cases[] = {{"glycine", "glycine"},   {"gly.x", "gly.x"},        {"ala gl", "gl"},
                 {"gly-ala-XYZ", "XYZ"},  {"ala.dl", "ala.dl"},      {"gly " + longToken,
                                                                        longToken.substr(0, 200)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_messages.Clear();
        EXPECT_EQ(Sequence(c.text), 0);
        ASSERT_EQ(m_messages.Count(), 1u);
        EXPECT_EQ(m_messages.Text(0),
                  "Unrecognized amino acid residue in sequence string: " + c.quoted);
        EXPECT_EQ(m_messages.Records()[0].m_type, kMsgWarning);
        EXPECT_EQ(m_messages.Records()[0].m_sourceFile, "AddPeptideSequence");
        // Valid tokens ahead of the bad one must leave nothing behind: "gly-ala-XYZ" still gives
        // an empty, unmodified geometry. That is also why this loop needs no Clear on the
        // geometry.
        EXPECT_FALSE(m_geometry.HasAtoms());
        EXPECT_EQ(m_geometry.GetModified(), 0u);
    }
}

TEST_F(CAddPeptideTest, SeparatorsAloneAddNothing)
{
    // Text without tokens returns 0 like an unknown token does, but without a message.
    EXPECT_EQ(Sequence(" -\n\t,,"), 0);
    EXPECT_EQ(Sequence(""), 0);
    EXPECT_FALSE(m_geometry.HasAtoms());
    EXPECT_EQ(m_geometry.GetModified(), 0u);
    EXPECT_EQ(m_messages.Count(), 0u);
}

TEST_F(CAddPeptideTest, ThePresetAnglesMarkHelicesAndSheets)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    // Reads the code the alanine template carries, which is expected when the angles match no
    // preset. The class is checked before the cast, and -1 stands for a template whose first meta
    // is not a peptide.
    const int templateCode = CFragmentLibrary::Instance()
                                 .m_peptideTemplates[2]
                                 ->m_metas.front()
                                 ->GetClass() == QV_PEPTIDE
                                 ? static_cast<CPeptide*>(
                                       library.m_peptideTemplates[2]->m_metas.front().get())
                                       ->m_secondaryStructure
                                 : -1;
    // Both angles must belong to the same preset. The pair -57 and -140 takes one from each and
    // keeps the template's code, and so does -60 and -45, although it lies close to the first
    // preset.
    const struct
    {
        double psi;
        double phi;
        int code;
    } cases[] = {{-57.0, -48.0, 1}, {135.0, -140.0, 2}, {-57.0, -140.0, templateCode},
                 {-60.0, -45.0, templateCode}, {120.0, 60.0, templateCode}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "psi " << c.psi << " phi " << c.phi);
        m_geometry.Clear();
        library.m_psi = c.psi;
        library.m_phi = c.phi;
        ASSERT_EQ(Sequence("ala-ala-ala"), 1);
        const std::vector<CPeptide*> residues = Peptides(m_geometry);
        ASSERT_EQ(residues.size(), 3u);
        for (const CPeptide* pResidue : residues)
            EXPECT_EQ(pResidue->m_secondaryStructure, c.code);
        const CPeptide& first = *residues[0];
        const CPeptide& middle = *residues[1];
        const CPeptide& last = *residues[2];
        // Psi needs the next residue's nitrogen and phi the previous residue's carbonyl carbon, so
        // only the middle one of three residues has both.
        const double psi = TorsionDegrees(*middle.m_nitrogen, *middle.m_alphaCarbon,
                                          *middle.m_carbonylCarbon, *last.m_nitrogen);
        const double phi = TorsionDegrees(*first.m_carbonylCarbon, *middle.m_nitrogen,
                                          *middle.m_alphaCarbon, *middle.m_carbonylCarbon);
        EXPECT_NEAR(AngleDifference(psi, c.psi), 0.0, 0.01);
        EXPECT_NEAR(AngleDifference(phi, c.phi), 0.0, 0.01);
    }
}

TEST_F(CAddPeptideTest, ADResidueIsTheMirrorImageOfItsTemplate)
{
    // With the template's own backbone angles the L residue keeps the
    // template's coordinates and the D residue is its mirror through z = 0.
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    const CFragment& alanine = *library.m_peptideTemplates[2];
    const auto& t = alanine.m_atoms;
    // A lone template has no neighbouring residues, so its atoms 5 and 4 take the places of the
    // next nitrogen and the previous carbonyl carbon.
    const double psi = TorsionDegrees(*t[0], *t[1], *t[2], *t[5]);
    const double phi = TorsionDegrees(*t[4], *t[0], *t[1], *t[2]);
    const struct
    {
        int lForm;
        double sign;
    } cases[] = {{1, 1.0}, {0, -1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lForm);
        m_geometry.Clear();
        // Mirroring reverses the sign of every torsion, so the D case asks for the negated angles.
        // With the L angles its backbone would be turned away from the mirror image.
        library.m_psi = c.sign * psi;
        library.m_phi = c.sign * phi;
        ASSERT_NE(Residue(2, c.lForm), nullptr);
        // Atoms are compared index by index below, which relies on the built residue keeping the
        // template's atom count and order.
        ASSERT_EQ(m_geometry.m_atoms.size(), t.size());
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i]->IsHydrogen())
                continue; // hydrogens get their ideal bond lengths
            EXPECT_NEAR(m_geometry.m_atoms[i]->GetX(), t[i]->GetX(), 1e-6) << i;
            EXPECT_NEAR(m_geometry.m_atoms[i]->GetY(), t[i]->GetY(), 1e-6) << i;
            // Only z changes sign: a template atom at z = 0.5 is expected at 0.5 for L and at -0.5
            // for D.
            EXPECT_NEAR(m_geometry.m_atoms[i]->GetZ(), c.sign * t[i]->GetZ(), 1e-6) << i;
        }
    }
}

TEST_F(CAddPeptideTest, GrowingAtTheAminoEndJoinsTheNewCarbonylCarbon)
{
    ASSERT_EQ(Sequence("gly"), 1);
    CPeptide* pFirst = Peptides(m_geometry).front();
    CCenter* pAminoValence = FreeValencesOf(*pFirst->m_nitrogen).front();
    // Attaching to the nitrogen's free valence makes the chain grow backwards: the new residue
    // joins with its carbonyl carbon, and the returned atom is the free valence on its own
    // nitrogen.
    CCenter* pEnd = Residue(2, 1, pAminoValence);
    ASSERT_NE(pEnd, nullptr);
    const CPeptide& added = *Peptides(m_geometry).back();
    // The chain now grows further from the new residue's nitrogen.
    EXPECT_TRUE(pEnd->IsFreeValence());
    EXPECT_TRUE(pEnd->IsBondedTo(added.m_nitrogen));
    ASSERT_TRUE(added.m_carbonylCarbon->IsBondedTo(pFirst->m_nitrogen));
    EXPECT_NEAR(Distance(*added.m_carbonylCarbon, *pFirst->m_nitrogen), 1.32, 1e-9);
    // Trans: the first residue's amide hydrogen opposite the new carbonyl oxygen.
    const CCenter* pHydrogen = BondedOfElement(*pFirst->m_nitrogen, 1);
    ASSERT_NE(pHydrogen, nullptr);
    EXPECT_NEAR(std::fabs(TorsionDegrees(*pHydrogen, *pFirst->m_nitrogen, *added.m_carbonylCarbon,
                                         *added.m_carbonylOxygen)),
                180.0, 0.01);
    // The joined bond is the selected one, ready for the torsion tools.
    ASSERT_NE(m_geometry.m_pSelectedLink, nullptr);
    EXPECT_EQ(m_geometry.m_pSelectedLink, added.m_carbonylCarbon->FindLinkTo(pFirst->m_nitrogen));
    EXPECT_FALSE(m_geometry.m_rotatingSide.empty());
}

TEST_F(CAddPeptideTest, AnAmineWithTwoHydrogensGetsAnEstimatedLengthAndASnappedTorsion)
{
    // Methylamine's nitrogen, trigonal, with two hydrogens and a free valence.
    CFragment amine;
    amine.AddNamedAtom("N1", 7, 3, 0, 0.0, 0.0, 0.0);
    amine.AddNamedAtom("H1", 1, 1, 0, 0.5, 0.87, 0.0);
    amine.AddNamedAtom("H2", 1, 1, 0, 0.5, -0.87, 0.0);
    // The 1 before the coordinates marks this hydrogen as the free valence, the place where the
    // residue will be attached.
    amine.AddNamedAtom("H3", 1, 1, 1, -1.0, 0.0, 0.0);
    amine.AddLinkByIndex(0, 1, 1);
    amine.AddLinkByIndex(0, 2, 1);
    amine.AddLinkByIndex(0, 3, 1);
    static_cast<CFragment&>(m_geometry).Assign(amine);
    m_geometry.RenumberSegments();
    // The pointers are taken after Assign and from the geometry, since the builder works on the
    // geometry's atoms and not on those of the local fragment.
    CCenter* pNitrogen = m_geometry.m_atoms[0].get();
    CCenter* pValence = m_geometry.m_atoms[3].get();
    ASSERT_NE(Residue(1, 1, pValence), nullptr);
    const CPeptide& glycine = *Peptides(m_geometry).back();
    ASSERT_TRUE(glycine.m_carbonylCarbon->IsBondedTo(pNitrogen));
    // This nitrogen does not get the fixed 1.32 of a peptide bond; its length is estimated from
    // the elements, hybrids and bond type. The hybrids are read after the join, as they then
    // stand.
    const double expected =
        EstimateBondLength(7, pNitrogen->m_hybrid, 6, glycine.m_carbonylCarbon->m_hybrid, 1);
    EXPECT_NEAR(Distance(*pNitrogen, *glycine.m_carbonylCarbon), expected, 1e-9);
    // If the estimate lay within 0.01 of 1.32, the length check above could pass for the wrong
    // rule.
    EXPECT_GT(std::fabs(expected - 1.32), 0.01) << "the case must tell the lengths apart";
    // Snapped between two trigonal atoms: planar, measured from the first
    // neighbour on each side.
    const double torsion = TorsionDegrees(*m_geometry.m_atoms[1], *pNitrogen,
                                          *glycine.m_carbonylCarbon, *glycine.m_alphaCarbon);
    // Accepts 0 and 180 alike. The small addition lifts a value just under 180 over the edge:
    // 179.9999999995 becomes 180.0000000005, whose remainder is near 0 and not near 180.
    EXPECT_NEAR(std::fmod(std::fabs(torsion) + 1e-9, 180.0), 0.0, 0.01);
}

TEST_F(CAddPeptideTest, TargetsOtherThanAFreeValence)
{
    // A heavy atom is refused.
    ASSERT_EQ(Sequence("gly"), 1);
    // The written bytes are compared after both calls, so a refusal that still altered the
    // structure would show up.
    const std::vector<uint8_t> before = WrittenForm(m_geometry);
    EXPECT_EQ(Residue(2, 1, Peptides(m_geometry).front()->m_alphaCarbon), nullptr);
    EXPECT_EQ(Sequence("ala", Peptides(m_geometry).front()->m_alphaCarbon), 0);
    EXPECT_EQ(WrittenForm(m_geometry), before);

    // A place in space takes the alpha carbon, on a fragment of its own.
    const double place[3] = {10.0, -4.0, 2.5};
    // With a place and no attach atom, the residue is set down so that its alpha carbon falls
    // exactly on the place. It gets a new segment, which becomes the current one.
    ASSERT_NE(AddPeptide(m_geometry, nullptr, nullptr, place, 6, 1, m_messages), nullptr);
    const CPeptide& serine = *Peptides(m_geometry).back();
    EXPECT_NEAR(serine.m_alphaCarbon->GetX(), 10.0, 1e-9);
    EXPECT_NEAR(serine.m_alphaCarbon->GetY(), -4.0, 1e-9);
    EXPECT_NEAR(serine.m_alphaCarbon->GetZ(), 2.5, 1e-9);
    EXPECT_NE(serine.m_alphaCarbon->m_segment, Peptides(m_geometry).front()->m_alphaCarbon->m_segment);
    EXPECT_EQ(m_geometry.m_currentSegment, serine.m_alphaCarbon->m_segment);
}

TEST_F(CAddPeptideTest, AnIndexOutsideTheTemplatesIsRefused)
{
    const int count = static_cast<int>(CFragmentLibrary::Instance().m_peptideTemplates.size());
    // Valid indexes run from 1 to count - 1. Entry 0 is refused like a negative index, and count
    // is the first value past the end.
    for (int index : {0, -1, count, count + 5}) {
        SCOPED_TRACE(index);
        m_messages.Clear();
        EXPECT_EQ(Residue(index, 1), nullptr);
        EXPECT_EQ(m_messages.Count(), 1u);
        EXPECT_FALSE(m_geometry.HasAtoms());
    }
}

TEST_F(CAddPeptideTest, TheStrandNumberComesFromThePage)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    // 0x105 is 261, or 256 + 5, and gives chain 5, its low byte. The highest number kept here is
    // 26; 27 gives chain 0.
    const struct
    {
        int choice;
        int chain;
    } cases[] = {{3, 3}, {26, 26}, {0x105, 5}, {27, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        m_geometry.Clear();
        library.m_peptideStrand = c.choice;
        ASSERT_NE(Residue(1, 1), nullptr);
        EXPECT_EQ(Peptides(m_geometry).front()->m_chain, c.chain);
    }
}

} // namespace
