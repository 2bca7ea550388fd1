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
#include <string>

namespace {

constexpr double kHartreeToKj = 2625.50184;
// Molecules of this many atoms or more are not looked up by name.
constexpr int kMostLookedUpAtoms = 79;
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

QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Molecular mechanics, semi-empirical and composite methods report in kJ/mol,
// the others in hartree.
bool ReportsInKj(const CMolecule& molecule)
{
    const int family = CCalcLib::Instance().MethodFamily(molecule.GetMethod());
    return family == CCalcLib::kFamilyMechanics || family == CCalcLib::kFamilySemiEmpirical ||
           family == CCalcLib::kFamilyComposite;
}

std::string EnergyText(const CMolecule& molecule)
{
    double energy = 0.0;
    std::string text;
    if (!molecule.GetEnergy(&energy, 0))
        return "Energy: Pending";
    if (ReportsInKj(molecule))
        return FormatString(text, "Energy: %#.9g kJ/mol", energy * kHartreeToKj);
    return FormatString(text, "Energy: %#.9g au", energy);
}

std::string EnergyAqText(const CMolecule& molecule)
{
    double energy = 0.0;
    double solvation = 0.0;
    std::string text;
    if (!molecule.GetEnergy(&energy, 0) || !molecule.GetSolvationEnergy(&solvation))
        return "Energy(aq): Pending";
    if (ReportsInKj(molecule))
        return FormatString(text, "Energy(aq): %.2f kJ/mol", (energy + solvation) * kHartreeToKj);
    return FormatString(text, "Energy(aq): %#.9g au", energy + solvation);
}

// The CAS number keeps its check digit apart and the two digits before it
// always in two places: 7732185 is 7732-18-5, 50000 is 50-00-0.
std::string CasText(uint32_t cas)
{
    std::string text;
    return FormatString(text, "CAS: %u-%02u-%u", cas / 1000, (cas / 10) % 100, cas % 10);
}

// The name index's CAS number and heat of formation of small molecules.
void LookUpNames(CMolecule& molecule, std::string& casText, std::string& heatText)
{
    casText = "CAS:";
    heatText = "Heat:";
    const CNameLookup* pLookup = RegisteredNameLookup();
    if (pLookup == nullptr || molecule.NumberOfAtoms() > kMostLookedUpAtoms)
        return;
    std::string smiles;
    molecule.GetSmiles(smiles);
    std::string name;
    uint32_t cas = 0;
    if (pLookup->LookupName(smiles, name, cas) && cas != 0)
        casText = CasText(cas);
    double heat = 0.0;
    if (pLookup->LookupHeat(smiles, heat))
        FormatString(heatText, "Heat: %.2f kJ/mol", heat);
}

std::string DipoleText(const CMolecule& molecule)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pVector = molecule.m_properties.GetValues("DIPOLE_VEC", rows, cols);
    if (pVector == nullptr || pVector->size() != 3)
        return "Dipole Moment: Pending";
    const double length = std::sqrt((*pVector)[0] * (*pVector)[0] + (*pVector)[1] * (*pVector)[1] +
                                    (*pVector)[2] * (*pVector)[2]);
    std::string text;
    return FormatString(text, "Dipole Moment: %.2f debye", length);
}

void CpkTexts(CMolecule& molecule, std::string& areaText, std::string& volumeText)
{
    double volume = 0.0;
    double area = 0.0;
    if (molecule.m_geometry.ComputeCPKVolumeArea(&volume, &area) != 0) {
        areaText = "Area:";
        volumeText = "Volume:";
        return;
    }
    FormatString(areaText, "Area: %.2f \xC5\xB2", area);
    FormatString(volumeText, "Volume: %.2f \xC5\xB3", volume);
}

// Nitrogen and oxygen with their hydrogens; oxygen is not asked once
// nitrogen failed.
std::string PsaText(CMolecule& molecule)
{
    double nitrogen = 0.0;
    double oxygen = 0.0;
    if (molecule.GetElementArea(kNitrogen, &nitrogen, true) != 0 ||
        molecule.GetElementArea(kOxygen, &oxygen, true) != 0)
        return "PSA:";
    std::string text;
    return FormatString(text, "PSA:  %.3f \xC5\xB2", nitrogen + oxygen);
}

std::string PointGroupText(const CQuorDoc& document)
{
    std::string group;
    if (!document.GetPointGroup(group))
        return "Pt. Group:";
    return "Pt. Group: " + group;
}

} // namespace

CPropertyMoleculeLevel::CPropertyMoleculeLevel()
{
    m_pLayout = new QGridLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    const QString value = QStringLiteral("000.00 debye");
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
    connect(pButton, &QToolButton::triggered, this, &CPropertyMoleculeLevel::triggeredPostButton);
    return pLabel;
}

void CPropertyMoleculeLevel::Update()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pMolecule = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pMolecule == nullptr)
        return;
    m_pEnergy->setText(Latin1(EnergyText(*pMolecule)));
    m_pEnergyAq->setText(Latin1(EnergyAqText(*pMolecule)));
    std::string casText;
    std::string heatText;
    LookUpNames(*pMolecule, casText, heatText);
    m_pCas->setText(Latin1(casText));
    m_pHeat->setText(Latin1(heatText));
    m_pDipole->setText(Latin1(DipoleText(*pMolecule)));
    {
        // Showing the molecule's state is no click: the document is not asked.
        const QSignalBlocker blocker(m_pDipoleBox);
        m_pDipoleBox->setCheckState(
            pMolecule->TestModelBits(kDipoleDisplayBit, 0) != 0 ? Qt::Checked : Qt::Unchecked);
    }
    std::string text;
    m_pWeight->setText(
        Latin1(FormatString(text, "Weight: %.3f amu", pMolecule->GetMolecularWeight())));
    std::string areaText;
    std::string volumeText;
    CpkTexts(*pMolecule, areaText, volumeText);
    m_pArea->setText(Latin1(areaText));
    m_pVolume->setText(Latin1(volumeText));
    m_pPsa->setText(Latin1(PsaText(*pMolecule)));
    m_pPointGroup->setText(Latin1(PointGroupText(*pDocument)));
    m_pConformers->setText(Latin1(
        FormatString(text, "Conformer Library Entries: %d", pMolecule->NumberOfConformers())));
    m_pLayout->update();
}

void CPropertyMoleculeLevel::triggeredPostButton(QAction* pAction)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr || pAction == nullptr)
        return;
    const std::string button = pAction->text().toLatin1().toStdString();
    for (const CMoleculePost& post : kPosts) {
        if (button == post.m_button) {
            pDocument->PostColumn(post.m_title, post.m_formula, post.m_keepWidth);
            return;
        }
    }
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
        if (state == Qt::Checked)
            pDocument->SetModelOptions(kDipoleDisplayBit, 0);
        else if (state == Qt::Unchecked)
            pDocument->ClearModelOptions(kDipoleDisplayBit, 0);
    }
    pDocument->UpdateMainWindow();
}
