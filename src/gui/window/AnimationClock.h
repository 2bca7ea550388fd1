#pragma once

// The animation timer and the pass each of its ticks makes over the session's
// documents: an animating document steps to its next molecule, a vibrating
// focus molecule to its next frame.  Kept apart from the main window, which
// owns it, connects the timer to its tick and refreshes what a tick changed.
class QObject;
class QTimer;

// The animation interval in milliseconds for a frames-per-second preference;
// a rate below 1 counts as 1.
int AnimationIntervalMs(int framesPerSecond);

class CAnimationClock
{
public:
    // What one tick moved.
    enum class Tick
    {
        Stepped,  // at least one animating document stepped
        Vibrated, // only vibrating focus molecules moved
        Idle      // nothing moved
    };

    // The timer is a child of the owner and starts stopped.
    explicit CAnimationClock(QObject& owner);
    CAnimationClock(const CAnimationClock&) = delete;
    CAnimationClock& operator=(const CAnimationClock&) = delete;

    QTimer* Timer() const { return m_pTimer; }
    // Runs the timer at the interval of the frames-per-second preference.
    void Start();
    void Stop();
    // Starts the timer when a document or a focus molecule animates.
    void Restart();
    // One tick over the session's documents.  With a mouse button held in the
    // view the documents keep their molecule (vibrations go on); a tick that
    // moved nothing while no button is held stops the timer.
    Tick Step(bool buttonHeld);

private:
    QTimer* m_pTimer = nullptr; // a child of the owner
};
