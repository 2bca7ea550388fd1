// The surface page, shown by the panel for one picked iso-surface or slice of
// documents the tests make: a potential-mapped surface, a surface of the
// potential itself, an orbital, a slice and two molecules sharing a surface
// name.  Classes of graphic to shown controls, typed texts to stored values,
// the posts and the reach of the global-surfaces switch.
#include "gui/properties/PropertySurfaceLevel.h"

#include "PropertyTestSupport.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

// As a picked value, infinity stands for no value: the label stays bare and a post adds no column.
// NaN is a different case, shown and posted as undefined.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string Latin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

QStringList Items(const QComboBox* pCombo)
{
    QStringList items;
    for (int i = 0; i < pCombo->count(); ++i)
        items << pCombo->itemText(i);
    return items;
}

// Tests put graphics into the focus molecule, bring up the page with Show, then work its widgets
// as a user would. They check the stored fields and, through Refreshed, whether the main window
// was updated since the last Show.
class CPropertySurfaceLevelTest : public CPropertyPanelFixture
{
protected:
    CPropertySurfaceLevelTest() { m_panel.show(); }

    CPropertySurfaceLevel& Page()
    {
        return *static_cast<CPropertySurfaceLevel*>(m_panel.Page(PropertyPage::Surface));
    }
    CQuorDoc& Doc() { return *CQuorSession::CurrentDocument(); }
    // Puts a graphic into the state of one that is displayed with its data in memory. The request
    // text matters most, because tests steer the surface type and the property through it.
    static void Shown(CSurface& graphic, const std::string& request, int status)
    {
        graphic.m_request = request;
        graphic.m_status = status;
        graphic.m_dataSource = kDataInMemory;
        graphic.m_display = true;
    }
    // An iso-surface of the request on the molecule, coloured by a property
    // over low..high.
    static CIsoSurface& AddSurface(CMolecule& molecule, const std::string& name,
                                   const std::string& request, float low = -0.1f, float high = 0.2f,
                                   int status = kGraphicCompleted)
    {
        auto pSurface = std::make_unique<CIsoSurface>(name);
        // The finite values run from low to high with a NaN between them, so code that searches
        // these values for a range has to cope with an undefined entry.
        pSurface->m_potential = {high, std::nanf(""), low};
        pSurface->m_posMesh.assign(18, 0.0f);
        // The orbital test replaces this with -1, for which the page disables the property
        // controls.
        pSurface->m_property = 1;
        pSurface->m_rangeMin = low;
        pSurface->m_rangeMax = high;
        Shown(*pSurface, request, status);
        // The molecule takes ownership, so the returned reference holds until the graphic is
        // removed, for instance by ClearGraphics.
        return static_cast<CIsoSurface&>(*molecule.m_graphics.Add(std::move(pSurface)));
    }
    static CSlice& AddSlice(CMolecule& molecule, const std::string& name,
                            const std::string& request)
    {
        auto pSlice = std::make_unique<CSlice>(name);
        // A slice's styles start at 3 in its combo: 3 is Solid, 4 Transparent and 5 Contours.
        pSlice->m_style = 3;
        Shown(*pSlice, request, kGraphicCompleted);
        return static_cast<CSlice&>(*molecule.m_graphics.Add(std::move(pSlice)));
    }
    CPropertySurfaceLevel& Show(CSurface& graphic)
    {
        Pick({&graphic});
        EXPECT_EQ(CurrentPage(), &Page());
        // The count is taken after the page has come up, so updates caused by the pick itself are
        // not mistaken for the effect of an edit.
        m_updates = m_window.m_mainWindowUpdates;
        return Page();
    }
    static std::pair<float, float> Range(const CSurface& graphic)
    {
        float low = 0.0f;
        float high = 0.0f;
        graphic.GetPropertyRange(&low, &high);
        return {low, high};
    }
    static void Type(QLineEdit* pEdit, const QString& text)
    {
        // Setting the text from code does not emit editingFinished, which Qt sends on Return or
        // loss of focus. The signal is therefore emitted by hand.
        pEdit->setText(text);
        emit pEdit->editingFinished();
    }
    static void Choose(QComboBox* pCombo, int index)
    {
        // A change of index from code does not emit activated, the signal Qt keeps for a choice by
        // the user, so it is sent separately.
        pCombo->setCurrentIndex(index);
        emit pCombo->activated(index);
    }
    // Forgets the focus molecule's graphics, unpicking them first.
    void ClearGraphics()
    {
        // The picks refer to graphics that the next line destroys, so they are dropped first.
        Focus().SetPicks({});
        Focus().m_graphics.Clear();
    }
    bool Refreshed() const { return m_window.m_mainWindowUpdates > m_updates; }
    const CCellList& Titles() { return Doc().m_sheet.m_titles; }
    std::pair<std::string, std::string> LastColumn()
    {
        const int last = Titles().Count() - 1;
        // Without columns the index would be -1, so a pair of empty strings is returned instead.
        if (last < 0)
            return {};
        return {Titles().GetKey(last), Titles().GetRule(last)};
    }

