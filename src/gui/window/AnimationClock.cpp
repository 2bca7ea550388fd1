/*
 * Runs one timer at the preferred frame rate and, on a tick, walks the session's documents to move
 * what animates. Start does not ask whether anything moves, while Restart looks for a moving
 * document first. Step stops the timer itself once nothing is left to move.
 */
#include "gui/window/AnimationClock.h"

#include "core/model/Vibration.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QTimer>

#include <limits>

// 30 frames per second give 1000 / 30 = 33 ms; the clamp keeps a rate of 0 from dividing by zero.
int AnimationIntervalMs(int framesPerSecond)
{
    return 1000 / (framesPerSecond < 1 ? 1 : framesPerSecond);
}

CAnimationClock::CAnimationClock(QObject& owner) : m_pTimer(new QTimer(&owner)) {}

void CAnimationClock::Start()
{
    m_pTimer->start(AnimationIntervalMs(GetPreferences().m_animationRate));
}

void CAnimationClock::Stop()
{
    m_pTimer->stop();
}

void CAnimationClock::Restart()
{
    for (int i = 0; i < CQuorSession::DocumentCount(); ++i) {
        const CQuorDoc* pDocument = CQuorSession::GetDocumentAt(i);
        const CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
        const bool vibrating = pFocus != nullptr && pFocus->m_geometry.m_vibrationMode != 0;
        if (pDocument != nullptr && (pDocument->m_animating != 0 || vibrating)) {
            Start();
            return;
        }
    }
}

CAnimationClock::Tick CAnimationClock::Step(bool buttonHeld)
{
    bool stepped = false;
    bool vibrating = false;
    for (int i = 0; i < CQuorSession::DocumentCount(); ++i) {
        CQuorDoc* pDocument = CQuorSession::GetDocumentAt(i);
        if (pDocument == nullptr)
            continue;
        // While a button is held, an animating document takes the other branch, so its focus
        // molecule can still vibrate.
        if (!buttonHeld && pDocument->m_animating != 0) {
            pDocument->AnimateStep();
            stepped = true;
        } else if (CMolecule* pFocus = pDocument->GetFocus()) {
            if (AnimateVibrationStep(pFocus->m_geometry, std::numeric_limits<double>::infinity()))
                vibrating = true;
        }
    }
    if (stepped)
        return Tick::Stepped;
    if (vibrating)
        return Tick::Vibrated;
    // An idle tick under a held button keeps the timer, so document animation resumes on release.
    if (!buttonHeld)
        Stop();
    return Tick::Idle;
}
