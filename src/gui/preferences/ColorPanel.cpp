/*
 * Builds a dock widget that edits one colour-table entry and sends each change along one path:
 * SetColor writes the entry, UpdateSample and UpdateSliders show it, and Apply asks for a redraw
 * and saves the table. SetColorTarget chooses the entry and has to run before the controls have
 * any effect. The panel keeps a pointer into the global table, so an edit lands there directly.
 * The picked object is not kept but looked up again at each change.
 */
#include "gui/preferences/ColorPanel.h"

#include "core/model/ChangeBits.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/surfaces/IsoSurface.h"
#include "gui/common/ColorSample.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ColorTarget.h"
#include "gui/preferences/ColorsIO.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/preferences/QtSettingsStore.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr int kChannelCount = 3;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr int kSliderPageStep = 8;

// The current document's focus molecule and its last pick; null members when
// there is no document, no focus molecule or nothing picked.
struct CSelection
{
    CMolecule* m_pMolecule = nullptr;
    CEntity* m_pPicked = nullptr;
};

// Asked afresh at each use, because the document, its focus or the pick may have changed since the
// target was chosen.
CSelection CurrentSelection()
{
    CSelection selection;
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr || pDocument->GetFocus() == nullptr)
        return selection;
    selection.m_pMolecule = pDocument->GetFocus();
    selection.m_pPicked = selection.m_pMolecule->LastPicked();
    return selection;
}

// A surface picked on one phase uses the table's phase colour while its own
// phase colour is 0; true when that own colour was cleared.
bool ClearPhaseColor(CEntity& picked, int part)
{
    auto* pSurface = dynamic_cast<CIsoSurface*>(&picked);
    if (pSurface == nullptr)
        return false;
    // Any part other than 0 counts as the negative phase; SetColor passes only 0 or 1.
    uint32_t& own = part == 0 ? pSurface->m_positiveColor : pSurface->m_negativeColor;
    const bool wasSet = own != 0;
    own = 0;
    return wasSet;
}

QString PercentText(uint32_t channel)
{
    // Integer division rounds down: 128 gives 12800 / 255 = 50, 254 gives 99, and only 255 reaches
    // 100.
    return QString("%1%").arg(channel * 100 / 255);
}

} // namespace

CColorPanel::CColorPanel(QWidget* pMainWindow) : QDockWidget(tr("Set Color"), pMainWindow)
{
    setObjectName("ColorPanel");
    auto* pBody = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pBody);
    m_pColorLabel = new QLabel(tr("Background"), pBody);
    m_pColorLabel->setObjectName("m_pColorLabel");
    m_pColorLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pColorLabel->setAlignment(Qt::AlignCenter);
    pLayout->addWidget(m_pColorLabel);
    m_pColorSample = new CColorSample(pBody);
    m_pColorSample->setObjectName("m_pColorSample");
    pLayout->addWidget(m_pColorSample);

    auto* pChannels = new QGridLayout;
    const char* const captions[kChannelCount] = {"Red", "Green", "Blue"};
    for (int k = 0; k < kChannelCount; ++k) {
        auto* pCaption = new QLabel(tr(captions[k]), pBody);
        pCaption->setObjectName(QString("m_p%1Label").arg(captions[k]));
        m_pSliders[k] = new QSlider(Qt::Vertical, pBody);
        m_pSliders[k]->setObjectName(QString("m_p%1Slider").arg(captions[k]));
        // The range equals one 8-bit colour channel, so a slider value goes into the packed colour
        // unscaled.
        m_pSliders[k]->setRange(0, 255);
        m_pSliders[k]->setPageStep(kSliderPageStep);
        m_pPercents[k] = new QLabel("100%", pBody);
        m_pPercents[k]->setObjectName(QString("m_p%1Percent").arg(captions[k]));
        pChannels->addWidget(pCaption, 0, k, Qt::AlignHCenter);
        pChannels->addWidget(m_pSliders[k], 1, k, Qt::AlignHCenter);
        pChannels->addWidget(m_pPercents[k], 2, k, Qt::AlignHCenter);
        // All three sliders share one slot, which reads every slider itself. Until the first
        // UpdateSliders call m_slidersLive is false and the slot ignores them.
        connect(m_pSliders[k], &QSlider::valueChanged, this, &CColorPanel::colorSliderValueChanged);
    }
    pLayout->addLayout(pChannels);
    auto* pDefault = new QPushButton(tr("Default"), pBody);
    pDefault->setObjectName("m_pDefaultButton");
    connect(pDefault, &QPushButton::clicked, this, &CColorPanel::defaultClicked);
    pLayout->addWidget(pDefault);
    setWidget(pBody);
}

void CColorPanel::SetColorTarget(uint32_t classLo, uint32_t classHi)
{
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // For example, high 1 and low 0 give 0x100000000.
    const uint64_t classWord = (static_cast<uint64_t>(classHi) << 32) | classLo;
    CColorTarget target;
    if (classWord != 0) {
        // An explicit class is resolved without an entity or display word, so atoms, surfaces and
        // other object-dependent kinds get the main background. Only this branch looks at the
        // pick, with all display bits of its molecule.
        target = ChooseColorTarget(classWord, nullptr, 0);
    } else if (const CSelection selection = CurrentSelection(); selection.m_pPicked != nullptr) {
        const uint64_t displayWord = selection.m_pMolecule->TestModelBits(kAllBits, kAllBits);
        target =
            ChooseColorTarget(selection.m_pPicked->GetClass(), selection.m_pPicked, displayWord);
    } else {
        target = ChooseColorTarget(0, nullptr, 0);
    }
    // The class is stored beside the entry because SetColor compares it with the class of whatever
    // is picked at that later moment.
    m_target = target.m_class;
    m_pEntry = target.m_pEntry;
    UpdateLabel();
    UpdateSample();
    UpdateSliders();
}

