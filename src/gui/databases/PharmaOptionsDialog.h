#pragma once

// The options of pharmacophore extraction from ligands, shown modally before
// an extraction; its options word becomes the preference PharmaOptions.
#include <QDialog>

#include <cstdint>
#include <utility>
#include <vector>

class QCheckBox;

class CPharmaOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    // Bit of the options word: excluded volumes around the receptor atoms.
    static constexpr uint32_t kExcludedVolumeCenters = 0x10;

    CPharmaOptionsDialog(uint32_t options, QWidget* pParent);

    // The word rebuilt from the check boxes.
    uint32_t Options() const;
    // The box of one bit of the word; null for a bit without a box.
    QCheckBox* Box(uint32_t bit) const;
    QCheckBox* ExcludedVolumeBox() const { return Box(kExcludedVolumeCenters); }

private:
    std::vector<std::pair<uint32_t, QCheckBox*>> m_boxes;
};
