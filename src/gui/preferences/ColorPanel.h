#pragma once

// The colour panel: edits one named colour role at a time; the role follows
// the entity class the panel is pointed at (0: the current selection).
#include <QDockWidget>

#include <cstdint>
#include <string>

class CColorPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CColorPanel(QWidget* pMainWindow);

    // Chooses the colour entry to edit by a 64-bit entity-class mask split in
    // two words; 0 and 0 take the selected object of the current document.
    void SetColorTarget(uint32_t classLo, uint32_t classHi);
    uint64_t ColorTarget() const { return m_target; }
    // The named colour entry a target code stands for: 0x20000000 is the
    // builder preview's background, "Custom Builder".  Empty for a target
    // that names an entity class.
    std::string TargetColorName() const;

signals:
    void shown();
    void hidden();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    uint64_t m_target = 0;
};
