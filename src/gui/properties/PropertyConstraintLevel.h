#pragma once

// The property page of one picked constraint: its target value, for a dynamic
// constraint the end value and the number of steps of the scan, the switch
// between static and dynamic, the entities it joins and a post button that
// adds a column reading the constraint for every molecule.
#include "gui/properties/PropertyLevel.h"

#include <QString>

class CConstraint;
class CMolecule;
class CQuorDoc;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

class CPropertyConstraintLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    CPropertyConstraintLevel();

    // Shows the one picked constraint; otherwise the page keeps what it
    // showed.  Writes nothing.
    void Update() override;
    // The widgets that depend on the class: the "Dynamic" box, the end value
    // and steps fields and the frame around value and end value.
    void ShowDynamicState(const CConstraint& constraint, bool locked);
    // " \xC5" for a distance (two entities), "\xB0" for an angle or dihedral.
    static QString UnitSuffix(const CConstraint& constraint);

    QLineEdit* ValueEdit() const { return m_pValueEdit; }
    QLineEdit* ToEdit() const { return m_pToEdit; }
    QLineEdit* StepsEdit() const { return m_pStepsEdit; }
    QStackedWidget* ToStack() const { return m_pToStack; }
    QStackedWidget* StepsStack() const { return m_pStepsStack; }
    QCheckBox* DynamicCheck() const { return m_pDynamicCheck; }
    QToolButton* PostButton() const { return m_pPostButton; }
    QFrame* ValueFrame() const { return m_pValueFrame; }
    QLabel* EntityLabel(int index) const { return m_pEntityLabels[index]; }

public slots:
    void dynamicStateChanged(int state);
    void valueEditingFinished();
    void valuePostClicked();
    void toEditingFinished();
    void stepsEditingFinished();

private:
    // The current document, its lock, its focus molecule and the one picked
    // constraint; false (and nulls) when any is missing.
    struct CPick
    {
        CQuorDoc* m_pDocument = nullptr;
        CMolecule* m_pMolecule = nullptr;
        CConstraint* m_pConstraint = nullptr;
        bool m_locked = false;
    };
    static bool GetConstraint(CPick& pick);
    // The value or end value edit: a changed number is stored, the molecule
    // marked modified and the main window refreshed; a text that does not read
    // as a number refills the page.
    void EditNumber(QLineEdit* pEdit, QString& lastShown, double CConstraint::*pField);
    void ShowEndValue(const CConstraint& constraint, bool locked);
    void ShowSteps(const CConstraint& constraint, bool locked);

    QFrame* m_pValueFrame = nullptr;
    QLabel* m_pValueLabel = nullptr;
    QLineEdit* m_pValueEdit = nullptr;
    QString m_valueText;
    QToolButton* m_pPostButton = nullptr;
    QStackedWidget* m_pToStack = nullptr;
    QWidget* m_pToPage = nullptr;
    QWidget* m_pToEmpty = nullptr;
    QLabel* m_pToLabel = nullptr;
    QLineEdit* m_pToEdit = nullptr;
    QString m_toText;
    QStackedWidget* m_pStepsStack = nullptr;
    QWidget* m_pStepsPage = nullptr;
    QWidget* m_pStepsEmpty = nullptr;
    QLabel* m_pStepsLabel = nullptr;
    QLineEdit* m_pStepsEdit = nullptr;
    QString m_stepsText;
    QCheckBox* m_pDynamicCheck = nullptr;
    QGroupBox* m_pAttachedGroup = nullptr;
    QLabel* m_pEntityLabels[4] = {};
};
