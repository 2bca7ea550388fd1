#pragma once

// The substituent page: chooses one of the twelve substituent families the
// add tool attaches, lists the family's substituents, keeps the three custom
// families on disk as the user edits them, and generates a molecule list
// from a template carrying attachment points.
#include <QWidget>

#include <string>
#include <vector>

class CContentList;
class CFragment;
class CMolecule;
class CMsgStack;
class CQuorDoc;
class CSuperCenter;
class CSuperGenerateListDialog;
class CSuperToggle;
class QAction;
class QLabel;
class QPushButton;

// The attachment point of the current family (the builder state's
// m_substituentFamily); null outside the substituent list or without one.
CSuperCenter* CurrentFamilyCenter();

namespace SuperBuild {
// Creates every missing directory above the last "/" of the path (mode
// 0755); -1 for a path without "/", else 0.  Failures other than a missing
// parent or an existing directory are printed; the save that follows fails
// and says so.
int CreateParentDirectories(const std::string& path);
} // namespace SuperBuild

class CSuperBuild : public QWidget
{
    Q_OBJECT

public:
    explicit CSuperBuild(QWidget* pParent = nullptr);
    ~CSuperBuild() override;

    // The substituent of the content list's current row; null without one.
    CFragment* CurrentFragment() const;
    // Writes the current family's substituents as a document at the path,
    // entries "M0001" upwards named after the substituents.  The document
    // is made beside the path and takes its place only when complete, so a
    // failed save keeps the previous library.  1 on success, else 0 with
    // the reasons in the messages.
    int SaveLibrary(const std::string& path, CMsgStack& messages);
    // Writes the edited custom family to its preferences path (nothing for
    // an empty path) and shows what went wrong.
    void SaveCustomLibrary();
    // One combination of the template as a new focus molecule of the
    // document, named by the formula and expanded.
    static void GenerateMolecule(CQuorDoc& document, const CMolecule& templateMolecule,
                                 const std::string& formula, uint32_t combination);

    bool m_constructing = true;
    CSuperGenerateListDialog* m_pGenerateDialog = nullptr; // made on first use
    QLabel* m_pFamilyLabel = nullptr;
    std::vector<CSuperToggle*> m_toggles; // in page order
    CContentList* m_pContentList = nullptr;
    QPushButton* m_pGenerateButton = nullptr;

public slots:
    // A family button was pressed: its family becomes current and its list
    // shows.  Without an action the buttons and heading follow the state.
    void SuperTriggered(QAction* pAction = nullptr);
    // Sets the attachment of the current substituent by its label, or moves
    // it on for an empty label, then reports the label; nothing for the
    // read-only bundle families.
    void cycleAttachment(const std::string& label);
    void contentListCurrentRowChanged(int row);
    void contentListContentChanged();
    void generateListClicked();

signals:
    void clicked();
    void attachmentCycled(const std::string& label);
    void fragmentChanged();

private:
    QWidget* CreateToggleGrid();
    static void SetCustomPaths();
};
