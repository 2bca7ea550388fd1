// List generation from a template with attachment points: the name template
// and its compilation, the dialog's options, and the molecules generated into
// the current or a new document.
#include "gui/builderpanel/SuperGenerateListDialog.h"

#include "BuilderState.h"
#include "EnvironmentGuard.h"
#include "GuiTestSupport.h"
#include "NameIndexFiles.h"
#include "TempDir.h"
#include "core/builder/SuperBuildEnumerator.h"
#include "core/formula/FormulaEvaluator.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/SuperCenter.h"
#include "core/molecule/Molecule.h"
#include "core/smiles/SmilesReader.h"
#include "gui/builderpanel/SuperBuild.h"
#include "gui/common/NameDatabase.h"
#include "gui/document/QuorDoc.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A substituent read from SMILES, its hydrogens free valences, named.
std::unique_ptr<CFragment> Substituent(const std::string& smiles, const std::string& name)
{
    auto pFragment = std::make_unique<CFragment>();
    CSmilesReader reader;
    // A result of 0 means the SMILES was read. An ASSERT cannot stand in a function that returns a
    // value, so a failure is recorded with its SMILES and the fragment is returned all the same.
    EXPECT_EQ(reader.ReadSmiles(*pFragment, smiles), 0) << smiles;
    for (auto& pAtom : pFragment->m_atoms)
        if (pAtom->IsHydrogen())
            pAtom->m_freeValence = 1;
    pFragment->m_name = name;
    return pFragment;
}

// One attachment point as a test writes it down. The list may be empty where just the point's name
// matters. Its order counts: the preview and the first generated molecule take the first entry of
// each point.
struct CPointSpec
{
    std::string m_name;
    std::vector<std::pair<std::string, std::string>> m_substituents; // SMILES, name
};

// Methane whose hydrogens carry the points in order: H1 the first point.
void BuildTemplate(CGeometry& geometry, const std::vector<CPointSpec>& points)
{
    // Each place lies about 1.09 from the carbon at the origin, roughly as a tetrahedron; for the
    // second, the root of 0.36 squared plus 1.03 squared is 1.09.
    const double places[4][3] = {
        {1.09, 0, 0}, {-0.36, 1.03, 0}, {-0.36, -0.51, 0.89}, {-0.36, -0.51, -0.89}};
    // The geometry must still be empty here: the carbon has to get index 0 and the hydrogens 1 to
    // 4, which the links and the points below count on.
    geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    for (int i = 0; i < 4; ++i)
        geometry.AddNamedAtom("H" + std::to_string(i + 1), 1, 1, 0, places[i][0], places[i][1],
                              places[i][2]);
    for (int i = 1; i <= 4; ++i)
        geometry.AddLinkByIndex(0, i, 1);
    // Point p goes on hydrogen p + 1, so a template takes at most four points.
    for (size_t p = 0; p < points.size(); ++p) {
        auto pPoint = std::make_unique<CSuperCenter>(points[p].m_name, "R", 0);
        for (const auto& [smiles, name] : points[p].m_substituents)
            EXPECT_GE(pPoint->AddSubstituent(*Substituent(smiles, name)), 0) << smiles;
        // The hydrogen gets the raw pointer before the move into m_metas, because the move leaves
        // pPoint null.
        geometry.m_atoms[1 + p]->AddChild(pPoint.get());
        geometry.m_metas.push_back(std::move(pPoint));
    }
}

std::string EntryName(int number)
{
    // The longest text, an M with the 11 characters of the lowest int and the closing zero, takes
    // 13 of the 16 bytes. Number 5 gives "M0005".
    char name[16];
    std::snprintf(name, sizeof name, "M%04d", number);
    return name;
}

const CPointSpec kHalogens{"R1", {{"F", "fluoro"}, {"Cl", "chloro"}, {"Br", "bromo"}}};
const CPointSpec kGroups{"R2",
                         {{"O", "hydroxy"}, {"N", "amino"}, {"S", "mercapto"}, {"C", "methyl"}}};

