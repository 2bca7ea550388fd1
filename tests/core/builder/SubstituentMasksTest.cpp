/*
 * Follows the 138 substituent masks from their text table through the loaded fragments to the bits
 * they set in a molecule's profile and in its index record. A profile is three 64-bit words, and
 * the mask number fixes the place: 0 to 57 go to word 0, 58 to 121 to word 1 and 122 to 137 to
 * word 2. The bits of word 0 above 57 are free for elements, such as 59 for nitrogen and 60 for
 * oxygen. The order of the table is therefore part of the stored data, and moving a mask changes
 * the meaning of profiles already written.
 */
#include "core/builder/FragmentLibrary.h"

#include "core/calcfiles/GeometryFormats.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/records/Card.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/Stream.h"
#include "core/structure/Smiles.h"

#include "MaskProfiles.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

// Declared outside the unnamed namespace on purpose of linkage: inside it the name would have
// internal linkage and not refer to the library's table.
extern const char kSubstituentMaskTable[];

namespace {

class CSubstituentMasksTest : public ::testing::Test
{
protected:
    // Runs before the first test of a suite. CMaskProfile inherits it, so in a full run the
    // formats are registered more than once.
    static void SetUpTestSuite() { RegisterGeometryFormats(); }
    static const CFragmentLibrary::FragmentList& Masks()
    {
        return CFragmentLibrary::Instance().m_substituentMasks;
    }
};

// Takes the text after the first space of a line, so "7 CCO" gives "CCO", and skips blank lines
// and those starting with '#'. A line without a space is kept whole, because npos + 1 wraps to 0.
std::vector<std::string> TableStrings()
{
    std::vector<std::string> strings;
    std::istringstream table(kSubstituentMaskTable);
    std::string line;
    while (std::getline(table, line)) {
        if (!line.empty() && line[0] != '#')
            strings.push_back(line.substr(line.find(' ') + 1));
    }
    return strings;
}

struct CAtomCounts
{
    int carbons = 0;
    int plainHydrogens = 0;
    int freeValences = 0;
    int others = 0;
};

CAtomCounts Count(const CFragment& fragment)
{
    CAtomCounts counts;
    for (const auto& pAtom : fragment.m_atoms) {
        // Has to come before the element tests: a free valence also has element 1 and would
        // otherwise be counted as a plain hydrogen.
        if (pAtom->IsFreeValence())
            ++counts.freeValences;
        else if (pAtom->m_element == 1)
            ++counts.plainHydrogens;
        else if (pAtom->m_element == 6)
            ++counts.carbons;
        else
            ++counts.others;
    }
    return counts;
}

} // namespace

TEST_F(CSubstituentMasksTest, EveryMaskOfTheTableReadsCleanlyAndIsLoaded)
{
    const std::vector<std::string> strings = TableStrings();
    ASSERT_EQ(strings.size(), 138u);
    ASSERT_EQ(Masks().size(), 138u);
    // Pinning the first and the last entry shows a shifted table, which a bare count of 138 would
    // miss.
    EXPECT_EQ(strings[0], "C([H])([H])([H])");
    EXPECT_EQ(strings[137], "ccc(cc)=O");
    CSmilesReader reader;
    for (size_t i = 0; i < strings.size(); ++i) {
        CFragment fragment;
        EXPECT_EQ(reader.ReadSmiles(fragment, strings[i]), 0) << i << " " << strings[i];
        EXPECT_TRUE(reader.m_error.empty()) << i << " " << reader.m_error;
        ASSERT_NE(Masks()[i], nullptr);
        EXPECT_FALSE(Masks()[i]->m_atoms.empty()) << i;
        // The loaded mask is compared with a fresh reading of the same line by atom count only,
        // not atom by atom.
        EXPECT_EQ(Masks()[i]->m_atoms.size(), fragment.m_atoms.size()) << i;
    }
}

