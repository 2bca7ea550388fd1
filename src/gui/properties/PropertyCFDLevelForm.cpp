/*
 * Builds the feature page's widgets and layouts on a host widget and sets their texts. setupUi
 * creates the outer row, fills it from left to right with the type box and the right column, and
 * sets the texts last, when all the widgets exist. NewStack builds the three stacks that let the
 * page hide its test-mode fields by switching to an empty page. Widgets and layouts end up owned
 * by the host through Qt's parent chain, so nothing here is deleted by hand.
 */
#include "gui/properties/PropertyCFDLevelForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

namespace {

// The parent owns the box; its text is left to retranslateUi.
QCheckBox* NewCheck(QWidget* pParent, const char* objectName)
{
    auto* pCheck = new QCheckBox(pParent);
    pCheck->setObjectName(objectName);
    return pCheck;
}

// A stack of an empty page and a page with a margin-free row; the second
// page is current.
QHBoxLayout* NewStack(QWidget* pParent, const char* name, QStackedWidget*& pStack, QWidget*& pHide,
                      QWidget*& pShow, const char* hideName, const char* showName,
                      const char* rowName)
{
    // The pages are created without a parent because addWidget hands them to the stack. The
    // returned row belongs to the second page, and the caller adds its widgets there. A stack asks
    // for the room of its largest page, so switching to the empty page does not shift the widgets
    // around it.
    pStack = new QStackedWidget(pParent);
    pStack->setObjectName(name);
    pHide = new QWidget();
    pHide->setObjectName(hideName);
    pStack->addWidget(pHide);
    pShow = new QWidget();
    pShow->setObjectName(showName);
    auto* pRow = new QHBoxLayout(pShow);
    pRow->setObjectName(rowName);
    pRow->setContentsMargins(0, 0, 0, 0);
    pStack->addWidget(pShow);
    // A stack shows the first page added to it, here the empty one, unless told otherwise.
    pStack->setCurrentIndex(1);
    return pRow;
}

} // namespace

// Call it once per host: it makes new widgets and overwrites the member pointers. A name the host
// already has is kept.
void PropertyCFDLevel::setupUi(QWidget* pHost)
{
    if (pHost->objectName().isEmpty())
        pHost->setObjectName("PropertyCFDLevel");
    pHost->resize(446, 191);
    hboxLayout = new QHBoxLayout(pHost);
    hboxLayout->setObjectName("hboxLayout");
    SetupTypeBox(pHost);
    SetupRightColumn(pHost);
    retranslateUi(pHost);
}

