#pragma once

// The property panel: the inspector of the current document's focus
// molecule.  It shows the page ("level") of the class of the last picked
// object, or the molecule's own page when nothing is picked, and below it a
// label editor that renames the object or the molecule.  The extend button
// switches to the extended mode: the common style page for a picked object,
// the molecule utilities for the molecule.  The main window creates it on
// first use and refreshes it with UpdatePropertyPanel; the panel observes
// nothing itself.
#include <QDockWidget>
#include <QIcon>

#include <array>
#include <cstdint>

class CEntity;
class CPropertyLevel;
class CQuorDoc;
class QAction;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// The pages of the panel, in the order of its page stack.
enum class PropertyPage
{
    Blank,
    Atom,
    Bond,
    CFD,
    Constraint,
    Curve,
    Style,
    Het,
    MoleculeUtilities,
    Molecule,
    Nucleotide,
    Peptide,
    Plot,
    Regression,
    Super,
    Surface,
    Count
};

// The title prefix and normal-mode page of an entity class word; the whole
// word must equal a known class (a word of no or of several classes is
// "<Unknown> " on the blank page).
struct CPropertyClassRow
{
    const char* m_titlePrefix = "<Unknown> ";
    PropertyPage m_page = PropertyPage::Blank;
};
CPropertyClassRow PropertyClassRow(uint64_t classWord);

class CPropertyPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CPropertyPanel(QWidget* pMainWindow);

    // Shows the page, title and label of the current document's selection;
    // does nothing while the panel is hidden.
    void UpdatePropertyPanel();
    // The window title from the entity's class and the mode.
    void SetPanelTitle(const CEntity& entity);
    // The entity's own name in the label editor, editable unless the
    // document is locked.
    void UpdateLabel(const CQuorDoc& document, const CEntity& entity);

    // The substituent page's 3-D preview; the main window repaints it when
    // the preview background colour changes.
    QWidget* Preview() const;
    QWidget* Page(PropertyPage page) const { return m_pages[static_cast<size_t>(page)]; }
    QStackedWidget* PageStack() const { return m_pPageStack; }
    QLineEdit* LabelEditor() const { return m_pLabelEditor; }
    QLabel* LabelCaption() const { return m_pLabelCaption; }
    QAction* ExtendAction() const { return m_pExtendAction; }
    bool IsExtended() const { return m_extended; }

signals:
    void shown();
    void hidden();

public slots:
    // The argument is not used: the mode flips and the panel is refreshed.
    void triggeredExtend(QAction* pAction);
    // Renames the shown object (or molecule) to the edited label.
    void labelEditingFinished();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    void BuildPages();
    void BuildLayout();
    void ShowNoDocument();
    // The page shown for a picked entity, updated.
    QWidget* EntityPage(const CQuorDoc& document, const CEntity& entity);
    // The page shown for the focus molecule, updated.
    QWidget* MoleculePage(const CQuorDoc& document);
    // The page after its Update (the blank page has none).
    QWidget* UpdatedPage(PropertyPage page);
    void SetLabelText(const QString& text, bool editable);
    void SetExtendIcon();

    bool m_extended = false;
    // The entity shown by the last refresh; only compared, never used, as
    // it may be gone by the next refresh.
    const CEntity* m_pShownLast = nullptr;
    std::array<QWidget*, static_cast<size_t>(PropertyPage::Count)> m_pages{};
    QWidget* m_pPreview = nullptr;
    QStackedWidget* m_pPageStack = nullptr;
    QLabel* m_pLabelCaption = nullptr;
    QLineEdit* m_pLabelEditor = nullptr;
    QIcon m_upIcon;
    QIcon m_downIcon;
    QAction* m_pExtendAction = nullptr;
    QToolButton* m_pExtendButton = nullptr;
};
