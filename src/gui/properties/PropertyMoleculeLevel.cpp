/*
 * Fills and drives a page of molecule properties with post buttons and a dipole switch. Update
 * reads the focus molecule into a CReadings through Read, compares it with the last one shown, and
 * only on a difference lets Show turn it into label texts. The dipole box takes another path: its
 * state is kept out of CReadings, is compared with the box itself, and a click goes to the
 * document as a model bit. A post button's action is matched by its text against kPosts, whose
 * formula is then posted as a column. Texts are built as Latin-1 bytes and become QStrings at the
 * last step.
 */
#include "gui/properties/PropertyMoleculeLevel.h"

#include "core/calcsettings/CalcLib.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/NameLookup.h"
#include "core/storage/MsgStack.h"
#include "core/storage/StringHelpers.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PostButton.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Kilojoules per mole in one hartree; EnergyText and EnergyAqText apply it to values that are held
// in hartree.
constexpr double kHartreeToKj = 2625.50184;
// Molecules of this many atoms or more are not looked up by name.
constexpr int kMostLookedUpAtoms = 79;
// Update tests this bit to set the box and dipoleVectorStateChanged sets or clears it, so both
// must use the same value.
constexpr uint32_t kDipoleDisplayBit = 0x100;
constexpr int kNitrogen = 7;
constexpr int kOxygen = 8;

// A property's post button: the column's title and formula; CAS columns keep
// the default width.
struct CMoleculePost
{
    const char* m_button;
    const char* m_title;
    const char* m_formula;
    bool m_keepWidth;
};

// Each m_button must equal the name given to AddPostRow, or the click ends in the warning of
// triggeredPostButton. Both energy columns are converted to kJ/mol whatever the method, so a
// column can differ in unit from its label, which stays in au where ReportsInKj is false.
const CMoleculePost kPosts[] = {
    {"CAS", "CAS", "=@cas", true},
    {"Energy", "E (kJ/mol)", "=@energy*@hart2kj", false},
    {"Energy(aq)", "Eaq (kJ/mol)", "=(@energyaq+@energy)*@hart2kj", false},
    {"Heat", "Heat(kJ/mol)", "=@heat*@hart2KJ", false},
    {"Dipole Moment", "Dipole (debye)", "=@dipole", false},
    {"Weight", "Molecular Wt.(amu)", "=@weight", false},
    {"Area", "CPK Area (\xC5\xB2)", "=@cpkarea", false},
    {"PSA", "PSA (\xC5\xB2)", "=@parea(N:,O:)", false},
    {"Volume", "CPK Volume (\xC5\xB3)", "=@cpkvolume", false},
    {"Pt. Group", "Pt.Group", "=@sym", false},
};

// The unit strings hold one byte for each character: \xC5\xB2 is the angstrom sign and a
// superscript two in Latin-1. Read as UTF-8, the same two bytes would become one unrelated letter.
QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Molecular mechanics, semi-empirical and composite methods report in kJ/mol,
// the others in hartree.
bool ReportsInKj(const CMolecule& molecule)
{
    // The family is looked up from the molecule's method on each call. It only selects the unit
    // shown: the stored energies stay in hartree and the text functions convert them.
    const int family = CCalcLib::Instance().MethodFamily(molecule.GetMethod());
    return family == CCalcLib::kFamilyMechanics || family == CCalcLib::kFamilySemiEmpirical ||
           family == CCalcLib::kFamilyComposite;
}

// A double compared bit for bit: -0.0 prints apart from 0.0, and a NaN
// shows the same text again.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The CAS number keeps its check digit apart and the two digits before it
// always in two places: 7732185 is 7732-18-5, 50000 is 50-00-0.
std::string CasText(uint32_t cas)
{
    std::string text;
    // The last digit is split off by % 10, the two before it by / 10 and % 100, the rest by /
    // 1000. So 64175 gives 64, 17 and 5, shown as 64-17-5.
    return FormatString(text, "CAS: %u-%02u-%u", cas / 1000, (cas / 10) % 100, cas % 10);
}