// Needs hboxLayout, to which it adds the finished box. The grid has kinds in columns 0 and 2, with
// the raw word's stack in the free cell below the right-hand kinds.
void PropertyCFDLevel::SetupTypeBox(QWidget* pHost)
{
    groupBox = new QGroupBox(pHost);
    groupBox->setObjectName("groupBox");
    gridLayout = new QGridLayout(groupBox);
    gridLayout->setObjectName("gridLayout");
    gridLayout->setContentsMargins(6, 6, 6, 6);
    m_pHBACheck = NewCheck(groupBox, "m_pHBACheck");
    gridLayout->addWidget(m_pHBACheck, 0, 0);
    m_pHBDCheck = NewCheck(groupBox, "m_pHBDCheck");
    gridLayout->addWidget(m_pHBDCheck, 1, 0);
    m_pPlusIonizableCheck = NewCheck(groupBox, "m_pPlusIonizableCheck");
    gridLayout->addWidget(m_pPlusIonizableCheck, 2, 0);
    m_pMinusIonizableCheck = NewCheck(groupBox, "m_pMinusIonizableCheck");
    gridLayout->addWidget(m_pMinusIonizableCheck, 3, 0);
    // Column 1 holds only this fixed 16-pixel gap between the two columns of boxes.
    gridLayout->addItem(new QSpacerItem(16, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1);
    m_pHydrophobeCheck = NewCheck(groupBox, "m_pHydrophobeCheck");
    gridLayout->addWidget(m_pHydrophobeCheck, 0, 2);
    m_pAromaticCheck = NewCheck(groupBox, "m_pAromaticCheck");
    gridLayout->addWidget(m_pAromaticCheck, 1, 2);
    m_pExcludedVolumeCheck = NewCheck(groupBox, "m_pExcludedVolumeCheck");
    gridLayout->addWidget(m_pExcludedVolumeCheck, 2, 2);

    hboxLayout1 = NewStack(groupBox, "m_pTypeMaskStack", m_pTypeMaskStack, m_pTypeMaskHide,
                           m_pTypeMaskShow, "m_pTypeMaskHide", "m_pTypeMaskShow", "hboxLayout1");
    m_pTypeMaskLineEdit = new QLineEdit(m_pTypeMaskShow);
    m_pTypeMaskLineEdit->setObjectName("m_pTypeMaskLineEdit");
    hboxLayout1->addWidget(m_pTypeMaskLineEdit);
    gridLayout->addWidget(m_pTypeMaskStack, 3, 2);

    hboxLayout2 = NewStack(groupBox, "m_pTagStaticStack", m_pTagStaticStack, m_pTagStaticHide,
                           m_pTagStaticShow, "m_pTagStaticHide", "m_pTagStaticShow", "hboxLayout2");
    m_pTagStatic = new QLabel(m_pTagStaticShow);
    m_pTagStatic->setObjectName("m_pTagStatic");
    m_pTagStatic->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hboxLayout2->addWidget(m_pTagStatic);
    // Spans all three columns, so a long label does not widen the left column of boxes alone.
    gridLayout->addWidget(m_pTagStaticStack, 4, 0, 1, 3);
    hboxLayout->addWidget(groupBox);
}

// The column's layout has no parent until the last line adds it to hboxLayout, so its widgets are
// given their parents explicitly.
void PropertyCFDLevel::SetupRightColumn(QWidget* pHost)
{
    vboxLayout = new QVBoxLayout();
    vboxLayout->setObjectName("vboxLayout");
    vboxLayout->setContentsMargins(0, 0, 0, 0);
    m_pPrecisionGroup = new QGroupBox(pHost);
    m_pPrecisionGroup->setObjectName("m_pPrecisionGroup");
    m_pPrecisionGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    gridLayout1 = new QGridLayout(m_pPrecisionGroup);
    gridLayout1->setObjectName("gridLayout1");
    m_pPrecisionCombo = new QComboBox(m_pPrecisionGroup);
    m_pPrecisionCombo->setObjectName("m_pPrecisionCombo");
    // Must be set here: the page connects to the combo's line edit, which a combo that is not
    // editable does not have.
    m_pPrecisionCombo->setEditable(true);
    m_pPrecisionCombo->setMaxVisibleItems(6);
    // Stops Enter from adding the typed text as it stands. The page adds the formatted text
    // itself, so "0.75 A" enters the list as "0.75".
    m_pPrecisionCombo->setInsertPolicy(QComboBox::NoInsert);
    gridLayout1->addWidget(m_pPrecisionCombo, 0, 0);
    vboxLayout->addWidget(m_pPrecisionGroup);
    // This spacer and the one below the group row share the spare height, keeping the precision
    // box at the top and the switch at the bottom.
    vboxLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    hboxLayout3 = NewStack(pHost, "m_pGroupStack", m_pGroupStack, m_pGroupHide, m_pGroupShow,
                           "m_pGroupHide", "m_pGroupShow", "hboxLayout3");
    hboxLayout3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pGroupLabel = new QLabel(m_pGroupShow);
    m_pGroupLabel->setObjectName("m_pGroupLabel");
    m_pGroupLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    hboxLayout3->addWidget(m_pGroupLabel);
    m_pGroupLineEdit = new QLineEdit(m_pGroupShow);
    m_pGroupLineEdit->setObjectName("m_pGroupLineEdit");
    m_pGroupLineEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hboxLayout3->addWidget(m_pGroupLineEdit);
    vboxLayout->addWidget(m_pGroupStack);
    vboxLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    hboxLayout4 = new QHBoxLayout();
    hboxLayout4->setObjectName("hboxLayout4");
    hboxLayout4->setContentsMargins(0, 0, 0, 0);
    // Takes the spare width and so pushes the switch to the right edge.
    hboxLayout4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pGlobalCFDCheck = NewCheck(pHost, "m_pGlobalCFDCheck");
    hboxLayout4->addWidget(m_pGlobalCFDCheck);
    vboxLayout->addLayout(hboxLayout4);
    vboxLayout->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
    hboxLayout->addLayout(vboxLayout);
}

// Can be called again for a new language, but only after setupUi, as it uses the widgets without
// checks. The context string must match the one in the translation files, or the texts stay as
// written here.
void PropertyCFDLevel::retranslateUi(QWidget* pHost)
{
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("PropertyCFDLevel", text);
    };
    pHost->setWindowTitle(tr("Form"));
    groupBox->setTitle(tr("Type:"));
    m_pHBACheck->setText(tr("HBA"));
    m_pHBDCheck->setText(tr("HBD"));
    m_pPlusIonizableCheck->setText(tr("+ Ionizable"));
    m_pMinusIonizableCheck->setText(tr("- Ionizable"));
    m_pHydrophobeCheck->setText(tr("Hydrophobe"));
    m_pAromaticCheck->setText(tr("Aromatic"));
    m_pExcludedVolumeCheck->setText(tr("Excluded Volume"));
    // Only a first text: in test mode the page replaces it with the picked feature's label.
    m_pTagStatic->setText(tr("Hydroxyl"));
    m_pPrecisionGroup->setTitle(tr("Precision"));
    // Without this a second call would list the three precisions twice. It also drops the entries
    // added for other radii, which come back as such features are shown.
    m_pPrecisionCombo->clear();
    // The page compares its own formatted radius with these entries by exact text, so a change of
    // wording here needs the same change there.
    m_pPrecisionCombo->addItems({tr("0.50(high)"), tr("1.00(med)"), tr("2.00(low)")});
    m_pGroupLabel->setText(tr("Grp:"));
    m_pGlobalCFDCheck->setText(tr("Global CFD"));
}

} // namespace Ui
