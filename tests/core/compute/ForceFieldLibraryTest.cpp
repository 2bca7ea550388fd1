// The program's force-field library (RDKit's force fields behind the
// minimiser and builder entry points), through the bridges and directly.
#include "core/compute/AlignPicks.h"
#include "core/compute/BrLibrary.h"
#include "core/compute/MinLibrary.h"

#include "EnvironmentGuard.h"
#include "core/builder/AddSybylAtom.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/StatusMessage.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Most tests follow one path: ReadSmiles builds a geometry, Stretch takes it away from its
// minimum, Setup hands it to the library, Run computes and reports through the step callback, and
// Finish closes the run. MinimizeMolecule covers the whole path in one call and also updates the
// geometry. The callbacks capture nothing, so what they collect lives in g_output or in static
// variables that have to be cleared before each use. Other tests use the shared CMinLibrary
// instance for the status line, the builder bridge for folds, or the library's bare entry points.
void ReadSmiles(CGeometry& geometry, const std::string& smiles)
{
    // A failed ASSERT leaves only this helper: the test is marked as failed, but the caller
    // carries on with whatever geometry it has.
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(geometry, smiles), 0) << smiles;
    ASSERT_EQ(reader.m_error, "") << smiles;
}

// Lays the coordinates out as x, y, z per atom, so atom i starts at 3 * i. Comparing two such
// vectors with EXPECT_EQ is exact and shows whether anything moved at all.
std::vector<double> Positions(const CGeometry& geometry)
{
    std::vector<double> xyz;
    for (const auto& pAtom : geometry.m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        xyz.insert(xyz.end(), p, p + 3);
    }
    return xyz;
}

