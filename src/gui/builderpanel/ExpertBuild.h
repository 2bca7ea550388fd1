#pragma once

// The expert builder page: any element in any of twelve coordination shapes,
// the bond type of a double click, a functional group, a ring or a ligand.
// Every choice goes straight into the builder state of the fragment library,
// which the add tool reads; the page mirrors it in its buttons and reports
// the preview icon and label of the current choice.  Choices are recognised
// by the action itself, never by its (translatable) text.  The element comes
// from a periodic-table pop-up opened below the element button.
#include <QIcon>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class CBondToggle;
class CElementChooser;
class CHybridToggle;
class QAction;
class QComboBox;
class QGridLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;

class CExpertBuild : public QWidget
{
    Q_OBJECT

public:
    explicit CExpertBuild(QWidget* pParent = nullptr);
    ~CExpertBuild() override;

    // The code of the list's item at the index (the current item when the
    // index is negative); 0 without an item or without integer data.
    int GroupCode(int index) const;
    int RingCode(int index) const;
    int LigandCode(int index) const;

    // The preview icon of the current choice, one of the page's own; null for none.
    QIcon* m_pIcon = nullptr;
    // The preview label: the element symbol for an atom, empty for a fragment.
    QString m_label;

    int LastElement() const { return m_lastElement; }
    int LastShape() const { return m_lastShape; }
    QPushButton* ElementButton() const { return m_pElementButton; }
    CElementChooser* ElementChooser() const { return m_pElementChooser.get(); }
    const std::vector<CHybridToggle*>& HybridToggles() const { return m_hybridToggles; }
    const std::vector<CBondToggle*>& BondToggles() const { return m_bondToggles; }
    QAction* GroupsAction() const { return m_pGroupsAction; }
    QAction* RingsAction() const { return m_pRingsAction; }
    QAction* LigandsAction() const { return m_pLigandsAction; }
    QToolButton* GroupsButton() const { return m_pGroupsButton; }
    QToolButton* RingsButton() const { return m_pRingsButton; }
    QToolButton* LigandsButton() const { return m_pLigandsButton; }
    QComboBox* GroupsCombo() const { return m_pGroupsCombo; }
    QComboBox* RingsCombo() const { return m_pRingsCombo; }
    QComboBox* LigandsCombo() const { return m_pLigandsCombo; }
    // The page's preview icons by code (null outside the tables).
    QIcon* HybridIcon(int code) const;
    QIcon* GroupIcon(int code) const;
    QIcon* RingIcon(int code) const;
    QIcon* LigandIcon(int code) const;

public slots:
    // Applies the choice the action stands for (none: only refreshes), then
    // mirrors the builder state and emits iconChanged and clicked.
    void ExpertTriggered(QAction* pAction = nullptr);
    // Steps the current shape, group or ring to its next attachment variant.
    void cycleAttachment();
    void elementChooserChanged(int element);
    // The same for the element at index + 1, leaving the button's text.
    void elementActivated(int index);
    void elementChooserPressed();
    void elementChooserReleased();
    void elementChooserHidden();
    void GroupsComboIndexChanged(int index);
    void RingsComboIndexChanged(int index);
    void LigandsComboIndexChanged(int index);

signals:
    void iconChanged(QIcon* pIcon, const QString& label);
    void fragmentChanged();
    void clicked();

private:
    using IconTable = std::vector<std::unique_ptr<QIcon>>;

    QLayout* CreateElementRow();
    QLayout* CreateHybridRow();
    QLayout* CreateBondRow();
    QLayout* CreateFragmentRows();
    QToolButton* CreateFragmentButton(QAction*& pAction, const QString& text);
    // Applies the choice of a fragment row; false for another action.
    bool ChooseFragment(QAction* pAction);
    void ChooseElement(int element);
    void Refresh();
    void EmitIcon();

    bool m_updating = true;
    int m_lastElement = 0;
    int m_lastShape = 0;
    QPushButton* m_pElementButton = nullptr;
    std::unique_ptr<CElementChooser> m_pElementChooser;
    std::vector<CHybridToggle*> m_hybridToggles;
    IconTable m_hybridIcons;
    std::vector<CBondToggle*> m_bondToggles;
    IconTable m_groupIcons;
    IconTable m_ringIcons;
    IconTable m_ligandIcons;
    QAction* m_pGroupsAction = nullptr;
    QToolButton* m_pGroupsButton = nullptr;
    QComboBox* m_pGroupsCombo = nullptr;
    QAction* m_pRingsAction = nullptr;
    QToolButton* m_pRingsButton = nullptr;
    QComboBox* m_pRingsCombo = nullptr;
    QAction* m_pLigandsAction = nullptr;
    QToolButton* m_pLigandsButton = nullptr;
    QComboBox* m_pLigandsCombo = nullptr;
    QGridLayout* m_pHybridGrid = nullptr;
    QGridLayout* m_pBondGrid = nullptr;
    QGridLayout* m_pFragmentGrid = nullptr;
    QVBoxLayout* m_pMainLayout = nullptr;
};
