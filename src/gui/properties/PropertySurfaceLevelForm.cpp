/*
 * Builds the controls of the surface property page in code. setupUi arranges a left column with
 * the range group above a small grid of measures, and a right column with the style, the iso value
 * or slice shape, the global switch and a last stack, then lets retranslateUi write the texts.
 * Controls that depend on the picked graphic lie in stacked widgets, so alternatives share one
 * place on the page. The Setup methods store each widget in a public member, and retranslateUi
 * uses those pointers unchecked, so it can run only after them. No signals are connected here.
 */
#include "gui/properties/PropertySurfaceLevelForm.h"

#include "gui/common/ColorRainbow.h"
#include "gui/properties/PostButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

namespace {

// Both bounds are offered, so the contour combo has 17 entries and the entry at index i reads i +
// 4: index 0 is 4 contours, index 6 is 10. Changing the first count shifts this relation for code
// that converts between index and count.
constexpr int kFirstContourCount = 4;
constexpr int kLastContourCount = 20;

// The page is made without a parent because addWidget hands it to the stack, which then owns it.
// Pages are indexed in the order of these calls, and the first one added becomes the current page
// until the caller selects another.
QWidget* NewPage(QStackedWidget* pStack, const char* name)
{
    auto* pPage = new QWidget();
    pPage->setObjectName(name);
    pStack->addWidget(pPage);
    return pPage;
}

// The default of -1 leaves the frame's line width as Qt sets it; 0 or more is applied. The stack
// is not yet in a layout, so the caller has to place it.
QStackedWidget* NewStack(QWidget* pParent, const char* name, int lineWidth = -1)
{
    auto* pStack = new QStackedWidget(pParent);
    pStack->setObjectName(name);
    if (lineWidth >= 0)
        pStack->setLineWidth(lineWidth);
    return pStack;
}

// A post button and its label in a margin-free row of the page.
void FillPostRow(QWidget* pPage, QToolButton*& pPost, QLabel*& pLabel, const char* postName,
                 const char* labelName, const QString& action)
{
    // Building the layout on the page installs it as the page's own, so the page must not have one
    // yet. The button and label go back through the reference parameters into the caller's
    // members.
    auto* pRow = new QHBoxLayout(pPage);
    pRow->setContentsMargins(0, 0, 0, 0);
    pPost = MakePostButton(action, pPage);
    pPost->setObjectName(postName);
    pRow->addWidget(pPost);
    pLabel = new QLabel(pPage);
    pLabel->setObjectName(labelName);
    pRow->addWidget(pLabel);
}

// Each call makes a new item because the layout it is added to takes ownership; one spacer must
// not be shared between rows. It takes up spare width and leaves the height alone.
QSpacerItem* Expanding()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// Meant to run once for a host: a widget accepts only one top-level layout, and a second run would
// overwrite the member pointers. The host owns the finished tree, so this class deletes nothing.
void PropertySurfaceLevel::setupUi(QWidget* pHost)
{
    // A name the host already has is kept, so style sheets or lookups that use it go on working.
    if (pHost->objectName().isEmpty())
        pHost->setObjectName("PropertySurfaceLevel");
    pHost->resize(512, 226);
    auto* pPageBox = new QVBoxLayout(pHost);
    pPageBox->setContentsMargins(0, 0, 0, 0);
    auto* pColumns = new QHBoxLayout();
    pPageBox->addLayout(pColumns);

    // The column layouts start without a parent and are adopted by addLayout. The widgets in them
    // have the host as parent already, which keeps ownership clear while the columns are still
    // loose.
    auto* pLeft = new QVBoxLayout();
    pLeft->addWidget(SetupRangeGroup(pHost));
    auto* pGrid = new QGridLayout();
    pGrid->setContentsMargins(0, 0, 0, 0);
    SetupValueRows(pHost, pGrid);
    pLeft->addLayout(pGrid);
    pColumns->addLayout(pLeft);

    auto* pRight = new QVBoxLayout();
    pRight->setContentsMargins(0, 0, 0, 0);
    SetupRightColumn(pHost, pRight);
    pColumns->addLayout(pRight);
    // The texts come last because retranslateUi reaches into widgets that all the Setup methods
    // above have to create first.
    retranslateUi(pHost);
}

// Returns the finished group without placing it; setupUi adds it to the left column. The first row
// holds the ramp with its two bounds and the reset button, the second the extremes and the
// property switch.
QWidget* PropertySurfaceLevel::SetupRangeGroup(QWidget* pHost)
{
    m_pPropertyRangeGroup = new QGroupBox(pHost);
    m_pPropertyRangeGroup->setObjectName("m_pPropertyRangeGroup");
    m_pPropertyRangeGroup->setAlignment(Qt::AlignHCenter);
    auto* pBox = new QVBoxLayout(m_pPropertyRangeGroup);
    pBox->setContentsMargins(4, 4, 4, 4);

    auto* pFirstRow = new QHBoxLayout();
    m_pRangeRainbow = new CColorRainbow(m_pPropertyRangeGroup);
    m_pRangeRainbow->setObjectName("m_pRangeRainbow");
    m_pRangeRainbow->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The layout sits on the ramp itself, so the two bound fields are its children and lie on top
    // of it. The margin of 2 leaves a thin rim of the ramp uncovered around them.
    auto* pRainbowBox = new QHBoxLayout(m_pRangeRainbow);
    pRainbowBox->setContentsMargins(2, 2, 2, 2);
    auto* pFields = new QHBoxLayout();
    pFields->setSpacing(4);
    m_pFromLineEdit = new QLineEdit(m_pRangeRainbow);
    m_pFromLineEdit->setObjectName("m_pFromLineEdit");
    pFields->addWidget(m_pFromLineEdit);
    pFields->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_pToLineEdit = new QLineEdit(m_pRangeRainbow);
    m_pToLineEdit->setObjectName("m_pToLineEdit");
    pFields->addWidget(m_pToLineEdit);
    pRainbowBox->addLayout(pFields);
    pFirstRow->addWidget(m_pRangeRainbow);
    m_pResetButton = new QPushButton(m_pPropertyRangeGroup);
    m_pResetButton->setObjectName("m_pResetButton");
    m_pResetButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pFirstRow->addWidget(m_pResetButton);
    pBox->addLayout(pFirstRow);

    auto* pSecondRow = new QHBoxLayout();
    pSecondRow->setContentsMargins(0, 0, 0, 0);
    m_pMinimumPost = MakePostButton(QStringLiteral("Min."), m_pPropertyRangeGroup);
    m_pMinimumPost->setObjectName("m_pMinimumPost");
    pSecondRow->addWidget(m_pMinimumPost);
    m_pMinimumLabel = new QLabel(m_pPropertyRangeGroup);
    m_pMinimumLabel->setObjectName("m_pMinimumLabel");
    pSecondRow->addWidget(m_pMinimumLabel);
    pSecondRow->addItem(Expanding());
    m_pMaximumPost = MakePostButton(QStringLiteral("Max."), m_pPropertyRangeGroup);
    m_pMaximumPost->setObjectName("m_pMaximumPost");
    pSecondRow->addWidget(m_pMaximumPost);
    m_pMaximumLabel = new QLabel(m_pPropertyRangeGroup);
    m_pMaximumLabel->setObjectName("m_pMaximumLabel");
    pSecondRow->addWidget(m_pMaximumLabel);
    pSecondRow->addItem(Expanding());
    // A stack's size hint covers its largest page, so turning to the empty page hides the check
    // box while its room in the row stays reserved and the neighbours do not move.
    m_pPropertyStack = NewStack(m_pPropertyRangeGroup, "m_pPropertyStack");
    m_pPropertyHide = NewPage(m_pPropertyStack, "m_pPropertyHide");
    m_pPropertyShow = NewPage(m_pPropertyStack, "m_pPropertyShow");
    auto* pPropertyRow = new QHBoxLayout(m_pPropertyShow);
    pPropertyRow->setContentsMargins(0, 0, 0, 0);
    m_pPropertyCheck = new QCheckBox(m_pPropertyShow);
    m_pPropertyCheck->setObjectName("m_pPropertyCheck");
    m_pPropertyCheck->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pPropertyRow->addWidget(m_pPropertyCheck);
    // Needed because the empty page was added first and would otherwise be the one on show. The
    // other stacks below select their starting page for the same reason.
    m_pPropertyStack->setCurrentWidget(m_pPropertyShow);
    pSecondRow->addWidget(m_pPropertyStack);
    pBox->addLayout(pSecondRow);
    return m_pPropertyRangeGroup;
}

// Fills a grid of two by two cells: value and contours or polar area in the first row, area and
// volume in the second. Each cell is a stack, so one measure can be blanked without shifting the
// others.
void PropertySurfaceLevel::SetupValueRows(QWidget* pHost, QGridLayout* pGrid)
{
    m_pValueStack = NewStack(pHost, "m_pValueStack");
    m_pValueHide = NewPage(m_pValueStack, "m_pValueHide");
    m_pValueShow = NewPage(m_pValueStack, "m_pValueShow");
    FillPostRow(m_pValueShow, m_pValuePost, m_pValueLabel, "m_pValuePost", "m_pValueLabel",
                QStringLiteral("Value"));
    m_pValueStack->setCurrentWidget(m_pValueShow);
    pGrid->addWidget(m_pValueStack, 0, 0);

    // The contour count and the polar area share this cell, so at most one of them is visible; the
    // blank page serves when neither applies.
    m_pContoursPolarAreaStack = NewStack(pHost, "m_pContoursPolarAreaStack", 0);
    m_pBlankPage = NewPage(m_pContoursPolarAreaStack, "m_pBlankPage");
    m_pContoursPage = NewPage(m_pContoursPolarAreaStack, "m_pContoursPage");
    auto* pContoursRow = new QHBoxLayout(m_pContoursPage);
    pContoursRow->setContentsMargins(0, 0, 0, 0);
    m_pContoursLabel = new QLabel(m_pContoursPage);
    m_pContoursLabel->setObjectName("m_pContoursLabel");
    m_pContoursLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pContoursRow->addWidget(m_pContoursLabel);
    m_pContoursCombo = new QComboBox(m_pContoursPage);
    m_pContoursCombo->setObjectName("m_pContoursCombo");
    m_pContoursCombo->setMaxVisibleItems(6);
    // The counts are plain numbers without translation, so they are filled in once here, while the
    // style and frame entries are left to retranslateUi.
    for (int count = kFirstContourCount; count <= kLastContourCount; ++count)
        m_pContoursCombo->addItem(QString::number(count));
    pContoursRow->addWidget(m_pContoursCombo);
    m_pPolarAreaPage = NewPage(m_pContoursPolarAreaStack, "m_pPolarAreaPage");
    FillPostRow(m_pPolarAreaPage, m_pPolarAreaPost, m_pPolarAreaLabel, "m_pPolarAreaPost",
                "m_pPolarAreaLabel", QStringLiteral("Polar Area"));
    m_pContoursPolarAreaStack->setCurrentWidget(m_pPolarAreaPage);
    pGrid->addWidget(m_pContoursPolarAreaStack, 0, 1);

    m_pAreaStack = NewStack(pHost, "m_pAreaStack", 0);
    m_pAreaHide = NewPage(m_pAreaStack, "m_pAreaHide");
    m_pAreaShow = NewPage(m_pAreaStack, "m_pAreaShow");
    FillPostRow(m_pAreaShow, m_pAreaPost, m_pAreaLabel, "m_pAreaPost", "m_pAreaLabel",
                QStringLiteral("Area"));
    m_pAreaStack->setCurrentWidget(m_pAreaShow);
    pGrid->addWidget(m_pAreaStack, 1, 0);

    m_pVolumeStack = NewStack(pHost, "m_pVolumeStack", 0);
    m_pVolumeHide = NewPage(m_pVolumeStack, "m_pVolumeHide");
    m_pVolumeShow = NewPage(m_pVolumeStack, "m_pVolumeShow");
    FillPostRow(m_pVolumeShow, m_pVolumePost, m_pVolumeLabel, "m_pVolumePost", "m_pVolumeLabel",
                QStringLiteral("Volume"));
    m_pVolumeStack->setCurrentWidget(m_pVolumeShow);
    pGrid->addWidget(m_pVolumeStack, 1, 1);
}

// Appends its rows from top to bottom to a layout the caller owns, so the order of the calls is
// the order on the page.
void PropertySurfaceLevel::SetupRightColumn(QWidget* pHost, QVBoxLayout* pColumn)
{
    pColumn->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* pStyleRow = new QHBoxLayout();
    m_pStyleLabel = new QLabel(pHost);
    m_pStyleLabel->setObjectName("m_pStyleLabel");
    m_pStyleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    pStyleRow->addWidget(m_pStyleLabel);
    m_pStyleCombo = new QComboBox(pHost);
    m_pStyleCombo->setObjectName("m_pStyleCombo");
    pStyleRow->addWidget(m_pStyleCombo);
    pColumn->addLayout(pStyleRow);

    // The iso value field and the slice shape combo take turns in this row. The fixed vertical
    // policy keeps the stack at its hinted height instead of letting it absorb spare space.
    m_pIsoValueFrameStack = NewStack(pHost, "m_pIsoValueFrameStack");
    m_pIsoValueFrameStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_pIsoValuePage = NewPage(m_pIsoValueFrameStack, "m_pIsoValuePage");
    auto* pIsoRow = new QHBoxLayout(m_pIsoValuePage);
    pIsoRow->setContentsMargins(0, 0, 0, 0);
    m_pIsoValueLabel = new QLabel(m_pIsoValuePage);
    m_pIsoValueLabel->setObjectName("m_pIsoValueLabel");
    pIsoRow->addWidget(m_pIsoValueLabel);
    m_pIsoValueLineEdit = new QLineEdit(m_pIsoValuePage);
    m_pIsoValueLineEdit->setObjectName("m_pIsoValueLineEdit");
    pIsoRow->addWidget(m_pIsoValueLineEdit);
    m_pFramePage = NewPage(m_pIsoValueFrameStack, "m_pFramePage");
    auto* pFrameRow = new QHBoxLayout(m_pFramePage);
    pFrameRow->setContentsMargins(0, 0, 0, 0);
    m_pFrameLabel = new QLabel(m_pFramePage);
    m_pFrameLabel->setObjectName("m_pFrameLabel");
    m_pFrameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    pFrameRow->addWidget(m_pFrameLabel);
    m_pFrameCombo = new QComboBox(m_pFramePage);
    m_pFrameCombo->setObjectName("m_pFrameCombo");
    pFrameRow->addWidget(m_pFrameCombo);
    m_pIsoValueFrameStack->setCurrentWidget(m_pIsoValuePage);
    pColumn->addWidget(m_pIsoValueFrameStack);

    auto* pGlobalRow = new QHBoxLayout();
    // The spacer pushes the check box to the right edge, and its right-to-left direction puts the
    // box after the text.
    pGlobalRow->addItem(Expanding());
    m_pGlobalSurfacesCheck = new QCheckBox(pHost);
    m_pGlobalSurfacesCheck->setObjectName("m_pGlobalSurfacesCheck");
    m_pGlobalSurfacesCheck->setLayoutDirection(Qt::RightToLeft);
    pGlobalRow->addWidget(m_pGlobalSurfacesCheck);
    pColumn->addLayout(pGlobalRow);
    // Must come before the next line: it creates the stack that is then added, and the member is
    // still null until it has run.
    SetupLastStack(pHost);
    pColumn->addWidget(m_pAccessibleAreaFrameGridSwapPhaseStack);
}

// Builds three alternative pages for the bottom of the column. The accessible area page holds a
// further stack inside its group, so the number can be hidden while the group and its title check
// stay visible.
void PropertySurfaceLevel::SetupLastStack(QWidget* pHost)
{
    m_pAccessibleAreaFrameGridSwapPhaseStack =
        NewStack(pHost, "m_pAccessibleAreaFrameGridSwapPhaseStack");
    m_pAccessibleAreaFrameGridSwapPhaseStack->setSizePolicy(QSizePolicy::Preferred,
                                                            QSizePolicy::Fixed);
    m_pAccessibleAreaPage =
        NewPage(m_pAccessibleAreaFrameGridSwapPhaseStack, "m_pAccessibleAreaPage");
    auto* pAreaBox = new QVBoxLayout(m_pAccessibleAreaPage);
    pAreaBox->setContentsMargins(0, 0, 0, 0);
    m_pAccessibleAreaGroup = new QGroupBox(m_pAccessibleAreaPage);
    m_pAccessibleAreaGroup->setObjectName("m_pAccessibleAreaGroup");
    // The group's title becomes a check box that starts checked. Unchecking it makes Qt disable
    // the children, so the post button inside cannot be clicked then.
    m_pAccessibleAreaGroup->setCheckable(true);
    auto* pGroupBox = new QVBoxLayout(m_pAccessibleAreaGroup);
    pGroupBox->setContentsMargins(4, 4, 4, 4);
    m_pAccessibleAreaStack = NewStack(m_pAccessibleAreaGroup, "m_pAccessibleAreaStack", 0);
    m_pAccessibleAreaHide = NewPage(m_pAccessibleAreaStack, "m_pAccessibleAreaHide");
    m_pAccessibleAreaShow = NewPage(m_pAccessibleAreaStack, "m_pAccessibleAreaShow");
    FillPostRow(m_pAccessibleAreaShow, m_pAccessibleAreaPost, m_pAccessibleAreaLabel,
                "m_pAccessibleAreaPost", "m_pAccessibleAreaLabel", QStringLiteral("Acc. Area"));
    m_pAccessibleAreaStack->setCurrentWidget(m_pAccessibleAreaShow);
    pGroupBox->addWidget(m_pAccessibleAreaStack);
    pAreaBox->addWidget(m_pAccessibleAreaGroup);

    m_pFrameGridPage = NewPage(m_pAccessibleAreaFrameGridSwapPhaseStack, "m_pFrameGridPage");
    auto* pFrameGrid = new QGridLayout(m_pFrameGridPage);
    // Spacers on both sides of column 1 centre the two checks. One pair in row 0 is enough, as the
    // columns are shared by both rows.
    pFrameGrid->addItem(Expanding(), 0, 0);
    pFrameGrid->addItem(Expanding(), 0, 2);
    m_pFrameCheck = new QCheckBox(m_pFrameGridPage);
    m_pFrameCheck->setObjectName("m_pFrameCheck");
    pFrameGrid->addWidget(m_pFrameCheck, 0, 1);
    m_pGridCheck = new QCheckBox(m_pFrameGridPage);
    m_pGridCheck->setObjectName("m_pGridCheck");
    pFrameGrid->addWidget(m_pGridCheck, 1, 1);

    m_pSwapPhasePage = NewPage(m_pAccessibleAreaFrameGridSwapPhaseStack, "m_pSwapPhasePage");
    auto* pSwapGrid = new QGridLayout(m_pSwapPhasePage);
    // This spacer above the button and the one to its left push it into the lower right corner of
    // the page.
    pSwapGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    pSwapGrid->addItem(Expanding(), 1, 0);
    m_pSwapPhaseButton = new QPushButton(m_pSwapPhasePage);
    m_pSwapPhaseButton->setObjectName("m_pSwapPhaseButton");
    m_pSwapPhaseButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pSwapGrid->addWidget(m_pSwapPhaseButton, 1, 1);
    m_pAccessibleAreaFrameGridSwapPhaseStack->setCurrentWidget(m_pSwapPhasePage);
}

// Can run again after a change of language, but it also puts sample figures into the labels and
// refills two combos. A page that already shows a graphic therefore has to be refreshed
// afterwards.
void PropertySurfaceLevel::retranslateUi(QWidget* pHost)
{
    // The first argument is the translation context; it has to match the context name in the
    // translation files, or the source texts appear untranslated.
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("PropertySurfaceLevel", text);
    };
    pHost->setWindowTitle(tr("Form"));
    m_pPropertyRangeGroup->setTitle(tr("Property Range"));
    m_pResetButton->setText(tr("Reset"));
    m_pMinimumLabel->setText(tr("Min."));
    m_pMaximumLabel->setText(tr("Max."));
    m_pPropertyCheck->setText(tr("Property"));
    // The figures are placeholders until a refresh writes real ones. Until then they also
    // determine the label's size hint.
    m_pValueLabel->setText(tr("Val: 999.99999"));
    m_pAreaLabel->setText(tr("Area: 999.99 A2"));
    m_pContoursLabel->setText(tr("Contours:"));
    m_pPolarAreaLabel->setText(tr("P-Area: 999.99 A2"));
    m_pVolumeLabel->setText(tr("Vol: 999.999 A3"));
    m_pStyleLabel->setText(tr("Style:"));
    // Clearing first keeps a repeated call from doubling the entries, but it loses the selection,
    // and the first entry becomes current again. The order fixes the indexes, Dots 0 to
    // Transparent 3, and the page's slot receives only such an index.
    m_pStyleCombo->clear();
    m_pStyleCombo->addItems({tr("Dots"), tr("Mesh"), tr("Solid"), tr("Transparent")});
    m_pIsoValueLabel->setText(tr("IsoVal:"));
    m_pFrameLabel->setText(tr("Frame:"));
    m_pFrameCombo->clear();
    // Here too the position is the meaning: Plane is 0, Sphere 1 and Cylinder 2, so entries cannot
    // be reordered on their own.
    m_pFrameCombo->addItems({tr("Plane"), tr("Sphere"), tr("Cylinder")});
    m_pGlobalSurfacesCheck->setText(tr("Global Surfaces"));
    m_pAccessibleAreaGroup->setTitle(tr("Acc. Area"));
    m_pAccessibleAreaLabel->setText(tr("999.99 A2"));
    m_pFrameCheck->setText(tr("Frame"));
    m_pGridCheck->setText(tr("Grid"));
    m_pSwapPhaseButton->setText(tr("Swap Phase"));
}

} // namespace Ui