double Distance(const CGeometry& geometry, size_t a, size_t b)
{
    double p[3], q[3];
    geometry.m_atoms[a]->GetPosition(p);
    geometry.m_atoms[b]->GetPosition(q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

// The index of the n-th atom of the element (from 0).
size_t AtomOf(const CGeometry& geometry, int element, int n = 0)
{
    // The counter drops only at atoms of the wanted element, because && stops before n-- at the
    // others. With n = 1 the first match compares 1 with 0 and lowers n to 0, and the second match
    // is returned.
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
        if (geometry.m_atoms[i]->m_element == element && n-- == 0)
            return i;
    // Records a failure without stopping the test; the 0 merely gives the caller an index to go on
    // with.
    ADD_FAILURE() << "no such atom";
    return 0;
}

// Moves atom b along a-b to the given distance from a.
void Stretch(CGeometry& geometry, size_t a, size_t b, double distance)
{
    double p[3], q[3];
    geometry.m_atoms[a]->GetPosition(p);
    geometry.m_atoms[b]->GetPosition(q);
    const double now = Distance(geometry, a, b);
    // Multiplies the vector from a to b by distance / now: from 1.5 to 1.8 angstrom the factor is
    // 1.2. The two atoms must not coincide, or this divides by zero. Atoms bonded to b are not
    // carried along.
    for (int k = 0; k < 3; ++k)
        q[k] = p[k] + (q[k] - p[k]) * distance / now;
    geometry.m_atoms[b]->SetPosition(q);
    geometry.UpdateLinks();
}

// What the library wrote to its output callback.
std::vector<std::string> g_output;
// Copies the text, so the library's buffer need not outlive the call.
void CollectOutput(const char* pText)
{
    g_output.emplace_back(pText);
}
// Compares whole lines; tests that know only the beginning of a line search g_output themselves.
bool OutputHas(const std::string& line)
{
    for (const std::string& text : g_output)
        if (text == line)
            return true;
    return false;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own bridge and an
// empty message stack.
class CForceFieldLibraryTest : public ::testing::Test
{
protected:
    CForceFieldLibraryTest() : m_bridge(QUORVAT_FORCE_FIELD_LIBRARY)
    {
        // g_output is global and would otherwise still hold the lines of the test before.
        g_output.clear();
        m_bridge.SetOutputCallback(&CollectOutput);
    }
    // Takes the callback away again, so that nothing is collected after the test that asked for
    // it.
    ~CForceFieldLibraryTest() override { m_bridge.SetOutputCallback(nullptr); }

    CMinLibrary m_bridge;
    CMsgStack m_messages;
};

} // namespace

// One library file has to satisfy both bridges, the minimiser's and the builder's, without leaving
// a message.
TEST_F(CForceFieldLibraryTest, IsCompleteAndNoStandIn)
{
    EXPECT_TRUE(m_bridge.CheckLibrary(m_messages));
    EXPECT_EQ(m_bridge.StandInNote(), "");
    CBrLibrary builder(QUORVAT_FORCE_FIELD_LIBRARY);
    EXPECT_TRUE(builder.IsAvailable(m_messages));
    EXPECT_EQ(m_messages.Count(), 0u);
}

TEST_F(CForceFieldLibraryTest, AStretchedBondRelaxesAndTheCentroidStays)
{
    CGeometry geometry;
    ReadSmiles(geometry, "CC");
    const size_t c1 = AtomOf(geometry, 6, 0), c2 = AtomOf(geometry, 6, 1);
    Stretch(geometry, c1, c2, 1.9);
    double before[3];
    // Taken after the stretch, since the minimiser is expected to keep the centroid of the
    // geometry it is given, not that of the molecule as read.
    geometry.GetCentroid(before);
    ASSERT_TRUE(m_bridge.MinimizeMolecule(geometry, " MMFF ", m_messages))
        << (m_messages.Count() ? m_messages.Text(0) : "");
    // MMFF94's ethane C-C is near 1.51 angstrom (the exact value is checked
    // against RDKit's own minimisation by the cross-check).
    EXPECT_NEAR(Distance(geometry, c1, c2), 1.51, 0.02);
    double after[3];
    geometry.GetCentroid(after);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-9);
    const CMinimizerStep step = m_bridge.GetStep();
    // 250 is what the bridge shows once a run has ended, not a number of iterations: the cancelled
    // run further down reports only step 20 and ends with 250 as well.
    EXPECT_EQ(step.m_count, 250);
    EXPECT_LT(step.m_convergence, 1e-2);
    EXPECT_TRUE(OutputHas("Force field: MMFF94."));
}

TEST_F(CForceFieldLibraryTest, ADistanceConstraintHoldsAndAFrozenAtomStaysBitForBit)
{
    CGeometry geometry;
    ReadSmiles(geometry, "CC");
    const size_t c1 = AtomOf(geometry, 6, 0), c2 = AtomOf(geometry, 6, 1);
    // Two atoms and two null pointers make this a distance constraint, here of 1.60 angstrom.
    geometry.m_constraints.push_back(std::make_unique<CConstraint>(
        "K", geometry.m_atoms[c1].get(), geometry.m_atoms[c2].get(), nullptr, nullptr, 1.60, 0.0,
        0.0, 0, 0, 0, 0));
    // A hydrogen held where it does not belong: the rest must move around it.
    const size_t h = AtomOf(geometry, 1, 0);
    Stretch(geometry, c1, h, 1.4);
    // Frozen only after the move, so the position to be kept is the displaced one, 1.4 angstrom
    // from its carbon.
    geometry.m_atoms[h]->m_frozen = 1;
    double frozen[3];
    geometry.m_atoms[h]->GetPosition(frozen);

    // Static because the callback captures nothing; cleared because a static would keep its
    // contents if the test ran again in the same process.
    static std::vector<double> s_lastStep;
    s_lastStep.clear();
    ASSERT_TRUE(m_bridge.Setup(geometry, " MMFF ", m_messages, &geometry));
    // Ethane has 8 atoms, hence 24 coordinates. Each report replaces the one before, so the last
    // step is what remains. The checks below use the numbers as the library reports them, not as
    // read back from the geometry.
    m_bridge.SetStepCallback([](const double* pXyz, const double*, const double*, const int*) {
        s_lastStep.assign(pXyz, pXyz + 24);
    });
    EXPECT_EQ(m_bridge.Run(), 0);
    m_bridge.Finish();
    ASSERT_EQ(s_lastStep.size(), 24u);
    // An exact comparison on purpose: a frozen atom may not shift even by a rounding error.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(s_lastStep[3 * h + static_cast<size_t>(k)], frozen[k]);
    const double* a = &s_lastStep[3 * c1];
    const double* b = &s_lastStep[3 * c2];
    // Without the constraint the bond would settle near 1.51, some 0.09 away and well outside the
    // tolerance of 0.01.
    EXPECT_NEAR(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                          (a[2] - b[2]) * (a[2] - b[2])),
                1.60, 0.01);
}