TEST_F(CSubstituentMasksTest, ImpliedHydrogensAreFreeValencesAndWrittenOnesAreRequired)
{
    // Mask 0 is C([H])([H])([H]): the three written hydrogens stay plain and the fourth, implied
    // one becomes the free valence.
    const CAtomCounts methyl = Count(*Masks()[0]);
    EXPECT_EQ(methyl.carbons, 1);
    EXPECT_EQ(methyl.plainHydrogens, 3);
    EXPECT_EQ(methyl.freeValences, 1);

    const CFragment& benzene = *Masks()[22];
    EXPECT_EQ(Count(benzene).carbons, 6);
    EXPECT_EQ(Count(benzene).freeValences, 6);
    EXPECT_EQ(Count(benzene).plainHydrogens, 0);
    for (const auto& pAtom : benzene.m_atoms) {
        if (pAtom->m_element != 6)
            continue;
        // Counted per ring carbon: two aromatic bonds to its neighbours and one bond to a free
        // valence, three links in all.
        int aromatic = 0;
        int free = 0;
        for (const auto& pLink : benzene.m_links) {
            if (pLink->AtomA() != pAtom.get() && pLink->AtomB() != pAtom.get())
                continue;
            if (pLink->m_bondType == CLink::kAromatic)
                ++aromatic;
            else if (pLink->OtherAtom(pAtom.get())->IsFreeValence())
                ++free;
        }
        EXPECT_EQ(aromatic, 2);
        EXPECT_EQ(free, 1);
    }

    // Two-letter symbols are one written atom: the ring keeps five open places.
    for (const size_t halogen : {62, 64}) {
        EXPECT_EQ(Count(*Masks()[halogen]).freeValences, 5) << halogen;
        EXPECT_EQ(Count(*Masks()[halogen]).plainHydrogens, 0) << halogen;
    }

    const CFragment& nitro = *Masks()[29];
    EXPECT_EQ(Count(nitro).freeValences, 1);
    EXPECT_EQ(Count(nitro).plainHydrogens, 0);
    int aromaticNO = 0;
    for (const auto& pLink : nitro.m_links) {
        const int a = pLink->AtomA()->m_element;
        const int b = pLink->AtomB()->m_element;
        // The element numbers of nitrogen and oxygen add up to 7 + 8 = 15, whichever end of the
        // link comes first. In the same way 8 below is nitrogen plus a hydrogen.
        if (pLink->m_bondType == CLink::kAromatic && a + b == 15)
            ++aromaticNO;
        if (pLink->AtomA()->IsFreeValence() || pLink->AtomB()->IsFreeValence())
            EXPECT_EQ(a + b, 8); // the free valence hangs on the nitrogen
    }
    EXPECT_EQ(aromaticNO, 2);
}

struct CProfileCase
{
    const char* smiles;
    std::array<uint64_t, 3> profile;
};

class CMaskProfile : public CSubstituentMasksTest,
                     public ::testing::WithParamInterface<CProfileCase>
{
};

TEST_P(CMaskProfile, SetsTheBitsOfTheMasksFoundAndTheElements)
{
    const CProfileCase& c = GetParam();
    CFragment molecule;
    // The empty string stands for a molecule without atoms. It skips the reader, and its profile
    // must be all zero.
    if (*c.smiles != '\0') {
        CSmilesReader reader;
        ASSERT_EQ(reader.ReadSmiles(molecule, c.smiles), 0);
    }
    EXPECT_EQ(DatabaseProfile(molecule, Masks()), c.profile) << c.smiles;
}

// In the acetic acid case word 0 holds masks 0, 11, 14 and 15 plus the oxygen bit 60. Bit 28 of
// word 1 is mask 58 + 28 = 86, and bits 5 and 14 of word 2 are masks 122 + 5 = 127 and 122 + 14 =
// 136.
INSTANTIATE_TEST_SUITE_P(
    Molecules, CMaskProfile,
    ::testing::Values(CProfileCase{"C", {0x1, 0, 0}},
                      CProfileCase{"N", {(1ULL << 9) | (1ULL << 59), 0, 0}},
                      CProfileCase{"O", {(1ULL << 11) | (1ULL << 60), 0, 0}},
                      CProfileCase{"", {0, 0, 0}},
                      CProfileCase{"CC(=O)O",
                                   {(1ULL << 0) | (1ULL << 11) | (1ULL << 14) | (1ULL << 15) |
                                        (1ULL << 60),
                                    1ULL << 28, (1ULL << 5) | (1ULL << 14)}}));

