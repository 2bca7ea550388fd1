/*
 * Lists the focus molecule's computed UV-vis transitions and toggles its computed and experimental
 * spectra as curves of one plot. Update refills the list and then sets the button texts from the
 * curves found in the current document. The clicks hand the work to the shared spectrum functions,
 * giving them this spectrum's family, curve style and retrieval, and then refresh the button
 * concerned. The widget holds no model data, only m_scanning, which makes the experimental button
 * report a running retrieval.
 */
#include "gui/properties/SpectraUVvisWidget.h"

#include "core/molecule/Molecule.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/SpectrumPlots.h"
#include "gui/properties/SpectrumRetrieval.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// Wavelengths and intensities are separate properties matched by column: entry j of one belongs to
// entry j of the other.
constexpr const char* kWavelengthKey = "UVVIS_WAVELENGTH";
constexpr const char* kComputedKey = "UVVIS_INTENSITY";
constexpr const char* kExperimentalKey = "UVVIS_EXPERIMENTAL";
constexpr int kGaussian = 12;
constexpr double kBandWidth = 40.0;
constexpr double kLowestIntensity = 0.000001;

CQuorDoc* CurrentDocument()
{
    return CQuorSession::CurrentDocument();
}

QPushButton* MakeButton(const QString& text, QWidget* pParent)
{
    auto* pButton = new QPushButton(text, pParent);
    pButton->setDefault(false);
    pButton->setAutoDefault(false);
    return pButton;
}

} // namespace

CSpectraUVvisWidget::CSpectraUVvisWidget() : QWidget(nullptr)
{
    m_pList = new QTreeWidget(this);
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({tr("Wavelength"), tr("Intensity")});
    QHeaderView* pHeader = m_pList->header();
    pHeader->setStretchLastSection(false);
    pHeader->resizeSection(0, 140);
    pHeader->resizeSection(1, 100);
    // Rows stay in the order FillList inserts them, which its row numbers rely on.
    m_pList->setSortingEnabled(false);
    m_pList->setRootIsDecorated(false);
    // The two sections give 140 + 100 = 240, so the list is at least 244 wide and both columns
    // fit.
    m_pList->setMinimumWidth(pHeader->length() + 4);

    auto* pSpectrumBox = new QGroupBox(tr("UV Spectrum:"), this);
    m_pComputedButton = MakeButton(tr("Delete Calculated"), pSpectrumBox);
    m_pExperimentalButton = MakeButton(tr("Delete Experimental"), pSpectrumBox);
    auto* pButtons = new QVBoxLayout(pSpectrumBox);
    pButtons->addWidget(m_pComputedButton);
    pButtons->addWidget(m_pExperimentalButton);
    connect(m_pComputedButton, &QPushButton::clicked, this, &CSpectraUVvisWidget::computedClicked);
    connect(m_pExperimentalButton, &QPushButton::clicked, this,
            &CSpectraUVvisWidget::experimentalClicked);

    auto* pColumn = new QVBoxLayout;
    pColumn->addStretch(10);
    pColumn->addWidget(pSpectrumBox);
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addWidget(m_pList);
    pLayout->addLayout(pColumn, 10);
}

void CSpectraUVvisWidget::Update()
{
    FillList();
    UpdateComputedButton();
    UpdateExperimentalButton();
}

