#pragma once

// The property page of one picked pharmacophore feature or feature group: its
// kinds, its precision (the radius), in test mode its raw kind word, label and
// group number, and the document's "Global CFD" switch.
#include "gui/properties/PropertyCFDLevelForm.h"
#include "gui/properties/PropertyLevel.h"

#include <QString>

#include <cstdint>

class CCFD;
class CQuorDoc;
class QCheckBox;

class CPropertyCFDLevel : public CPropertyLevel, public Ui::PropertyCFDLevel
{
    Q_OBJECT

public:
    CPropertyCFDLevel();

    // Shows the one picked feature; otherwise the page keeps what it showed.
    // Writes nothing.
    void Update() override;
    void ShowKind(const CCFD& feature);
    // "0.50(high)", "1.00(med)", "2.00(low)" or "%.2f"; a text the list lacks
    // joins it.
    void ShowPrecision(const CCFD& feature);
    // The number at the start of a precision text ("0.75 A", "0.50(high)").
    static double ParsePrecision(const QString& text, bool& ok);

public slots:
    void hbaStateChanged(int state);
    void hbdStateChanged(int state);
    void plusIonizableStateChanged(int state);
    void minusIonizableStateChanged(int state);
    void hydrophobeStateChanged(int state);
    void aromaticStateChanged(int state);
    void excludedVolumeStateChanged(int state);
    void typeMaskEditingFinished();
    void precisionEditingFinished();
    void precisionActivated(const QString& text);
    void groupEditingFinished();
    void globalCFDStateChanged(int state);

private:
    // The current document and its one picked feature or group, or nulls.
    struct CPick
    {
        CQuorDoc* m_pDocument = nullptr;
        CCFD* m_pFeature = nullptr;
    };
    static bool GetFeature(CPick& pick);
    // Sets (checked) or clears the bits; the valid-kind bit is always set.
    void ChangeKind(int state, uint32_t bits);
    void ShowGroup(const CCFD& feature);

    QString m_typeMaskText;
    QString m_precisionText;
    QString m_groupText;
};