double DipoleLength(const std::vector<double>& vector)
{
    // Reads elements 0 to 2 unchecked, so the caller must pass at least three; ReadDipole tests
    // the size first. A vector of 1, 2, 2 has length 3.
    return std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
}

} // namespace

// What the page's texts are made from, as the core answers: a refresh whose
// readings equal those shown formats and sets no text.
struct CPropertyMoleculeLevel::CReadings
{
    // A false flag makes the text functions ignore the value beside it and show the pending or
    // bare label. The comparison still includes that value.
    bool m_hasEnergy = false;
    double m_energy = 0.0; // hartree
    // Set only when there is an energy; without one it stays false.
    bool m_inKj = false;
    bool m_hasSolvation = false;
    double m_solvation = 0.0; // hartree
    uint32_t m_cas = 0;       // 0 for none
    bool m_hasHeat = false;
    double m_heat = 0.0; // kJ/mol
    bool m_hasDipole = false;
    double m_dipole = 0.0; // debye
    // Has no flag: Read fills it unconditionally and Show prints it even when it is zero.
    double m_weight = 0.0;
    bool m_hasCpk = false;
    double m_area = 0.0;
    double m_volume = 0.0;
    bool m_hasPsa = false;
    double m_psa = 0.0;
    bool m_hasPointGroup = false;
    std::string m_pointGroup;
    int m_conformers = 0;

    bool operator==(const CReadings& other) const;
};

// Update skips Show when this holds, so a field added to CReadings must be compared here too.
// Otherwise a change in that field alone would never reach its label.
bool CPropertyMoleculeLevel::CReadings::operator==(const CReadings& other) const
{
    return m_hasEnergy == other.m_hasEnergy && SameBits(m_energy, other.m_energy) &&
           m_inKj == other.m_inKj && m_hasSolvation == other.m_hasSolvation &&
           SameBits(m_solvation, other.m_solvation) && m_cas == other.m_cas &&
           m_hasHeat == other.m_hasHeat && SameBits(m_heat, other.m_heat) &&
           m_hasDipole == other.m_hasDipole && SameBits(m_dipole, other.m_dipole) &&
           SameBits(m_weight, other.m_weight) && m_hasCpk == other.m_hasCpk &&
           SameBits(m_area, other.m_area) && SameBits(m_volume, other.m_volume) &&
           m_hasPsa == other.m_hasPsa && SameBits(m_psa, other.m_psa) &&
           m_hasPointGroup == other.m_hasPointGroup && m_pointGroup == other.m_pointGroup &&
           m_conformers == other.m_conformers;
}

namespace {

using CReadings = CPropertyMoleculeLevel::CReadings;

void ReadEnergies(const CMolecule& molecule, CReadings& readings)
{
    // Without an energy the unit and the solvation energy keep their defaults, and both energy
    // labels show as pending.
    readings.m_hasEnergy = molecule.GetEnergy(&readings.m_energy, 0);
    if (!readings.m_hasEnergy)
        return;
    readings.m_inKj = ReportsInKj(molecule);
    readings.m_hasSolvation = molecule.GetSolvationEnergy(&readings.m_solvation);
}

// The name index's CAS number and heat of formation of small molecules.
void LookUpNames(CMolecule& molecule, CReadings& readings)
{
    const CNameLookup* pLookup = RegisteredNameLookup();
    // The size is tested before the SMILES is made, so large molecules skip that work as well. A
    // molecule of 79 atoms is still looked up, one of 80 is not; its CAS number then stays 0 and
    // its heat stays absent.
    if (pLookup == nullptr || molecule.NumberOfAtoms() > kMostLookedUpAtoms)
        return;
    std::string smiles;
    molecule.GetSmiles(smiles);
    std::string name;
    uint32_t cas = 0;
    // The number is taken only from a successful lookup, so a miss leaves 0, which Show prints as
    // a bare "CAS:". The name itself is not used.
    if (pLookup->LookupName(smiles, name, cas))
        readings.m_cas = cas;
    // Asked whether or not the name was found: a molecule can have a heat without a CAS number,
    // and the reverse.
    readings.m_hasHeat = pLookup->LookupHeat(smiles, readings.m_heat);
}

void ReadDipole(const CMolecule& molecule, CReadings& readings)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pVector = molecule.m_properties.GetValues("DIPOLE_VEC", rows, cols);
    // Any length other than three counts as no dipole, which keeps DipoleLength within the vector.
    readings.m_hasDipole = pVector != nullptr && pVector->size() == 3;
    if (readings.m_hasDipole)
        readings.m_dipole = DipoleLength(*pVector);
}

