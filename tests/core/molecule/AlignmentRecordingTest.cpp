// The calls an alignment makes: over a symmetry library that records them
// and answers fixed values (a fit that shifts by +1 in x, first result 0.25,
// second 0.5; two feature matches), in a support directory of its own.
#include "core/molecule/Alignment.h"

#include "XyzText.h"
#include "core/records/MatchList.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One segment of three atoms, so a fit over it sends 1 + 3 = 4 records.
const char* const kWater = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
// The neon lies too far off to be bonded, which gives two segments of three atoms and one atom: 2
// + 4 = 6 records.
const char* const kWaterAndNeon =
    "4\nwater and neon\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\nNe 6 1 2\n";
// Same atoms as above with the lone neon first, so that the segment with two ways to match is the
// last one instead of the first.
const char* const kNeonAndWater =
    "4\nneon and water\nNe 6 1 2\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
// Two segments and two atoms. The counts being equal is what leaves out the fit over segments
// alone.
const char* const kHeliumAndNeon = "2\ntwo atoms\nHe 0 0 0\nNe 5 0 0\n";
const char* const kMethane = "5\nmethane\nC 0 0 0\nH 0.629 0.629 0.629\nH 0.629 -0.629 -0.629\n"
                             "H -0.629 0.629 -0.629\nH -0.629 -0.629 0.629\n";
const char* const kEthanol = "9\nethanol\n"
                             "C -0.0011 0.0023 0.0005\nC 1.5180 0.0104 -0.0031\n"
                             "O 1.9921 1.3370 0.0120\nH -0.3870 1.0210 0.0410\n"
                             "H -0.3790 -0.5230 0.8810\nH -0.3820 -0.4980 -0.9020\n"
                             "H 1.8950 -0.5120 0.8890\nH 1.8990 -0.4950 -0.8990\n"
                             "H 2.9520 1.3000 0.0310\n";

// The library's hook takes a plain function without arguments, so the alignment to be stopped has
// to be reached through a global. It is set just for the cancel test and must point to a live
// object while the hook can fire.
CAlignment* g_pStopped = nullptr;

// Runs inside a fit, called back by the library, so the flag goes up while Run is still busy with
// a match.
void StopAlignment()
{
    g_pStopped->m_cancel.store(true);
}

class CAlignmentRecordingTest : public ::testing::Test
{
protected:
    // dlopen of a library that is already loaded gives the same instance, so the log read through
    // this handle is the one that the alignment's own calls fill. The reset keeps calls of an
    // earlier test out of it.
    CAlignmentRecordingTest() : m_pHandle(dlopen(QUORVAT_SYM_RECORDING_BUNDLE_LIBRARY, RTLD_NOW))
    {
        EXPECT_NE(m_pHandle, nullptr);
        Call<void (*)()>("SymTestReset")();
        EXPECT_TRUE(m_log.OpenMemory());
        // Makes the log end its lines with a single "\n", the form the text comparison expects.
        m_log.SetLineEnd(1);
    }
    ~CAlignmentRecordingTest() override
    {
        // The reset has to come before dlclose, since the symbol is looked up through the handle.
        // The library may stay loaded if something else holds it, and its recorded calls would
        // then reach the next test.
        Call<void (*)()>("SymTestReset")();
        dlclose(m_pHandle);
    }

    // dlsym gives an untyped address, so the caller must name the function's exact type in Fn; the
    // compiler cannot check it against the library.
    template <typename Fn> Fn Call(const char* symbol) const
    {
        return reinterpret_cast<Fn>(dlsym(m_pHandle, symbol));
    }
    std::string Calls() const { return Call<const char* (*)()>("SymTestLog")(); }
    // Copies the bytes passed to the latest fit, so the result stays valid when a later fit or a
    // reset changes the recorder's buffer.
    std::vector<unsigned char> Records() const
    {
        int size = 0;
        const unsigned char* pBytes =
            Call<const unsigned char* (*)(int*)>("SymTestLastRecords")(&size);
        return std::vector<unsigned char>(pBytes, pBytes + size);
    }
    std::string LogText()
    {
        // Built from pointer and length, so the stream's bytes need no terminating zero.
        return std::string(reinterpret_cast<const char*>(m_log.GetData()),
                           static_cast<size_t>(m_log.GetSize()));
    }

    void* m_pHandle;
    CStream m_log;
};

// n copies of the line.
std::string Times(int n, const std::string& line)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += line;
    return text;
}

} // namespace