    int m_updates = 0;
};

TEST_F(CPropertySurfaceLevelTest, ASliceShowsItsOwnControlsAndIsNeverConverted)
{
    Document({kWaterXyz});
    CSlice& slice = AddSlice(Focus(), "Slice1", "SURFACE=SLICE PROPERTY=POTENTIAL");
    slice.m_property = 1;
    // Although the request names a potential, a slice shows these bounds as they are stored.
    // Converted to kilojoules, 10 would read 41.84 and 20 would read 83.68.
    const float low = 10.0f;
    const float high = 20.0f;
    slice.SetPropertyRange(&low, &high);
    const char* const shapes[] = {"Plane", "Sphere", "Cylinder"};
    for (int shape = 1; shape <= 3; ++shape) {
        SCOPED_TRACE(shape);
        // Shapes are stored from 1 while the array counts from 0, hence shapes[shape - 1] further
        // down.
        slice.m_shape = shape;
        CPropertySurfaceLevel& page = Show(slice);
        EXPECT_EQ(page.m_pPropertyStack->currentWidget(), page.m_pPropertyHide);
        EXPECT_EQ(page.m_pAreaStack->currentWidget(), page.m_pAreaHide);
        EXPECT_EQ(page.m_pVolumeStack->currentWidget(), page.m_pVolumeHide);
        EXPECT_EQ(page.m_pContoursPolarAreaStack->currentWidget(), page.m_pContoursPage);
        EXPECT_EQ(page.m_pContoursCombo->currentText().toStdString(), "5");
        EXPECT_EQ(Items(page.m_pStyleCombo), QStringList({"Solid", "Transparent", "Contours"}));
        EXPECT_EQ(page.m_pStyleCombo->currentText().toStdString(), "Solid");
        EXPECT_EQ(page.m_pIsoValueFrameStack->currentWidget(), page.m_pFramePage);
        EXPECT_EQ(page.m_pFrameCombo->currentText().toStdString(), shapes[shape - 1]);
        EXPECT_EQ(page.m_pAccessibleAreaFrameGridSwapPhaseStack->currentWidget(),
                  page.m_pFrameGridPage);
        EXPECT_TRUE(page.m_pFrameCheck->isChecked());
        EXPECT_FALSE(page.m_pGridCheck->isChecked());
        EXPECT_EQ(page.m_pPropertyRangeGroup->title().toStdString(), "Property Range");
        // Bounds are shown with four decimals, padded on the left to twelve characters.
        EXPECT_EQ(page.m_pFromLineEdit->text().toStdString(), "     10.0000");
        EXPECT_EQ(page.m_pToLineEdit->text().toStdString(), "     20.0000");
    }
    // Slice edits reach the slice through the document.
    CPropertySurfaceLevel& page = Page();
    // Index 3 of the contours combo stands for 7 contours, so the stored number is the one in the
    // list and not the index.
    Choose(page.m_pContoursCombo, 3);
    EXPECT_EQ(slice.m_contours, 7);
    // The loop ended with shape 3, so index 1 is a real change and must store 1 + 1 = 2.
    Choose(page.m_pFrameCombo, 1);
    EXPECT_EQ(slice.m_shape, 2);
    page.m_pGridCheck->click();
    EXPECT_EQ(slice.m_showGrid, 1);
    page.m_pFrameCheck->click();
    EXPECT_EQ(slice.m_showFrame, 0);
    // The third entry, index 2, is Contours and stores 2 + 3 = 5.
    Choose(page.m_pStyleCombo, 2);
    EXPECT_EQ(slice.m_style, 5);
}

