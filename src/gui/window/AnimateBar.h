#pragma once

// The mode bar under the 3-D view: the animation controls of the current
// document (Play/Pause, a slider over its molecules, two step buttons) and a
// stack of fourteen pages, one of which shows what the focus molecule's tool
// offers.  Every refresh fills the bar's status record from the focus molecule
// and changes a widget only where its content differs.  The main window owns
// the bar; every widget is a child of the bar.
//
// The status record is the core's CStatusMessage; the bar reads its fields as
//   label m_info, value m_value, number m_number, read-only m_readOnly,
//   locked m_locked, disabled m_lockDisabled, convergence m_number2,
//   index m_index, formula m_formula, target m_constraintClass
// and its texts as ISO 8859-1, the encoding of the core's prompts.
#include "core/model/StatusMessage.h"

#include <QIcon>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;

class CAnimateBar : public QWidget
{
    Q_OBJECT

public:
    // The pages in stack order.
    enum Page : int
    {
        kValuePage,
        kPostPage,
        kInfoPage,
        kGraphicsPage,
        kFreezePage,
        kFoldPage,
        kConstraintPage,
        kAlignPage,
        kAddFragmentPage,
        kMinimizePage,
        kTautomerPage,
        kSimilarityPage,
        kReactionPage,
        kPharmaPage,
        kPageCount
    };

    struct CAnimateControls
    {
        QPushButton* m_pPlay = nullptr;
        QSlider* m_pSlider = nullptr;
        QPushButton* m_pStepBackward = nullptr;
        QPushButton* m_pStepForward = nullptr;
    };
    // The label and edit field of the Value, Post, Constraint and Fold pages.
    struct CValueControls
    {
        QLabel* m_pLabel = nullptr;
        QLineEdit* m_pEdit = nullptr;
    };
    struct CPostControls : CValueControls
    {
        QPushButton* m_pPost = nullptr;
    };
    struct CConstraintControls : CValueControls
    {
        QPushButton* m_pLock = nullptr;
        QPushButton* m_pPost = nullptr;
    };
    struct CFoldControls : CValueControls
    {
        QPushButton* m_pDefaults = nullptr;
        QPushButton* m_pStepBackward = nullptr;
        QPushButton* m_pStepForward = nullptr;
        QPushButton* m_pGenerate = nullptr;
    };
    // The label and combo box of the Graphics, Align and Similarity pages.
    struct CChoiceControls
    {
        QLabel* m_pLabel = nullptr;
        QComboBox* m_pCombo = nullptr;
    };
    struct CAlignControls : CChoiceControls
    {
        QPushButton* m_pAlign = nullptr;
    };
    struct CFreezeControls
    {
        QPushButton* m_pAll = nullptr;
        QPushButton* m_pHeavy = nullptr;
        QPushButton* m_pNone = nullptr;
    };
    struct CAddFragmentControls
    {
        QToolButton* m_pInsertButton = nullptr;
        QAction* m_pInsert = nullptr;
    };
    struct CMinimizeControls : CValueControls
    {
        QProgressBar* m_pProgress = nullptr;
        QToolButton* m_pStopButton = nullptr;
        QAction* m_pStop = nullptr;
    };
    struct CTautomerControls
    {
        QLabel* m_pLabel = nullptr;
        QPushButton* m_pStepBackward = nullptr;
        QPushButton* m_pStepForward = nullptr;
        QPushButton* m_pGenerate = nullptr;
    };
    struct CReactionControls
    {
        QLabel* m_pLabel = nullptr;
        QPushButton* m_pSearch = nullptr;
    };
    struct CPharmaControls
    {
        QLabel* m_pLabel = nullptr;
        QPushButton* m_pSelectAll = nullptr;
        QPushButton* m_pExtract = nullptr;
    };

    explicit CAnimateBar(QWidget* pParent);
    ~CAnimateBar() override;

    // The refresh: fills the status record from the current document, then
    // brings the animation controls and the page of the record's type up to
    // date.
    void UpdateBar();

    // The banner line of the Info page without a tool mode.
    static QString BannerLine();

