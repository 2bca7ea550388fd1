#pragma once

// What the options sheets of the molecular and reaction databases share: the
// window they hang from, option words edited bit by bit, the list of the
// index's directories with one check box each, and the retrieve sheet that
// chooses a new or the current document (bit 0 of a post-filter word), which
// the PDB tab uses too.
#include <QCheckBox>
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class CNameDatabase;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class CPreferences;

// The databases window of the current document window; null without one.
QWidget* OptionsSheetParent();

// Sets the bits when on, clears them otherwise.
void SetOptionBits(uint32_t& word, uint32_t bits, bool on);
// A check box's new state sets (checked) or clears (any other state) the bits.
void SetOptionBitsFromState(uint32_t& word, uint32_t bits, int state);

// One checkable item per directory, named by its base name (the whole path
// when that is empty), checked by bit i of the mask and holding i under
// Qt::UserRole.  Directories beyond the mask's 32 bits are listed unchecked.
void FillDirectoryList(QListWidget& list, const std::vector<std::string>& directories,
                       uint32_t mask);
// Bit i of the item (its Qt::UserRole) follows the item's check state; an
// item without an integer there, or beyond the mask, changes nothing.
void ApplyDirectoryItem(const QListWidgetItem& item, uint32_t& mask);

// Writes the value into the preference word when it differs; whether it did.
bool StoreOptionWord(uint32_t CPreferences::*word, uint32_t value);

// The part both search sheets share: "Using Directories:" with the index's
// directories, "Method Filters:" with the method boxes the sheet adds, Cancel
// and OK; the working copies of the filter, data and directory words.  OK
// writes the words that changed and saves the preferences once when any did.
class CSearchOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    // The words as the preferences hold them (the data word may be null: the
    // sheet then neither shows nor writes it).
    CSearchOptionsDialog(QWidget* pParent, const CNameDatabase& index,
                         uint32_t CPreferences::*filters, uint32_t CPreferences::*dataMask,
                         uint32_t CPreferences::*directories);

    uint32_t Filters() const { return m_filters; }
    uint32_t DataMask() const { return m_dataMask; }
    uint32_t Directories() const { return m_directories; }

public slots:
    void accept() override;
    void usingDirectoriesItemChanged(QListWidgetItem* pItem);

protected:
    // A box of the group, checked by the bits of the word, its state changes
    // sent to the slot.
    template <class Dialog>
    QCheckBox* AddBox(QGroupBox& group, const char* objectName, const char* text, uint32_t bits,
                      uint32_t word, void (Dialog::*slot)(int));
    // Connects the directory list, once the sheet is filled.
    void ConnectDirectories();

    uint32_t m_filters = 0;
    uint32_t m_dataMask = 0;
    uint32_t m_directories = 0;
    QGroupBox* m_pUsingDirectoriesGroup = nullptr;
    QListWidget* m_pUsingDirectoriesList = nullptr;
    QGroupBox* m_pMethodFiltersGroup = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;

private:
    QCheckBox* NewBox(QGroupBox& group, const char* objectName, const char* text, bool checked);

    uint32_t CPreferences::*m_filtersWord;
    uint32_t CPreferences::*m_dataWord;
    uint32_t CPreferences::*m_directoriesWord;
};

template <class Dialog>
QCheckBox* CSearchOptionsDialog::AddBox(QGroupBox& group, const char* objectName, const char* text,
                                        uint32_t bits, uint32_t word, void (Dialog::*slot)(int))
{
    QCheckBox* pBox = NewBox(group, objectName, text, (word & bits) != 0);
    connect(pBox, &QCheckBox::stateChanged, static_cast<Dialog*>(this), slot);
    return pBox;
}

// "Retrieve to:" a new or the current document: bit 0 of the preference
// word, written and saved on OK only when it changed.
class CRetrieveOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    CRetrieveOptionsDialog(QWidget* pParent, const char* formName,
                           uint32_t CPreferences::*postFilters);

public slots:
    void accept() override;
    void NewDocumentClicked(bool checked);
    void CurrentDocumentClicked(bool checked);

private:
    uint32_t CPreferences::*m_word;
    QGroupBox* m_pRetrieveToGroup = nullptr;
    QRadioButton* m_pNewDocument = nullptr;
    QRadioButton* m_pCurrentDocument = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
    uint32_t m_postFilters = 0;
};

// Where retrieved molecular-database hits go ("QCDPostFilters").
class CQMDRetrieveOptionsDialog : public CRetrieveOptionsDialog
{
    Q_OBJECT

public:
    explicit CQMDRetrieveOptionsDialog(QWidget* pParent);
};

// Where retrieved reaction-database hits go ("RDBPostFilters").
class CQRDRetrieveOptionsDialog : public CRetrieveOptionsDialog
{
    Q_OBJECT

public:
    explicit CQRDRetrieveOptionsDialog(QWidget* pParent);
};

// Where retrieved PDB models go ("PDBPostFilters").
class CPDBRetrieveOptionsDialog : public CRetrieveOptionsDialog
{
    Q_OBJECT

public:
    explicit CPDBRetrieveOptionsDialog(QWidget* pParent);
};
