// The Minimize tool end to end with the program's own force-field library:
// the run goes on the worker thread and the test waits for the window's
// events, never for a time.
#include "gui/window/MainWindow.h"

#include "MainWindowFixture.h"
#include "core/builder/AddSybylAtom.h"
#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/StatusMessage.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "gui/document/QuorDoc.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Water with one O-H bond pulled to 1.1 angstrom.
constexpr const char* kStretchedWater = "3\nwater\nO 0 0 0\nH 1.1 0 0\nH -0.24 0.93 0\n";

class CEventCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == kMinimizerEventType)
            ++m_count;
        return false;
    }
    int m_count = 0;
};

class CMinimizeForceFieldTest : public CMainWindowFixture
{
protected:
    CMinimizeForceFieldTest() : CMainWindowFixture(QUORVAT_SUPPORT_DIR)
    {
        Window().installEventFilter(&m_events);
    }

    // Processes events until the condition holds; false after five minutes,
    // which only a hung run reaches.
    static bool WaitFor(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(300000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    CEventCounter m_events;
};

double Distance(const CMolecule& molecule, size_t a, size_t b)
{
    const std::vector<double> xyz = Coordinates(molecule);
    double squares = 0.0;
    for (size_t k = 0; k < 3; ++k)
        squares += (xyz[3 * a + k] - xyz[3 * b + k]) * (xyz[3 * a + k] - xyz[3 * b + k]);
    return std::sqrt(squares);
}

} // namespace

TEST_F(CMinimizeForceFieldTest, WaterRelaxesInTheWindowAndTheStatusSaysSo)
{
    CQuorDoc* pDocument = XyzDocument({kStretchedWater});
    CMolecule& molecule = *pDocument->GetFocus();
    double centre[3];
    molecule.m_geometry.GetCentroid(centre);

    m_pWindow->MinimizeTriggered();
    EXPECT_EQ(CMinLibrary::Instance().StandInNote(), "");
    // The document's worker ends when the window takes the run's last event.
    ASSERT_TRUE(WaitFor([pDocument] {
        return !CMinLibrary::Instance().IsActive() && !pDocument->Workers().IsBusy();
    }));
    EXPECT_GE(m_events.m_count, 2);

    // MMFF94's water O-H is near 0.969 angstrom.
    EXPECT_NEAR(Distance(molecule, 0, 1), 0.969, 0.01);
    EXPECT_NEAR(Distance(molecule, 0, 2), 0.969, 0.01);
    double after[3];
    molecule.m_geometry.GetCentroid(after);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], centre[k], 1e-9);
    CStatusMessage status;
    status.m_mode = MODE_MINIMIZE;
    molecule.GetPrompt(status);
    EXPECT_EQ(status.m_text, "Minimizer completed.");
    EXPECT_EQ(status.m_count, 250);
    EXPECT_LT(status.m_number2, 1e-2);
    EXPECT_FALSE(pDocument->IsLocked());
}

namespace {

// Ferrocene as the builder's inorganic page makes it, in place of the
// molecule: iron with two valences in a line, a cyclopentadienyl bound
// through its centre on each.
void BuildFerrocene(CGeometry& geometry)
{
    CMsgStack messages;
    geometry.Clear();
    const double origin[3] = {0.0, 0.0, 0.0};
    AddSybylAtom(geometry, nullptr, nullptr, origin, 3, 26, 0, 0, 0, 0, 0, 0, 0, 0, nullptr,
                 messages);
    std::vector<CCenter*> valences;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->IsFreeValence())
            valences.push_back(pAtom.get());
    for (CCenter* pValence : valences)
        AddSybylAtom(geometry, pValence, nullptr, nullptr, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, nullptr,
                     messages);
}

} // namespace

TEST_F(CMinimizeForceFieldTest, AMoleculeTheFieldCannotTakeIsLeftAsItWasAndTheStatusSaysWhy)
{
    struct Case
    {
        const char* what;
        const char* xyz;
        bool ferrocene;
        const char* reason;
    };
    const Case cases[] = {
        // The run cannot set up its force field.
        {"a carbon with five hydrogens",
         "6\nCH5\nC 0 0 0\nH 1.09 0 0\nH -1.09 0 0\nH 0 1.09 0\nH 0 -1.09 0\nH 0 0 1.09\n", false,
         "The force field cannot type this molecule; it is left unchanged."},
        // The set-up refuses it.
        {"ferrocene", kStretchedWater, true, "The force field has no terms for Fe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQuorDoc* pDocument = XyzDocument({c.xyz});
        CMolecule& molecule = *pDocument->GetFocus();
        if (c.ferrocene)
            BuildFerrocene(molecule.m_geometry);
        const std::vector<double> before = Coordinates(molecule);
        const int atoms = molecule.NumberOfAtoms();

        m_pWindow->MinimizeTriggered();
        ASSERT_TRUE(WaitFor([pDocument] {
            return !CMinLibrary::Instance().IsActive() && !pDocument->Workers().IsBusy();
        }));
        EXPECT_EQ(molecule.NumberOfAtoms(), atoms);
        EXPECT_EQ(Coordinates(molecule), before);
        CStatusMessage status;
        status.m_mode = MODE_MINIMIZE;
        molecule.GetPrompt(status);
        EXPECT_EQ(status.m_text.rfind(std::string("Minimizer failed: ") + c.reason, 0), 0u)
            << status.m_text;
        EXPECT_EQ(status.m_value, "");
        EXPECT_TRUE(std::isnan(status.m_number));
        EXPECT_FALSE(pDocument->IsLocked());
    }
}
