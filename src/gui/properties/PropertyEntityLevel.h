#pragma once

// The style page: colour and model of the picked objects, shown in the
// panel's extended mode for any pick.  An object's colour 0 means it has no
// colour of its own: it is drawn, and shown here, in the default colour the
// colour table holds for its kind, which the page finds on every refresh.
#include "gui/properties/PropertyLevel.h"

#include <array>
#include <cstdint>

class CColorEntry;
class CColorSample;
class CEntity;
class CMolecule;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

// The colour-table entry that gives the object its colour while its own is 0:
// by class, by element for an atom, by the picked phase for a surface, by
// number for a curve, by the molecule's ribbon colouring for a residue; null
// for a class without one.  A residue kind, structure or chain outside the
// table's lists takes the list's generic entry.
CColorEntry* DefaultColorEntry(const CMolecule& molecule, const CEntity& entity);

// The style bits of the model combo's items; item 0 follows the molecule.
uint32_t ModelBitsOfItem(int item);
// The item showing an entity's model word: 0 unless its style is exactly one
// of the items' bits.
int ModelItemOfWord(uint64_t model);

class CPropertyEntityLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    CPropertyEntityLevel();

    // Shows the last pick's colour (its default when it has none) and model;
    // with nothing picked the page keeps what it showed.  Writes nothing.
    void Update() override;

    const CColorEntry* ColorEntry() const { return m_pColor; }
    QSlider* Slider(int channel) const { return m_sliders[channel]; }
    QLabel* PercentLabel(int channel) const { return m_percents[channel]; }
    CColorSample* Sample() const { return m_pSample; }
    QPushButton* ColorResetButton() const { return m_pColorReset; }
    QGroupBox* ModelGroup() const { return m_pModelGroup; }
    QComboBox* ModelCombo() const { return m_pModelCombo; }
    QPushButton* ModelResetButton() const { return m_pModelReset; }

public slots:
    void colorSliderValueChanged(int value);
    void colorResetButtonClicked();
    void modelStyleComboActivated(int index);
    void modelResetButtonClicked();

private:
    void BuildColorGroup(QGroupBox* pGroup);
    void BuildModelGroup(QGroupBox* pGroup);
    // The colour shown: the last pick's, else its default entry's.
    uint32_t CurrentColor() const;
    void ApplyColor(uint32_t color);
    void ResetColor();
    // Stores the colour (0 resets) in the picked objects or, without a pick,
    // in the default entry.
    void StoreColor(uint32_t color, uint32_t entryColor);
    void ShowSample(uint32_t color);
    void ShowColor(uint32_t color);
    void UpdateResetButton();
    void UpdateModelCombo();
    void ApplyModel(uint32_t lo, uint32_t hi);
    // After a colour change: the materials and the main window.
    void RedrawColors();

    CColorEntry* m_pColor = nullptr;
    std::array<QLabel*, 3> m_captions{};
    std::array<QSlider*, 3> m_sliders{};
    std::array<QLabel*, 3> m_percents{};
    CColorSample* m_pSample = nullptr;
    QPushButton* m_pColorReset = nullptr;
    QGroupBox* m_pModelGroup = nullptr;
    QComboBox* m_pModelCombo = nullptr;
    QPushButton* m_pModelReset = nullptr;
};