// Decane with one bond pulled to 2.2 angstrom needs more than 20 iterations, so the run is still
// going when its first report arrives.
TEST_F(CForceFieldLibraryTest, ACancelStopsTheRunAtItsNextReport)
{
    CGeometry geometry;
    ReadSmiles(geometry, "CCCCCCCCCC");
    Stretch(geometry, AtomOf(geometry, 6, 0), AtomOf(geometry, 6, 1), 2.2);
    const std::vector<double> start = Positions(geometry);
    ASSERT_TRUE(m_bridge.Setup(geometry, " MMFF ", m_messages, &geometry));

    // The first step waits in the callback until the test has cancelled.
    static std::mutex s_mutex;
    static std::condition_variable s_changed;
    static int s_steps;
    static bool s_cancelled;
    static CMinLibrary* s_pBridge;
    // The statics outlive the test, so they are reset before the callback can use them.
    s_steps = 0;
    s_cancelled = false;
    s_pBridge = &m_bridge;
    m_bridge.SetStepCallback(
        [](const double* pXyz, const double* pEnergy, const double* pGradient, const int* pCount) {
            // The test's callback has to hand the step to the bridge itself; the GetStep call
            // below reads what is stored here.
            s_pBridge->StoreStep(pXyz, pEnergy, pGradient, pCount);
            std::unique_lock<std::mutex> lock(s_mutex);
            ++s_steps;
            s_changed.notify_all();
            // Waiting releases the mutex, which lets the test thread go on. The condition covers
            // spurious wake-ups and a cancel that comes before the wait begins.
            s_changed.wait(lock, [] { return s_cancelled; });
        });
    int result = -1;
    // Run blocks while the callback waits, so it needs a thread of its own; on the test's thread
    // nobody would be left to cancel.
    std::thread worker([this, &result] {
        result = m_bridge.Run();
        m_bridge.Finish();
    });
    {
        std::unique_lock<std::mutex> lock(s_mutex);
        // After this wait the worker is held in its first report, so the state checked below
        // cannot change underneath the test.
        s_changed.wait(lock, [] { return s_steps > 0; });
        EXPECT_TRUE(m_bridge.IsActive());
        CStatusMessage status;
        EXPECT_EQ(m_bridge.GetStep().m_count, 20);
        m_bridge.Cancel();
        // The bridge gives up its atoms at the cancel itself, while the library is still inside
        // Run.
        EXPECT_EQ(m_bridge.AtomCount(), 0);
        // Set after Cancel, so the library finds the request as soon as its callback returns. The
        // worker can wake only once this block has released the lock.
        s_cancelled = true;
        s_changed.notify_all();
    }
    // The worker writes result without a lock, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(result, 2); // the library's word for a stop on request
    // A stopped run makes no closing report; otherwise this would be 2.
    EXPECT_EQ(s_steps, 1);
    EXPECT_FALSE(m_bridge.IsActive());
    EXPECT_EQ(m_bridge.GetStep().m_count, 250);
    // A cancelled run leaves nothing to copy, so the geometry keeps its stretched starting
    // coordinates exactly.
    EXPECT_FALSE(m_bridge.CopyMinimizerCoordinates(geometry, &geometry));
    EXPECT_EQ(Positions(geometry), start);
}

TEST_F(CForceFieldLibraryTest, StepsAreReportedEveryTwentyAndOnceAtTheEnd)
{
    struct Case
    {
        const char* keys;
        int result;
        std::vector<int> counts; // empty: multiples of 20 up to the converged count
    };
    // A limit of 50 reports at 20 and 40 and once more at the end. With 40 the end falls on a
    // regular report and is not repeated, and with 7 only the closing report is made. The result
    // is 1 at the limit and 0 on convergence.
    const Case cases[] = {
        {" MMFF MAXCYCLE=50 ", 1, {20, 40, 50}},
        {" MMFF MAXCYCLE=40 ", 1, {20, 40}},
        {" MMFF MAXCYCLE=7 ", 1, {7}},
        {" MMFF ", 0, {}},
    };
    static std::vector<int> s_counts;
    static std::vector<double> s_energies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The statics and g_output carry over from case to case, so all three are emptied before
        // each run.
        s_counts.clear();
        s_energies.clear();
        g_output.clear();
        CGeometry geometry;
        ReadSmiles(geometry, "CCCCCCCCCC");
        Stretch(geometry, AtomOf(geometry, 6, 0), AtomOf(geometry, 6, 1), 2.2);
        ASSERT_TRUE(m_bridge.Setup(geometry, c.keys, m_messages, &geometry));
        m_bridge.SetStepCallback([](const double*, const double* pEnergy, const double*,
                                    const int* pCount) {
            // The values are copied during the call, since only pointers are passed.
            s_counts.push_back(*pCount);
            s_energies.push_back(*pEnergy);
        });
        EXPECT_EQ(m_bridge.Run(), c.result);
        m_bridge.Finish();
        ASSERT_FALSE(s_counts.empty());
        if (!c.counts.empty()) {
            EXPECT_EQ(s_counts, c.counts);
            const std::string stopped =
                "Stopped after " + std::to_string(c.counts.back()) + " iterations: ";
            bool found = false;
            for (const std::string& text : g_output)
                found = found || text.rfind(stopped, 0) == 0;
            EXPECT_TRUE(found) << stopped;
        } else {
            const int last = s_counts.back();
            EXPECT_GT(last, 20);
            // Leaves the last count out, as convergence may come between two regular reports.
            // Counts of 20, 40 and 53 would pass: the first two are multiples in order, and 53 is
            // above 40.
            for (size_t i = 0; i + 1 < s_counts.size(); ++i)
                EXPECT_EQ(s_counts[i], 20 * static_cast<int>(i + 1));
            // Strictly greater, so a run that converges exactly on a multiple of 20 must not
            // report that step twice.
            EXPECT_GT(last, s_counts.size() > 1 ? s_counts[s_counts.size() - 2] : 0);
            bool converged = false;
            for (const std::string& text : g_output)
                converged = converged ||
                            text.rfind("Converged after " + std::to_string(last) + " iterations", 0) == 0;
            EXPECT_TRUE(converged);
        }
        // Later reports may not show a higher energy; 1e-9 allows for rounding.
        for (size_t i = 1; i < s_energies.size(); ++i)
            EXPECT_LE(s_energies[i], s_energies[i - 1] + 1e-9);
    }
}

