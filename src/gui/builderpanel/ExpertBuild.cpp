/*
 * Builds the expert page and turns what the user picks on it into values of the shared builder
 * state. Toggles, fragment buttons and lists all lead to ExpertTriggered, which writes the choice,
 * reads the state back into the check marks and sends out the preview. An element takes the other
 * way in: ChooseElement writes it first, then calls ExpertTriggered with a null action for the
 * refresh. Element plus shape excludes group, ring and ligand, while the bond type stands apart.
 * The widgets must exist before m_updating is cleared, since ExpertTriggered returns at once until
 * then.
 */
#include "gui/builderpanel/ExpertBuild.h"

#include "core/builder/FragmentLibrary.h"
#include "core/render/ColorTable.h"
#include "gui/builderpanel/ElementChooser.h"
#include "gui/builderpanel/ExpertToggle.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace {

// One row of a button table: the text is translated when the toggle is made, the image is a
// resource path, and the code is only the toggle's starting value, as cycleAttachment may change
// it.
struct CToggleRow
{
    const char* text;
    const char* image;
    int code;
};

// The shape buttons in grid order, two rows of five.
const CToggleRow kHybrids[] = {
    {"XSingle", ":/images/hybrids/single.png", 1},
    {"XBent", ":/images/hybrids/bent.png", 2},
    {"XLinear", ":/images/hybrids/linear.png", 3},
    {"XBentTrigonal", ":/images/hybrids/benttrigonal.png", 4},
    {"XTrigonal", ":/images/hybrids/trigonal.png", 5},
    {"XTetrahedral", ":/images/hybrids/tetrahedral.png", 6},
    {"XSquare", ":/images/hybrids/square.png", 7},
    {"XPyramidal", ":/images/hybrids/pyramidal.png", 8},
    {"XBiBentTrigonal", ":/images/hybrids/bibenttrigonal.png", 10},
    {"XBiPyramidal", ":/images/hybrids/bipyramidal.png", 12},
};
// The toggle at index 7 lands in row 7 / 5 = 1, column 7 % 5 = 2.
constexpr int kHybridColumns = 5;

// Display order differs from code order: Aromatic, code 5, sits between Single and Double. Code 0
// is a real bond type here, not the mark for no choice.
const CToggleRow kBonds[] = {
    {"Generic", ":/images/bonds/generic.png", 0},   {"Single", ":/images/bonds/single.png", 1},
    {"Aromatic", ":/images/bonds/aromatic.png", 5}, {"Double", ":/images/bonds/double.png", 2},
    {"Triple", ":/images/bonds/triple.png", 3},     {"Quadruple", ":/images/bonds/quadruple.png", 4},
};

// Preview images by code; codes not listed have the empty icon.
const std::map<int, const char*> kHybridPreviews = {
    {1, "xsingle"},        {2, "xbent"},          {3, "xlinear"},       {4, "xbenttrigonal"},
    {5, "xtrigonal"},      {6, "xtetrahedral"},   {7, "xsquare"},       {8, "xpyramidal"},
    {9, "xpyramidal1"},    {10, "xbibenttrigonal"}, {11, "xbibenttrigonal1"}, {12, "xbipyramidal"},
};
// Codes 4, 5 and 9 have images but no list entry; they are reached by cycling from 3 and 8.
const std::map<int, const char*> kGroupPreviews = {
    {1, "alkynyl"},  {2, "allene"},   {3, "amide"},    {4, "amide1"},          {5, "amide2"},
    {6, "carbonyl"}, {7, "cyano"},    {8, "ester"},    {9, "ester1"},          {10, "nitro"},
    {11, "nitroso"}, {12, "phosphineoxide"}, {13, "sulfone"}, {14, "sulfoxide"}, {15, "vinyl"},
};
// Code 6 is not used here, so its slot gets an empty icon and the codes after it keep their
// places.
const std::map<int, const char*> kRingPreviews = {
    {1, "cyclopropyl"},   {2, "cyclobutyl"},    {3, "cyclopentyl"},   {4, "cyclohexyl"},
    {5, "cyclohexyl1"},   {7, "phenyl"},        {8, "naphthyl"},      {9, "naphthyl1"},
    {10, "anthryl"},      {11, "anthryl1"},     {12, "anthryl2"},     {13, "phenanthryl"},
    {14, "phenanthryl1"}, {15, "phenanthryl2"}, {16, "phenanthryl3"}, {17, "phenanthryl4"},
};
const std::map<int, const char*> kLigandPreviews = {
    {1, "acetylene"},        {2, "ethylene"},        {3, "allyl"},   {4, "butadiene"},
    {5, "cyclopentadienyl"}, {6, "benzene"},         {8, "carbon_monoxide"},
    {9, "nitrogen_oxide"},   {10, "ammonia"},        {11, "water"},  {12, "phosphine"},
};
// The highest code of each preview table. MakeIcons fills slots 0 to this value, so adding a
// higher code means raising the constant too; otherwise IconAt returns null for it.
constexpr int kLastHybrid = 12;
constexpr int kLastGroup = 15;
constexpr int kLastRing = 17;
constexpr int kLastLigand = 12;

