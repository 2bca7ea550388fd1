/*
 * Turns an options word into check boxes and back. Two tables pair a bit with its label; the
 * constructor walks them, checks the boxes whose bits are set and records bit and box together in
 * m_boxes. Options and Box work from that list, so a new table row needs no change in them.
 */
#include "gui/databases/PharmaOptionsDialog.h"

#include "gui/common/ButtonBoxStyle.h"
#include "gui/databases/PharmaExtraction.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
struct CBoxText
{
    uint32_t bit;
    const char* text;
};

// Top to bottom in their group.
constexpr CBoxText kIncludeBoxes[] = {
    {PharmaOption::kLigand, "Ligand Structures"},
    {PharmaOption::kEnvironment, "Environmental Structures"},
    {PharmaOption::kBiopolymer, "Protein/Nucleotide Structure"},
    {PharmaOption::kHydrogenBondCentres, "HBA/HBD and +/- Centers"},
    {PharmaOption::kHydrophobes, "Hydrophobe Centers"},
    {PharmaOption::kExcludedVolumes, "Excluded Volume Centers"},
};
constexpr CBoxText kFilterBoxes[] = {
    {PharmaOption::kGrowHydrogens, "Grow Hydrogens"},
    {PharmaOption::kRepairBonds, "Repair Bonds"},
};
} // namespace

CPharmaOptionsDialog::CPharmaOptionsDialog(uint32_t options, QWidget* pParent)
    : QDialog(pParent, Qt::Sheet)
{
    setWindowTitle(tr("Extract Ligands"));
    // The generic table parameter accepts arrays of different lengths, and the layout is returned
    // so that the caller can add to it.
    auto addBoxes = [this, options](QGroupBox* pGroup, const auto& texts) {
        auto* pLayout = new QVBoxLayout(pGroup);
        for (const CBoxText& box : texts) {
            auto* pBox = new QCheckBox(tr(box.text), pGroup);
            pBox->setChecked((options & box.bit) != 0);
            pLayout->addWidget(pBox);
            m_boxes.emplace_back(box.bit, pBox);
        }
        return pLayout;
    };
    auto* pInclude = new QGroupBox(tr("Include:"), this);
    addBoxes(pInclude, kIncludeBoxes);
    auto* pFilters = new QGroupBox(tr("Post Extraction Filters:"), this);
    // The stretch takes the spare height, which keeps these two boxes at the top beside the taller
    // group.
    addBoxes(pFilters, kFilterBoxes)->addStretch();

    auto* pGroups = new QHBoxLayout;
    pGroups->addWidget(pInclude);
    pGroups->addWidget(pFilters);
    auto* pButtons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    ApplyButtonBoxStyle(*pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGroups);
    pLayout->addWidget(pButtons);
}

// Starts from zero, so a bit without a box is lost even if the constructor was given it: 0x145
// comes back as 0x45 when nothing is clicked.
uint32_t CPharmaOptionsDialog::Options() const
{
    uint32_t word = 0;
    for (const auto& [bit, pBox] : m_boxes)
        if (pBox->isChecked())
            word |= bit;
    return word;
}

// The match is exact, so a combination such as 0x5 finds no box although both of its bits have
// one.
QCheckBox* CPharmaOptionsDialog::Box(uint32_t bit) const
{
    for (const auto& [boxBit, pBox] : m_boxes)
        if (boxBit == bit)
            return pBox;
    return nullptr;
}