TEST(CForceFieldStatus, ActiveThenCompleted)
{
    // The guard comes before Instance, so the variable is set whenever the shared bridge is asked
    // for its library.
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    CMinLibrary& minimizer = CMinLibrary::Instance();
    ASSERT_EQ(minimizer.StandInNote(), "");
    CGeometry geometry;
    ReadSmiles(geometry, "O");
    CMsgStack messages;
    ASSERT_TRUE(minimizer.Setup(geometry, " SECOND ", messages, &geometry));
    CStatusMessage status;
    // The status is already active after Setup, before Run has been called.
    MinimizerStatus(geometry, status);
    EXPECT_EQ(status.m_text, "Minimizer is active.");
    EXPECT_EQ(minimizer.Run(), 0);
    minimizer.Finish();
    MinimizerStatus(geometry, status);
    EXPECT_EQ(status.m_text, "Minimizer completed.");
    EXPECT_EQ(status.m_count, 250);
}

// The status line after a run says what the set-up warned of.
TEST(CForceFieldStatus, AWarningOfTheSetUpIsSaidWhenTheRunIsDone)
{
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    // The instance is shared by the tests of this group, so each one sets up a run of its own
    // instead of relying on the state it finds.
    CMinLibrary& minimizer = CMinLibrary::Instance();
    CGeometry geometry;
    ReadSmiles(geometry, "[Fe+2].[cH-]1cccc1.[cH-]1cccc1");
    CMsgStack messages;
    ASSERT_TRUE(minimizer.Setup(geometry, " MMFF ", messages, &geometry));
    EXPECT_EQ(minimizer.Run(), 0);
    minimizer.Finish();
    CStatusMessage status;
    MinimizerStatus(geometry, status);
    // Built from Warning() so that the wording is fixed in one test only. The check after it makes
    // sure there was a warning to append.
    EXPECT_EQ(status.m_text, "Minimizer completed. " + minimizer.Warning());
    EXPECT_NE(minimizer.Warning(), "");
}

TEST(CForceFieldStatus, AFailedRunIsSaidAndHasNoEnergy)
{
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    CMinLibrary& minimizer = CMinLibrary::Instance();
    // Carbon with five hydrogens: the force field cannot read it.
    CGeometry geometry;
    CCenter* pC = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    const double directions[5][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    for (const auto& d : directions)
        geometry.AddLink(pC, geometry.AddAtom(1, 1, 0, 1.1 * d[0], 1.1 * d[1], 1.1 * d[2]),
                         CLink::kSingle);
    CMsgStack messages;
    // The set-up accepts the molecule; the failure shows only in Run, whose 4 stands for a
    // molecule that cannot be typed.
    ASSERT_TRUE(minimizer.Setup(geometry, " MMFF ", messages, &geometry));
    EXPECT_EQ(minimizer.Failure(), "");
    EXPECT_EQ(minimizer.Run(), 4);
    minimizer.Finish();
    // The failure is tied to the geometry it happened to, which is why the address is passed.
    EXPECT_TRUE(minimizer.FailedFor(&geometry));
    CStatusMessage status;
    MinimizerStatus(geometry, status);
    EXPECT_EQ(status.m_text,
              "Minimizer failed: The force field cannot type this molecule; it is left unchanged.");
    EXPECT_EQ(status.m_value, "");
    // NaN marks a missing energy, since 0 would be a possible value.
    EXPECT_TRUE(std::isnan(status.m_number));
    // The next run that works clears it.
    CGeometry water;
    ReadSmiles(water, "O");
    ASSERT_TRUE(minimizer.Setup(water, " MMFF ", messages, &water));
    EXPECT_EQ(minimizer.Run(), 0);
    minimizer.Finish();
    MinimizerStatus(water, status);
    EXPECT_EQ(status.m_text, "Minimizer completed.");
    EXPECT_FALSE(std::isnan(status.m_number));
}

TEST_F(CForceFieldLibraryTest, ALigandBoundThroughItsCentreIsRefusedAndLeftAlone)
{
    // Ferrocene as the builder makes it: iron with two valences in a line,
    // a cyclopentadienyl bound through its centre on each.
    CGeometry geometry;
    const double origin[3] = {0.0, 0.0, 0.0};
    AddSybylAtom(geometry, nullptr, nullptr, origin, 3, 26, 0, 0, 0, 0, 0, 0, 0, 0, nullptr,
                 m_messages);
    // The free valences are collected first because AddSybylAtom changes m_atoms, and adding
    // inside the loop would invalidate its iterators.
    std::vector<CCenter*> valences;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->IsFreeValence())
            valences.push_back(pAtom.get());
    // Stops here if the iron has another number of valences, because the rest needs one ligand on
    // each of two.
    ASSERT_EQ(valences.size(), 2u);
    for (CCenter* pValence : valences)
        AddSybylAtom(geometry, pValence, nullptr, nullptr, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, nullptr,
                     m_messages);
    const std::vector<double> start = Positions(geometry);
    EXPECT_FALSE(m_bridge.MinimizeMolecule(geometry, " MMFF ", m_messages));
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Text(0).rfind("The force field has no terms for Fe", 0), 0u)
        << m_messages.Text(0);
    // The refusal is kept by the bridge as well as put on the caller's stack, and the run never
    // becomes active.
    EXPECT_EQ(m_bridge.Failure(), m_messages.Text(0));
    EXPECT_EQ(Positions(geometry), start);
    EXPECT_FALSE(m_bridge.IsActive());
}