struct CListItem
{
    const char* text;
    int code;
};

// Only the first variant of a group is listed, such as 3 for Amide. The code becomes the item's
// user data, which CycleItem later overwrites.
const CListItem kGroupItems[] = {
    {"Alkene", 15},   {"Alkyne", 1},          {"Allene", 2},           {"Amide", 3},
    {"Carbonyl", 6},  {"Cyano", 7},           {"Carboxylic Acid", 8},  {"Nitro", 10},
    {"Nitroso", 11},  {"Phosphine Oxide", 12}, {"Sulfone", 13},        {"Sulfoxide", 14},
};
const CListItem kRingItems[] = {
    {"Cyclopropane", 1}, {"Cyclobutane", 2}, {"Cyclopentane", 3}, {"Cyclohexane", 4},
    {"Benzene", 7},      {"Naphthalene", 8}, {"Anthracene", 10},  {"Phenanthrene", 13},
};
const CListItem kLigandItems[] = {
    {"Acetylene", 1},       {"Ethylene", 2},        {"Allyl", 3},    {"Butadiene", 4},
    {"Cyclopentadienyl", 5}, {"Benzene", 6},        {"Carbon Monoxide", 8},
    {"Nitrogen Oxide", 9},  {"Ammonia", 10},        {"Water", 11},   {"Phosphine", 12},
};

// The next attachment variant of a code, or the code itself without one.
const std::map<int, int> kNextHybrid = {{8, 9}, {9, 8}, {10, 11}, {11, 10}};
// Each chain closes on itself, 3 to 4 to 5 and back to 3. Every variant needs its own key, because
// the next lookup starts from the code written last.
const std::map<int, int> kNextGroup = {{3, 4}, {4, 5}, {5, 3}, {8, 9}, {9, 8}};
const std::map<int, int> kNextRing = {{4, 5},   {5, 4},   {8, 9},   {9, 8},   {10, 11}, {11, 12},
                                      {12, 10}, {13, 14}, {14, 15}, {15, 16}, {16, 17}, {17, 13}};

// Builds a table indexed directly by code, with last + 1 slots. Codes missing from the map, 0
// among them, get an empty but non-null icon.
std::vector<std::unique_ptr<QIcon>> MakeIcons(const std::map<int, const char*>& previews,
                                              const QString& folder, int last)
{
    std::vector<std::unique_ptr<QIcon>> icons;
    for (int code = 0; code <= last; ++code) {
        const auto found = previews.find(code);
        icons.push_back(found == previews.end()
                            ? std::make_unique<QIcon>()
                            : std::make_unique<QIcon>(":/images/" + folder + "/" +
                                                      QString(found->second) + ".png"));
    }
    return icons;
}

// The table keeps ownership of the icon. Negative codes are tested before the cast, which would
// turn -1 into a huge index.
QIcon* IconAt(const std::vector<std::unique_ptr<QIcon>>& icons, int code)
{
    if (code < 0 || static_cast<size_t>(code) >= icons.size())
        return nullptr;
    return icons[static_cast<size_t>(code)].get();
}

// Valid elements run from 0 to kElementCount - 1; callers must test the result for null.
const CColorEntry* ElementEntry(int element)
{
    if (element < 0 || element >= CColorTable::kElementCount)
        return nullptr;
    return &g_colorTable.m_elementColors[element];
}

QString Symbol(int element)
{
    const CColorEntry* pEntry = ElementEntry(element);
    return pEntry ? QString::fromStdString(pEntry->m_symbol) : QString();
}

// An empty list has current index -1, so a negative index ends as 0 there. Missing or non-numeric
// item data clears ok and also gives 0, the value that means no choice.
int CodeOf(const QComboBox& combo, int index)
{
    if (index < 0)
        index = combo.currentIndex();
    if (index < 0)
        return 0;
    bool ok = false;
    const int code = combo.itemData(index, Qt::UserRole).toInt(&ok);
    return ok ? code : 0;
}

