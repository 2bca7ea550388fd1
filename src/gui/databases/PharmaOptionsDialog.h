#pragma once

// The options of pharmacophore extraction from ligands, shown modally before
// an extraction; its options word becomes the preference PharmaOptions.
#include <QDialog>

#include <cstdint>

class QCheckBox;

class CPharmaOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    // Bit of the options word: excluded volumes around the receptor atoms.
    static constexpr uint32_t kExcludedVolumeCenters = 0x10;

    CPharmaOptionsDialog(uint32_t options, QWidget* pParent);

    // The word given to the constructor with the check boxes' bits replaced.
    uint32_t Options() const;
    QCheckBox* ExcludedVolumeBox() const { return m_pExcludedVolumes; }

private:
    uint32_t m_options = 0;
    QCheckBox* m_pExcludedVolumes = nullptr;
};