TEST_F(CPropertySurfaceLevelTest, APotentialMapShowsKilojoules)
{
    Document({kWaterXyz});
    CIsoSurface& surface = AddSurface(Focus(), "Surface1", "SURFACE=DENSITY PROPERTY=POTENTIAL");
    // Stored values are in kilocalories and one of them is 4.184 kJ: -10 is shown as -41.84 and 5
    // as 20.92. The picked value 10 gives 41.84, which the label rounds to 41.8.
    const float low = -10.0f;
    const float high = 5.0f;
    surface.SetPropertyRange(&low, &high);
    surface.m_pickedValue = 10.0;
    CPropertySurfaceLevel& page = Show(surface);
    EXPECT_EQ(page.m_pPropertyRangeGroup->title().toStdString(), "Property Range (kJ/mol)");
    EXPECT_EQ(page.m_pFromLineEdit->text().toStdString(), "    -41.8400");
    EXPECT_EQ(page.m_pToLineEdit->text().toStdString(), "     20.9200");
    EXPECT_EQ(page.m_pValueLabel->text().toStdString(), "Val: 41.8  kJ/mol");
    EXPECT_EQ(page.m_pContoursPolarAreaStack->currentWidget(), page.m_pPolarAreaPage);
    EXPECT_EQ(page.m_pPropertyStack->currentWidget(), page.m_pPropertyShow);
    EXPECT_TRUE(page.m_pPropertyCheck->isChecked());
    EXPECT_EQ(Items(page.m_pStyleCombo), QStringList({"Dots", "Mesh", "Solid", "Transparent"}));

    // Typed text is converted back, 41.84 / 4.184 = 10. That puts the low bound above the high
    // bound of 5, and the page stores it without swapping or clamping either one.
    Type(page.m_pFromLineEdit, QStringLiteral("41.84"));
    EXPECT_FLOAT_EQ(Range(surface).first, 10.0f);
    EXPECT_FLOAT_EQ(Range(surface).second, 5.0f);
    EXPECT_EQ(page.m_pFromLineEdit->text().toStdString(), "     41.8400");
    // The unit after the number is ignored when the text is read, and 83.68 / 4.184 = 20.
    Type(page.m_pToLineEdit, QStringLiteral("83.68 kJ/mol"));
    EXPECT_FLOAT_EQ(Range(surface).second, 20.0f);
}

TEST_F(CPropertySurfaceLevelTest, TypedRangeBoundsToStoredBounds)
{
    struct Case
    {
        const char* m_typed;
        float m_low; // the stored low bound afterwards
        bool m_refreshed;
    };
    // The number at the start of the text counts and the rest is dropped, so "2,5" is read as 2.
    // Text without a number, a value too large for a float such as 1e99, and NaN are refused.
    const Case cases[] = {
        {"2.5e-3 au", 0.0025f, true}, {"  -1.5", -1.5f, true}, {"abc", -0.1f, false},
        {"", -0.1f, false},           {"1e99", -0.1f, false},  {"nan", -0.1f, false},
        {"2,5", 2.0f, true},
    };
    Document({kWaterXyz});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_typed);
        // A fresh surface for each case puts the low bound back to -0.1, the value a refused text
        // must leave in place.
        ClearGraphics();
        // Spin has no unit conversion, so typed and stored numbers agree.
        CIsoSurface& surface = AddSurface(Focus(), "Surface1", "SURFACE=DENSITY PROPERTY=SPIN");
        CPropertySurfaceLevel& page = Show(surface);
        // The text is kept because a refused entry must be replaced by what the field showed
        // before.
        const QString before = page.m_pFromLineEdit->text();
        Type(page.m_pFromLineEdit, QString::fromLatin1(c.m_typed));
        EXPECT_FLOAT_EQ(Range(surface).first, c.m_low);
        EXPECT_FLOAT_EQ(Range(surface).second, 0.2f);
        EXPECT_EQ(Refreshed(), c.m_refreshed);
        if (!c.m_refreshed)
            EXPECT_EQ(page.m_pFromLineEdit->text(), before);
    }
    // Leaving an untouched field changes nothing.
    CIsoSurface& surface = *static_cast<CIsoSurface*>(Focus().m_graphics.Find("Surface1"));
    CPropertySurfaceLevel& page = Show(surface);
    emit page.m_pToLineEdit->editingFinished();
    EXPECT_FALSE(Refreshed());
    EXPECT_FALSE(surface.m_userRangeSet && Range(surface).second != 0.2f);
}