// Runs the generate command of a real page against a session of its own. A test builds a template
// document, queues the answers for the dialogs to come, calls generateListClicked() and then looks
// at the session's current document.
class CSuperGenerateTest : public ::testing::Test
{
protected:
    CSuperGenerateTest() { g_pSession = &m_session; }
    ~CSuperGenerateTest() override
    {
        // The page goes first, while the session and its documents still exist; the global pointer
        // is cleared last, because m_session is destroyed right after this body.
        m_pPage.reset();
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    // A document whose focus molecule is the template.
    CQuorDoc& TemplateDocument(const std::vector<CPointSpec>& points)
    {
        // Each call opens a further document and makes it the one the command works on; documents
        // of earlier calls stay open in the session until the fixture ends.
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "template", true);
        BuildTemplate(pMolecule->m_geometry, points);
        return *pDocument;
    }

    CSuperBuild& Page()
    {
        // Built at the first use and then kept, so a test that generates twice does so from the
        // same page.
        if (!m_pPage)
            m_pPage = std::make_unique<CSuperBuild>();
        return *m_pPage;
    }

    // Answers the generate dialog with the options, then lets the progress
    // run (or cancels it once `cancelAt` molecules are made).
    static void QueueGenerate(CQueuedAnswers& answers, bool newDocument, bool nulls,
                              int cancelAt = -1)
    {
        // The actions run later, when the dialogs appear, so they capture by value. They are used
        // up in order: the options dialog must be the first to open and the progress dialog the
        // second.
        answers.QueueAction([=](QDialog& dialog) {
            auto& generate = static_cast<CSuperGenerateListDialog&>(dialog);
            (newDocument ? generate.m_pNewDocument : generate.m_pCurrentDocument)->setChecked(true);
            // Each option is set outright, because an accepted dialog stores its options in the
            // preferences and the next one starts from them.
            generate.m_pGenerateNulls->setChecked(nulls);
            generate.m_pUseDatabaseNames->setChecked(false);
            generate.m_pButtonBox->button(QDialogButtonBox::Ok)->click();
        });
        answers.QueueAction([cancelAt](QDialog& dialog) {
            auto* pProgress = qobject_cast<QProgressDialog*>(&dialog);
            ASSERT_NE(pProgress, nullptr);
            if (cancelAt < 0)
                return;
            auto* pBar = pProgress->findChild<QProgressBar*>();
            ASSERT_NE(pBar, nullptr);
            // The progress dialog is the context of the connection, so the connection ends with
            // it. Cancelling at the bar's value 5 leaves five molecules.
            QObject::connect(pBar, &QProgressBar::valueChanged, pProgress,
                             [pProgress, cancelAt](int value) {
                                 if (value == cancelAt)
                                     pProgress->cancel();
                             });
        });
    }

    static std::set<std::string> Smiles(const CQuorDoc& document)
    {
        // Equal structures fall together in a set, so a size equal to the molecule count shows
        // that no two molecules are the same.
        std::set<std::string> all;
        for (int i = 0; i < document.MoleculeCount(); ++i) {
            std::string smiles;
            (void)document.GetMolecule(i)->GetSmiles(smiles);
            all.insert(smiles);
        }
        return all;
    }

    CBuilderStateGuard m_state;
    CTempDir m_home;
    // Reads the path of m_home while it is constructed, so it has to be declared after it; being
    // destroyed in reverse order, the guard also goes before the directory does.
    CEnvironmentGuard m_homeGuard{"HOME", m_home.Path().c_str()};
    CQuorSession m_session;
    std::unique_ptr<CSuperBuild> m_pPage;
};

} // namespace

// A marker is the index in binary between two tabs, lowest digit first, with a line feed for 0 and
// a carriage return for 1. Index 6 is 110 in binary, read from the low end as 0, 1, 1, hence line
// feed, return, return.
TEST(CTemplateMarker, DigitsFromTheLowestAsCarriageReturnsAndLineFeeds)
{
    const struct
    {
        int m_index;
        const char* m_marker;
    } cases[] = {
        {0, "\t\n\t"}, {1, "\t\r\t"}, {2, "\t\n\r\t"}, {5, "\t\r\n\r\t"}, {6, "\t\n\r\r\t"}};
    for (const auto& c : cases)
        EXPECT_EQ(TemplateMarker(c.m_index), c.m_marker) << c.m_index;
}

