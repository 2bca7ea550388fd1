/*
 * Checks the bridge that hands a geometry to the builder library and takes back fold numbers for
 * its atoms and bonds. The tests load a recording library that logs the calls it gets and answers
 * with folds set beforehand. A test therefore creates the recorder, sets the folds, calls
 * SelectDefaultFolds and then compares the log, the folds and the geometry's change bits. Other
 * tests cover a library that can't be used and the clearing of folds, which needs no library.
 */
#include "core/compute/BrLibrary.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The recording builder library: its log and the folds it answers with.
class CRecorder
{
public:
    // The bridge under test loads the same library, so the log read here is the one its calls
    // fill. Clearing it at the end of the constructor drops what earlier tests left, which is why
    // a recorder is made before the bridge is used.
    CRecorder() : m_pLibrary(LoadDynamicLibrary(QUORVAT_BR_RECORDING))
    {
        m_pLog = reinterpret_cast<const char* (*)()>(FindLibrarySymbol(m_pLibrary, "BrTestLog"));
        m_pClear = reinterpret_cast<void (*)()>(FindLibrarySymbol(m_pLibrary, "BrTestClearLog"));
        m_pSetFolds = reinterpret_cast<void (*)(const int*, int, const int*, int)>(
            FindLibrarySymbol(m_pLibrary, "BrTestSetFolds"));
        m_pClear();
    }
    std::string Log() const { return m_pLog(); }
    // Bonds come first and atoms second, each as a pointer and a count. An empty vector passes a
    // count of 0, so its pointer is not to be read.
    void SetFolds(const std::vector<int>& bonds, const std::vector<int>& atoms) const
    {
        m_pSetFolds(bonds.data(), static_cast<int>(bonds.size()), atoms.data(),
                    static_cast<int>(atoms.size()));
    }

private:
    void* m_pLibrary = nullptr;
    const char* (*m_pLog)() = nullptr;
    void (*m_pClear)() = nullptr;
    void (*m_pSetFolds)(const int*, int, const int*, int) = nullptr;
};

// Ethanol's heavy atoms and a frozen oxygen: C1-C2-O3.
void BuildChain(CGeometry& geometry)
{
    CCenter* pA = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = geometry.AddNamedAtom("C2", 6, 4, 0, 1.5, 0.0, 0.0);
    CCenter* pC = geometry.AddNamedAtom("O3", 8, 3, 0, 2.0, 1.25, 0.0);
    // The mark comes out in the log as the 1 after the element number 8.
    pC->m_frozen = 1;
    geometry.AddLink(pA, pB, CLink::kSingle);
    geometry.AddLink(pB, pC, CLink::kDouble);
}

// The values follow the order in which BuildChain added the atoms or links, so they can be
// compared by position.
std::vector<int> Folds(const CGeometry& geometry, bool atoms)
{
    std::vector<int> folds;
    if (atoms)
        for (const auto& pAtom : geometry.m_atoms)
            folds.push_back(pAtom->m_fold);
    else
        for (const auto& pLink : geometry.m_links)
            folds.push_back(pLink->Fold());
    return folds;
}

TEST(CBrLibrary, NamesTheBuilderLibraryWhenMissingOrOutOfDate)
{
    CBrLibrary missing("NoSuchBuilderLibrary.dll");
    CBrLibrary outOfDate(QUORVAT_BR_WITHOUT_SELECT);
    struct Case
    {
        CBrLibrary* pBridge;
        const char* message;
    };
    for (const Case& c : {Case{&missing, "File: KVBr.dll is missing."},
                          Case{&outOfDate, "File: KVBr.dll is out of date."}}) {
        SCOPED_TRACE(c.message);
        CGeometry geometry;
        BuildChain(geometry);
        // One fold is set to 3 and the others keep their starting value of -1. After the failed
        // call both must be unchanged and no change bit set. The message names KVBr.dll whatever
        // file the bridge was given.
        geometry.m_atoms[0]->m_fold = 3;
        geometry.m_modified = 0;
        CMsgStack messages;
        EXPECT_FALSE(c.pBridge->SelectDefaultFolds(geometry, 2, messages));
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), c.message);
        EXPECT_EQ(messages.Records()[0].m_type, 0);
        EXPECT_EQ(Folds(geometry, true), (std::vector<int>{3, -1, -1}));
        EXPECT_EQ(geometry.m_modified, 0u);
    }
}