// Nitrogen and oxygen with their hydrogens; oxygen is not asked once
// nitrogen failed.
void ReadAreas(CMolecule& molecule, CReadings& readings)
{
    // Zero means success here and in GetElementArea below, unlike the energy calls above, which
    // answer true.
    readings.m_hasCpk =
        molecule.m_geometry.ComputeCPKVolumeArea(&readings.m_volume, &readings.m_area) == 0;
    double nitrogen = 0.0;
    double oxygen = 0.0;
    readings.m_hasPsa = molecule.GetElementArea(kNitrogen, &nitrogen, true) == 0 &&
                        molecule.GetElementArea(kOxygen, &oxygen, true) == 0;
    // A failure stores 0.0 and not a partial sum, so repeated failures compare equal. Areas of
    // 20.5 and 31.25 give 51.75, shown as 51.750.
    readings.m_psa = readings.m_hasPsa ? nitrogen + oxygen : 0.0;
}

// Starts from the defaults, so whatever a reader leaves out has the same value on every refresh
// and does not look like a change. The point group comes from the document, the other readings
// from the molecule.
CReadings Read(const CQuorDoc& document, CMolecule& molecule)
{
    CReadings readings;
    ReadEnergies(molecule, readings);
    LookUpNames(molecule, readings);
    ReadDipole(molecule, readings);
    readings.m_weight = molecule.GetMolecularWeight();
    ReadAreas(molecule, readings);
    readings.m_hasPointGroup = document.GetPointGroup(readings.m_pointGroup);
    readings.m_conformers = molecule.NumberOfConformers();
    return readings;
}

std::string EnergyText(const CReadings& readings)
{
    std::string text;
    if (!readings.m_hasEnergy)
        return "Energy: Pending";
    // The # flag keeps trailing zeros, so nine significant digits are always shown. An energy of
    // -76.4 hartree gives "-76.4000000 au", or "-200588.341 kJ/mol" after conversion.
    if (readings.m_inKj)
        return FormatString(text, "Energy: %#.9g kJ/mol", readings.m_energy * kHartreeToKj);
    return FormatString(text, "Energy: %#.9g au", readings.m_energy);
}

std::string EnergyAqText(const CReadings& readings)
{
    std::string text;
    // Needs both parts: a gas-phase energy alone is not shown as the energy in water.
    if (!readings.m_hasEnergy || !readings.m_hasSolvation)
        return "Energy(aq): Pending";
    // Added in hartree and converted afterwards, so one factor serves both parts. With -76.4 and
    // -0.01 the sum is -76.41, shown as "-76.4100000 au" or "-200614.60 kJ/mol".
    const double energy = readings.m_energy + readings.m_solvation;
    if (readings.m_inKj)
        return FormatString(text, "Energy(aq): %.2f kJ/mol", energy * kHartreeToKj);
    return FormatString(text, "Energy(aq): %#.9g au", energy);
}

std::string HeatText(const CReadings& readings)
{
    std::string text;
    if (!readings.m_hasHeat)
        return "Heat:";
    // The heat is already in kJ/mol and takes no conversion, unlike the energies.
    return FormatString(text, "Heat: %.2f kJ/mol", readings.m_heat);
}