// Rebuilds the list from the focus molecule and also sets whether the computed button is enabled.
// Without a document both are disabled. Without a focus molecule the list is emptied, but both
// keep their last enabled state.
void CSpectraUVvisWidget::FillList()
{
    // Keeps the list from emitting signals while it is cleared and refilled.
    const QSignalBlocker blocker(m_pList);
    m_pList->clear();
    CQuorDoc* pDocument = CurrentDocument();
    if (pDocument == nullptr) {
        m_pList->setEnabled(false);
        m_pComputedButton->setEnabled(false);
        return;
    }
    const CMolecule* pMolecule = pDocument->GetFocus();
    if (pMolecule == nullptr)
        return;
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t intensityRows = 0;
    int32_t intensityColumns = 0;
    const std::vector<double>* pWavelengths =
        pMolecule->m_properties.GetValues(kWavelengthKey, rows, columns);
    const std::vector<double>* pIntensities =
        pMolecule->m_properties.GetValues(kComputedKey, intensityRows, intensityColumns);
    // Both properties must exist with equal dimensions, since the loop below uses one index for
    // both vectors. The same test decides whether a computed spectrum can be drawn.
    const bool listed = pWavelengths != nullptr && pIntensities != nullptr &&
                        rows == intensityRows && columns == intensityColumns;
    m_pList->setEnabled(listed);
    m_pComputedButton->setEnabled(listed);
    if (!listed)
        return;
    // The longest wavelength first: the columns from the last.
    for (int32_t j = columns - 1, shown = 0; j >= 0; --j, ++shown) {
        auto* pItem = new QTreeWidgetItem(m_pList);
        pItem->setText(0, QString::asprintf("%.2f", (*pWavelengths)[static_cast<size_t>(j)]));
        pItem->setText(1, QString::asprintf("%g", (*pIntensities)[static_cast<size_t>(j)]));
        // Stores the row as displayed, not the property's column; the column is columns - 1 -
        // shown.
        pItem->setData(0, Qt::UserRole, shown);
        pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
}

void CSpectraUVvisWidget::UpdateComputedButton()
{
    m_pComputedButton->setText(FindCurve(kComputedKey) != nullptr ? tr("Delete Calculated")
                                                                  : tr("Draw Calculated"));
}

void CSpectraUVvisWidget::UpdateExperimentalButton()
{
    // Enabled with any open document, even when the list is empty, because an experimental
    // spectrum does not need computed data.
    m_pExperimentalButton->setEnabled(CurrentDocument() != nullptr);
    if (m_scanning)
        m_pExperimentalButton->setText(tr("Scanning..."));
    else
        m_pExperimentalButton->setText(FindCurve(kExperimentalKey) != nullptr
                                           ? tr("Delete Experimental")
                                           : tr("Draw Experimental"));
}

CPlot* CSpectraUVvisWidget::FindPlot() const
{
    return FindSpectrumPlot(CurrentDocument(), UVvisFamily());
}

CPlotCurve* CSpectraUVvisWidget::FindCurve(const std::string& key) const
{
    return FindSpectrumCurve(FindPlot(), key);
}

CPlot* CSpectraUVvisWidget::NewPlot(const std::string& xKey)
{
    CQuorDoc* pDocument = CurrentDocument();
    if (pDocument == nullptr)
        return nullptr;
    return NewSpectrumPlot(*pDocument, UVvisFamily(), xKey);
}

// The retrieval gets the scanning flag and a callback that refreshes the button, whose text
// depends on that flag.
bool CSpectraUVvisWidget::RetrieveExperimental()
{
    return RetrieveExperimentalSpectrum(UVvisSource(), *this, m_scanning,
                                        [this] { UpdateExperimentalButton(); });
}

void CSpectraUVvisWidget::computedClicked()
{
    CSpectrumCurveStyle style;
    style.m_fitType = kGaussian;
    style.m_fwhh = kBandWidth;
    style.m_minimum = kLowestIntensity;
    style.m_maximum = 1.0;
    style.m_scale = 1;
    // The text is refreshed only when the toggle returns true.
    if (ToggleComputedSpectrum(UVvisFamily(), style))
        UpdateComputedButton();
}

void CSpectraUVvisWidget::experimentalClicked()
{
    // The retrieval is passed as a function, so the toggle decides whether to run it. The button
    // is refreshed whatever the outcome, so its text again matches the curves present.
    ToggleExperimentalSpectrum(UVvisFamily(), [this] { return RetrieveExperimental(); });
    UpdateExperimentalButton();
}
