/*
 * Joins five builder pages to three previews and keeps them in step through the shared
 * CFragmentLibrary. A tab change stores the builder kind there, triggers the page, raises it and
 * then picks the preview; a page's fragmentChanged signal picks the preview again. Clicks from the
 * pages and the 3-D preview leave through one clicked signal, while a press on the icon steps the
 * attachment of the entry or expert page. Previews and pages must exist before ConnectPages links
 * them.
 */
#include "gui/builderpanel/BuildPanel.h"

#include "core/builder/FragmentLibrary.h"
#include "core/model/Fragment.h"
#include "gui/builderpanel/BuildPanelFragment3D.h"
#include "gui/builderpanel/BuildPanelFragmentIcon.h"
#include "gui/builderpanel/BuildPanelFragmentText.h"
#include "gui/builderpanel/EntryBuild.h"
#include "gui/builderpanel/ExpertBuild.h"
#include "gui/builderpanel/NucleotideBuild.h"
#include "gui/builderpanel/PeptideBuild.h"
#include "gui/builderpanel/SuperBuild.h"

#include <QBoxLayout>
#include <QStackedWidget>
#include <QTabBar>

#include <array>

namespace {

// Indexes into m_pDisplayStack; they hold only as long as CreatePreviews adds the widgets in this
// same order.
constexpr int kIconPreview = 0;
constexpr int k3DPreview = 1;
constexpr int kTextPreview = 2;
// The preview's own display style bit, after the model bits are cleared.
constexpr uint32_t kModelBitsLow = 0x0f40003f;
// This bit is itself part of kModelBitsLow (0x0f40003f & 0x400000 = 0x400000), so LoadFragment3D
// has to clear first and add afterwards.
constexpr uint32_t kPreviewStyleLow = 0x400000;

// The builder kind of each page, in page order: entry, expert, peptide,
// nucleotide, substituent.
constexpr std::array<int32_t, 5> kPageKinds{BUILD_ENTRY, BUILD_EXPERT, BUILD_PEPTIDE,
                                            BUILD_NUCLEOTIDE, BUILD_SUBSTITUENT};

// With both directions fixed the widget keeps its size hint, which leaves the spare room to the
// stretches in LayOut.
void FixSize(QWidget& widget)
{
    widget.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace

// The tab bar's slot uses the pages and m_pBuildStack, so nothing may switch tabs until the
// constructor has made them.
CBuildPanel::CBuildPanel(QWidget* pParent) : QDockWidget(pParent)
{
    setObjectName("BuildPanel");
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    CreateTabBar();
    CreatePreviews();
    CreatePages();
    ConnectPages();
    m_pBuildStack = new QStackedWidget;
    // One index serves the tab, kPageKinds and this stack, so the pages must be added in the order
    // of the tabs.
    for (QWidget* pPage : std::initializer_list<QWidget*>{m_pEntryBuild, m_pExpertBuild,
                                                          m_pPeptideBuild, m_pNucleotideBuild,
                                                          m_pSuperBuild})
        m_pBuildStack->addWidget(pPage);
    // The entry page announced its first icon before anyone listened.
    m_pFragmentIcon->updateIcon(m_pEntryBuild->m_pIcon, QString());
    // Tab bar and page stack both start at index 0, whereas the preview follows the builder kind
    // already held by the library.
    UpdateDisplayStack();
    LayOut();
}

// The five labels pair up with kPageKinds by position. A sixth tab without an entry there would
// get index 5 and be turned away by the range check in tabCurrentChanged.
void CBuildPanel::CreateTabBar()
{
    m_pTabBar = new QTabBar;
    m_pTabBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_pTabBar->setShape(QTabBar::RoundedWest);
    m_pTabBar->setDrawBase(true);
    for (const QString& text : {tr("Organic"), tr("Inorganic"), tr("Peptide"), tr("Nucleotide"),
                                tr("Substituent")})
        m_pTabBar->addTab(text);
    // Connected only now: making the first tab current while adding it
    // must not reach the slot.
    connect(m_pTabBar, &QTabBar::currentChanged, this, &CBuildPanel::tabCurrentChanged);
}

// The previews are made without a parent; addWidget hands them to the stack, which owns them from
// then on.
void CBuildPanel::CreatePreviews()
{
    m_pDisplayStack = new QStackedWidget;
    m_pDisplayStack->setObjectName("DisplayStack");
    m_pDisplayStack->setFrameShape(QFrame::Panel);
    m_pDisplayStack->setFrameShadow(QFrame::Sunken);
    m_pDisplayStack->setLineWidth(2);
    // All three previews ask for 224 by 120, so switching between them does not move the pages
    // below.
    FixSize(*m_pDisplayStack);
    m_pFragmentIcon = new CBuildPanelFragmentIcon;
    m_pFragment3D = new CBuildPanelFragment3D;
    m_pFragment3D->setMinimumSize(18, 10);
    m_pFragmentText = new CBuildPanelFragmentText;
    m_pFragmentText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Fires for typing and also for the setPlainText call in UpdateDisplayStack, so the slot sees
    // both.
    connect(m_pFragmentText, &QTextEdit::textChanged, this, &CBuildPanel::fragmentTextChanged);
    m_pDisplayStack->addWidget(m_pFragmentIcon);
    m_pDisplayStack->addWidget(m_pFragment3D);
    m_pDisplayStack->addWidget(m_pFragmentText);
}

// The pages have no parent yet; the constructor passes them to m_pBuildStack, which takes
// ownership.
void CBuildPanel::CreatePages()
{
    m_pEntryBuild = new CEntryBuild;
    m_pExpertBuild = new CExpertBuild;
    m_pPeptideBuild = new CPeptideBuild;
    m_pNucleotideBuild = new CNucleotideBuild;
    m_pSuperBuild = new CSuperBuild;
    for (QWidget* pPage : std::initializer_list<QWidget*>{m_pEntryBuild, m_pExpertBuild,
                                                          m_pPeptideBuild, m_pNucleotideBuild,
                                                          m_pSuperBuild})
        FixSize(*pPage);
}

void CBuildPanel::ConnectPages()
{
    CBuildPanelFragmentIcon* pIcon = m_pFragmentIcon;
    // A connection to the bare member function would not supply updateIcon's default caption.
    // Calling it through this lambda does, so an icon that comes alone also clears the caption
    // left by another page.
    auto oneArgument = [pIcon](QIcon* pPageIcon) { pIcon->updateIcon(pPageIcon); };
    connect(m_pEntryBuild, &CEntryBuild::iconChanged, pIcon, oneArgument);
    // Connected directly, because this signal brings the caption along with the icon.
    connect(m_pExpertBuild, &CExpertBuild::iconChanged, pIcon,
            &CBuildPanelFragmentIcon::updateIcon);
    connect(m_pPeptideBuild, &CPeptideBuild::iconChanged, pIcon, oneArgument);
    connect(m_pNucleotideBuild, &CNucleotideBuild::iconChanged, pIcon, oneArgument);

    connect(m_pEntryBuild, &CEntryBuild::fragmentChanged, this, &CBuildPanel::UpdateDisplayStack);
    connect(m_pExpertBuild, &CExpertBuild::fragmentChanged, this,
            &CBuildPanel::UpdateDisplayStack);
    connect(m_pPeptideBuild, &CPeptideBuild::fragmentChanged, this,
            &CBuildPanel::UpdateDisplayStack);
    connect(m_pNucleotideBuild, &CNucleotideBuild::fragmentChanged, this,
            &CBuildPanel::UpdateDisplayStack);
    // The substituent page has no icon connection: its kind is shown only in the 3-D preview.
    connect(m_pSuperBuild, &CSuperBuild::fragmentChanged, this, &CBuildPanel::UpdateDisplayStack);

    connect(m_pEntryBuild, &CEntryBuild::clicked, this, &CBuildPanel::clickedRelay);
    connect(m_pExpertBuild, &CExpertBuild::clicked, this, &CBuildPanel::clickedRelay);
    connect(m_pPeptideBuild, &CPeptideBuild::clicked, this, &CBuildPanel::clickedRelay);
    connect(m_pNucleotideBuild, &CNucleotideBuild::clicked, this, &CBuildPanel::clickedRelay);
    connect(m_pSuperBuild, &CSuperBuild::clicked, this, &CBuildPanel::clickedRelay);

    connect(pIcon, &CBuildPanelFragmentIcon::clicked, this, &CBuildPanel::cycleIconAttachment);
    // A substituent's attachment makes a round trip: the preview reports the label, the page
    // handles it, and the preview's own molecule moves only when the page emits attachmentCycled.
    connect(m_pFragment3D, &CBuildPanelFragment3D::cycleSuperAttachment, m_pSuperBuild,
            &CSuperBuild::cycleAttachment);
    connect(m_pSuperBuild, &CSuperBuild::attachmentCycled, m_pFragment3D,
            &CBuildPanelFragment3D::cycleAttachment);
    connect(m_pFragment3D, &CBuildPanelFragment3D::clicked, this, &CBuildPanel::clickedRelay);
}

void CBuildPanel::LayOut()
{
    auto* pPreviewRow = new QHBoxLayout;
    // Equal stretches on both sides keep the fixed-size preview centred over the page.
    pPreviewRow->addStretch(10);
    pPreviewRow->addWidget(m_pDisplayStack);
    pPreviewRow->addStretch(10);

    auto* pLeft = new QVBoxLayout;
    pLeft->setContentsMargins(0, 0, 0, 0);
    pLeft->addSpacing(0);
    pLeft->addWidget(m_pTabBar);
    auto* pRight = new QVBoxLayout;
    pRight->setContentsMargins(0, 0, 0, 0);
    pRight->addSpacing(6);
    pRight->addLayout(pPreviewRow);
    pRight->addWidget(m_pBuildStack);
    pRight->addStretch(10);
    auto* pRow = new QHBoxLayout;
    pRow->setContentsMargins(0, 0, 0, 0);
    pRow->setSpacing(0);
    pRow->addLayout(pLeft);
    pRow->addLayout(pRight);
    pRow->addStretch(10);

    auto* pContent = new QWidget;
    // Setting the layout makes pContent the parent of the widgets in the nested layouts, and
    // setWidget then gives pContent to the dock.
    pContent->setLayout(pRow);
    setWidget(pContent);
    setWindowTitle(tr("Model Kit"));
}

QWidget* CBuildPanel::Preview() const
{
    return m_pFragmentIcon;
}

// The preview works on its own copy, so an attachment changed there reaches the library only when
// CBuildPanelFragment3D copies it back.
void CBuildPanel::LoadFragment3D(const CFragment& fragment)
{
    CMolecule& molecule = m_pFragment3D->PreviewMolecule();
    molecule.SetFragment(fragment);
    (void)molecule.ClearModelBits(kModelBitsLow, 0);
    (void)molecule.AddModelBits(kPreviewStyleLow, 0);
    molecule.SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
    // The scale depends on the molecule just loaded, so this follows SetFragment.
    m_pFragment3D->ScaleToFit();
    m_pFragment3D->update();
}

// Decides from the library state alone, so pages must store their choice before they emit
// fragmentChanged.
void CBuildPanel::UpdateDisplayStack()
{
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    switch (library.m_builderKind) {
    case BUILD_ENTRY: {
        // An atom type, group or ring wins over a custom or SMILES fragment that is still set.
        if (library.m_atomType != 0 || library.m_entryGroup != 0 || library.m_entryRing != 0) {
            m_pDisplayStack->setCurrentIndex(kIconPreview);
            return;
        }
        // Index 0 stands for the SMILES fragment and custom fragments count from 1. With three
        // entries in m_customFragments, 1 and 2 are shown, while 3 or -1 leaves the preview as it
        // was.
        const auto index = static_cast<size_t>(library.m_customIndex);
        if (library.m_customIndex > 0 && index < library.m_customFragments.size()) {
            LoadFragment3D(*library.m_customFragments[index]);
            m_pDisplayStack->setCurrentIndex(k3DPreview);
        } else if (library.m_customIndex == 0 && library.m_useSmiles != 0 &&
                   library.m_pSmilesFragment) {
            LoadFragment3D(*library.m_pSmilesFragment);
            m_pDisplayStack->setCurrentIndex(k3DPreview);
        }
        return;
    }
    case BUILD_PEPTIDE:
    case BUILD_NUCLEOTIDE: {
        const bool peptide = library.m_builderKind == BUILD_PEPTIDE;
        const int32_t sequenceMode =
            peptide ? library.m_peptideSequenceMode : library.m_nucleotideSequenceMode;
        if (sequenceMode == 0) {
            m_pDisplayStack->setCurrentIndex(kIconPreview);
            return;
        }
        // The copy: setting the text writes it back into the same string.
        const std::string sequence =
            peptide ? library.m_peptideSequence : library.m_nucleotideSequence;
        // This emits textChanged, so fragmentTextChanged runs before the call returns and assigns
        // to the library's string.
        m_pFragmentText->setPlainText(QString::fromStdString(sequence));
        m_pDisplayStack->setCurrentIndex(kTextPreview);
        return;
    }
    case BUILD_EXPERT:
        m_pDisplayStack->setCurrentIndex(kIconPreview);
        return;
    case BUILD_SUBSTITUENT:
        if (const CFragment* pFragment = m_pSuperBuild->CurrentFragment()) {
            LoadFragment3D(*pFragment);
        } else {
            // Without a current substituent the 3-D page stays up but is emptied, so the last
            // fragment does not linger.
            m_pFragment3D->PreviewMolecule().Reset();
            m_pFragment3D->update();
        }
        m_pDisplayStack->setCurrentIndex(k3DPreview);
        return;
    default:
        return;
    }
}

void CBuildPanel::UpdateFragment3D()
{
    m_pFragment3D->update();
}

// Runs the same refresh as a switch to the entry tab, but does not itself store a builder kind or
// raise the page.
void CBuildPanel::RefreshEntryPage()
{
    m_pEntryBuild->EntryTriggered();
}

void CBuildPanel::clickedRelay()
{
    emit clicked();
}

// The icon also stands for peptides and nucleotides outside sequence mode; a press does nothing
// for those kinds.
void CBuildPanel::cycleIconAttachment()
{
    const int32_t kind = CFragmentLibrary::Instance().m_builderKind;
    if (kind == BUILD_ENTRY)
        m_pEntryBuild->cycleAttachment();
    else if (kind == BUILD_EXPERT)
        m_pExpertBuild->cycleAttachment();
}

void CBuildPanel::tabCurrentChanged(int index)
{
    // Qt reports -1 when no tab is current.
    if (index < 0 || static_cast<size_t>(index) >= kPageKinds.size())
        return;
    // Stored before the page is triggered, because a fragmentChanged from the page leads to
    // UpdateDisplayStack, which reads this kind. Index 2, for example, stores BUILD_PEPTIDE.
    CFragmentLibrary::Instance().m_builderKind = kPageKinds[static_cast<size_t>(index)];
    switch (index) {
    case 0:
        m_pEntryBuild->EntryTriggered();
        break;
    case 1:
        m_pExpertBuild->ExpertTriggered();
        break;
    case 2:
        m_pPeptideBuild->PeptideTriggered();
        break;
    case 3:
        m_pNucleotideBuild->NucleotideTriggered();
        break;
    default:
        m_pSuperBuild->SuperTriggered();
        break;
    }
    m_pBuildStack->setCurrentIndex(index);
    // Picks the preview even if the page emitted no signal while it was triggered.
    UpdateDisplayStack();
}

// The builder kind selects the string that receives the text; under other kinds the text is
// dropped. The sequence is held as Latin-1, so characters outside that set are not kept.
void CBuildPanel::fragmentTextChanged()
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    const std::string text = m_pFragmentText->toPlainText().toLatin1().toStdString();
    if (library.m_builderKind == BUILD_PEPTIDE)
        library.m_peptideSequence = text;
    else if (library.m_builderKind == BUILD_NUCLEOTIDE)
        library.m_nucleotideSequence = text;
}

void CBuildPanel::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    emit shown();
}

// Tied to the close event: a plain hide() sends none and so does not emit closed.
void CBuildPanel::closeEvent(QCloseEvent* pEvent)
{
    QDockWidget::closeEvent(pEvent);
    emit closed();
}
