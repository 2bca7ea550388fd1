#pragma once

// The "Generate List" dialog of the substituent page: a plain-text name
// template in which the attachment points' names stand for their chosen
// substituents' names, its evaluated preview, and the options of the
// generation (new or current document, empty attachment points, database
// names), kept in the preferences' substituent option word.
#include <QDialog>

#include <string>
#include <vector>

class CMolecule;
class CSuperCenter;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// Bits of CPreferences::m_substituentOptions.
constexpr uint32_t kSubstituentNewDocument = 1;
constexpr uint32_t kSubstituentNulls = 2;
constexpr uint32_t kSubstituentDatabaseNames = 4;

// The stand-in for the i-th attachment point's name while a template
// compiles: TAB, LF, TAB for 0; else TAB, the binary digits of i from the
// lowest (CR a one, LF a zero), TAB.
std::string TemplateMarker(int index);

class CSuperGenerateListDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CSuperGenerateListDialog(QWidget* pParent);

    // Before each showing: the template (kept, not owned, while the dialog
    // runs), its points in the list, the default name template and the
    // options from the preferences.
    void Prepare(CMolecule* pTemplate);
    // The template's attachment points in group-list order; their number.
    int SuperCenters(std::vector<CSuperCenter*>& centers) const;
    // Each point's name and "-", then the name index's name for the
    // template, else the template's own name.
    std::string DefaultTemplateText(const std::vector<CSuperCenter*>& centers) const;
    // "=" then each point's name and " + ", then the quoted base name; sets
    // one "=@sn(point)+'-'" rule per point on the template.
    std::string DefaultTemplateFormula(const std::vector<CSuperCenter*>& centers) const;
    void SetDefaultTemplate(const std::vector<CSuperCenter*>& centers);
    // The plain template as a formula: the points' names become @sn() calls
    // and everything else quoted literal text joined by "+".
    std::string CompileTemplate(const std::string& text) const;

    CMolecule* m_pTemplate = nullptr;
    QLineEdit* m_pTemplateEdit = nullptr;
    QPushButton* m_pResetButton = nullptr;
    QLabel* m_pPreviewLabel = nullptr;
    QListWidget* m_pSubstituentList = nullptr;
    QCheckBox* m_pGenerateNulls = nullptr;
    QRadioButton* m_pNewDocument = nullptr;
    QRadioButton* m_pCurrentDocument = nullptr;
    QCheckBox* m_pUseDatabaseNames = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;

public slots:
    void templateResetClicked();
    void templateEditingFinished();
    void generateClicked();

private:
    // The name index's name for the template's SMILES, else its own name.
    std::string BaseName() const;
    QPushButton* GenerateButton() const;
};