TEST_F(CPropertySurfaceLevelTest, IsoValuesOfAPotentialSurfaceAreShownInKilojoules)
{
    struct Case
    {
        const char* m_surfaceType;
        int m_status;
        const char* m_typed;
        const char* m_shown; // before typing
        double m_stored;
        bool m_enabled;
    };
    // The isovalue starts at 0.01. For a potential, in either letter case, that is shown as 0.01 *
    // 4.184 = 0.04184, and a typed 41.84 is stored as 10. A density is not converted. On a
    // completed surface the field is disabled.
    const Case cases[] = {
        {"POTENTIAL", kGraphicDependent, "41.84 kJ/mol", "0.04184 kJ/mol", 10.0, true},
        {"potential", kGraphicDependent, "abc", "0.04184 kJ/mol", 0.01, true},
        {"DENSITY", kGraphicDependent, "0.05", "0.01", 0.05, true},
        {"DENSITY", kGraphicCompleted, "0.05", "0.01", 0.01, false},
    };
    Document({kWaterXyz});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_surfaceType + std::string(" ") + c.m_typed);
        ClearGraphics();
        CIsoSurface& surface =
            AddSurface(Focus(), "Surface1", std::string("SURFACE=") + c.m_surfaceType, -0.1f, 0.2f,
                       c.m_status);
        surface.m_isovalue = 0.01f;
        CPropertySurfaceLevel& page = Show(surface);
        EXPECT_EQ(page.m_pIsoValueFrameStack->currentWidget(), page.m_pIsoValuePage);
        EXPECT_EQ(page.m_pIsoValueLineEdit->text().toStdString(), c.m_shown);
        EXPECT_EQ(page.m_pIsoValueLineEdit->isEnabled(), c.m_enabled);
        // The signal is emitted even when the field is disabled, so the last case also shows that
        // such an edit leaves 0.01 in place.
        Type(page.m_pIsoValueLineEdit, QString::fromLatin1(c.m_typed));
        // The stored isovalue is a float, and 0.01 has no exact float form, so a small tolerance
        // is needed.
        EXPECT_NEAR(surface.m_isovalue, c.m_stored, 1e-6);
    }
}

TEST_F(CPropertySurfaceLevelTest, PickedValuesToValueTexts)
{
    struct Case
    {
        const char* m_property;
        double m_picked;
        const char* m_text;
    };
    // Infinity leaves the label bare and NaN reads as undefined. A potential is converted and
    // rounded to one decimal, -2.5 * 4.184 = -10.46 giving -10.5, while spin keeps its own scale
    // with six decimals.
    const Case cases[] = {
        {"POTENTIAL", kInfinity, "Val:"},
        {"POTENTIAL", std::nan(""), "Val: Undefined"},
        {"POTENTIAL", -2.5, "Val: -10.5  kJ/mol"},
        {"SPIN", 0.5, "Val: 0.500000"},
    };
    Document({kWaterXyz});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_text);
        ClearGraphics();
        CIsoSurface& surface = AddSurface(Focus(), "Surface1",
                                          std::string("SURFACE=DENSITY PROPERTY=") + c.m_property);
        surface.m_pickedValue = c.m_picked;
        EXPECT_EQ(Show(surface).m_pValueLabel->text().toStdString(), c.m_text);
    }
}

