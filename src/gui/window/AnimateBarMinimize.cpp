// The mode bar's Minimize page: the minimiser's progress, energy and Stop.
#include "gui/window/AnimateBar.h"

#include "core/molecule/Molecule.h"
#include "core/storage/DebugLog.h"
#include "gui/common/ProgressValue.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/window/AnimateBarMinimize.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kKilojoulesPerKilocalorie = 4.184;
constexpr double kConvergedMeasure = 0.0001;
constexpr double kConvergedLevel = -80.0; // 20 log10 of the converged measure
constexpr double kProgressAtUnitMeasure = 170.0;
constexpr double kProgressFull = 250.0;

} // namespace

int MinimizeProgressValue(double convergence, bool finished)
{
    // 20 dB per decade of the measure: 1 gives 170, 0.0001 and below (or a
    // finished run) the full 250.  Measures beyond the bar's ends are held
    // at them; a measure that is not a number counts as converged.
    const double level = convergence > kConvergedMeasure && !finished
                             ? 20.0 * std::log10(convergence)
                             : kConvergedLevel;
    const double value = kProgressAtUnitMeasure - std::trunc(level);
    return static_cast<int>(std::clamp(value, 0.0, kProgressFull));
}

QString MinimizeEnergyText(double kilocalories)
{
    // A failed run has no energy; nothing is shown for it.
    if (!std::isfinite(kilocalories))
        return QString();
    return QStringLiteral("%1 kJ/mol")
        .arg(kilocalories * kKilojoulesPerKilocalorie, 0, 'f', 4, QLatin1Char(' '));
}

void CAnimateBar::MinimizeUpdate()
{
    ShowPage(kMinimizePage);
    const bool disabled = m_status.m_lockDisabled != 0;
    m_minimize.m_pStopButton->setVisible(!disabled);
    m_minimize.m_pStop->setEnabled(!disabled);
    SetLabelText(m_minimize.m_pLabel, FromRecord(m_status.m_info));
    SetEditText(m_minimize.m_pEdit, MinimizeEnergyText(m_status.m_number));
    QProgressBar* pProgress = m_minimize.m_pProgress;
    SetProgressValue(*pProgress, MinimizeProgressValue(m_status.m_number2, disabled));
    DebugLog("CAnimateBar::MinimizeUpdate(): min is %d, max is %d, value is %d\n",
             pProgress->minimum(), pProgress->maximum(), pProgress->value());
}

void CAnimateBar::MinimizeStopTriggered(QAction* /*pAction*/)
{
    if (m_status.m_type != CStatusMessage::kTypeMinimizer || m_status.m_lockDisabled != 0)
        return;
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pFocus == nullptr)
        return;
    pFocus->StopMinimizer();
    pDocument->UpdateMainWindow();
    CMsgBox box;
    box.ShowMessage(kMsgFailure, "Minimization aborted at your request.", "", 0);
}
