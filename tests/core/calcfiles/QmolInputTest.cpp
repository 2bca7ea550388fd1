/*
 * Feeds INPUT section texts straight into a file object's buffer and checks the geometry that
 * ReadQmolSections builds from them. Most cases start from the same three-atom water and append
 * the blocks under test, so atom numbers in the texts count from 1 while the checks index from 0.
 * The cases cover the header and atom lines, the blocks after them, and the steps that run once
 * the section has ended, such as making bonds from distances. Those last steps depend on which
 * blocks were present, which is why several cases differ only in a missing or empty block.
 */
#include "core/calcfiles/QmolInput.h"

#include "core/calcfiles/QmolFile.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/storage/EntityClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Reads an INPUT section text (its ENDINPUT line added) into the geometry.
int ReadSection(const std::string& text, CGeometry& geometry)
{
    // No directory or stream is involved: the buffer is filled by hand and marked as loaded. The
    // text must end with a line feed, or the added ENDINPUT would run into its last line.
    CQmolFile file;
    file.m_pGeometry = &geometry;
    file.m_buffer = text + "ENDINPUT\n";
    file.m_loaded = true;
    return ReadQmolSections(file);
}

// Header and three atoms: O, H, H (a water), then the given blocks.
std::string Water(const std::string& blocks)
{
    return " OPT\nWater\n0 1\n"
           " 8   0.000000000   0.000000000   0.000000000\n"
           " 1   0.957000000   0.000000000   0.000000000\n"
           " 1  -0.240000000   0.927000000   0.000000000\n"
           "ENDCART\n" +
           blocks;
}

} // namespace

