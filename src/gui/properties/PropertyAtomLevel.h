#pragma once

// The property page of one picked atom: its element, frozen flag, chirality,
// isotope and computed charges.  The element, the frozen flag and the isotope
// are edited here (not in a locked document); each charge has a post button
// that adds a spreadsheet column computing it for every molecule.
#include "gui/properties/PropertyLevel.h"

#include <QStringList>

#include <array>
#include <cstdint>

class CCenter;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QToolButton;

// The mass-number items of an element, default isotope first ("2 Deuterium"
// and "3 Tritium" for hydrogen); none for an element the isotope table has no
// row for.
QStringList MassNumberItems(int atomicNumber);

class CPropertyAtomLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    CPropertyAtomLevel();

    // Shows the one picked atom; otherwise the page keeps what it showed.
    // Refreshes the molecule's R/S labels; writes nothing else.
    void Update() override;
    // Fills the mass combo with the atom's isotopes and selects its own.
    void FillMassNumbers(const CCenter& atom, bool locked);
    // The three charge labels, each formatted again only when its charge
    // changed.
    void ShowCharges(const CCenter& atom);

    QComboBox* SymbolCombo() const { return m_pSymbol; }
    QLabel* ElementName() const { return m_pElementName; }
    QCheckBox* FrozenBox() const { return m_pFrozen; }
    QLabel* Chirality() const { return m_pChirality; }
    QComboBox* MassCombo() const { return m_pMass; }
    QLabel* FormalChargeCaption() const { return m_pFormalCaption; }
    QComboBox* FormalChargeCombo() const { return m_pFormalCharge; }
    QLabel* ElectrostaticLabel() const { return m_pElectrostatic; }
    QLabel* MullikenLabel() const { return m_pMulliken; }
    QLabel* NaturalLabel() const { return m_pNatural; }
    QToolButton* ElectrostaticButton() const { return m_pElectrostaticPost; }
    QToolButton* MullikenButton() const { return m_pMullikenPost; }
    QToolButton* NaturalButton() const { return m_pNaturalPost; }

public slots:
    void symbolActivated(int index);
    void frozenStateChanged(int state);
    void massNumberActivated(int index);
    void formalChargeActivated(int index);
    void triggeredPostButton(QAction* pAction);

private:
    QLayout* BuildLeftColumn();
    QLayout* BuildChargeColumn();

    QComboBox* m_pSymbol = nullptr;
    QLabel* m_pElementName = nullptr;
    QCheckBox* m_pFrozen = nullptr;
    QLabel* m_pChirality = nullptr;
    QLabel* m_pMassCaption = nullptr;
    QComboBox* m_pMass = nullptr;
    // The atomic number whose isotopes the mass combo lists; -1 before the
    // first fill.
    int m_massListElement = -1;
    QLabel* m_pFormalCaption = nullptr;
    QComboBox* m_pFormalCharge = nullptr;
    QLabel* m_pElectrostatic = nullptr;
    QToolButton* m_pElectrostaticPost = nullptr;
    QLabel* m_pMulliken = nullptr;
    QToolButton* m_pMullikenPost = nullptr;
    QLabel* m_pNatural = nullptr;
    QToolButton* m_pNaturalPost = nullptr;
    // The bits of the electrostatic, Mulliken and natural charges the labels
    // show, so that a refresh formats only a charge that changed.
    std::array<uint64_t, 3> m_shownChargeBits{};
    bool m_chargesShown = false;
};