TEST_F(CPropertySurfaceLevelTest, OrbitalsSwapPhaseOthersShowTheAccessibleArea)
{
    Document({kWaterXyz});
    CIsoSurface& orbital = AddSurface(Focus(), "Homo", "SURFACE=HOMO");
    // With no property on the surface there is no range to edit, so the check box and the bounds
    // are disabled and the text is blank.
    orbital.m_property = -1;
    CPropertySurfaceLevel& page = Show(orbital);
    EXPECT_EQ(page.m_pAccessibleAreaFrameGridSwapPhaseStack->currentWidget(),
              page.m_pSwapPhasePage);
    EXPECT_FALSE(page.m_pPropertyCheck->isEnabled());
    EXPECT_FALSE(page.m_pFromLineEdit->isEnabled());
    EXPECT_TRUE(page.m_pFromLineEdit->text().isEmpty());
    EXPECT_EQ(page.m_pContoursPolarAreaStack->currentWidget(), page.m_pBlankPage);
    page.m_pSwapPhaseButton->click();
    EXPECT_TRUE(Refreshed());

    CIsoSurface& density = AddSurface(Focus(), "Dens", "SURFACE=DENSITY");
    // The panel reuses one page object, so the reference from the first Show now describes the
    // density.
    Show(density);
    EXPECT_EQ(page.m_pAccessibleAreaFrameGridSwapPhaseStack->currentWidget(),
              page.m_pAccessibleAreaPage);
    EXPECT_FALSE(page.m_pAccessibleAreaGroup->isChecked());
    EXPECT_EQ(page.m_pAccessibleAreaStack->currentWidget(), page.m_pAccessibleAreaHide);
    // A click from code reaches a button even when its stack page is hidden, unless the button is
    // disabled. Either way a density has no phase to swap and nothing may be redrawn.
    page.m_pSwapPhaseButton->click();
    EXPECT_FALSE(Refreshed());
    page.m_pAccessibleAreaGroup->setChecked(true);
    EXPECT_TRUE(density.m_showAccessible);
    EXPECT_TRUE(page.m_pAccessibleAreaGroup->isChecked());
    EXPECT_EQ(page.m_pAccessibleAreaStack->currentWidget(), page.m_pAccessibleAreaShow);
    // Showing the page writes nothing: the flag stays what the graphic holds.
    density.m_showAccessible = false;
    // A checkable group emits its toggled signal when code changes it too. Refreshing the page
    // must not treat that as an edit and write to the graphic.
    m_panel.UpdatePropertyPanel();
    EXPECT_FALSE(density.m_showAccessible);
    EXPECT_FALSE(page.m_pAccessibleAreaGroup->isChecked());
}

TEST_F(CPropertySurfaceLevelTest, TheStyleListFollowsTheKindOfGraphic)
{
    Document({kWaterXyz});
    CIsoSurface& surface = AddSurface(Focus(), "Surface1", "SURFACE=DENSITY");
    surface.m_style = 2;
    CSlice& slice = AddSlice(Focus(), "Slice1", "SURFACE=SLICE");
    slice.m_style = 4;
    CPropertySurfaceLevel& page = Page();
    // Surface styles start at 1, so 2 is the second of four entries, Mesh. Slice styles start at
    // 3, so 4 is the second of three, Transparent. Going back to the surface at the end checks
    // that the list is rebuilt in both directions.
    const struct
    {
        CSurface* m_pGraphic;
        int m_items;
        const char* m_current;
    } steps[] = {{&surface, 4, "Mesh"}, {&slice, 3, "Transparent"}, {&surface, 4, "Mesh"}};
    for (const auto& step : steps) {
        Show(*step.m_pGraphic);
        EXPECT_EQ(page.m_pStyleCombo->count(), step.m_items);
        EXPECT_EQ(page.m_pStyleCombo->currentText().toStdString(), step.m_current);
        EXPECT_TRUE(page.m_pStyleCombo->isEnabled());
    }
    // Index 3 of the surface list stores 3 + 1 = 4, where the same index does not exist for a
    // slice.
    Choose(page.m_pStyleCombo, 3);
    EXPECT_EQ(surface.m_style, 4);
    // A hidden graphic leaves the combo blank and disabled.
    surface.m_display = false;
    Show(surface);
    EXPECT_EQ(page.m_pStyleCombo->currentIndex(), -1);
    EXPECT_FALSE(page.m_pStyleCombo->isEnabled());
    EXPECT_FALSE(page.m_pResetButton->isEnabled());
}