TEST(CBrLibrary, SendsZeroBasedAtomsAndBondsAndTakesTheFolds)
{
    CRecorder recorder;
    CBrLibrary bridge(QUORVAT_BR_RECORDING);
    CGeometry geometry;
    BuildChain(geometry);
    geometry.m_modified = 0;
    recorder.SetFolds({3, 2}, {0, 1, 0});
    CMsgStack messages;
    ASSERT_TRUE(bridge.SelectDefaultFolds(geometry, 5, messages));
    EXPECT_EQ(messages.Count(), 0u);
    // "create" carries the numbers of atoms, bonds and constraints, and 42 heads each call after
    // it up to the closing "free". The second bond reads "1 1 2 2": bond 1 between atoms 1 and 2,
    // of order 2. The 5 in "select" is the number given to SelectDefaultFolds.
    EXPECT_EQ(recorder.Log(), "create 3 2 0\n"
                              "atom 42 0 6 0 0 0 0 0\n"
                              "atom 42 1 6 0 0 1.5 0 0\n"
                              "atom 42 2 8 1 0 2 1.25 0\n"
                              "bond 42 0 0 1 1\n"
                              "bond 42 1 1 2 2\n"
                              "select 42 5\n"
                              "free 42\n");
    EXPECT_EQ(Folds(geometry, false), (std::vector<int>{3, 2}));
    EXPECT_EQ(Folds(geometry, true), (std::vector<int>{0, 1, 0}));
    EXPECT_NE(geometry.m_modified & CHANGE_STRUCTURE, 0u);

    // The same folds again change nothing and mark nothing.
    geometry.m_modified = 0;
    ASSERT_TRUE(bridge.SelectDefaultFolds(geometry, 5, messages));
    EXPECT_EQ(geometry.m_modified, 0u);
}

TEST(CBrLibrary, PassesFixedConstraintsOnly)
{
    CRecorder recorder;
    CBrLibrary bridge(QUORVAT_BR_RECORDING);
    CGeometry geometry;
    BuildChain(geometry);
    CCenter* pA = geometry.m_atoms[0].get();
    CCenter* pB = geometry.m_atoms[1].get();
    CCenter* pC = geometry.m_atoms[2].get();
    // A step count other than 0 is what makes the second constraint below dynamic.
    auto add = [&](CEntity* p1, CEntity* p2, CEntity* p3, double value, double end, int steps) {
        geometry.m_constraints.push_back(std::make_unique<CConstraint>(
            "K", p1, p2, p3, nullptr, value, 0.0, end, steps, 0, 0, 0));
    };
    add(pA, pC, nullptr, 2.5, 0.0, 0);
    add(pA, pB, nullptr, 1.0, 2.0, 5); // dynamic: not the library's
    add(pA, pB, pC, 109.5, 0.25, 0);
    // The folds are not looked at in this test; empty lists replace those that an earlier test may
    // have set.
    recorder.SetFolds({}, {});
    CMsgStack messages;
    ASSERT_TRUE(bridge.SelectDefaultFolds(geometry, 2, messages));
    const std::string log = recorder.Log();
    // The first 13 characters are the whole "create" line with its line end. Its last number is 2,
    // as the dynamic constraint is not counted.
    EXPECT_EQ(log.substr(0, 13), "create 3 2 2\n");
    // The constraints sent are numbered without a gap, so the third one added becomes 1. Unused
    // atom places hold -1. Ending the search text with "select" shows that nothing stands between
    // the constraints and that call.
    EXPECT_NE(log.find("constraint 42 0 0 2 -1 -1 2.5 0\n"
                       "constraint 42 1 0 1 2 -1 109.5 0.25\n"
                       "select"),
              std::string::npos);
}

TEST(CBrLibrary, ClearFoldsSetsEveryFoldToZeroWithoutMarkingAChange)
{
    CGeometry geometry;
    BuildChain(geometry);
    geometry.m_atoms[0]->m_fold = -1;
    geometry.m_links[1]->SetFold(3);
    // A bit set beforehand shows that clearing neither adds a change bit nor removes this one.
    geometry.m_modified = 0x40;
    CBrLibrary::ClearFolds(geometry);
    EXPECT_EQ(Folds(geometry, true), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Folds(geometry, false), (std::vector<int>{0, 0}));
    EXPECT_EQ(geometry.FoldStatus(), 2);
    EXPECT_EQ(geometry.m_modified, 0x40u);
}

} // namespace