// Steps the current item's code to its next variant; false without one.
bool CycleItem(QComboBox& combo, const std::map<int, int>& next, int32_t& field)
{
    const auto found = next.find(CodeOf(combo, -1));
    if (found == next.end())
        return false;
    field = found->second;
    // The variant is kept in the item as well as in the state, so picking the item again later
    // brings back the variant used last: Amide stepped from 3 to 4 stays at 4.
    combo.setItemData(combo.currentIndex(), found->second, Qt::UserRole);
    return true;
}

// Equal stretches on both sides keep the inner layout in the middle. The returned row has no owner
// until the caller adds it to another layout.
QHBoxLayout* Centred(QLayout* pInner)
{
    auto* pRow = new QHBoxLayout;
    pRow->setSpacing(0);
    pRow->setContentsMargins(0, 0, 0, 0);
    pRow->addStretch(10);
    pRow->addLayout(pInner);
    pRow->addStretch(10);
    return pRow;
}

// The last argument is a position, not a code: 4 in kRingItems selects Benzene, whose code is 7.
// pEnd points one past the last item.
QComboBox* MakeList(const CListItem* pFirst, const CListItem* pEnd, int visible, int current)
{
    auto* pCombo = new QComboBox;
    pCombo->setEditable(false);
    pCombo->setMaxVisibleItems(visible);
    for (const CListItem* pItem = pFirst; pItem != pEnd; ++pItem)
        pCombo->addItem(QObject::tr(pItem->text), pItem->code);
    pCombo->setCurrentIndex(current);
    return pCombo;
}

CFragmentLibrary& State()
{
    return CFragmentLibrary::Instance();
}

} // namespace

CExpertBuild::CExpertBuild(QWidget* pParent) : QWidget(pParent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    m_pElementChooser = std::make_unique<CElementChooser>();
    connect(m_pElementChooser.get(), &CElementChooser::elementChanged, this,
            &CExpertBuild::elementChooserChanged);
    connect(m_pElementChooser.get(), &CElementChooser::hidden, this,
            &CExpertBuild::elementChooserHidden);
    m_pMainLayout = new QVBoxLayout;
    m_pMainLayout->addLayout(CreateElementRow());
    m_pMainLayout->addSpacing(4);
    m_pMainLayout->addLayout(CreateHybridRow());
    m_pMainLayout->addSpacing(10);
    m_pMainLayout->addLayout(CreateBondRow());
    m_pMainLayout->addSpacing(10);
    m_pMainLayout->addLayout(CreateFragmentRows());
    m_pMainLayout->addStretch(10);
    // Installing the layout makes the page the parent of the buttons and lists, which were created
    // without one.
    setLayout(m_pMainLayout);

    // Must come before the elementChooserChanged call below, which ends in ExpertTriggered. With
    // the flag still set, that would return early and leave the icon null and no toggle checked.
    m_updating = false;
    CFragmentLibrary& state = State();
    state.m_bondType = 1;
    m_lastShape = 6;
    state.m_expertShape = 6;
    state.m_expertGroup = state.m_expertRing = state.m_expertLigand = 0;
    state.m_expertComplex = 0;
    // Starts the page on element 6 with shape 6. Signals sent from here find no outside listener,
    // as nobody can connect before the constructor ends, so the first preview has to be read from
    // m_pIcon and m_label.
    elementChooserChanged(6);
}

// Defined here because the header only forward-declares CElementChooser, and unique_ptr needs the
// complete type to delete it.
CExpertBuild::~CExpertBuild() = default;

QLayout* CExpertBuild::CreateElementRow()
{
    m_pElementButton = new QPushButton(QIcon(":/images/down_small_16.png"), tr("Element"));
    m_pElementButton->setMinimumWidth(224);
    connect(m_pElementButton, &QPushButton::pressed, this, &CExpertBuild::elementChooserPressed);
    connect(m_pElementButton, &QPushButton::released, this, &CExpertBuild::elementChooserReleased);
    auto* pRow = new QHBoxLayout;
    pRow->setSpacing(0);
    pRow->setContentsMargins(0, 0, 0, 0);
    pRow->addStretch(10);
    pRow->addWidget(m_pElementButton);
    pRow->addStretch(10);
    return pRow;
}