TEST_F(CPropertySurfaceLevelTest, PostButtonsAddColumnsWithUnits)
{
    struct Case
    {
        // A pointer to a member lets the table name the button before there is a page. It is
        // applied to the page inside the loop.
        QToolButton* Ui::PropertySurfaceLevel::*m_button;
        const char* m_property;
        const char* m_title; // null: nothing posted
        const char* m_formula;
    };
    // For a potential the minimum and maximum carry the unit in the title and a conversion factor
    // in the formula, while areas stay as they are. A polar area is posted for a potential and not
    // for spin. The space in the surface name shows that formulas quote it.
    const Case cases[] = {
        {&Ui::PropertySurfaceLevel::m_pMinimumPost, "POTENTIAL", "Property Min(Surface 1)kJ/mol",
         "=@propmin(\"Surface 1\")*@KCAL2KJ"},
        {&Ui::PropertySurfaceLevel::m_pMaximumPost, "SPIN", "Property Max(Surface 1)",
         "=@propmax(\"Surface 1\")"},
        {&Ui::PropertySurfaceLevel::m_pPolarAreaPost, "POTENTIAL", "Polar Area(Surface 1)",
         "=@barea(\"Surface 1\")"},
        {&Ui::PropertySurfaceLevel::m_pPolarAreaPost, "SPIN", nullptr, nullptr},
        {&Ui::PropertySurfaceLevel::m_pAreaPost, "SPIN", "Surface Area(Surface 1)",
         "=@sarea(\"Surface 1\")"},
        {&Ui::PropertySurfaceLevel::m_pVolumePost, "SPIN", "Surface Volume(Surface 1)",
         "=@svolume(\"Surface 1\")"},
        {&Ui::PropertySurfaceLevel::m_pAccessibleAreaPost, "POTENTIAL", "Acc. Area(Surface 1)",
         "=@earea(\"Surface 1\")"},
    };
    Document({kWaterXyz});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_title != nullptr ? c.m_title : "none");
        ClearGraphics();
        CIsoSurface& surface = AddSurface(Focus(), "Surface 1",
                                          std::string("SURFACE=DENSITY PROPERTY=") + c.m_property);
        surface.m_showAccessible = true; // else its group disables the post button
        CPropertySurfaceLevel& page = Show(surface);
        // The count is taken just before the click, since earlier cases have already added columns
        // to the same document.
        const int columns = Titles().Count();
        (page.*c.m_button)->click();
        if (c.m_title == nullptr) {
            EXPECT_EQ(Titles().Count(), columns);
            continue;
        }
        EXPECT_EQ(LastColumn(), std::make_pair(std::string(c.m_title), std::string(c.m_formula)));
    }
    // A slice posts no area and no volume.
    CSlice& slice = AddSlice(Focus(), "Slice1", "SURFACE=SLICE");
    CPropertySurfaceLevel& page = Show(slice);
    const int columns = Titles().Count();
    // The area and volume stacks show their hide pages for a slice, and clicking the buttons from
    // code must add no column either.
    page.m_pAreaPost->click();
    page.m_pVolumePost->click();
    EXPECT_EQ(Titles().Count(), columns);
}

TEST_F(CPropertySurfaceLevelTest, TheValuePostIsAConstantOfTheFocusMoleculeAlone)
{
    CQuorDoc& document = Document({kWaterXyz, kWaterXyz});
    CMolecule& other = *document.GetMolecule(1);
    // The other molecule gets no surface, just a rule under the same title, which lets the test
    // see whether a post strays beyond the focus molecule.
    CIsoSurface& surface = AddSurface(Focus(), "Surface1", "SURFACE=DENSITY PROPERTY=POTENTIAL");
    (void)other.m_rules.SetRuleStr("Value (kJ/mol)", "=1.0");
    CPropertySurfaceLevel& page = Show(surface);

    // The value changes after the page was shown, so the post has to read it from the graphic and
    // not from the label. It stores 2 * 4.184 = 8.368 with six decimals.
    surface.m_pickedValue = 2.0;
    page.m_pValuePost->click();
    // The column's own rule is a bare equals sign. The number lives in the focus molecule's rules,
    // so other rows do not inherit it.
    EXPECT_EQ(LastColumn(), std::make_pair(std::string("Value (kJ/mol)"), std::string("=")));
    EXPECT_EQ(std::string(Focus().m_rules.GetRule(Focus().m_rules.IndexOf("Value (kJ/mol)"))),
              "=8.368000");

    // An undefined value is posted as quoted text, replacing the number from the post before.
    surface.m_pickedValue = std::nan("");
    page.m_pValuePost->click();
    EXPECT_EQ(std::string(Focus().m_rules.GetRule(Focus().m_rules.IndexOf("Value (kJ/mol)"))),
              "='Undefined'");

    // Posting infinity adds no column and removes the focus molecule's earlier rule, so an old
    // value does not linger. The other molecule's rule has to survive.
    const int columns = Titles().Count();
    surface.m_pickedValue = kInfinity;
    page.m_pValuePost->click();
    EXPECT_EQ(Titles().Count(), columns);
    EXPECT_EQ(Focus().m_rules.IndexOf("Value (kJ/mol)"), -1);
    EXPECT_GE(other.m_rules.IndexOf("Value (kJ/mol)"), 0);
}

