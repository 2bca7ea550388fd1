#pragma once

// The entry builder page: twenty atom types, a functional group, a ring, a
// fragment of the custom library document, the clipboard's molecule or a
// SMILES structure.  Every choice goes into the builder state of the
// fragment library, which the add tool reads; the page keeps no copy of it
// and only mirrors it in its buttons.  Choices are recognised by the action
// itself, never by its (translatable) text.
#include <QIcon>
#include <QSizePolicy>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CSybylToggle;
class QAction;
class QComboBox;
class QGridLayout;
class QPushButton;
class QToolButton;

class CEntryBuild : public QWidget
{
    Q_OBJECT

public:
    explicit CEntryBuild(QWidget* pParent = nullptr);
    ~CEntryBuild() override;

    // Writes the preferences to the settings store after the custom library
    // changed; the program installs its saver at start-up (none: not saved).
    using PreferencesSaver = std::function<bool()>;
    static void SetPreferencesSaver(PreferencesSaver saver);

    // The icon of the current choice, one of the page's own; null for none.
    QIcon* m_pIcon = nullptr;

    const std::vector<CSybylToggle*>& Toggles() const { return m_toggles; }
    QAction* GroupsAction() const { return m_pGroupsAction; }
    QAction* RingsAction() const { return m_pRingsAction; }
    QAction* CustomAction() const { return m_pCustomAction; }
    QAction* ClipboardAction() const { return m_pClipboardAction; }
    QAction* SmilesAction() const { return m_pSmilesAction; }
    QComboBox* GroupsBox() const { return m_pGroupsBox; }
    QComboBox* RingsBox() const { return m_pRingsBox; }
    QComboBox* CustomBox() const { return m_pCustomBox; }
    QToolButton* SmilesButton() const { return m_pSmilesButton; }
    QPushButton* SmilesBrowseButton() const { return m_pSmilesBrowse; }
    QIcon* GroupIcon(int code) const;
    QIcon* RingIcon(int code) const;

public slots:
    void EntryTriggered(QAction* pAction = nullptr);
    void cycleAttachment();
    void GroupsComboIndexChanged(int index);
    void RingsComboIndexChanged(int index);
    void CustomComboIndexChanged(int index);
    void CustomBrowseClicked();
    void SmilesBrowseClicked();
    void clipboardChanged();

signals:
    void iconChanged(QIcon* pIcon);
    void fragmentChanged();
    void clicked();

private:
    void CreateToggles(QGridLayout& grid);
    void CreateLibraryRows(QGridLayout& grid);
    QToolButton* CreateEntryButton(QAction*& pAction, const QString& text,
                                   QSizePolicy::Policy policy);
    QPushButton* CreateBrowseButton();
    // Writes one choice into the builder state: exactly one of the five
    // selectors keeps a value, the others become 0.
    void Choose(int atomType, int group, int ring, int customIndex, int useSmiles);
    // Records the choice the action stands for; false for an unknown action.
    void RecordChoice(QAction* pAction);
    // Brings buttons and icon into line with the builder state.
    void Synchronise();
    void RefillCustomBox();
    void ReloadCustomLibrary();

    bool m_blocked = true;
    std::vector<CSybylToggle*> m_toggles;
    std::vector<std::unique_ptr<QIcon>> m_groupIcons;
    std::vector<std::unique_ptr<QIcon>> m_ringIcons;
    QAction* m_pGroupsAction = nullptr;
    QToolButton* m_pGroupsButton = nullptr;
    QComboBox* m_pGroupsBox = nullptr;
    QAction* m_pRingsAction = nullptr;
    QToolButton* m_pRingsButton = nullptr;
    QComboBox* m_pRingsBox = nullptr;
    QAction* m_pCustomAction = nullptr;
    QToolButton* m_pCustomButton = nullptr;
    QComboBox* m_pCustomBox = nullptr;
    QPushButton* m_pCustomBrowse = nullptr;
    QAction* m_pSmilesAction = nullptr;
    QToolButton* m_pSmilesButton = nullptr;
    QPushButton* m_pSmilesBrowse = nullptr;
    QAction* m_pClipboardAction = nullptr;
    QToolButton* m_pClipboardButton = nullptr;
};