std::string DipoleText(const CReadings& readings)
{
    std::string text;
    if (!readings.m_hasDipole)
        return "Dipole Moment: Pending";
    return FormatString(text, "Dipole Moment: %.2f debye", readings.m_dipole);
}

std::string AreaText(const CReadings& readings)
{
    std::string text;
    return readings.m_hasCpk ? FormatString(text, "Area: %.2f \xC5\xB2", readings.m_area)
                             : "Area:";
}

std::string VolumeText(const CReadings& readings)
{
    std::string text;
    return readings.m_hasCpk ? FormatString(text, "Volume: %.2f \xC5\xB3", readings.m_volume)
                             : "Volume:";
}

std::string PsaText(const CReadings& readings)
{
    std::string text;
    return readings.m_hasPsa ? FormatString(text, "PSA:  %.3f \xC5\xB2", readings.m_psa) : "PSA:";
}

std::string PointGroupText(const CReadings& readings)
{
    return readings.m_hasPointGroup ? "Pt. Group: " + readings.m_pointGroup : "Pt. Group:";
}

} // namespace

CPropertyMoleculeLevel::CPropertyMoleculeLevel()
{
    m_pLayout = new QGridLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    // Stands in each label until the first Show replaces it.
    const QString value = QStringLiteral("000.00 debye");
    // Each row takes two grid columns, the button and then its label. The left block starts at
    // column 0 and the right one at 3, which leaves column 2 as the gap widened below.
    m_pCas = AddPostRow("CAS", value, 0, 0);
    m_pEnergy = AddPostRow("Energy", value, 1, 0);
    m_pEnergyAq = AddPostRow("Energy(aq)", value, 2, 0);
    m_pHeat = AddPostRow("Heat", value, 3, 0);
    m_pDipole = AddPostRow("Dipole Moment", value, 4, 0);
    m_pWeight = AddPostRow("Weight", value, 0, 3);
    m_pArea = AddPostRow("Area", value, 1, 3);
    m_pPsa = AddPostRow("PSA", value, 2, 3);
    m_pVolume = AddPostRow("Volume", value, 3, 3);
    m_pPointGroup = AddPostRow("Pt. Group", value, 4, 3);

    m_pDipoleBox = new QCheckBox(tr("Display Dipole Moment"), this);
    m_pDipoleBox->setLayoutDirection(Qt::RightToLeft);
    m_pLayout->addWidget(m_pDipoleBox, 5, 0, 1, 2, Qt::AlignCenter);
    m_pConformers = new QLabel(QStringLiteral("Conformer Library Entries: 0000"), this);
    m_pLayout->addWidget(m_pConformers, 5, 3, 1, 2, Qt::AlignLeft);
    // Hidden from the start, though Show keeps its text current.
    m_pConformers->hide();

    m_pLayout->setColumnMinimumWidth(2, 12);
    m_pLayout->setColumnStretch(1, 10);
    m_pLayout->setColumnStretch(2, 0);
    m_pLayout->setColumnStretch(4, 10);
    connect(m_pDipoleBox, &QCheckBox::stateChanged, this,
            &CPropertyMoleculeLevel::dipoleVectorStateChanged);
}

QLabel* CPropertyMoleculeLevel::AddPostRow(const QString& name, const QString& value, int row,
                                           int column)
{
    auto* pLabel = new QLabel(name + ": " + value, this);
    m_pLayout->addWidget(pLabel, row, column + 1, Qt::AlignLeft);
    QToolButton* pButton = MakePostButton(name, this);
    m_pLayout->addWidget(pButton, row, column, Qt::AlignRight);
    // All post buttons share one slot, which tells them apart by the action's text.
    connect(pButton, &QToolButton::triggered, this, &CPropertyMoleculeLevel::triggeredPostButton);
    return pLabel;
}

// Defined here, where CReadings is complete: the unique_ptr member cannot delete an incomplete
// type, so a destructor defaulted in the header would not compile.
CPropertyMoleculeLevel::~CPropertyMoleculeLevel() = default;