TEST(ReadQmolSections, EdgeCasesOfTheSection)
{
    struct Case
    {
        const char* name;
        std::string text;
        int result;
        std::function<void(CGeometry&)> check;
    };
    // Result 412 marks a header or atom line that lacks its numbers, and those cases have no check
    // because only the code matters. In the isotope case the later record without a leading blank
    // would set 18, so 17 shows that it was passed over. The last case promises five members but
    // gives one; if the reader went on counting, it would use up ENDRES and the FROZEN block after
    // it, and atom 2 would stay unfrozen.
    const Case cases[] = {
        {"continuation lines join with blanks", "C OPT FREQ\n B3LYP\nT\n0 1\nENDCART\n", 0,
         [](CGeometry& g) {
             // Two blanks are expected: one from joining the lines and one that the second line
             // starts with.
             EXPECT_EQ(g.m_calculations.KeywordLine().find("OPT FREQ  B3LYP") != std::string::npos,
                       true)
                 << g.m_calculations.KeywordLine();
             EXPECT_EQ(g.m_name, "T");
         }},
        {"units in bohr scale the atom lines", "UNITS=AU\nT\n0 1\n6 1.0 0 0\nENDCART\n", 0,
         [](CGeometry& g) {
             ASSERT_EQ(g.m_atoms.size(), 1u);
             EXPECT_DOUBLE_EQ(g.m_atoms[0]->GetX(), 0.5291769999368131);
         }},
        {"elements 104 and -1 read as 0", " \nT\n0 1\n104 0 0 0\n-1 3 0 0\nENDCART\n", 0,
         [](CGeometry& g) {
             // An element number outside the known range does not drop the atom; both atoms stay,
             // so later records that name atoms by number still fit.
             ASSERT_EQ(g.m_atoms.size(), 2u);
             EXPECT_EQ(g.m_atoms[0]->m_element, 0);
             EXPECT_EQ(g.m_atoms[1]->m_element, 0);
         }},
        {"charge line without two numbers", " \nT\n0\n6 0 0 0\nENDCART\n", 412, nullptr},
        {"atom line without three coordinates", " \nT\n0 1\n6 0 0\nENDCART\n", 412, nullptr},
        {"atom line with a coordinate that is no number", " \nT\n0 1\n6 nan 0 0\nENDCART\n", 412,
         nullptr},
        {"isotope records need their leading blank",
         Water("ISOTOPE\n WT=1~17\nWT=1~18\nENDISOTOPE\n"), 0,
         [](CGeometry& g) { EXPECT_EQ(g.m_atoms[0]->m_massNumber, 17); }},
        {"a formal charge of -1/2", Water("BEGINFORMALCHARGE\n 2 -1/2\nENDFORMALCHARGE\n"), 0,
         [](CGeometry& g) { EXPECT_EQ(g.m_atoms[1]->m_formalCharge.ToString(), "-1/2"); }},
        {"molecule display line 3 1 131072 1", Water("STRUCTMODEL\n3 1 131072 1\nENDSTRUCTMODEL\n"),
         0,
         [](CGeometry& g) {
             EXPECT_EQ(g.TestOptions(0x3F, 0), 0x8u);
             EXPECT_EQ(g.TestOptions(0x80, 0), 0x80u);
             // The second mask covers the upper 32 bits of the options, so its bit 0 comes back as
             // bit 32 and 131072, which is bit 17, as bit 49.
             EXPECT_EQ(g.TestOptions(0, 0x1), 1ULL << 32);
             EXPECT_EQ(g.TestOptions(0, 1u << 17), 1ULL << 49);
         }},
        {"ENDINPUT inside a block stops without the end steps", Water("FROZEN\n 1 2\n"), 404,
         [](CGeometry& g) {
             // Bonds from distances belong to the end steps, so there are none here, while what
             // was read before the stop is kept.
             EXPECT_TRUE(g.m_links.empty());
             EXPECT_EQ(g.m_atoms[0]->m_frozen, 1);
             // The section's line is not taken: the new description's default stays.
             EXPECT_EQ(g.m_calculations.KeywordLine().find("B3LYP"), std::string::npos);
         }},
        {"arrows need a HESSIAN block",
         Water("TRANSITION\n    1    2    8    3    0    1    1\"T\"\nENDTRANSITION\n"), 0,
         [](CGeometry& g) {
             EXPECT_TRUE(g.m_transitions.empty());
             // The two O-H distances are about 0.96 and count as bonds; the H-H distance of about
             // 1.51 does not.
             EXPECT_EQ(g.m_links.size(), 2u); // bonds from distances
         }},
        {"arrows are read after the bonds",
         Water("TRANSITION\n    1    2    8    3    0    1    1\"T\"\nENDTRANSITION\n"
               "HESSIAN\n 3 1 1\n 1 2 1\n 1 3 1\nENDHESS\n"),
         0,
         [](CGeometry& g) {
             // The arrow's first parent is a bond, which exists only after HESSIAN has been read.
             // TRANSITION comes first in this text, so the arrows have to wait for the bonds
             // whatever the order of the blocks.
             ASSERT_EQ(g.m_transitions.size(), 1u);
             EXPECT_EQ(g.m_transitions[0]->FirstParent()->GetClass(), QV_BOND);
             EXPECT_EQ(g.m_transitions[0]->SecondParent(), g.m_atoms[2].get());
         }},
        {"free valences default to hydrogens", Water(""), 0,
         [](CGeometry& g) {
             // Without an EMPTYVAL block each hydrogen gets one free valence. The next case shows
             // that the block's mere presence, even with no records, turns this default off.
             EXPECT_EQ(g.m_atoms[0]->m_freeValence, 0);
             EXPECT_EQ(g.m_atoms[1]->m_freeValence, 1);
         }},
        {"an empty EMPTYVAL block means none", Water("EMPTYVAL\nENDEMPTYVAL\n"), 0,
         [](CGeometry& g) { EXPECT_EQ(g.m_atoms[1]->m_freeValence, 0); }},
        {"records naming atoms that do not exist are ignored one by one",
         Water("FROZEN\n 0 4 -1 3\nENDFROZEN\nATOMALIGN\n4 7 3 5 \nENDATOMALIGN\n"), 0,
         [](CGeometry& g) {
             // Only atoms 1 to 3 exist, so 0, 4 and -1 are skipped and 3 is still reached. The
             // align records are pairs: 4 with 7 is dropped, 3 with 5 is kept.
             EXPECT_EQ(g.m_atoms[2]->m_frozen, 1);
             EXPECT_EQ(g.m_atoms[0]->m_frozen + g.m_atoms[1]->m_frozen, 0);
             EXPECT_EQ(g.m_atoms[2]->m_alignSelection[0], 5);
         }},
        {"a blank before a keyword is no keyword", Water(" FROZEN\n 1\nENDFROZEN\n"), 0,
         [](CGeometry& g) { EXPECT_EQ(g.m_atoms[0]->m_frozen, 0); }},
        {"a point keeps atoms up to the first 0",
         Water("POINT\n\"P1\"   1   2   0   3\n\"P2\"   9\nENDPOINT\n"), 0,
         [](CGeometry& g) {
             // The list 1 2 0 3 ends at the 0, which leaves two parents. The second point names
             // only atom 9, which does not exist, and so no point is made for it.
             ASSERT_EQ(g.m_points.size(), 1u);
             EXPECT_EQ(g.m_points[0]->m_name, "P1");
             EXPECT_EQ(g.m_points[0]->NumberOfParents(), 2u);
         }},
        {"ligand continuation lines add parents",
         Water(
             "LIGAND\nPOINT \"cen ter\"    1    2    4\n    3\nBOND \"b\"   -1    1    7\nENDLIGAND\n"),
         0,
         [](CGeometry& g) {
             // The fourth atom is the ligand point itself; the BOND record adds none.
             ASSERT_EQ(g.m_atoms.size(), 4u);
             EXPECT_EQ(g.m_atoms[3]->m_name, "cen ter");
             EXPECT_EQ(g.m_atoms[3]->NumberOfParents(), 3u);
         }},
        {"an unknown residue kind skips exactly its members",
         Water("BEGINRES\nHOH \"A\"\n1 1 0 0 0 2\nHOH\n 1 2\n\"ALA\" \"A\"\n5 1 0 0 0 1\n"
               "PEP ALA 1 0 0 0 0\n 1\nENDRES\n"),
         0,
         [](CGeometry& g) {
             // The last number of a residue's second line is its count of members. The unknown HOH
             // record has two, and skipping more or fewer would make the reader start the ALA
             // record at the wrong place.
             ASSERT_EQ(g.m_metas.size(), 1u);
             const auto& peptide = static_cast<const CPeptide&>(*g.m_metas[0]);
             EXPECT_EQ(peptide.GetClass(), QV_PEPTIDE);
             EXPECT_EQ(peptide.m_residueNumber, 5);
             EXPECT_EQ(peptide.m_nitrogen, g.m_atoms[0].get());
             EXPECT_EQ(peptide.NumberOfParents(), 1u);
         }},
        {"a short residue record does not swallow ENDRES",
         Water("BEGINRES\n\"X\" \"A\"\n1 1 0 0 0 5\nHET X 0 0 0 0 0\n 1\nENDRES\nFROZEN\n "
               "2\nENDFROZEN\n"),
         0, [](CGeometry& g) { EXPECT_EQ(g.m_atoms[1]->m_frozen, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh geometry, since atoms, links and options would otherwise carry
        // over from the case before.
        CGeometry geometry;
        EXPECT_EQ(ReadSection(c.text, geometry), c.result);
        if (c.check)
            c.check(geometry);
    }
}

TEST(ReadQmolSections, FrozenLineReadsTwelveNumbers)
{
    std::string atoms;
    // The atoms stand 3 apart along x, and there is one more of them than a FROZEN line can name.
    // The thirteenth number names an existing atom, so it is left out because of the limit and not
    // because the atom is missing.
    for (int i = 0; i < 13; ++i)
        atoms += "6 " + std::to_string(i * 3) + " 0 0\n";
    std::string numbers;
    for (int i = 1; i <= 13; ++i)
        numbers += " " + std::to_string(i);
    CGeometry geometry;
    ASSERT_EQ(ReadSection(" \nT\n0 1\n" + atoms + "ENDCART\nFROZEN\n" + numbers + "\nENDFROZEN\n",
                          geometry),
              0);
    EXPECT_EQ(geometry.m_atoms[11]->m_frozen, 1);
    EXPECT_EQ(geometry.m_atoms[12]->m_frozen, 0);
}
