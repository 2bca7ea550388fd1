#pragma once

// The dockable "Model Kit": the one place where the user chooses what a click
// in Add mode attaches.  A vertical tab bar selects the builder page; the
// preview above the pages shows the current choice as an icon, a small 3-D
// view of the fragment or the sequence text.  The panel writes the builder
// kind when the tab changes and the sequence text when the user types into
// the text preview; the pages write their own choices.
#include <QDockWidget>

class CBuildPanelFragment3D;
class CBuildPanelFragmentIcon;
class CBuildPanelFragmentText;
class CEntryBuild;
class CExpertBuild;
class CFragment;
class CNucleotideBuild;
class CPeptideBuild;
class CSuperBuild;
class QStackedWidget;
class QTabBar;

class CBuildPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CBuildPanel(QWidget* pParent);

    // Schedules a repaint of the 3-D preview (its background colour changed).
    void UpdateFragment3D();
    // Makes the entry page re-read the builder state (the test mode changed).
    void RefreshEntryPage();

    // The icon preview, the one shown for atom types, groups and rings.
    QWidget* Preview() const;
    QTabBar* TabBar() const { return m_pTabBar; }
    CBuildPanelFragmentIcon* FragmentIcon() const { return m_pFragmentIcon; }
    CBuildPanelFragment3D* Fragment3D() const { return m_pFragment3D; }
    CBuildPanelFragmentText* FragmentText() const { return m_pFragmentText; }
    QStackedWidget* DisplayStack() const { return m_pDisplayStack; }
    QStackedWidget* BuildStack() const { return m_pBuildStack; }
    CEntryBuild* EntryPage() const { return m_pEntryBuild; }
    CExpertBuild* ExpertPage() const { return m_pExpertBuild; }
    CPeptideBuild* PeptidePage() const { return m_pPeptideBuild; }
    CNucleotideBuild* NucleotidePage() const { return m_pNucleotideBuild; }
    CSuperBuild* SuperPage() const { return m_pSuperBuild; }

public slots:
    // Shows the preview that suits the current builder kind.
    void UpdateDisplayStack();
    void clickedRelay();
    void cycleIconAttachment();
    void tabCurrentChanged(int index);
    void fragmentTextChanged();

signals:
    void shown();
    void closed();
    void clicked();

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void CreateTabBar();
    void CreatePreviews();
    void CreatePages();
    void ConnectPages();
    void LayOut();
    // A deep copy of the fragment into the 3-D preview, drawn as a preview.
    void LoadFragment3D(const CFragment& fragment);

    QTabBar* m_pTabBar = nullptr;
    CBuildPanelFragmentIcon* m_pFragmentIcon = nullptr;
    CBuildPanelFragment3D* m_pFragment3D = nullptr;
    CBuildPanelFragmentText* m_pFragmentText = nullptr;
    QStackedWidget* m_pDisplayStack = nullptr;
    CEntryBuild* m_pEntryBuild = nullptr;
    CExpertBuild* m_pExpertBuild = nullptr;
    CPeptideBuild* m_pPeptideBuild = nullptr;
    CNucleotideBuild* m_pNucleotideBuild = nullptr;
    CSuperBuild* m_pSuperBuild = nullptr;
    QStackedWidget* m_pBuildStack = nullptr;
};