// Ferrocene read as ions, an iron(2+) and two cyclopentadienides without a
// bond between them: the run goes ahead but says that nothing holds the
// iron but charge and contact; a metal with its bonds, or alone, is no
// such case.
TEST_F(CForceFieldLibraryTest, AMetalWithoutBondsIsMinimisedWithAWarning)
{
    CGeometry geometry;
    ReadSmiles(geometry, "[Fe+2].[cH-]1cccc1.[cH-]1cccc1");
    // A warning does not count as failure: the call returns true and still leaves one message.
    EXPECT_TRUE(m_bridge.MinimizeMolecule(geometry, " MMFF ", m_messages));
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Text(0),
              "Fe1 has no bonds: the force field holds it by charge and contact alone, so its "
              "distances to other atoms are not those of a complex.");
    EXPECT_EQ(m_bridge.Warning(), m_messages.Text(0));
    // The counterexamples are two metals with bonds and one ion that is alone, with no other atom
    // to keep its distance from.
    for (const char* smiles : {"C[Fe]C", "Cl[Zn]", "[Na+]"}) {
        CGeometry other;
        ReadSmiles(other, smiles);
        ASSERT_TRUE(m_bridge.Setup(other, " UFF ", m_messages, &other));
        EXPECT_EQ(m_bridge.Warning(), "") << smiles;
        // The stack still held the iron warning before this loop, so a count of 0 also shows that
        // Setup empties it.
        EXPECT_EQ(m_messages.Count(), 0u) << smiles;
        // Closes the run although Run was never called, so that the next Setup can start.
        m_bridge.Finish();
    }
}

TEST_F(CForceFieldLibraryTest, ChargedEndsWithSharedBondsMinimise)
{
    // The builder's carboxylate and ammonium caps: the carboxyl oxygens share
    // two aromatic bonds, the new one charged -1, the nitrogen +1.
    CGeometry geometry;
    ReadSmiles(geometry, "[NH3+]CC(=O)[O-]");
    // The second carbon is the carboxyl one; the first carries the nitrogen.
    const size_t carbon = AtomOf(geometry, 6, 1);
    // The first oxygen loses its charge setting and the second gets -1, while both bonds become
    // aromatic. The library has to recognise a carboxylate in this form too.
    for (int n = 0; n < 2; ++n) {
        CCenter* pOxygen = geometry.m_atoms[AtomOf(geometry, 8, n)].get();
        pOxygen->FindLinkTo(geometry.m_atoms[carbon].get())->m_bondType = CLink::kAromatic;
        pOxygen->m_formalCharge = CFraction(n == 0 ? CFraction::kUnset : -1, 1);
    }
    EXPECT_TRUE(m_bridge.MinimizeMolecule(geometry, " MMFF ", m_messages))
        << (m_messages.Count() ? m_messages.Text(0) : "");
    EXPECT_TRUE(OutputHas("Force field: MMFF94."));
    EXPECT_EQ(m_bridge.Failure(), "");
    // The two C-O bonds relax to one length between single and double.
    EXPECT_NEAR(Distance(geometry, carbon, AtomOf(geometry, 8, 0)),
                Distance(geometry, carbon, AtomOf(geometry, 8, 1)), 0.03);
}

