#pragma once

// The property page of one picked iso-surface or slice: display settings
// (style, iso value, slice shape, contours, frame and grid, property colouring
// and its range, accessible area, phase of an orbital) and values (the value
// at the picked point, area, volume, polar and accessible area), each value
// postable as a spreadsheet column.  Every change goes through the document's
// surface operations, which reach the graphic of that name on every molecule
// when the document's global-surfaces switch is on.
#include "gui/properties/PropertyLevel.h"
#include "gui/properties/PropertySurfaceLevelForm.h"

#include <QString>

#include <string>

class CMolecule;
class CQuorDoc;
class CSurface;

class CPropertySurfaceLevel : public CPropertyLevel, public Ui::PropertySurfaceLevel
{
    Q_OBJECT

public:
    // Electrostatic potentials are stored in kcal/mol and shown in kJ/mol; a
    // shown value is the stored one divided by its factor.
    struct CUnits
    {
        QString m_unit;          // "kJ/mol" or empty
        std::string m_suffix;    // "*@KCAL2KJ" or empty
        double m_propertyFactor; // of property values
        double m_typeFactor;     // of the iso value
    };

    CPropertySurfaceLevel();

    // Shows the one picked graphic; otherwise the page keeps what it showed.
    // Writes nothing.
    void Update() override;

    static CUnits GetUnits(const CSurface* pGraphic, bool slice);
    // The number at the start of a typed text ("2.5e-3 au" reads 0.0025);
    // text, an empty field and numbers that are not finite are refused.
    static bool ParseFloat(const QString& text, float& value);
    static bool ParseDouble(const QString& text, double& value);

public slots:
    void minimumPostClicked();
    void maximumPostClicked();
    void resetClicked();
    void propertyStateChanged(int state);
    void valuePostClicked();
    void polarAreaPostClicked();
    void areaPostClicked();
    void volumePostClicked();
    void accessibleAreaPostClicked();
    void fromEditingFinished();
    void toEditingFinished();
    void contoursComboActivated(int index);
    void styleComboActivated(int index);
    void isoValueEditingFinished();
    void frameComboActivated(int index);
    void globalSurfacesStateChanged(int state);
    void accessibleAreaToggled(bool on);
    void frameStateChanged(int state);
    void gridStateChanged(int state);
    void swapPhaseClicked();

private:
    // The current document, its focus molecule and the one picked graphic,
    // known by its name in the molecule's graphics list.
    struct CSelection
    {
        CQuorDoc* m_pDocument = nullptr;
        CMolecule* m_pMolecule = nullptr;
        std::string m_name;
        bool m_slice = false;
        CSurface* m_pGraphic = nullptr; // the list's graphic of that name, or null
    };
    static bool GetSelection(CSelection& selection);
    static CUnits GetUnits(const CSelection& selection);
    static QString IsoValueText(const CSelection& selection);
    void UpdateRange(const CSelection& selection, double factor);
    void UpdateValue(const CSelection& selection, const CUnits& units);
    void UpdateStyle(const CSelection& selection);
    void UpdatePropertyCheck(const CSelection& selection);
    void UpdateMeasures(const CSelection& selection);
    void UpdateIsoValueOrShape(const CSelection& selection);
    void UpdateLastStack(const CSelection& selection);
    void EditRangeBound(QLineEdit* pEdit, const QString& remembered, bool low);
    // Posts "quantity(name)unit" with "=@function(name)suffix".
    static void PostGraphicColumn(const CSelection& selection, const std::string& quantity,
                                  const std::string& function, const CUnits* pUnits);

    QString m_fromText;
    QString m_toText;
    QString m_isoValueText;
};