QLayout* CExpertBuild::CreateHybridRow()
{
    m_pHybridGrid = new QGridLayout;
    m_pHybridGrid->setSpacing(2);
    m_pHybridGrid->setContentsMargins(0, 0, 0, 0);
    int index = 0;
    for (const CToggleRow& row : kHybrids) {
        auto* pToggle = new CHybridToggle(row.image, tr(row.text), row.code, this);
        m_hybridToggles.push_back(pToggle);
        m_pHybridGrid->addWidget(pToggle, index / kHybridColumns, index % kHybridColumns);
        ++index;
    }
    // These previews are separate from the toggles' own images and also cover codes 9 and 11,
    // which no toggle starts with.
    m_hybridIcons = MakeIcons(kHybridPreviews, "hybrids", kLastHybrid);
    return Centred(m_pHybridGrid);
}

QLayout* CExpertBuild::CreateBondRow()
{
    m_pBondGrid = new QGridLayout;
    m_pBondGrid->setSpacing(3);
    m_pBondGrid->setContentsMargins(0, 0, 0, 0);
    int column = 0;
    for (const CToggleRow& row : kBonds) {
        auto* pToggle = new CBondToggle(row.image, tr(row.text), row.code, this);
        m_bondToggles.push_back(pToggle);
        m_pBondGrid->addWidget(pToggle, 0, column++);
    }
    return Centred(m_pBondGrid);
}

// pAction refers to one of the page's members, which is filled in here. ChooseFragment later
// compares that pointer to tell the three rows apart.
QToolButton* CExpertBuild::CreateFragmentButton(QAction*& pAction, const QString& text)
{
    pAction = new QAction(text, this);
    pAction->setCheckable(true);
    auto* pButton = new QToolButton;
    pButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    pButton->setDefaultAction(pAction);
    pButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(pButton, &QToolButton::triggered, this,
            static_cast<void (CExpertBuild::*)(QAction*)>(&CExpertBuild::ExpertTriggered));
    return pButton;
}

QLayout* CExpertBuild::CreateFragmentRows()
{
    m_groupIcons = MakeIcons(kGroupPreviews, "groups", kLastGroup);
    m_pGroupsButton = CreateFragmentButton(m_pGroupsAction, tr("Groups"));
    m_pGroupsCombo = MakeList(std::begin(kGroupItems), std::end(kGroupItems), 12, 0);
    m_ringIcons = MakeIcons(kRingPreviews, "rings", kLastRing);
    m_pRingsButton = CreateFragmentButton(m_pRingsAction, tr("Rings"));
    m_pRingsCombo = MakeList(std::begin(kRingItems), std::end(kRingItems), 8, 4);
    m_ligandIcons = MakeIcons(kLigandPreviews, "ligands", kLastLigand);
    m_pLigandsButton = CreateFragmentButton(m_pLigandsAction, tr("Ligands"));
    m_pLigandsCombo = MakeList(std::begin(kLigandItems), std::end(kLigandItems), 8, 4);
    // activated is sent only for a choice by the user, even of the item already current, so
    // setting an index or item data from code triggers nothing.
    connect(m_pGroupsCombo, &QComboBox::activated, this, &CExpertBuild::GroupsComboIndexChanged);
    connect(m_pRingsCombo, &QComboBox::activated, this, &CExpertBuild::RingsComboIndexChanged);
    connect(m_pLigandsCombo, &QComboBox::activated, this, &CExpertBuild::LigandsComboIndexChanged);

    m_pFragmentGrid = new QGridLayout;
    m_pFragmentGrid->setSpacing(5);
    int row = 0;
    for (auto [pButton, pCombo] : {std::pair<QToolButton*, QComboBox*>{m_pGroupsButton, m_pGroupsCombo},
                                   {m_pRingsButton, m_pRingsCombo},
                                   {m_pLigandsButton, m_pLigandsCombo}}) {
        m_pFragmentGrid->addWidget(pButton, row, 0);
        m_pFragmentGrid->addWidget(pCombo, row, 1, 1, 2);
        ++row;
    }
    return Centred(m_pFragmentGrid);
}

int CExpertBuild::GroupCode(int index) const
{
    return CodeOf(*m_pGroupsCombo, index);
}

int CExpertBuild::RingCode(int index) const
{
    return CodeOf(*m_pRingsCombo, index);
}

int CExpertBuild::LigandCode(int index) const
{
    return CodeOf(*m_pLigandsCombo, index);
}

QIcon* CExpertBuild::HybridIcon(int code) const
{
    return IconAt(m_hybridIcons, code);
}