TEST_F(CForceFieldLibraryTest, KeywordsChooseTheFieldAndSayWhatStandsIn)
{
    struct Case
    {
        const char* keys;
        const char* line;
        int result;
    };
    // Each line is matched as a prefix. Keywords work in lower case, MMFF wins over SYBYL when
    // both are given, and MM3 ends in UFF. The last case names no field and is there for its
    // limit: the run stops after 3 iterations with result 1.
    const Case cases[] = {
        {" MMFF ", "Force field: MMFF94.", 0},
        {" merck ", "Force field: MMFF94.", 0},
        {" MMFF94S ", "Force field: MMFF94s.", 0},
        {" MMFFAQ ", "MMFFAQ: MMFF94 with a dielectric constant of 80.", 0},
        {" SYBYL ", "SYBYL: using UFF.", 0},
        {" MM3 ", "Force field: UFF.", 0},
        {" SYBYL MMFF ", "Force field: MMFF94.", 0},
        {" MAXCYCLE=3 ", "Stopped after 3 iterations: ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        g_output.clear();
        CGeometry geometry;
        ReadSmiles(geometry, "CCO");
        Stretch(geometry, AtomOf(geometry, 6, 0), AtomOf(geometry, 6, 1), 1.9);
        ASSERT_TRUE(m_bridge.Setup(geometry, c.keys, m_messages, &geometry));
        // No step callback is set here, and the run must do without one.
        m_bridge.SetStepCallback(nullptr);
        EXPECT_EQ(m_bridge.Run(), c.result);
        m_bridge.Finish();
        bool found = false;
        for (const std::string& text : g_output)
            found = found || text.compare(0, std::string(c.line).size(), c.line) == 0;
        EXPECT_TRUE(found) << c.line;
    }
}

TEST_F(CForceFieldLibraryTest, WhatMmffCannotTypeFallsBackAndWhatNoFieldReadsFails)
{
    CGeometry fractional;
    ReadSmiles(fractional, "CC(=O)[O-]");
    // Half a charge on each oxygen still adds up to -1 for the molecule, but MMFF94's atom types
    // have no place for the fractions, so UFF takes over.
    fractional.m_atoms[AtomOf(fractional, 8, 1)]->m_formalCharge = CFraction(-1, 2);
    fractional.m_atoms[AtomOf(fractional, 8, 0)]->m_formalCharge = CFraction(-1, 2);
    EXPECT_TRUE(m_bridge.MinimizeMolecule(fractional, " MMFF ", m_messages));
    EXPECT_TRUE(OutputHas("MMFF94 cannot type this molecule (fractional charge); using UFF."));
    EXPECT_TRUE(OutputHas("Force field: UFF."));

    // Carbon with five hydrogens: RDKit refuses the valence.
    CGeometry pentavalent;
    CCenter* pC = pentavalent.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    const double directions[5][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    for (const auto& d : directions)
        pentavalent.AddLink(
            pC, pentavalent.AddAtom(1, 1, 0, 1.1 * d[0], 1.1 * d[1], 1.1 * d[2]), CLink::kSingle);
    const std::vector<double> start = Positions(pentavalent);
    EXPECT_FALSE(m_bridge.MinimizeMolecule(pentavalent, " MMFF ", m_messages));
    ASSERT_EQ(m_messages.Count(), 1u);
    // MinimizeMolecule passes on the bare return code of the run, the same 4 that Run gives in the
    // status test.
    EXPECT_EQ(m_messages.Text(0), "MM_startMmMinimize returned: 4");
    EXPECT_EQ(Positions(pentavalent), start);
    EXPECT_FALSE(m_bridge.IsActive());
}

TEST_F(CForceFieldLibraryTest, APropertyRunMovesNothingAndReadsItsKeys)
{
    CGeometry geometry;
    ReadSmiles(geometry, "CCO");
    const std::vector<double> start = Positions(geometry);
    ASSERT_TRUE(m_bridge.Setup(geometry, "DO_PROPARC MMFF", m_messages, &geometry));
    // The properties are read between Run and Finish, while the library still holds the molecule.
    EXPECT_EQ(m_bridge.Run(), 0);
    struct Case
    {
        const char* key;
        int result;
    };
    double energy = 0.0;
    double value = 0.0;
    // Null for the text and the format asks for the number alone.
    EXPECT_EQ(m_bridge.GetProperty("ENERGY", nullptr, nullptr, energy), 0);
    EXPECT_NE(energy, 0.0);
    // The key may be bare, wrapped in @PROP(...) or preceded by an equals sign, in either case,
    // and each form must give the same energy.
    for (const char* key : {"@PROP(ENERGY)", "=@PROP(ENERGY)", "=@prop(energy)"}) {
        SCOPED_TRACE(key);
        // Reset each time, so a call that writes nothing cannot pass on the value from the key
        // before.
        value = 0.0;
        char text[64] = "";
        EXPECT_EQ(m_bridge.GetProperty(key, text, "%.3f", value), 0);
        EXPECT_EQ(value, energy);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.3f", energy);
        EXPECT_STREQ(text, expected);
    }
    // Ethanol's Wildman-Crippen logP (RDKit's own value is checked by the cross-check).
    EXPECT_EQ(m_bridge.GetProperty("=@PROP(LOGP_MMFF94_PRED)", nullptr, nullptr, value), 0);
    EXPECT_NEAR(value, -0.0014, 1e-3);
    // An unknown property, an empty key and a missing closing bracket must each be refused with a
    // code other than 0.
    for (const char* key : {"=@PROP(DIPOLE)", "", "@PROP(ENERGY"})
        EXPECT_NE(m_bridge.GetProperty(key, nullptr, nullptr, value), 0) << key;
    m_bridge.Finish();
    EXPECT_EQ(Positions(geometry), start);
}

TEST_F(CForceFieldLibraryTest, SeparateMoleculesFeelEachOther)
{
    // Two waters, the second at 3 angstrom or at 30 along x.
    auto energy = [this](double shift) {
        CGeometry geometry;
        for (const double x : {0.0, shift}) {
            CCenter* pO = geometry.AddAtom(8, 3, 0, x, 0.0, 0.0);
            geometry.AddLink(pO, geometry.AddAtom(1, 1, 0, x + 0.96, 0.0, 0.0), CLink::kSingle);
            geometry.AddLink(pO, geometry.AddAtom(1, 1, 0, x - 0.24, 0.93, 0.0), CLink::kSingle);
        }
        double value = 0.0;
        EXPECT_TRUE(m_bridge.Setup(geometry, "DO_PROPARC MMFF", m_messages, &geometry));
        EXPECT_EQ(m_bridge.Run(), 0);
        EXPECT_EQ(m_bridge.GetProperty("ENERGY", nullptr, nullptr, value), 0);
        m_bridge.Finish();
        return value;
    };
    // A field that left out terms between separate molecules would give a difference of 0 here.
    EXPECT_GT(std::abs(energy(3.0) - energy(30.0)), 0.1);
}

TEST_F(CForceFieldLibraryTest, AnUnsetChargeFollowsTheValence)
{
    auto energy = [this](CGeometry& geometry) {
        double value = 0.0;
        EXPECT_TRUE(m_bridge.Setup(geometry, "DO_PROPARC MMFF", m_messages, &geometry));
        EXPECT_EQ(m_bridge.Run(), 0);
        EXPECT_EQ(m_bridge.GetProperty("ENERGY", nullptr, nullptr, value), 0);
        m_bridge.Finish();
        return value;
    };
    for (const char* smiles : {"C[NH3+]", "CC(=O)[O-]", "C[O+](C)C", "C[N-]C"}) {
        SCOPED_TRACE(smiles);
        CGeometry geometry;
        ReadSmiles(geometry, smiles);
        const double charged = energy(geometry);
        // Removes the charges that the SMILES set. The library must then work them out from the
        // bonds: a nitrogen with four bonds counts as +1, an oxygen with a single one as -1.
        for (auto& pAtom : geometry.m_atoms)
            pAtom->m_formalCharge = CFraction(CFraction::kUnset, 1);
        // The line checked below must come from the second run, not from the one with the charges
        // given.
        g_output.clear();
        EXPECT_NEAR(energy(geometry), charged, 1e-9);
        EXPECT_TRUE(OutputHas("Force field: MMFF94."));
    }
}

TEST(CForceFieldFolds, ByTheDefaultRule)
{
    CBrLibrary builder(QUORVAT_FORCE_FIELD_LIBRARY);
    struct Case
    {
        const char* smiles;
        int rule;
        // heavy-atom bonds in SMILES order, then the heavy atoms
        std::vector<int> bondFolds;
        std::vector<int> atomFolds;
    };
    // The end bonds of butane get 0 and its middle bond 3, while a bond from a double-bonded
    // carbon to a saturated one gets 2. Ring bonds stay at 0; under rule 2 the six-ring's atoms
    // get 2 instead, and under rule 1 they get none. In a ring with a side chain, only the bond
    // that leaves the ring is rotated.
    const Case cases[] = {
        {"CCCC", 2, {0, 3, 0}, {0, 0, 0, 0}},
        {"c1ccccc1", 2, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"C=CCC", 2, {0, 2, 0}, {0, 0, 0, 0}},
        {"C1CCCCC1", 2, {0, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2}},
        {"C1CCCCC1", 1, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"C1CC1CC", 2, {0, 0, 0, 3, 0}, {0, 0, 0, 0, 0}}, // no pucker in a 3-ring
        {"C1CCCCC1CC", 2, {0, 0, 0, 0, 0, 0, 3, 0}, {2, 2, 2, 2, 2, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.smiles) + " rule " + std::to_string(c.rule));
        CGeometry geometry;
        ReadSmiles(geometry, c.smiles);
        CMsgStack messages;
        ASSERT_TRUE(builder.SelectDefaultFolds(geometry, c.rule, messages));
        std::vector<int> bonds;
        // Bonds to hydrogen are left out of the table but must still have fold 0. The comparison
        // relies on m_links keeping the order of the SMILES.
        for (const auto& pLink : geometry.m_links)
            if (pLink->AtomA()->m_element > 1 && pLink->AtomB()->m_element > 1)
                bonds.push_back(pLink->Fold());
            else
                EXPECT_EQ(pLink->Fold(), 0);
        std::vector<int> atoms;
        for (const auto& pAtom : geometry.m_atoms)
            if (pAtom->m_element > 1)
                atoms.push_back(pAtom->m_fold);
            else
                EXPECT_EQ(pAtom->m_fold, 0);
        EXPECT_EQ(bonds, c.bondFolds);
        EXPECT_EQ(atoms, c.atomFolds);
    }
}

// Straight calls with bad handles, numbers and counts: refused or ignored.
TEST(CForceFieldEntryPoints, BadInputIsRefusedOrIgnored)
{
    void* pLibrary = LoadDynamicLibrary(QUORVAT_FORCE_FIELD_LIBRARY);
    ASSERT_NE(pLibrary, nullptr);
    // Symbols come back without a type, so the signatures in the casts below must match the
    // library's own; the compiler cannot check them.
    auto entry = [pLibrary](const char* name) { return FindLibrarySymbol(pLibrary, name); };
    const auto create =
        reinterpret_cast<int (*)(int, int, const char*, int*)>(entry("createMmMolecule"));
    const auto keys = reinterpret_cast<int (*)(int, const char*)>(entry("setMmKeys"));
    const auto atom = reinterpret_cast<void (*)(int, int, int, const char*, const char*,
                                                const double*, int)>(entry("setMmAtom"));
    const auto bond = reinterpret_cast<void (*)(int, int, int, int)>(entry("setMmBond"));
    const auto cons =
        reinterpret_cast<void (*)(int, int, int, int, int, double, int)>(entry("setMmCons"));
    const auto start = reinterpret_cast<int (*)(int, int, int, int, int, int, int, int, int)>(
        entry("startMmMinimize"));
    const auto property = reinterpret_cast<int (*)(int, const char*, char*, const char*, double*)>(
        entry("getMmProp"));
    const auto release = reinterpret_cast<void (*)(int)>(entry("freeMmMolecule"));
    const auto brCreate = reinterpret_cast<int (*)(int, int, int)>(entry("BR_createMolecule"));
    const auto brBond = reinterpret_cast<void (*)(int, int, int, int, int)>(entry("BR_setBond"));
    const auto brSelect =
        reinterpret_cast<void (*)(int, int*, int*, int*, int)>(entry("BR_selectBR2"));
    const auto brFree = reinterpret_cast<void (*)(int)>(entry("BR_freeMolecule"));

    int rc = 0;
    // A molecule without atoms is refused in two ways, with handle 0 and with an error code.
    EXPECT_EQ(create(0, 1, "", &rc), 0);
    EXPECT_NE(rc, 0);
    // 12345 was never handed out, so the three calls with it must report an error instead of
    // reaching for a molecule.
    EXPECT_NE(keys(12345, "MMFF"), 0);
    EXPECT_NE(start(12345, 6, 0, 0, 0, 0, 0, 0, 0), 0);
    double value = 0.0;
    EXPECT_NE(property(12345, "ENERGY", nullptr, nullptr, &value), 0);

    // Three atoms and two bonds, a water. Valid and invalid calls are mixed below, and the
    // molecule must still be usable at the end.
    const int handle = create(3, 2, "MMFF", &rc);
    ASSERT_EQ(rc, 0);
    const double xyz[3] = {0.0, 0.0, 0.0};
    const double h1[3] = {0.96, 0.0, 0.0};
    const double h2[3] = {-0.24, 0.93, 0.0};
    atom(handle, 1, 8, "O1", nullptr, xyz, 0);
    atom(handle, 2, 1, "H2", nullptr, h1, 0);
    atom(handle, 0, 6, "C0", nullptr, xyz, 0);  // no atom 0
    atom(handle, 3, 6, "C3", nullptr, xyz, 0);  // beyond the count
    atom(handle, 2, 1, "H2", "junk", nullptr, 0); // no coordinates
    atom(handle, 3, 1, "H3", nullptr, h2, 0);
    bond(handle, 1, 2, 1);
    bond(handle, 1, 3, 1);
    // Atom 9 does not exist, and the next call bonds atom 2 to itself.
    bond(handle, 1, 9, 1);
    bond(handle, 2, 2, 1);
    // The first constraint names a missing atom 7; the second gives a fourth atom without a third.
    cons(handle, 1, 7, 0, 0, 1.0, 0);
    cons(handle, 1, 2, 0, 3, 1.0, 0);
    EXPECT_EQ(keys(handle, "DO_PROPARC MMFF"), 0);
    // Success here shows that the bad calls above did not spoil the molecule.
    EXPECT_EQ(start(handle, 6, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(property(handle, "ENERGY", nullptr, nullptr, &value), 0);
    EXPECT_TRUE(std::isfinite(value));
    release(handle);
    // The same arguments worked before the release, so the handle alone is the reason for the
    // refusal.
    EXPECT_NE(start(handle, 6, 0, 0, 0, 0, 0, 0, 0), 0);

    // Two atoms and one bond. Here both are numbered from 0, unlike the atoms of the minimiser
    // calls, which start at 1.
    const int builder = brCreate(2, 1, 0);
    brBond(builder, 0, 0, 5, 1); // no atom 5
    brBond(builder, 3, 0, 1, 1); // no bond 3
    // -7 is no fold the library gives, so a written 0 can be told apart from an entry that was
    // left alone.
    int bondFolds[1] = {-7};
    int atomFolds[2] = {-7, -7};
    int scratch = 0;
    brSelect(builder, bondFolds, atomFolds, &scratch, 2);
    // The only bond was never set with valid numbers, yet its entry is written as 0.
    EXPECT_EQ(bondFolds[0], 0);
    EXPECT_EQ(atomFolds[1], 0);
    brFree(builder);
    bondFolds[0] = -7;
    brSelect(builder, bondFolds, atomFolds, &scratch, 2);
    EXPECT_EQ(bondFolds[0], -7); // a freed handle writes nothing
}