TEST_F(CSubstituentMasksTest, AMaskNumberFixesItsWordAndBit)
{
    struct CCase
    {
        size_t mask;
        int set;
        uint64_t bits;
    };
    CFragment methane;
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(methane, "C"), 0);
    // The cases sit on the edges of the words: 57 is the last mask of word 0, 58 and 121 are the
    // ends of word 1, and 122 and 137 those of word 2.
    for (const CCase& c : {CCase{0, 0, 1ULL}, CCase{57, 0, 1ULL << 57}, CCase{58, 1, 1ULL},
                           CCase{121, 1, 1ULL << 63}, CCase{122, 2, 1ULL},
                           CCase{137, 2, 1ULL << 15}}) {
        // Only the one mask, the methyl group, which methane holds.
        CFragmentLibrary::FragmentList masks(138);
        // The other 137 slots stay null, so matching also has to step over empty entries.
        masks[c.mask] = std::make_unique<CFragment>();
        masks[c.mask]->Assign(*Masks()[0]);
        for (int set = 0; set < 3; ++set)
            EXPECT_EQ(methane.GetFunctionalGroups(set, masks), set == c.set ? c.bits : 0)
                << c.mask << " set " << set;
        // There are only sets 0 to 2; a set number beyond them gives 0.
        EXPECT_EQ(methane.GetFunctionalGroups(3, masks), 0u);
    }
}

TEST_F(CSubstituentMasksTest, AMaskChangedInPlaceIsMatchedAsItNowStands)
{
    // Profiling keeps its own copies of the masks between calls: a mask
    // whose fragment changed (or was freed and another made at its address)
    // must not be matched by its old form.
    CFragment methane;
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(methane, "C"), 0);
    CFragmentLibrary::FragmentList masks(138);
    masks[0] = std::make_unique<CFragment>();
    struct CStep
    {
        size_t source; // the library mask slot 0 takes the form of
        uint64_t bits;
    };
    // The same fragment object is rewritten in each step, so its address does not change. Methane
    // matches the methyl form, then not benzene, then methyl again, then not nitro; a copy
    // remembered by address alone would still report 1 in the second step.
    for (const CStep& step : {CStep{0, 1ULL}, CStep{22, 0}, CStep{0, 1ULL}, CStep{29, 0}}) {
        masks[0]->Assign(*Masks()[step.source]);
        EXPECT_EQ(methane.GetFunctionalGroups(0, masks), step.bits) << step.source;
    }
}

TEST_F(CSubstituentMasksTest, TheIndexRecordCarriesTheProfile)
{
    CMolecule molecule("Acid", "M1");
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(molecule.m_geometry, "CC(=O)O"), 0);
    const std::array<uint64_t, 3> expected = DatabaseProfile(molecule.m_geometry, Masks());
    // Guards the comparison at the end: with a zero in word 1, a word lost on the way to the
    // record could go unnoticed.
    ASSERT_NE(expected[1], 0u);

    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(molecule.WriteIndexRecord(out, "entry", 0, "", 0, 0, 0));
    // Writing leaves the stream at its end, so it has to go back to the start before the record
    // can be read.
    out.Rewind();
    CCard card;
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&out, id));
    std::string text;
    int32_t offset = 0;
    double number = 0.0;
    std::array<uint64_t, 3> stored = {};
    // The fields can only be reached in the order they were written: four strings, an integer, two
    // doubles, then the three profile words. && keeps that order and stops at the first failure.
    // The leading values are read to get past them and are not checked.
    ASSERT_TRUE(card.GetString(text) && card.GetString(text) && card.GetString(text) &&
                card.GetString(text) && card.GetInt(offset) && card.GetDouble(number) &&
                card.GetDouble(number) && card.GetInt64(stored[0]) &&
                card.GetInt64(stored[1]) && card.GetInt64(stored[2]));
    EXPECT_EQ(stored, expected);
}