QIcon* CExpertBuild::GroupIcon(int code) const
{
    return IconAt(m_groupIcons, code);
}

QIcon* CExpertBuild::RingIcon(int code) const
{
    return IconAt(m_ringIcons, code);
}

QIcon* CExpertBuild::LigandIcon(int code) const
{
    return IconAt(m_ligandIcons, code);
}

bool CExpertBuild::ChooseFragment(QAction* pAction)
{
    CFragmentLibrary& state = State();
    if (pAction != m_pGroupsAction && pAction != m_pRingsAction && pAction != m_pLigandsAction)
        return false;
    // Element and shape go to 0 along with the two fragment kinds not chosen: Benzene under Rings
    // leaves ring 7 and everything else 0. m_lastElement and m_lastShape stay as they are, so that
    // a later atom choice can restore them.
    state.m_element = 0;
    state.m_expertShape = 0;
    state.m_expertGroup = pAction == m_pGroupsAction ? GroupCode(-1) : 0;
    state.m_expertRing = pAction == m_pRingsAction ? RingCode(-1) : 0;
    state.m_expertLigand = pAction == m_pLigandsAction ? LigandCode(-1) : 0;
    emit fragmentChanged();
    return true;
}

void CExpertBuild::ExpertTriggered(QAction* pAction)
{
    if (m_updating)
        return;
    // A null action goes straight to the refresh. An action found in no row and no toggle leaves
    // the state as it was.
    if (pAction && !ChooseFragment(pAction)) {
        CFragmentLibrary& state = State();
        for (CHybridToggle* pToggle : m_hybridToggles) {
            if (pToggle->Action() != pAction)
                continue;
            m_lastShape = state.m_expertShape = pToggle->m_code;
            // A fragment choice has set the element to 0, but a shape needs one. After element 6
            // and then ring 7, a click on shape 5 gives element 6, shape 5 and ring 0.
            if (state.m_element == 0)
                state.m_element = m_lastElement;
            state.m_expertGroup = state.m_expertRing = state.m_expertLigand = 0;
            // Sent once all selectors are written, so a listener reads a complete choice. m_pIcon
            // and m_label still describe the previous one until Refresh has run.
            emit fragmentChanged();
            break;
        }
        for (CBondToggle* pToggle : m_bondToggles) {
            if (pToggle->Action() == pAction) {
                // The bond type is independent of atom and fragment, so the other selectors stay
                // and no fragmentChanged is sent.
                state.m_bondType = pToggle->m_code;
                break;
            }
        }
    }
    Refresh();
    EmitIcon();
    emit clicked();
}

void CExpertBuild::Refresh()
{
    const CFragmentLibrary& state = State();
    m_pIcon = nullptr;
    m_label.clear();
    for (CHybridToggle* pToggle : m_hybridToggles) {
        const bool chosen = pToggle->m_code == state.m_expertShape;
        // A click flips a checkable action by itself, so the mark is rewritten from the state: a
        // second click on the chosen shape leaves it checked. setChecked does not emit triggered,
        // so this cannot loop back into ExpertTriggered.
        pToggle->Action()->setChecked(chosen);
        if (chosen) {
            m_pIcon = HybridIcon(state.m_expertShape);
            m_label = Symbol(state.m_element);
        }
    }
    for (CBondToggle* pToggle : m_bondToggles)
        pToggle->Action()->setChecked(pToggle->m_code == state.m_bondType);
    // With a fragment chosen the shape is 0, which matches no toggle, so the label stays empty and
    // the icon comes from one of these three tests.
    m_pGroupsAction->setChecked(state.m_expertGroup != 0);
    if (state.m_expertGroup != 0)
        m_pIcon = GroupIcon(state.m_expertGroup);
    m_pRingsAction->setChecked(state.m_expertRing != 0);
    if (state.m_expertRing != 0)
        m_pIcon = RingIcon(state.m_expertRing);
    m_pLigandsAction->setChecked(state.m_expertLigand != 0);
    if (state.m_expertLigand != 0)
        m_pIcon = LigandIcon(state.m_expertLigand);
}

void CExpertBuild::EmitIcon()
{
    // The signal passes the label by reference. The copy keeps it unchanged for all receivers even
    // if one of them triggers the page again and so rewrites m_label.
    const QString label = m_label;
    emit iconChanged(m_pIcon, label);
}