void CPropertyMoleculeLevel::Update()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pMolecule = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pMolecule == nullptr)
        return;
    CReadings readings = Read(*pDocument, *pMolecule);
    // Runs before the early return below because the bit is not part of CReadings: a changed
    // display bit with equal readings must still reach the box.
    ShowDipoleState(pMolecule->TestModelBits(kDipoleDisplayBit, 0) != 0);
    // Most refreshes follow changes elsewhere: formatting ten unchanged
    // numbers again would cost more than the core calls that read them.
    if (m_pShown != nullptr && *m_pShown == readings)
        return;
    Show(readings);
    // Moved only after Show has used the readings, since the move may empty the point group's
    // string.
    m_pShown = std::make_unique<CReadings>(std::move(readings));
}

void CPropertyMoleculeLevel::ShowDipoleState(bool shown)
{
    // Compared with the box itself, not with the last refresh: a click
    // without a focus molecule checks the box and sets no bit.
    const Qt::CheckState state = shown ? Qt::Checked : Qt::Unchecked;
    if (m_pDipoleBox->checkState() == state)
        return;
    // Showing the molecule's state is no click: the document is not asked.
    const QSignalBlocker blocker(m_pDipoleBox);
    m_pDipoleBox->setCheckState(state);
}

void CPropertyMoleculeLevel::Show(const CReadings& readings)
{
    m_pEnergy->setText(Latin1(EnergyText(readings)));
    m_pEnergyAq->setText(Latin1(EnergyAqText(readings)));
    m_pCas->setText(Latin1(readings.m_cas != 0 ? CasText(readings.m_cas) : "CAS:"));
    m_pHeat->setText(Latin1(HeatText(readings)));
    m_pDipole->setText(Latin1(DipoleText(readings)));
    // One buffer serves two labels, because Latin1 copies the characters into a QString before the
    // next FormatString overwrites them.
    std::string text;
    m_pWeight->setText(Latin1(FormatString(text, "Weight: %.3f amu", readings.m_weight)));
    m_pArea->setText(Latin1(AreaText(readings)));
    m_pVolume->setText(Latin1(VolumeText(readings)));
    m_pPsa->setText(Latin1(PsaText(readings)));
    m_pPointGroup->setText(Latin1(PointGroupText(readings)));
    m_pConformers->setText(
        Latin1(FormatString(text, "Conformer Library Entries: %d", readings.m_conformers)));
}

void CPropertyMoleculeLevel::triggeredPostButton(QAction* pAction)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr || pAction == nullptr)
        return;
    // Compared as Latin-1 bytes and in full, with case and punctuation: "Energy" does not match
    // "Energy(aq)".
    const std::string button = pAction->text().toLatin1().toStdString();
    for (const CMoleculePost& post : kPosts) {
        if (button == post.m_button) {
            pDocument->PostColumn(post.m_title, post.m_formula, post.m_keepWidth);
            return;
        }
    }
    // Reached only when no row of kPosts matched; nothing has been posted then.
    std::string text;
    FormatString(text, "Unable to post property \"%s\".\n\nRule not defined", button.c_str());
    CMsgBox box;
    box.ShowMessage(kMsgWarning, text, std::string(), 0);
}

void CPropertyMoleculeLevel::dipoleVectorStateChanged(int state)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    // The display bit is set through the focus molecule; without one there
    // is nothing to show it on.
    if (pDocument->GetFocus() != nullptr) {
        // Checked and unchecked are both tested by name, so a partially checked state would change
        // no bit.
        if (state == Qt::Checked)
            pDocument->SetModelOptions(kDipoleDisplayBit, 0);
        else if (state == Qt::Unchecked)
            pDocument->ClearModelOptions(kDipoleDisplayBit, 0);
    }
    // Runs after the bit is changed, and also when there is no focus molecule.
    pDocument->UpdateMainWindow();
}