TEST_F(CSuperGenerateTest, TemplatesCompileToSubstituentNamesJoinedWithQuotedText)
{
    CMolecule molecule("", "");
    // R10 stands beside R1, and after it in the list, so that "R10-R1" fails if the compiler takes
    // the first name that fits and reads R10 as R1 followed by a zero.
    BuildTemplate(molecule.m_geometry, {{"R1", {}}, {"R10", {}}, {"R2", {}}});
    CSuperGenerateListDialog dialog(nullptr);
    dialog.m_pTemplate = &molecule;
    // Point names become @sn() calls and the text between them a quoted string, in which a quote
    // or backslash gets a backslash before it. "R1R2" has no text between its names, so no string
    // appears, and an empty template leaves the bare "=".
    const struct
    {
        const char* m_text;
        const char* m_formula;
    } cases[] = {
        {"R1-R2-benzene", "=@sn(R1)+'-'+@sn(R2)+'-benzene'"},
        {"R10-R1", "=@sn(R10)+'-'+@sn(R1)"},
        {"R1R2", "=@sn(R1)+@sn(R2)"},
        {"it's", "='it\\'s'"},
        {"a\\b", "='a\\\\b'"},
        {"'R1", "='\\''+@sn(R1)"},
        {"\\", "='\\\\'"},
        {"", "="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialog.CompileTemplate(c.m_text), c.m_formula) << c.m_text;
}

// The way back from the test before: the evaluator has to undo the escapes that CompileTemplate()
// puts in. @sn() gives the first substituent of a point, fluoro for R1 and hydroxy for R2.
TEST_F(CSuperGenerateTest, CompiledTextsWithQuotesAndBackslashesEvaluateToThemselves)
{
    CMolecule molecule("", "");
    BuildTemplate(molecule.m_geometry, {kHalogens, kGroups});
    CSuperGenerateListDialog dialog(nullptr);
    dialog.m_pTemplate = &molecule;
    const struct
    {
        const char* m_text;
        const char* m_name;
    } cases[] = {{"R1-R2-benzene", "fluoro-hydroxy-benzene"},
                 {"4'-R1acetophenone", "4'-fluoroacetophenone"},
                 {"C:\\R2\\'x'", "C:\\hydroxy\\'x'"},
                 {"\"R1\"", "\"fluoro\""},
                 {"R2R1", "hydroxyfluoro"}};
    for (const auto& c : cases) {
        std::string text;
        CFormulaEvaluator evaluator;
        EXPECT_EQ(evaluator.EvaluateForMolecule(molecule, 1, "Template",
                                                dialog.CompileTemplate(c.m_text), text),
                  0)
            << c.m_text;
        EXPECT_EQ(text, c.m_name) << c.m_text;
    }
}

TEST_F(CSuperGenerateTest, TheDefaultTemplateEndsInTheNameIndexName)
{
    // Shuts the index down however the test ends, also when an ASSERT leaves it early, since the
    // index outlives the test.
    struct CIndexGuard
    {
        ~CIndexGuard() { MoleculeNameIndex().Shutdown(); }
    } guard;
    CMolecule molecule("", "");
    BuildTemplate(molecule.m_geometry, {kHalogens, kGroups});
    CTempDir database;
    {
        // The same structure as the template, but with a name. The template itself has none, so
        // "benzene" in the default text can come from the index alone.
        CMolecule indexed("benzene", "benzene");
        BuildTemplate(indexed.m_geometry, {kHalogens, kGroups});
        CNameIndexFiles files(database.Path(), "names");
        ASSERT_TRUE(files.Add(indexed) && files.Close());
    }
    MoleculeNameIndex().Start(database.Path());
    ASSERT_TRUE(MoleculeNameIndex().Wait());

    CSuperGenerateListDialog dialog(nullptr);
    dialog.Prepare(&molecule);
    EXPECT_EQ(dialog.m_pTemplateEdit->text(), "R1-R2-benzene");
    ASSERT_EQ(dialog.m_pSubstituentList->count(), 2);
    EXPECT_EQ(dialog.m_pSubstituentList->item(1)->text(), "R2");
    EXPECT_EQ(dialog.m_pPreviewLabel->text(), "fluoro-hydroxy-benzene");
    EXPECT_TRUE(dialog.m_pButtonBox->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_EQ(dialog.m_pButtonBox->button(QDialogButtonBox::Ok)->text(), "Generate");

    std::vector<CSuperCenter*> centers;
    ASSERT_EQ(dialog.SuperCenters(centers), 2);
    // The formula names the points bare and leaves the hyphens to their rules: R1 yields
    // "fluoro-", R2 "hydroxy-", and the base name follows without one.
    EXPECT_EQ(dialog.DefaultTemplateFormula(centers), "=R1 + R2 + 'benzene'");
    ASSERT_NE(molecule.m_rules.FindRule("R1"), nullptr);
    EXPECT_STREQ(molecule.m_rules.FindRule("R1"), "=@sn(R1)+'-'");
    EXPECT_STREQ(molecule.m_rules.FindRule("R2"), "=@sn(R2)+'-'");
    // The rule for the whole name is written when the user generates, not while the dialog is
    // prepared.
    EXPECT_EQ(molecule.m_rules.FindRule("Template"), nullptr);

    // Without an index entry the template's own name is the base.
    MoleculeNameIndex().Shutdown();
    MoleculeNameIndex().Clear();
    // The apostrophe shows the two forms apart: escaped in the formula, plain in the edit field.
    molecule.SetPath("4'-methylacetophenone");
    EXPECT_EQ(dialog.DefaultTemplateFormula(centers), "=R1 + R2 + '4\\'-methylacetophenone'");
    dialog.m_pTemplateEdit->setText("typed");
    dialog.templateResetClicked();
    EXPECT_EQ(dialog.m_pTemplateEdit->text(), "R1-R2-4'-methylacetophenone");
}

TEST_F(CSuperGenerateTest, ATemplateThatDoesNotEvaluateDisablesGenerate)
{
    CMolecule molecule("", "");
    // A point named like an atom: @sn() finds the atom and refuses it.
    BuildTemplate(molecule.m_geometry, {{"C1", {{"F", "fluoro"}}}});
    CSuperGenerateListDialog dialog(nullptr);
    dialog.Prepare(&molecule);
    EXPECT_FALSE(dialog.m_pButtonBox->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_FALSE(dialog.m_pPreviewLabel->text().isEmpty()) << "the error text shows";
    dialog.m_pTemplateEdit->setText("plain");
    // Called by hand, because setText() does not emit editingFinished. It evaluates the new text
    // and so enables the button again.
    dialog.templateEditingFinished();
    EXPECT_TRUE(dialog.m_pButtonBox->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_EQ(dialog.m_pPreviewLabel->text(), "plain");
}

// The low three bits of the word are the options: 1 for a new document, 2 for nulls, 4 for
// database names. Word 5 is thus a new document with database names. One dialog serves all cases,
// so Prepare() must clear boxes as well as set them.
TEST_F(CSuperGenerateTest, TheOptionsComeFromAndGoToTheSubstituentWord)
{
    CMolecule molecule("", "");
    BuildTemplate(molecule.m_geometry, {kHalogens});
    CSuperGenerateListDialog dialog(nullptr);
    const struct
    {
        uint32_t m_word;
        bool m_new;
        bool m_nulls;
        bool m_names;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false},
                 {4, false, false, true},  {7, true, true, true},   {5, true, false, true}};
    for (const auto& c : cases) {
        GetPreferences().m_substituentOptions = c.m_word | 8; // other bits stay
        dialog.Prepare(&molecule);
        EXPECT_EQ(dialog.m_pNewDocument->isChecked(), c.m_new) << c.m_word;
        EXPECT_EQ(dialog.m_pCurrentDocument->isChecked(), !c.m_new) << c.m_word;
        EXPECT_EQ(dialog.m_pGenerateNulls->isChecked(), c.m_nulls) << c.m_word;
        EXPECT_EQ(dialog.m_pUseDatabaseNames->isChecked(), c.m_names) << c.m_word;
        // Flips the three bits behind the dialog's back: for word 5 the preference becomes 10, and
        // generateClicked() has to bring back 13 from the controls. Without the flip, a dialog
        // that stored nothing would pass.
        GetPreferences().m_substituentOptions = 8 | (c.m_word ^ 7U);
        dialog.generateClicked();
        EXPECT_EQ(GetPreferences().m_substituentOptions, c.m_word | 8) << c.m_word;
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_NE(molecule.m_rules.FindRule("Template"), nullptr);
        EXPECT_STREQ(molecule.m_rules.FindRule("Template"), "=@sn(R1)+'-'");
    }
}

TEST_F(CSuperGenerateTest, EveryCombinationBecomesANamedMoleculeOfANewDocument)
{
    // Three halogens and four groups make 3 x 4 = 12 products. With nulls each point may also stay
    // empty, which makes 4 x 5 = 20.
    const struct
    {
        bool m_nulls;
        int m_molecules;
    } cases[] = {{false, 12}, {true, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_nulls ? "nulls" : "no nulls");
        CQuorDoc& source = TemplateDocument({kHalogens, kGroups});
        CQueuedAnswers answers;
        QueueGenerate(answers, true, c.m_nulls);
        Page().generateListClicked();
        CQuorDoc* pTarget = CQuorSession::CurrentDocument();
        ASSERT_NE(pTarget, &source);
        ASSERT_EQ(pTarget->MoleculeCount(), c.m_molecules);
        EXPECT_EQ(Smiles(*pTarget).size(), static_cast<size_t>(c.m_molecules));
        std::set<std::string> names;
        for (int i = 0; i < pTarget->MoleculeCount(); ++i) {
            const CMolecule& molecule = *pTarget->GetMolecule(i);
            // The path holds the name made from the template, m_name the running number. Each is
            // checked on its own, and no attachment point may be left in a product.
            names.insert(molecule.GetPath());
            EXPECT_EQ(molecule.m_name, EntryName(i + 1));
            EXPECT_TRUE(CSuperBuildEnumerator::Points(molecule.m_geometry).empty());
        }
        EXPECT_EQ(names.size(), static_cast<size_t>(c.m_molecules)) << "uniquely named";
        EXPECT_EQ(pTarget->GetMolecule(0)->GetPath(), "fluoro-hydroxy-");
        if (c.m_nulls)
            EXPECT_EQ(Smiles(*pTarget).count("C"), 1u) << "the bare template";
        EXPECT_EQ(source.MoleculeCount(), 1);
    }
}

TEST_F(CSuperGenerateTest, GeneratingTwiceIntoTheCurrentDocumentAddsNoCopies)
{
    // The same set on both points: R1 F, R2 Cl is R1 Cl, R2 F.
    const CPointSpec same{"R2", kHalogens.m_substituents};
    CQuorDoc& document = TemplateDocument({kHalogens, same});
    // Of the nine pairs three are alike and six are mixed, and the mixed ones are three molecules
    // made twice over, so six remain. The second round finds all six in the document and leaves
    // the count at 7.
    for (int round = 0; round < 2; ++round) {
        CQueuedAnswers answers;
        QueueGenerate(answers, false, false);
        Page().generateListClicked();
        EXPECT_EQ(CQuorSession::CurrentDocument(), &document);
        // The template and the six different molecules of nine combinations.
        EXPECT_EQ(document.MoleculeCount(), 7) << round;
    }
    EXPECT_EQ(document.GetMolecule(0)->GetPath(), "template");
    for (int i = 1; i < document.MoleculeCount(); ++i)
        EXPECT_FALSE(document.GetMolecule(i)->m_name.empty());
}

TEST_F(CSuperGenerateTest, RepeatedNamesAreMadeUnique)
{
    TemplateDocument({kHalogens, kGroups});
    CQueuedAnswers answers;
    // The text holds no point name, so all twelve products get the same name. The first keeps it
    // and the others are numbered from [1] to [11].
    answers.QueueAction([](QDialog& dialog) {
        auto& generate = static_cast<CSuperGenerateListDialog&>(dialog);
        generate.m_pNewDocument->setChecked(true);
        generate.m_pGenerateNulls->setChecked(false);
        generate.m_pTemplateEdit->setText("same");
        generate.templateEditingFinished();
        generate.m_pButtonBox->button(QDialogButtonBox::Ok)->click();
    });
    answers.QueueAction([](QDialog&) {});
    Page().generateListClicked();
    CQuorDoc* pTarget = CQuorSession::CurrentDocument();
    ASSERT_EQ(pTarget->MoleculeCount(), 12);
    EXPECT_EQ(pTarget->GetMolecule(0)->GetPath(), "same");
    EXPECT_EQ(pTarget->GetMolecule(1)->GetPath(), "same[1]");
    EXPECT_EQ(pTarget->GetMolecule(11)->GetPath(), "same[11]");
}

TEST_F(CSuperGenerateTest, DatabaseNamesReplaceTheTemplateNameWhereKnown)
{
    struct CIndexGuard
    {
        ~CIndexGuard() { MoleculeNameIndex().Shutdown(); }
    } guard;
    TemplateDocument({kHalogens, kGroups});
    {
        // A first run, without an index, supplies a real product to put into the index. The block
        // ends this set of answers before the second run queues its own.
        CQueuedAnswers answers;
        QueueGenerate(answers, true, false);
        Page().generateListClicked();
    }
    // The first product goes into the index under a name of its own.
    CMolecule& first = *CQuorSession::CurrentDocument()->GetMolecule(0);
    // Unlike anything the template could give, so the source of the name can be told.
    first.SetPath("fluoromethanol");
    CTempDir database;
    CNameIndexFiles files(database.Path(), "names");
    ASSERT_TRUE(files.Add(first) && files.Close());
    MoleculeNameIndex().Start(database.Path());
    ASSERT_TRUE(MoleculeNameIndex().Wait());

    TemplateDocument({kHalogens, kGroups});
    CQueuedAnswers answers;
    answers.QueueAction([](QDialog& dialog) {
        auto& generate = static_cast<CSuperGenerateListDialog&>(dialog);
        generate.m_pNewDocument->setChecked(true);
        generate.m_pGenerateNulls->setChecked(false);
        generate.m_pUseDatabaseNames->setChecked(true);
        generate.m_pButtonBox->button(QDialogButtonBox::Ok)->click();
    });
    answers.QueueAction([](QDialog&) {});
    Page().generateListClicked();
    const CQuorDoc& target = *CQuorSession::CurrentDocument();
    ASSERT_EQ(target.MoleculeCount(), 12);
    EXPECT_EQ(target.GetMolecule(0)->GetPath(), "fluoromethanol");
    // Not in the index, so it keeps the template's name. It also shows the order of the products:
    // the first point changes fastest, from fluoro to chloro, while the second stays at hydroxy.
    EXPECT_EQ(target.GetMolecule(1)->GetPath(), "chloro-hydroxy-");
    EXPECT_NE(GetPreferences().m_substituentOptions & kSubstituentDatabaseNames, 0u);
}

TEST_F(CSuperGenerateTest, CancellingKeepsWhatWasMade)
{
    TemplateDocument({kHalogens, kGroups});
    CQueuedAnswers answers;
    // Stops at 5 of the 12 products. The new document stays open as the current one with the
    // molecules finished by then.
    QueueGenerate(answers, true, false, 5);
    Page().generateListClicked();
    CQuorDoc* pTarget = CQuorSession::CurrentDocument();
    ASSERT_EQ(pTarget->MoleculeCount(), 5);
    EXPECT_EQ(pTarget->GetMolecule(4)->m_name, "M0005");
}

TEST_F(CSuperGenerateTest, AMoleculeWithoutPointsHasNoSubstituents)
{
    // No points leaves plain methane. The command answers with one message and opens neither the
    // options nor the progress dialog.
    TemplateDocument({});
    CQueuedAnswers answers;
    answers.Queue("OK");
    Page().generateListClicked();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find("No Substituents"), std::string::npos);
    EXPECT_EQ(CQuorSession::CurrentDocument()->MoleculeCount(), 1);
}

TEST_F(CSuperGenerateTest, CancelledDialogGeneratesNothing)
{
    // Rejecting must neither open a new document nor add to this one, so both the current document
    // and its count are checked.
    CQuorDoc& document = TemplateDocument({kHalogens, kGroups});
    CQueuedAnswers answers;
    answers.Queue("reject");
    Page().generateListClicked();
    EXPECT_EQ(CQuorSession::CurrentDocument(), &document);
    EXPECT_EQ(document.MoleculeCount(), 1);
}
