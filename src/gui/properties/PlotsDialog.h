#pragma once

// The plots dialog: makes a new XY plot (one X source, a curve for each
// chosen Y source) or XYZ plot (X and Y sources, a curve for each chosen Z
// source) in the current document.  The sources are "Molecule", with the
// "Properties" switch "Atom" (and on the XY page "Ordinal") and the focus
// molecule's property arrays, and the sheet's columns.  Kept by the main
// window, reset before each run.
#include <QDialog>
#include <QStringList>

class CPlot;
class CQuorDoc;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QListWidget;
class QTabWidget;

class CPlotsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CPlotsDialog(QWidget* pMainWindow);

    // The switch from the "LoadProperties" preference, then both pages
    // filled from the current document.
    void Reset();
    void FillXYLists();
    void FillXYZLists();
    // True when a plot was made.
    bool CreateXYPlot(const QComboBox& xCombo, const QListWidget& yList);
    bool CreateXYZPlot(const QComboBox& xCombo, const QComboBox& yCombo, const QListWidget& zList);
    // The fixed oblique view of a new XYZ plot, scaled by 2.
    static void SetXYZView(CPlot& plot);
    // Whether the last OK changed the "LoadProperties" preference, which the
    // caller then saves.
    bool PropertiesPreferenceChanged() const { return m_preferenceChanged; }

    QTabWidget* Tabs() const { return m_pTabs; }
    QComboBox* XYXCombo() const { return m_pXYXCombo; }
    QListWidget* XYYList() const { return m_pXYYList; }
    QComboBox* XYZXCombo() const { return m_pXYZXCombo; }
    QComboBox* XYZYCombo() const { return m_pXYZYCombo; }
    QListWidget* XYZZList() const { return m_pXYZZList; }
    QCheckBox* PropertiesCheck() const { return m_pPropertiesCheck; }
    QDialogButtonBox* Buttons() const { return m_pButtons; }

public slots:
    void propertiesStateChanged(int state);
    void okClicked();
    void cancelClicked();

private:
    QWidget* BuildXYPage();
    QWidget* BuildXYZPage();
    // The columns and, with the switch on, the property keys, each once.
    QStringList SourceTexts() const;
    // "Molecule", ["Atom", ["Ordinal"]], then the texts.
    void FillCombo(QComboBox& combo, const QStringList& texts, bool withOrdinal) const;
    // "Molecule", ["Atom"], then the texts.
    void FillList(QListWidget& list, const QStringList& texts) const;
    // The curves of the selected items, numbered from 0.
    static void AddCurves(CQuorDoc& document, CPlot& plot, const QListWidget& list);

    QTabWidget* m_pTabs = nullptr;
    QComboBox* m_pXYXCombo = nullptr;
    QListWidget* m_pXYYList = nullptr;
    QComboBox* m_pXYZXCombo = nullptr;
    QComboBox* m_pXYZYCombo = nullptr;
    QListWidget* m_pXYZZList = nullptr;
    QCheckBox* m_pPropertiesCheck = nullptr;
    QDialogButtonBox* m_pButtons = nullptr;
    bool m_preferenceChanged = false;
};