TEST_F(CPropertySurfaceLevelTest, GlobalSurfacesReachEveryMoleculeOfTheName)
{
    CQuorDoc& document = Document({kWaterXyz, kWaterXyz});
    // The first half of the test relies on the switch being on in a new document.
    ASSERT_EQ(document.m_globalSurf, 1);
    CIsoSurface& first = AddSurface(*document.GetMolecule(0), "Surface1",
                                    "SURFACE=DENSITY PROPERTY=SPIN", -0.1f, 0.2f);
    // The name differs from the first one in letter case alone, so the edits below show that case
    // is ignored when surfaces are matched.
    CIsoSurface& second = AddSurface(*document.GetMolecule(1), "surface1",
                                     "SURFACE=DENSITY PROPERTY=SPIN", -0.3f, 0.1f);
    CSlice& firstSlice = AddSlice(*document.GetMolecule(0), "Slice1", "SURFACE=SLICE");
    CSlice& secondSlice = AddSlice(*document.GetMolecule(1), "Slice1", "SURFACE=SLICE");

    CPropertySurfaceLevel& page = Show(first);
    EXPECT_TRUE(page.m_pGlobalSurfacesCheck->isChecked());
    Choose(page.m_pStyleCombo, 1);
    EXPECT_EQ(first.m_style, 2);
    EXPECT_EQ(second.m_style, 2);
    Type(page.m_pToLineEdit, QStringLiteral("0.5"));
    EXPECT_FLOAT_EQ(Range(first).second, 0.5f);
    EXPECT_FLOAT_EQ(Range(second).second, 0.5f);
    // Reset gives both surfaces one range that spans their data: the lower of -0.1 and -0.3 and
    // the higher of 0.2 and 0.1, that is -0.3 to 0.2.
    page.m_pResetButton->click();
    for (const CIsoSurface* pSurface : {&first, &second}) {
        EXPECT_FLOAT_EQ(Range(*pSurface).first, -0.3f);
        EXPECT_FLOAT_EQ(Range(*pSurface).second, 0.2f);
    }

    Show(firstSlice);
    page.m_pFrameCheck->click();
    EXPECT_EQ(firstSlice.m_showFrame, 0);
    EXPECT_EQ(secondSlice.m_showFrame, 0);

    // Off, only the focus molecule's graphic changes, and the switch itself
    // neither redraws nor marks the document.
    const uint32_t modified = document.m_modified;
    // The frame click above has already updated the window, so the count is taken again before the
    // switch is tested.
    m_updates = m_window.m_mainWindowUpdates;
    page.m_pGlobalSurfacesCheck->click();
    EXPECT_EQ(document.m_globalSurf, 0);
    EXPECT_FALSE(Refreshed());
    EXPECT_EQ(document.m_modified, modified);
    // With the switch off, the second slice keeps its grid hidden although it shares the name.
    page.m_pGridCheck->click();
    EXPECT_EQ(firstSlice.m_showGrid, 1);
    EXPECT_EQ(secondSlice.m_showGrid, 0);
}

TEST_F(CPropertySurfaceLevelTest, AnotherPickLeavesThePageAlone)
{
    Document({kWaterXyz});
    CIsoSurface& surface = AddSurface(Focus(), "Surface1", "SURFACE=DENSITY PROPERTY=SPIN");
    CPropertySurfaceLevel& page = Show(surface);
    // The pick moves to an atom without a panel update, so the page still shows the surface's
    // controls while the surface is no longer picked. Edits made in that state must be ignored.
    Focus().SetPicks({Focus().m_geometry.m_atoms[0].get()});
    Choose(page.m_pStyleCombo, 0);
    page.m_pResetButton->click();
    page.m_pAreaPost->click();
    page.m_pGlobalSurfacesCheck->click();
    // Index 0 would have stored style 1, so the 3 shows that the choice was dropped. The other
    // clicks must likewise leave the columns, the switch and the window untouched.
    EXPECT_EQ(surface.m_style, 3);
    EXPECT_EQ(Titles().Count(), 0);
    EXPECT_EQ(Doc().m_globalSurf, 1);
    EXPECT_FALSE(Refreshed());
}

} // namespace
