#pragma once

// The similarities panel: every match of the current document's molecules
// above a minimum score, a preview of the selected library molecule over its
// template, and retrieval of matches as aligned molecules.
#include "core/records/MatchList.h"
#include "gui/view/GLWidget.h"

#include <QDialog>
#include <QDockWidget>
#include <QMetaType>
#include <QTableWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CMolecule;
class CMsgStack;
class CQuorDoc;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

// The link from a table row to its match; neither pointer is owned.
class CSimilaritiesMatchItem
{
public:
    CSimilaritiesMatchItem(CMolecule* pMolecule, CMatch* pMatch)
        : m_pMolecule(pMolecule), m_pMatch(pMatch)
    {}
    virtual ~CSimilaritiesMatchItem() = default;

    CMolecule* m_pMolecule = nullptr;
    CMatch* m_pMatch = nullptr;
};
Q_DECLARE_METATYPE(CSimilaritiesMatchItem*)

// The match table; its context menu offers Select All, Retrieve and Delete.
class CSimilaritiesList : public QTableWidget
{
    Q_OBJECT

public:
    explicit CSimilaritiesList(QWidget* pParent);

    // The menu's actions, enabled as the menu would show them.
    std::vector<QAction*> ContextActions(QWidget* pMenuParent);

signals:
    void retrieveItems();
    void deleteItems();

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
};

// The preview: its own molecule drawn in View mode on the database background.
class CSimilaritiesPanelFragment3D : public CGLWidget
{
    Q_OBJECT

public:
    explicit CSimilaritiesPanelFragment3D(QWidget* pParent);
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
};

// Where retrieved matches go: bit 0x10 of the preference "Similarity".
class CSimilaritiesRetrieveOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr uint32_t kNewDocument = 0x10;

    explicit CSimilaritiesRetrieveOptionsDialog(QWidget* pParent);

    QRadioButton* NewDocumentButton() const { return m_pNewDocument; }
    QRadioButton* CurrentDocumentButton() const { return m_pCurrentDocument; }

public slots:
    void accept() override;
    void NewDocumentClicked(bool checked);
    void CurrentDocumentClicked(bool checked);

private:
    uint32_t m_options = 0;
    QRadioButton* m_pNewDocument = nullptr;
    QRadioButton* m_pCurrentDocument = nullptr;
};

class CSimilaritiesPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CSimilaritiesPanel(QWidget* pMainWindow);
    ~CSimilaritiesPanel() override;

    // Rebinds the panel to the current document and rebuilds the table.
    void UpdatePanel();

    // Resets the molecule and loads the library molecule of that name (any
    // case) from the library document; false, with a message when the
    // library cannot be opened, when it is not there.
    static bool LoadLibraryMolecule(const std::string& name, const std::string& libraryPath,
                                    CMolecule& molecule, CMsgStack& messages);

    // For tests and the main window.
    CSimilaritiesList* Table() const { return m_pTable; }
    QComboBox* ScoreChoices() const { return m_pScoreChoices; }
    QLabel* CountLabel() const { return m_pCountLabel; }
    QLabel* Caption() const { return m_pCaption; }
    QPushButton* RetrieveButton() const { return m_pRetrieve; }
    QToolButton* StopButton() const { return m_pStop; }
    QToolButton* OptionsButton() const { return m_pOptions; }
    CSimilaritiesPanelFragment3D* Preview() const { return m_pPreview; }
    double MinimumScore() const { return m_minimumScore; }
    int FillCount() const { return m_fillCount; }
    bool IsRetrieving() const { return m_retrieving; }

signals:
    void hidden();
    void shown();

public slots:
    void matchCurrentItemChanged(QTableWidgetItem* pCurrent, QTableWidgetItem* pPrevious);
    void doneClicked();
    void minScoreActivated(int index);
    void retrieveClicked();
    void retrieveStopClicked();
    void retrieveOptionsClicked();
    void deleteClicked();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    void BuildWidgets();
    QWidget* BuildButtonRow(QWidget* pParent);
    void FillScoreChoices();
    void FillMatchTable();
    void AddMatchRows(CMolecule& molecule);
    void AddMatchRow(CMolecule& molecule, CMatch& match);
    void UpdateMatchCount();
    void UpdateRetrieveButtons();
    void RemoveMatchRow(int row);
    void ClearPreview();
    // The rows whose template-molecule cell is selected, as the table reports them.
    std::vector<int> SelectedRows() const;
    CSimilaritiesMatchItem* ItemOfRow(int row) const;
    // Retrieves one match into the target document; false when the library
    // molecule could not be loaded (its messages shown).
    bool RetrieveMatch(CQuorDoc& target, CQuorDoc* pSource, CMolecule* pTemplate,
                       const CMatch& match, int count);

    CQuorDoc* m_pDocument = nullptr;
    bool m_retrieving = false;
    bool m_stopRequested = false;
    double m_minimumScore = 0.9;
    int m_totalMatches = 0;
    int m_fillCount = 0;
    std::vector<std::unique_ptr<CSimilaritiesMatchItem>> m_items;

    CSimilaritiesPanelFragment3D* m_pPreview = nullptr;
    QLabel* m_pCaption = nullptr;
    CSimilaritiesList* m_pTable = nullptr;
    QPushButton* m_pRetrieve = nullptr;
    QToolButton* m_pStop = nullptr;
    QToolButton* m_pOptions = nullptr;
    QLabel* m_pCountLabel = nullptr;
    QComboBox* m_pScoreChoices = nullptr;
    QPushButton* m_pDone = nullptr;
};