std::string CColorPanel::TargetColorName() const
{
    return m_target == kBuilderPreviewTarget ? "Custom Builder" : std::string();
}

void CColorPanel::colorSliderValueChanged(int /*value*/)
{
    // UpdateSliders also triggers this slot through setValue; the flag stops those calls from
    // writing a half-updated colour and saving again.
    if (CDocumentWindow::Current() == nullptr || !m_slidersLive)
        return;
    const auto channel = [this](int k) { return static_cast<uint32_t>(m_pSliders[k]->value()); };
    SetColor(PackColor(channel(0), channel(1), channel(2), 0xFF));
    UpdateSample();
    UpdateSliders();
    Apply();
}

void CColorPanel::defaultClicked()
{
    if (CDocumentWindow::Current() == nullptr || m_pEntry == nullptr)
        return;
    // The default is copied whole, including its top byte, so unlike a slider move it can leave a
    // colour that is not opaque.
    SetColor(m_pEntry->m_defaultColor);
    UpdateSample();
    UpdateSliders();
    Apply();
}

void CColorPanel::SetColor(uint32_t color)
{
    // The table entry is written first and whatever is picked; the steps below only concern an
    // object of the target class.
    if (m_pEntry != nullptr)
        m_pEntry->m_color = color;
    // The picked object drops a colour of its own, so that the edited table
    // colour shows on it.
    const CSelection selection = CurrentSelection();
    if (selection.m_pPicked == nullptr || selection.m_pPicked->GetClass() != m_target)
        return;
    CEntity& picked = *selection.m_pPicked;
    // A surface picked on phase 0 or 1 is finished here even if it had no phase colour to clear,
    // so its general colour stays as it is. Any other part goes on to the general colour below.
    if (m_target == QV_SURFACE) {
        const auto* pSurface = dynamic_cast<const CSurface*>(&picked);
        const int part = pSurface != nullptr ? pSurface->m_pickedPart : -1;
        if (part == 0 || part == 1) {
            if (ClearPhaseColor(picked, part))
                selection.m_pMolecule->m_graphics.SetModified(static_cast<uint32_t>(CHANGE_DISPLAY),
                                                              0);
            return;
        }
    }
    // Colour 0 means the object has none of its own; skipping it avoids flagging the molecule as
    // changed at every slider step.
    if (picked.GetColor() != 0) {
        (void)picked.SetColor(0);
        selection.m_pMolecule->AddFlags(static_cast<uint32_t>(CHANGE_DISPLAY));
    }
}

void CColorPanel::UpdateLabel()
{
    m_pColorLabel->setText(m_pEntry != nullptr ? QString::fromStdString(m_pEntry->m_name)
                                               : QString("<null>"));
}

void CColorPanel::UpdateSample()
{
    // The table keeps red in the low byte while QRgb keeps blue there, hence the conversion.
    m_pColorSample->m_color = m_pEntry != nullptr ? PackedToQRgb(m_pEntry->m_color) : 0;
    m_pColorSample->update();
}

void CColorPanel::UpdateSliders()
{
    // Red is the low byte, then green, then blue. 0xFF0080FF sets the sliders to 255, 128 and 0
    // and the labels to 100%, 50% and 0%.
    const uint32_t color = m_pEntry != nullptr ? m_pEntry->m_color : 0;
    const uint32_t channels[kChannelCount] = {color & 0xFF, (color >> 8) & 0xFF,
                                              (color >> 16) & 0xFF};
    // A zero top byte marks a colour that is not drawn as opaque; its percentages show as dashes
    // although the sliders still take its channels.
    const bool opaque = (color >> 24) != 0;
    // setValue emits valueChanged at once, so the flag must be down around the whole loop, not
    // just one slider.
    m_slidersLive = false;
    for (int k = 0; k < kChannelCount; ++k)
        m_pSliders[k]->setValue(static_cast<int>(channels[k]));
    m_slidersLive = true;
    for (int k = 0; k < kChannelCount; ++k)
        m_pPercents[k]->setText(opaque ? PercentText(channels[k]) : QString("---"));
}

void CColorPanel::Apply()
{
    // The redraw is requested before the save, so the new colour is shown even when saving fails.
    emit refreshRequested(m_target);
    CQtSettingsStore store;
    if (SaveColorSettings(store, g_colorTable)) {
        // A success re-arms the report: failure, failure, success, failure shows two messages.
        m_saveFailureShown = false;
        return;
    }
    // A slider drag saves at every step: its failure is shown once.
    if (!m_saveFailureShown)
        ReportSaveFailure(store);
    m_saveFailureShown = true;
}

void CColorPanel::showEvent(QShowEvent* pEvent)
{
    // The base class handles the event first, so listeners are told after the dock widget has done
    // its own part.
    QDockWidget::showEvent(pEvent);
    emit shown();
}

void CColorPanel::hideEvent(QHideEvent* pEvent)
{
    QDockWidget::hideEvent(pEvent);
    emit hidden();
}
