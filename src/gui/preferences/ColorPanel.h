#pragma once

// The colour panel: edits one named colour role at a time, channel by
// channel with three sliders, or puts it back to its default; the role
// follows the entity class the panel is pointed at (0: the current
// selection).  Every change applies at once and is saved.
#include <QDockWidget>

#include <cstdint>
#include <string>

class CColorEntry;
class CColorSample;
class QLabel;
class QSlider;

class CColorPanel : public QDockWidget
{
    Q_OBJECT

public:
    // Target codes of the two preview backgrounds.
    static constexpr uint64_t kBuilderPreviewTarget = 0x20000000;
    static constexpr uint64_t kDatabasePreviewTarget = 0x2000000;

    explicit CColorPanel(QWidget* pMainWindow);

    // Chooses the colour entry to edit by a 64-bit entity-class mask split in
    // two words and shows it; 0 and 0 take the last picked object of the
    // current document's focus molecule (the main background when there is
    // none).  Showing it moves the sliders but writes no colour.
    void SetColorTarget(uint32_t classLo, uint32_t classHi);
    uint64_t ColorTarget() const { return m_target; }
    // The named colour entry a target code stands for: 0x20000000 is the
    // builder preview's background, "Custom Builder".  Empty for a target
    // that names an entity class.
    std::string TargetColorName() const;
    // The entry edited now; null before the first target.
    CColorEntry* TargetEntry() const { return m_pEntry; }

    QSlider* Slider(int channel) const { return m_pSliders[channel]; }
    QLabel* Percent(int channel) const { return m_pPercents[channel]; }

public slots:
    // A slider moved: the target takes the three channels, opaque.
    void colorSliderValueChanged(int value);
    // The target goes back to its default colour.
    void defaultClicked();

signals:
    void shown();
    void hidden();
    // The target colour changed: what shows it (the preview of that
    // background, or the 3-D view) must be drawn again.
    void refreshRequested(quint64 target);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    // The target entry takes the colour; the picked object of the target
    // class drops its own colour (or a surface its phase colour).
    void SetColor(uint32_t color);
    void UpdateLabel();
    void UpdateSample();
    void UpdateSliders();
    // After a change: the refresh request and the colours saved.
    void Apply();

    uint64_t m_target = 0;
    CColorEntry* m_pEntry = nullptr;
    bool m_slidersLive = false;
    bool m_saveFailureShown = false; // one report per run of failed saves
    QLabel* m_pColorLabel = nullptr;
    CColorSample* m_pColorSample = nullptr;
    QSlider* m_pSliders[3] = {};
    QLabel* m_pPercents[3] = {};
};