    CStatusMessage& Status() { return m_status; }
    QStackedWidget* Pages() const { return m_pPages; }
    const CAnimateControls& AnimateControls() const { return m_animate; }
    const CValueControls& ValuePage() const { return m_value; }
    const CPostControls& PostPage() const { return m_post; }
    QLabel* InfoLabel() const { return m_pInfoLabel; }
    const CChoiceControls& GraphicsPage() const { return m_graphics; }
    const CFreezeControls& FreezePage() const { return m_freeze; }
    const CFoldControls& FoldPage() const { return m_fold; }
    const CConstraintControls& ConstraintPage() const { return m_constraint; }
    const CAlignControls& AlignPage() const { return m_align; }
    const CAddFragmentControls& AddFragmentPage() const { return m_addFragment; }
    const CMinimizeControls& MinimizePage() const { return m_minimize; }
    const CTautomerControls& TautomerPage() const { return m_tautomer; }
    const CChoiceControls& SimilarityPage() const { return m_similarity; }
    const CReactionControls& ReactionPage() const { return m_reaction; }
    const CPharmaControls& PharmaPage() const { return m_pharma; }
    // How many labels, edit texts and page switches the refreshes have set;
    // an unchanged state sets none.
    long TextAndPageSets() const { return m_textAndPageSets; }

public slots:
    void PlayClicked();
    void SliderPressed();
    void SliderValueChanged(int value);
    void StepBackwardClicked();
    void StepForwardClicked();
    void PostEditFinished();
    void PostPostClicked();
    void GraphicsComboActivated(int index);
    void FreezeAllClicked();
    void FreezeHeavyClicked();
    void FreezeNoneClicked();
    void FoldEditFinished();
    void FoldDefaultsClicked();
    void FoldStepBackwardClicked();
    void FoldStepForwardClicked();
    void FoldGenerateClicked();
    void ConstraintEditFinished();
    void ConstraintLockClicked();
    void ConstraintPostClicked();
    void AlignByClicked();
    void AlignComboActivated(int index);
    void AddFragmentInsertTriggered(QAction* pAction);
    void MinimizeStopTriggered(QAction* pAction);
    void TautomerStepBackwardClicked();
    void TautomerStepForwardClicked();
    void TautomerGenerateClicked();
    void SimilarityComboActivated(int index);
    void ReactionSearchClicked();
    void PharmaSelectAllClicked();
    void PharmaExtractClicked();

private:
    // ---- construction (AnimateBar.cpp) ----
    void BuildAnimateControls();
    void BuildValuePage();
    void BuildPostPage();
    void BuildInfoPage();
    void BuildGraphicsPage();
    void BuildFreezePage();
    void BuildFoldPage();
    void BuildConstraintPage();
    void BuildAlignPage();
    void BuildAddFragmentPage();
    void BuildMinimizePage();
    void BuildTautomerPage();
    void BuildSimilarityPage();
    void BuildReactionPage();
    void BuildPharmaPage();
    // A page of the stack with its row layout of margin 4 (spacing 4 when asked).
    QWidget* AddPage(bool spaced);
    QLabel* AddLabel(QWidget* pPage, const QString& text);
    QPushButton* AddIconButton(QWidget* pPage, const QString& icon);

    // ---- the two rules of every page update ----
    void ShowPage(Page page);
    void SetLabelText(QLabel* pLabel, const QString& text);
    void SetEditText(QLineEdit* pEdit, const QString& text);

    // ---- page updates ----
    void AnimateUpdate();
    void ValueUpdate();
    void InfoUpdate();
    void ConstraintUpdate();
    void MinimizeUpdate();
    void GraphicsUpdate();
    void ReactionUpdate();
    void FoldUpdate();
    void AddFragmentUpdate();
    void AlignUpdate();
    void PostUpdate();
    void FreezeUpdate();
    void PharmaUpdate();
    void TautomerUpdate();
    void SimilarityUpdate();

    // ---- helpers of the tool pages ----
    // Record texts are ISO 8859-1, like the core's prompts.
    static QString FromRecord(const std::string& text);
    static std::string ToRecord(const QString& text);
    // The trimmed text of an edit field, in the record's encoding.
    static std::string TrimmedEntry(const QLineEdit& edit);
    void PostToSpreadsheet(int type);
    void ChooseBasis(int index, uint64_t mode, bool save);
    void StepTautomer(bool forward);
    void StepFold(bool forward);
    void Freeze(unsigned how);

    CStatusMessage m_status;
    QIcon m_playIcon;
    QIcon m_pauseIcon;
    QIcon m_lockOnIcon;
    QIcon m_lockOffIcon;
    CAnimateControls m_animate;
    QStackedWidget* m_pPages = nullptr;
    CValueControls m_value;
    CPostControls m_post;
    QLabel* m_pInfoLabel = nullptr;
    CChoiceControls m_graphics;
    CFreezeControls m_freeze;
    CFoldControls m_fold;
    CConstraintControls m_constraint;
    CAlignControls m_align;
    CAddFragmentControls m_addFragment;
    CMinimizeControls m_minimize;
    CTautomerControls m_tautomer;
    CChoiceControls m_similarity;
    CReactionControls m_reaction;
    CPharmaControls m_pharma;
    long m_textAndPageSets = 0;
};
