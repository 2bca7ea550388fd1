#pragma once

// The "Molecule Properties" page: ten read-only properties of the focus
// molecule (CAS number, energy, energy in water, heat of formation, dipole
// moment, weight, CPK area, polar surface area, CPK volume, point group),
// each with a post button that adds a spreadsheet column computing it for
// every molecule, and the switch of the dipole vector's display.
#include "gui/properties/PropertyLevel.h"

#include <memory>

class QAction;
class QCheckBox;
class QGridLayout;
class QLabel;

class CPropertyMoleculeLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    // What the texts are made from (defined where they are read).
    struct CReadings;

    CPropertyMoleculeLevel();
    ~CPropertyMoleculeLevel() override;

    // Refills every text from the focus molecule; without a document or a
    // focus molecule the page keeps what it showed.  Writes nothing.
    void Update() override;

    QLabel* CasLabel() const { return m_pCas; }
    QLabel* EnergyLabel() const { return m_pEnergy; }
    QLabel* EnergyAqLabel() const { return m_pEnergyAq; }
    QLabel* HeatLabel() const { return m_pHeat; }
    QLabel* DipoleLabel() const { return m_pDipole; }
    QLabel* WeightLabel() const { return m_pWeight; }
    QLabel* AreaLabel() const { return m_pArea; }
    QLabel* PsaLabel() const { return m_pPsa; }
    QLabel* VolumeLabel() const { return m_pVolume; }
    QLabel* PointGroupLabel() const { return m_pPointGroup; }
    QLabel* ConformersLabel() const { return m_pConformers; }
    QCheckBox* DipoleBox() const { return m_pDipoleBox; }

public slots:
    // Posts the property whose button carries the action (by its text).
    void triggeredPostButton(QAction* pAction);
    // Shows (2) or hides (0) the dipole vector through the document.
    void dipoleVectorStateChanged(int state);

private:
    // A label "name: value" at (row, column + 1) and its post button at
    // (row, column); answers the label.
    QLabel* AddPostRow(const QString& name, const QString& value, int row, int column);
    void ShowDipoleState(bool shown);
    void Show(const CReadings& readings);

    QGridLayout* m_pLayout = nullptr;
    QLabel* m_pCas = nullptr;
    QLabel* m_pEnergy = nullptr;
    QLabel* m_pEnergyAq = nullptr;
    QLabel* m_pHeat = nullptr;
    QLabel* m_pDipole = nullptr;
    QLabel* m_pWeight = nullptr;
    QLabel* m_pArea = nullptr;
    QLabel* m_pPsa = nullptr;
    QLabel* m_pVolume = nullptr;
    QLabel* m_pPointGroup = nullptr;
    QCheckBox* m_pDipoleBox = nullptr;
    QLabel* m_pConformers = nullptr;
    std::unique_ptr<CReadings> m_pShown; // null until the first refresh
};
