#pragma once

// The options of the CSD search driver, both on the word "CSDOptions": which
// part of the database a search screens (organics, inorganics or both), and
// where a retrieved hit goes and which clean-up steps follow.  Each edits a
// working copy and saves the preferences on OK only when it changed.
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QRadioButton;

class CCSDSearchOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CCSDSearchOptionsDialog(QWidget* pParent);

public slots:
    void accept() override;
    void OrganicsInorganicsClicked(bool);
    void OrganicsClicked(bool);
    void InorganicsClicked(bool);

private:
    QGroupBox* m_pGroupBox = nullptr;
    QRadioButton* m_pOrganicsInorganics = nullptr;
    QRadioButton* m_pOrganics = nullptr;
    QRadioButton* m_pInorganics = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
    uint32_t m_options = 0;
};

class CCSDRetrieveOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CCSDRetrieveOptionsDialog(QWidget* pParent);

public slots:
    void accept() override;
    void NewDocumentClicked(bool checked);
    void CurrentDocumentClicked(bool checked);
    void DeleteExtraneousFragmentsStateChanged(int state);
    void IdentifyLigandsStateChanged(int state);
    void RepairBondsStateChanged(int state);
    void GrowHydrogensStateChanged(int state);
    void FreezeHeavyAtomsStateChanged(int state);

private:
    QCheckBox* AddCheckBox(const char* objectName, const QString& text, uint32_t bit);
    void SetBit(uint32_t bit, int state);

    QGroupBox* m_pRetrieveToGroup = nullptr;
    QRadioButton* m_pNewDocument = nullptr;
    QRadioButton* m_pCurrentDocument = nullptr;
    QGroupBox* m_pGroupBox = nullptr;
    QCheckBox* m_pDeleteExtraneousFragments = nullptr;
    QCheckBox* m_pIdentifyLigands = nullptr;
    QCheckBox* m_pRepairBonds = nullptr;
    QCheckBox* m_pGrowHydrogens = nullptr;
    QCheckBox* m_pFreezeHeavyAtoms = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
    uint32_t m_options = 0;
};