void CExpertBuild::cycleAttachment()
{
    CFragmentLibrary& state = State();
    if (state.m_expertShape != 0) {
        for (CHybridToggle* pToggle : m_hybridToggles) {
            if (pToggle->m_code != state.m_expertShape)
                continue;
            const auto found = kNextHybrid.find(pToggle->m_code);
            // Toggle and state must change together, because Refresh finds the checked toggle by
            // comparing the two codes. Shape 8 becomes 9, and the next call turns it back to 8; a
            // shape without a variant keeps its code.
            if (found != kNextHybrid.end())
                pToggle->m_code = state.m_expertShape = found->second;
        }
        m_pIcon = HybridIcon(state.m_expertShape);
        m_label = Symbol(state.m_element);
    } else if (state.m_expertGroup != 0) {
        // Without a variant nothing has changed, so no signal is sent.
        if (!CycleItem(*m_pGroupsCombo, kNextGroup, state.m_expertGroup))
            return;
        m_pIcon = GroupIcon(state.m_expertGroup);
        m_label.clear();
    } else if (state.m_expertRing != 0) {
        if (!CycleItem(*m_pRingsCombo, kNextRing, state.m_expertRing))
            return;
        m_pIcon = RingIcon(state.m_expertRing);
        m_label.clear();
    } else {
        return; // a ligand, or nothing: no variants
    }
    EmitIcon();
}

void CExpertBuild::elementChooserChanged(int element)
{
    const CColorEntry* pEntry = ElementEntry(element);
    if (pEntry)
        m_pElementButton->setText(QString::fromStdString(pEntry->m_symbol) +
                                  QString(" (%1) ").arg(element) +
                                  QString::fromStdString(pEntry->m_name));
    ChooseElement(element);
}

void CExpertBuild::elementActivated(int index)
{
    // List positions start at 0 and elements at 1, so position 5 means element 6.
    ChooseElement(index + 1);
}

void CExpertBuild::ChooseElement(int element)
{
    CFragmentLibrary& state = State();
    m_lastElement = element;
    state.m_element = element;
    // After a fragment the shape is 0 and the last one is restored; after an atom the present
    // shape stays.
    if (state.m_expertShape == 0)
        state.m_expertShape = m_lastShape;
    state.m_expertGroup = state.m_expertRing = state.m_expertLigand = 0;
    emit fragmentChanged();
    // The state is already written, so the null action asks only for the check marks, the preview
    // and the signals.
    ExpertTriggered(nullptr);
}

void CExpertBuild::elementChooserPressed()
{
    // The pop-up is placed in screen coordinates, so the button's corner is mapped to global ones
    // first. Without a screen an empty rectangle is passed on.
    const QRect buttonGlobal(m_pElementButton->mapToGlobal(QPoint(0, 0)), m_pElementButton->size());
    const QScreen* pScreen = m_pElementButton->screen();
    const QRect screen = pScreen ? pScreen->availableGeometry() : QRect();
    m_pElementChooser->move(ChooserPosition(buttonGlobal, m_pElementButton->sizeHint().height(),
                                            m_pElementChooser->sizeHint().width(), screen));
    m_pElementChooser->SetElement(State().m_element);
    // Has to precede showing the pop-up, since Qt does not apply a new modality to a window that
    // is already visible.
    m_pElementChooser->setWindowModality(Qt::ApplicationModal);
    m_pElementChooser->ShowFor(m_pElementButton);
}

void CExpertBuild::elementChooserReleased() {}

void CExpertBuild::elementChooserHidden()
{
    // The pop-up opens on the press, so the button can miss the real leave and release events.
    // Both are sent by hand here, or the button could stay drawn as pressed.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_pElementButton, &leave);
    // The centre surely lies inside the button, so the release counts as a hit on it.
    const QPointF centre(m_pElementButton->width() / 2, m_pElementButton->height() / 2);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, m_pElementButton->mapToGlobal(centre),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_pElementButton, &release);
}

// The index is not needed: the list has already made the picked item current, and ChooseFragment
// reads the current item. Picking from a list therefore also selects its row.
void CExpertBuild::GroupsComboIndexChanged(int)
{
    ExpertTriggered(m_pGroupsAction);
}

void CExpertBuild::RingsComboIndexChanged(int)
{
    ExpertTriggered(m_pRingsAction);
}

// Codes count separately in each list: Benzene is 6 among the ligands but 7 among the rings.
void CExpertBuild::LigandsComboIndexChanged(int)
{
    ExpertTriggered(m_pLigandsAction);
}