// Each recorded line gives the record count, the record size of 80 bytes, a number that follows
// the style (4, 3 or 1) and the print level. The output callback is registered once per run, ahead
// of all fits, even when the style leads to no fit.
TEST_F(CAlignmentRecordingTest, EachCompleteAtomMatchIsFittedOnceBySegmentsAndAtoms)
{
    struct Case
    {
        const char* m_name;
        const char* m_molecule;
        int m_style;
        int m_printLevel;
        // The fits expected after the callback line. Empty also means that Run must return false
        // and leave the list empty.
        std::string m_calls;
        // Styles 1 and 2 give 1 - 0.25 = 0.75 from the library's first result and keep the second,
        // 0.5. Style 3 swaps their roles: 1 - 0.5 / 4 atoms = 0.875, with 0.25 as the second
        // score.
        double m_score;
        double m_second;
    };
    // Water matches itself twice (its hydrogens change places).
    const Case cases[] = {
        {"one segment: one fit over 1 + f records", kWater, 1, 0,
         Times(2, "alignCoords4 4 80 4 0\n"), 0.75, 0.5},
        {"the print level goes along", kWater, 1, 2, Times(2, "alignCoords4 4 80 4 2\n"), 0.75,
         0.5},
        {"two segments of one atom each: no segment pre-fit", kHeliumAndNeon, 1, 0,
         "alignCoords4 4 80 4 0\n", 0.75, 0.5},
        {"two segments, more atoms than segments: the segments are fitted first", kWaterAndNeon, 1,
         0, Times(2, "alignCoords4 2 80 4 0\nalignCoords4 6 80 4 0\n"), 0.75, 0.5},
        {"a last segment that matches twice", kNeonAndWater, 1, 0,
         Times(2, "alignCoords4 2 80 4 0\nalignCoords4 6 80 4 0\n"), 0.75, 0.5},
        {"style 2: every record alike", kWaterAndNeon, 2, 0, Times(2, "alignCoords4 6 80 3 0\n"),
         0.75, 0.5},
        {"style 3: the atom records alone, the score per atom", kWaterAndNeon, 3, 0,
         Times(2, "alignCoords4 4 80 1 0\n"), 1.0 - 0.5 / 4, 0.25},
        {"another style: no fit", kWater, 4, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Each case needs a log of its own, because the calls are compared as a whole text and not
        // searched.
        Call<void (*)()>("SymTestReset")();
        CMolecule templateMolecule("template", "t");
        ReadXyz(templateMolecule, c.m_molecule);
        CMolecule molecule("molecule", "m");
        ReadXyz(molecule, c.m_molecule);
        CAlignment alignment;
        alignment.m_style = c.m_style;
        alignment.m_printLevel = c.m_printLevel;
        alignment.SetMolecule(molecule, "", -1, 0);
        CMatchList matches;
        EXPECT_EQ(alignment.Run(templateMolecule, matches, m_log), !c.m_calls.empty());
        EXPECT_EQ(Calls(), "SetAlignOutputCB\n" + c.m_calls);
        // Water is fitted twice, yet one entry is expected: a structural run reports its best
        // match and not each one tried.
        ASSERT_EQ(matches.Count(), c.m_calls.empty() ? 0u : 1u);
        if (matches.Count() == 0)
            continue;
        EXPECT_DOUBLE_EQ(matches.GetAt(0)->m_score, c.m_score);
        EXPECT_DOUBLE_EQ(matches.GetAt(0)->m_secondScore, c.m_second);
        // The last fit's records: segment records (200 + index) before atom
        // records, except in style 3, which sends the atom records alone.
        const std::vector<unsigned char> records = Records();
        // Makes sure that one whole record is there before the copies below read from the front
        // and from 80 bytes before the end.
        ASSERT_GE(records.size(), 80u);
        int32_t firstKind = 0;
        std::memcpy(&firstKind, records.data(), 4);
        // A record starts with its kind as a 32-bit integer. In style 3 no segment record precedes
        // the atoms, so the 8 of the leading oxygen comes first.
        EXPECT_EQ(firstKind, c.m_style == 3 ? 8 : 200);
        int32_t lastKind = 0;
        std::memcpy(&lastKind, records.data() + records.size() - 80, 4);
        EXPECT_LT(lastKind, 200);
    }
    // Text that the library prints must reach the log through the registered callback. m_log is
    // shared by all cases, so one occurrence is enough.
    EXPECT_NE(LogText().find("library says hello\n"), std::string::npos);
}

// The recorder's fit shifts by +1 in x. With a template of 3 atoms and a molecule of 4, the result
// must be the inverse, -1; at equal size the library's transform is kept as it is.
TEST_F(CAlignmentRecordingTest, TheTransformIsTheLibrarysWhenTheTemplateIsNotSmaller)
{
    struct Case
    {
        const char* m_template;
        const char* m_molecule;
        double m_shift;
    };
    const Case cases[] = {{kWater, kWater, 1.0},
                          {kWaterAndNeon, kWater, 1.0},
                          {kWater, kWaterAndNeon, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_shift);
        CMolecule templateMolecule("template", "t");
        ReadXyz(templateMolecule, c.m_template);
        CMolecule molecule("molecule", "m");
        ReadXyz(molecule, c.m_molecule);
        CAlignment alignment;
        alignment.SetMolecule(molecule, "", -1, 0);
        CMatchList matches;
        ASSERT_TRUE(alignment.Run(templateMolecule, matches, m_log));
        ASSERT_EQ(matches.Count(), 1u);
        const double* m = matches.GetAt(0)->m_transform;
        // The translation sits in elements 12 to 14 of the 16, so 12 is x and 13 is y; element 0
        // belongs to the rotation, which stays the identity.
        EXPECT_DOUBLE_EQ(m[12], c.m_shift);
        EXPECT_DOUBLE_EQ(m[0], 1.0);
        EXPECT_DOUBLE_EQ(m[13], 0.0);
    }
}

TEST_F(CAlignmentRecordingTest, ACancelStopsAtTheNextMatchAndKeepsTheBestSoFar)
{
    CMolecule templateMolecule("template", "t");
    ReadXyz(templateMolecule, kMethane);
    CMolecule molecule("molecule", "m");
    ReadXyz(molecule, kMethane);
    CAlignment alignment;
    alignment.SetMolecule(molecule, "", -1, 0);
    CMatchList matches;
    // Methane matches itself 24 ways; without a cancel every way is fitted.
    ASSERT_TRUE(alignment.Run(templateMolecule, matches, m_log));
    // 24 is 4!, every order of the four hydrogens, including those that only a reflection could
    // produce. Each fit takes 1 segment + 5 atoms = 6 records.
    EXPECT_EQ(Calls(), "SetAlignOutputCB\n" + Times(24, "alignCoords4 6 80 4 0\n"));

    Call<void (*)()>("SymTestReset")();
    g_pStopped = &alignment;
    // Installed after the full run, so that the hook strikes in the first fit of the second run.
    // That fit still completes and counts; the flag is looked at before the next one.
    Call<void (*)(void (*)())>("SymTestOnAlign")(StopAlignment);
    // Drops the first run's result, so the single match found below must come from the cancelled
    // run.
    matches.Clear();
    EXPECT_TRUE(alignment.Run(templateMolecule, matches, m_log));
    EXPECT_EQ(Calls(), "SetAlignOutputCB\nalignCoords4 6 80 4 0\n");
    ASSERT_EQ(matches.Count(), 1u);
    EXPECT_DOUBLE_EQ(matches.GetAt(0)->m_score, 0.75);
    // The alignment dies at the end of this test, so the global must not keep its address.
    g_pStopped = nullptr;
}

TEST_F(CAlignmentRecordingTest, NeitherModeBitAlignsNothingAndCallsNothing)
{
    CMolecule templateMolecule("template", "t");
    ReadXyz(templateMolecule, kWater);
    CMolecule molecule("molecule", "m");
    ReadXyz(molecule, kWater);
    CAlignment alignment;
    // Neither the structure bit nor the feature bit is set. Run then succeeds with nothing to do
    // and does not even register the output callback.
    alignment.m_mode = 0x10;
    alignment.SetMolecule(molecule, "", -1, 0);
    CMatchList matches;
    EXPECT_TRUE(alignment.Run(templateMolecule, matches, m_log));
    EXPECT_EQ(matches.Count(), 0u);
    EXPECT_EQ(Calls(), "");
}

// Unlike a structural run, which keeps one best match, a feature run lists both matches of the
// library, with the label given to SetMolecule as their source.
TEST_F(CAlignmentRecordingTest, EveryFeatureMatchOfTheLibraryGoesOnTheList)
{
    CMolecule templateMolecule("template", "t");
    ReadXyz(templateMolecule, kEthanol);
    CMolecule molecule("molecule", "m");
    ReadXyz(molecule, kEthanol);
    CAlignment alignment;
    alignment.m_mode = CAlignment::kByFeatures;
    alignment.m_printLevel = 2;
    alignment.SetMolecule(molecule, "label", -1, 0);
    CMatchList matches;
    ASSERT_TRUE(alignment.Run(templateMolecule, matches, m_log));
    ASSERT_EQ(matches.Count(), 2u);
    EXPECT_DOUBLE_EQ(matches.GetAt(0)->m_score, 0.9);
    EXPECT_DOUBLE_EQ(matches.GetAt(1)->m_score, 0.8);
    EXPECT_EQ(matches.GetAt(1)->m_count, 3);
    EXPECT_EQ(matches.GetAt(1)->m_thirdValue, 4.0);
    EXPECT_EQ(matches.GetAt(1)->m_reserved, 0);
    EXPECT_EQ(matches.GetAt(1)->m_source, "label");
    const std::string calls = Calls();
    const size_t pharm = calls.find("getPharm ");
    const size_t match = calls.find("getCfdMatches 7 ");
    const size_t rotation = calls.find("getAlignRotx3 7 1 nulls\n");
    const size_t release = calls.find("releasePharm 7\n");
    EXPECT_NE(pharm, std::string::npos) << calls;
    // The handle 7 must be matched and asked for its rotation before it is released, so the
    // positions in the log have to rise in this order.
    EXPECT_LT(pharm, match);
    EXPECT_LT(match, rotation);
    EXPECT_LT(rotation, release);
    EXPECT_NE(calls.find(" 2\n", pharm), std::string::npos); // the print level
}
