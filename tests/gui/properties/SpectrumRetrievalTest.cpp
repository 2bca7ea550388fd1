// Reference spectra fetched from a local https server the test starts: which
// molecules are asked for, the addresses, the questions, what is read into
// the molecules and where a scan stops.
#include "gui/properties/SpectrumRetrieval.h"

#include "HttpsTestServer.h"
#include "NameIndexFiles.h"
#include "PreferencesGuard.h"
#include "SpectraTestSupport.h"
#include "TempDir.h"
#include "core/model/ChangeBits.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/NameDatabase.h"
#include "gui/dialogs/HttpWindow.h"
#include "gui/document/ErrorLog.h"
#include "gui/properties/SpectraIRWidget.h"
#include "gui/properties/SpectraNMRWidget.h"
#include "gui/properties/SpectraUVvisWidget.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QUrl>

#include <functional>
#include <sstream>

namespace {

// The C before %cas is plain text, so ethanol's number 64175 gives JCAMP=C64175. The IR and UV-vis
// addresses share this query and differ only in what replaces %type: IR or UVVis.
const std::string kIRQuery = "?JCAMP=C%cas&Index=0&Type=%type";
// Here %inchi takes the percent-encoded InChI and %type the isotope name, 13C for nucleus 6.
const std::string kNMRQuery = "?nmrshiftdbaction=exportcmlbyinchi&inchi=%inchi&spectrumtype=%type";

// An absorbance spectrum of three points, as JCAMP-DX writes pairs.
const std::string kInfraredJcamp = "##TITLE=ethanol\n##JCAMP-DX=4.24\n"
                                   "##DATA TYPE=INFRARED SPECTRUM\n##XUNITS=1/CM\n"
                                   "##YUNITS=ABSORBANCE\n##NPOINTS=3\n##XYPOINTS=(XY..XY)\n"
                                   "3000.5 0.25\n2000 0.5\n1000 0.125\n##END=\n";
// The units are 1/CM as in the infrared sample, so the DATA TYPE line is what sets this spectrum
// apart when it is served in answer to an IR request.
const std::string kUVvisJcamp = "##TITLE=ethanol\n##JCAMP-DX=4.24\n"
                                "##DATA TYPE=UV/VIS SPECTRUM\n##XUNITS=1/CM\n"
                                "##YUNITS=ABSORBANCE\n##NPOINTS=2\n##XYPOINTS=(XY..XY)\n"
                                "50000 0.5\n40000 0.25\n##END=\n";
// There is no white space between the tags. The test of the log relies on this when it works out
// the logged text by breaking the line at every "><".
const std::string kCarbonXml = "<?xml version=\"1.0\"?><cml><spectrum type=\"13C\">"
                               "<peak xValue=\"18.1\" peakHeight=\"1\"/>"
                               "<peak xValue=\"57.8\" peakHeight=\"0.8\"/></spectrum></cml>";

// Returns a copy of the property's values and sets rows. A molecule without the property gives an
// empty vector, so a comparison fails instead of reading through a null pointer.
std::vector<double> Values(const CMolecule& molecule, const std::string& key, int32_t& rows)
{
    int32_t columns = 0;
    const std::vector<double>* pValues = molecule.m_properties.GetValues(key, rows, columns);
    return pValues != nullptr ? *pValues : std::vector<double>{};
}

// Runs the action once on the next download dialog, when its first bytes came.
class COnFirstProgress : public QObject
{
public:
    // The filter sits on the application because the dialog is created inside the call under test,
    // where the test has no pointer to it. This object must stay alive until that call returns, as
    // its destructor takes the filter away.
    explicit COnFirstProgress(std::function<void(HttpWindow&)> action) : m_action(std::move(action))
    {
        qApp->installEventFilter(this);
    }
    ~COnFirstProgress() override { qApp->removeEventFilter(this); }

    // The download is looked up when the dialog is shown, and its progress signal is connected to
    // the action. The queued connection runs the action from the event loop, not inside the
    // signal, so an action that cancels does not act on the download while it is still reporting.
    // Single-shot drops the connection after the first signal. The result is false so that the
    // dialog still gets its events.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        auto* pWindow = qobject_cast<HttpWindow*>(pWatched);
        if (pWindow != nullptr && pEvent->type() == QEvent::Show && m_action) {
            auto* pDownload = pWindow->findChild<CHttpsDownload*>();
            connect(
                pDownload, &CHttpsDownload::progress, pWindow,
                [this, pWindow] { m_action(*pWindow); },
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        return false;
    }

private:
    std::function<void(HttpWindow&)> m_action;
};

// Each test starts with its own server, and with preferences that lead every kind of spectrum to
// it. The tests compare three records: the questions asked, the requests in the server's log and
// the values stored in the molecules.
class CSpectrumRetrievalTest : public CSpectraFixture
{
protected:
    // Each kind of spectrum has a path of its own, so the request log shows which address was
    // used. A test that needs another address sets the preference again before it fetches.
    CSpectrumRetrievalTest()
    {
        EXPECT_TRUE(m_server.IsRunning());
        CPreferences& preferences = GetPreferences();
        preferences.m_irUrl = Url("/files/ir.jdx", kIRQuery);
        preferences.m_uvUrl = Url("/files/uv.jdx", kIRQuery);
        preferences.m_nmrUrl = Url("/files/nmr.xml", kNMRQuery);
    }
    // The name index is shared by the whole process, so ethanol would still be known in the next
    // test if it were not cleared. This body runs before the members are destroyed, so the index
    // is shut down while its folder m_indexDir still exists.
    ~CSpectrumRetrievalTest() override
    {
        MoleculeNameIndex().Shutdown();
        MoleculeNameIndex().Clear();
    }

    // The query is added after the server has made its address, so the placeholders in it stay as
    // written for the code under test to replace.
    std::string Url(const std::string& path, const std::string& query) const
    {
        return m_server.Url(QString::fromStdString(path)).toStdString() + query;
    }

    // The molecular database knows ethanol by its CAS number, 64-17-5.
    void IndexEthanol()
    {
        // Writes an index holding this one molecule, then loads it. The CAS number is stored
        // without its hyphens, as 64175, and the wait makes sure that the index is loaded before a
        // test looks anything up.
        CMolecule ethanol("ethanol", "ethanol");
        ASSERT_EQ(ethanol.ReadSmiles("CCO", ""), "");
        CNameIndexFiles files(m_indexDir.Path(), "spectra");
        CIndexFixtureFields fields;
        fields.m_cas = 64175;
        ASSERT_TRUE(files.Add(ethanol, fields) && files.Close());
        MoleculeNameIndex().Start(m_indexDir.Path());
        ASSERT_TRUE(MoleculeNameIndex().Wait());
    }

    // A new current document of the molecules, named M0001 on; the first in focus.
    CQuorDoc& Molecules(const std::vector<std::string>& smiles)
    {
        // An empty SMILES string is not read, which leaves the molecule as NewMolecule made it.
        // This gives large documents cheaply.
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (size_t i = 0; i < smiles.size(); ++i) {
            CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
            if (!smiles[i].empty())
                EXPECT_EQ(pMolecule->ReadSmiles(smiles[i], ""), "");
        }
        m_session.SetCurrent(pDocument);
        return *pDocument;
    }

    // The paths of the requests so far, query included.
    std::vector<std::string> Requests() const
    {
        // Takes the text between "GET " and the last space of a log line: in "GET /a b" the last
        // space is at 6, so 6 - 4 = 2 characters from position 4 give "/a". Lines that do not
        // start with GET are skipped. The log grows during a test, so a test with several cases
        // compares counts before and after.
        std::vector<std::string> paths;
        std::istringstream log(m_server.Requests());
        std::string line;
        while (std::getline(log, line))
            if (line.rfind("GET ", 0) == 0)
                paths.push_back(line.substr(4, line.rfind(' ') - 4));
        return paths;
    }

    // The final line break is part of the question's text, and the tests compare the whole text.
    static std::string Missing(const std::string& name)
    {
        return "Experimental data not available for: " + name + "\n";
    }

    CSpectraIRWidget& IR() { return *m_panel.IRWidget(); }
    CSpectraNMRWidget& NMR() { return *m_panel.NMRWidget(); }
    CSpectraUVvisWidget& UVvis() { return *m_panel.UVvisWidget(); }

    // Being a member, the guard is constructed before the constructor's body changes the
    // addresses, and so meets the preferences as they were.
    CPreferencesGuard m_preferences;
    CHttpsTestServer m_server;
    CTempDir m_indexDir;
};

TEST(SpectrumAddress, ValuesAreEncodedAndReplacedAsText)
{
    struct Case
    {
        std::string m_template;
        std::string m_value;
        std::string m_address;
    };
    // The characters / + = & and the blank have a meaning in a query and must be encoded, or a
    // value such as x=y&z would add a parameter of its own. The third case has the placeholder
    // twice and both are replaced. In the fourth the value itself contains %inchi: it must come
    // out as %25inchi and not be replaced again, and %d must not be taken for a format.
    const Case cases[] = {
        {"https://h/p?inchi=%inchi&t=1", "1S/CH4/h1H4", "https://h/p?inchi=1S%2FCH4%2Fh1H4&t=1"},
        {"https://h/p?a=%inchi", "1S/H3N/h1H3/p+1", "https://h/p?a=1S%2FH3N%2Fh1H3%2Fp%2B1"},
        {"https://h/p?a=%inchi&b=%inchi", "x=y&z", "https://h/p?a=x%3Dy%26z&b=x%3Dy%26z"},
        {"https://h/p?a=%inchi", "%inchi %d", "https://h/p?a=%25inchi%20%25d"},
        {"https://h/p?a=%cas", "64175", "https://h/p?a=64175"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_template + " " + c.m_value);
        const std::string placeholder =
            c.m_template.find("%cas") != std::string::npos ? "%cas" : "%inchi";
        EXPECT_EQ(SpectrumAddress(c.m_template, placeholder, c.m_value), c.m_address);
    }
}

TEST_F(CSpectrumRetrievalTest, AFocusMoleculeHoldingTheSpectrumFetchesNothing)
{
    CQuorDoc& document = Molecules({"CCO", "C"});
    // The property's presence alone counts here: it has 2 rows and 1 column, and no source values
    // are given. The second molecule lacks it, yet nothing is fetched for that one either, because
    // the focus molecule decides whether a scan starts.
    document.GetFocus()->m_properties.SetValues("IR_EXPERIMENTAL", 2, 1, nullptr);
    m_panel.UpdateSpectra();
    CQueuedAnswers answers;
    EXPECT_TRUE(IR().RetrieveExperimental());
    EXPECT_EQ(IR().ExperimentalButton()->text(), "Draw Experimental");
    EXPECT_TRUE(answers.Asked().empty());
    EXPECT_TRUE(Requests().empty());
}

// Methane and water are not in the index, so they have no CAS number to ask with and are reported
// without a request. Only ethanol reaches the server.
TEST_F(CSpectrumRetrievalTest, OnlyTheIndexedMoleculeIsDownloadedAndRead)
{
    IndexEthanol();
    m_server.AddFile("ir.jdx", kInfraredJcamp);
    CQuorDoc& document = Molecules({"C", "CCO", "O"});
    CQueuedAnswers answers;
    // One answer for each of the two molecules that will be reported missing.
    answers.Queue("OK");
    answers.Queue("OK");
    IR().experimentalClicked();

    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[0].m_text, Missing("M0001"));
    // Cancel is offered while molecules remain to be scanned. M0003 is the last one, so its box
    // has OK alone.
    EXPECT_EQ(answers.Asked()[0].m_buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(answers.Asked()[1].m_text, Missing("M0003"));
    EXPECT_EQ(answers.Asked()[1].m_buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(Requests(), std::vector<std::string>{"/files/ir.jdx?JCAMP=C64175&Index=0&Type=IR"});

    const CMolecule& ethanol = *document.GetMolecule(1);
    int32_t rows = 0;
    // The file lists x and y in pairs, but the property holds all positions first and then all
    // absorbances: row 0 is 3000.5, 2000, 1000 and row 1 is 0.25, 0.5, 0.125.
    EXPECT_EQ(Values(ethanol, "IR_EXPERIMENTAL", rows),
              (std::vector<double>{3000.5, 2000, 1000, 0.25, 0.5, 0.125}));
    EXPECT_EQ(rows, 2);
    // The molecule must be marked as changed in its properties as well as hold the values.
    EXPECT_NE(ethanol.m_modified & CHANGE_PROPERTIES, 0u);
    // Something was read: the focus molecule's experimental curve is drawn.
    EXPECT_EQ(PlotCurves(), (std::vector<std::vector<std::string>>{{"IR_EXPERIMENTAL"}}));
    EXPECT_EQ(IR().ExperimentalButton()->text(), "Delete Experimental");
}

TEST_F(CSpectrumRetrievalTest, UVvisAsksForItsOwnType)
{
    IndexEthanol();
    m_server.AddFile("uv.jdx", kUVvisJcamp);
    CQuorDoc& document = Molecules({"CCO"});
    CQueuedAnswers answers;
    UVvis().experimentalClicked();
    EXPECT_EQ(Requests(),
              std::vector<std::string>{"/files/uv.jdx?JCAMP=C64175&Index=0&Type=UVVis"});
    int32_t rows = 0;
    // Two points in two rows, positions and absorbances, make four values.
    EXPECT_EQ(Values(*document.GetFocus(), "UVVIS_EXPERIMENTAL", rows).size(), 4u);
    EXPECT_EQ(PlotCurves(), (std::vector<std::vector<std::string>>{{"UVVIS_EXPERIMENTAL"}}));
    EXPECT_EQ(UVvis().ExperimentalButton()->text(), "Delete Experimental");
}

// Methane comes first and is missing, so the question appears before ethanol is reached. Ethanol
// is indexed and its file is on the server, so the empty request log shows that Cancel ended the
// scan.
TEST_F(CSpectrumRetrievalTest, CancelAtTheFirstQuestionStopsBeforeAnyDownload)
{
    IndexEthanol();
    m_server.AddFile("ir.jdx", kInfraredJcamp);
    Molecules({"C", "CCO"});
    CQueuedAnswers answers;
    answers.Queue("Cancel");
    IR().experimentalClicked();
    EXPECT_EQ(answers.Asked().size(), 1u);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(PlotCurves().empty());
    EXPECT_EQ(IR().ExperimentalButton()->text(), "Draw Experimental");
}

TEST_F(CSpectrumRetrievalTest, LargeDocumentsAreScannedFromTheFocusMolecule)
{
    // The empty file makes every download succeed without a spectrum, so each scanned molecule
    // leaves one request and one question to count.
    m_server.AddFile("nmr.xml", "");
    CQuorDoc& document = Molecules(std::vector<std::string>(250, ""));
    struct Case
    {
        int m_focus;
        int m_first;
        int m_count;
    };
    // From index 200 only 50 of the 250 molecules are left, so the scan ends with the document, at
    // M0250. From index 10 there are 240 left, but the scan stops after 100 of them, at M0110.
    for (const Case& c : {Case{200, 200, 50}, Case{10, 10, 100}}) {
        SCOPED_TRACE(c.m_focus);
        document.SetFocusIndex(c.m_focus);
        const size_t before = Requests().size();
        CQueuedAnswers answers;
        for (int i = 0; i < c.m_count; ++i)
            answers.Queue("OK");
        EXPECT_FALSE(NMR().RetrieveExperimental(1));
        EXPECT_EQ(Requests().size() - before, static_cast<size_t>(c.m_count));
        ASSERT_EQ(answers.Asked().size(), static_cast<size_t>(c.m_count));
        for (int i = 0; i < c.m_count; ++i) {
            char name[8];
            // The index counts from 0 and the names from 1: focus 200 with i = 0 gives M0201. Four
            // digits and the M fit the buffer with its closing zero.
            std::snprintf(name, sizeof name, "M%04d", c.m_first + i + 1);
            EXPECT_EQ(answers.Asked()[static_cast<size_t>(i)].m_text, Missing(name));
        }
        // The last molecule of the scan has the box with OK alone, also where the limit of 100
        // ends the scan and the document goes on.
        EXPECT_EQ(answers.Asked().back().m_buttons.size(), 1u);
        EXPECT_EQ(answers.Asked().front().m_buttons.size(), 2u);
    }
}

TEST_F(CSpectrumRetrievalTest, NMRAsksByTheEncodedInChIAndLogsTheAnswerInTestMode)
{
    m_server.AddFile("nmr.xml", kCarbonXml);
    GetPreferences().m_testMode = 1;
    CQuorDoc& document = Molecules({"CCO"});
    const std::string inchi = document.GetFocus()->GetInChI();
    // The InChI comes without its "InChI=" prefix, and goes into the address in that form.
    ASSERT_EQ(inchi.rfind("1S/C2H6O/", 0), 0u) << inchi;
    CQueuedAnswers answers;
    EXPECT_TRUE(NMR().RetrieveExperimental(6));

    const std::vector<std::string> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string head = "/files/nmr.xml?nmrshiftdbaction=exportcmlbyinchi&inchi=";
    const std::string tail = "&spectrumtype=13C";
    ASSERT_EQ(requests[0].rfind(head, 0), 0u) << requests[0];
    ASSERT_GT(requests[0].size(), head.size() + tail.size());
    ASSERT_EQ(requests[0].substr(requests[0].size() - tail.size()), tail) << requests[0];
    // What lies between the known head and tail is the InChI as sent. It must hold none of the
    // reserved characters, and decoding it must give back the molecule's own InChI.
    const std::string sent =
        requests[0].substr(head.size(), requests[0].size() - head.size() - tail.size());
    EXPECT_EQ(sent.find_first_of("/,=&+"), std::string::npos) << sent;
    EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(sent)).toStdString(), inchi);

    int32_t rows = 0;
    EXPECT_EQ(Values(*document.GetFocus(), "NMR_EXP_6", rows),
              (std::vector<double>{18.1, 57.8, 1, 0.8}));
    std::string logged = kCarbonXml;
    ReplaceAll(logged, "><", ">\n<");
    EXPECT_EQ(ErrorLogText(), logged);
    // Calling RetrieveExperimental directly reads the spectrum but draws nothing, so the button
    // still offers to draw. The plots in the other tests come from experimentalClicked.
    EXPECT_EQ(NMR().ExperimentalButton(6)->text(), "Draw Experimental");
}

TEST_F(CSpectrumRetrievalTest, AnswersWithoutASpectrumCountAsMissing)
{
    IndexEthanol();
    struct Case
    {
        const char* m_name;
        int m_nucleus; // 0: IR
        std::string m_body;
        bool m_read;
    };
    // A download that succeeds can still hold nothing usable: no data, the wrong kind of spectrum
    // or the wrong nucleus. The words "No such molecule" outweigh even a valid carbon spectrum in
    // the same answer. One good answer of each kind shows that the refusals are not due to the
    // set-up.
    const Case cases[] = {
        {"empty JCAMP-DX", 0, "", false},
        {"JCAMP-DX without data", 0, "##TITLE=nothing\n##END=\n", false},
        {"a UV-vis spectrum for IR", 0, kUVvisJcamp, false},
        {"an IR spectrum", 0, kInfraredJcamp, true},
        {"empty NMR", 6, "", false},
        {"no such molecule", 6, "<html><body>No such molecule</body></html>", false},
        {"no such molecule beside a spectrum", 6, kCarbonXml + "No such molecule", false},
        {"a proton spectrum for carbon", 6, "<spectrum type='1H'><peak xValue='1'/></spectrum>",
         false},
        {"a carbon spectrum", 6, kCarbonXml, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_server.AddFile(c.m_nucleus == 0 ? "ir.jdx" : "nmr.xml", c.m_body);
        // Every case needs a new molecule, as one that already holds the spectrum would fetch
        // nothing.
        Molecules({"CCO"});
        CQueuedAnswers answers;
        if (!c.m_read)
            answers.Queue("OK");
        const bool read =
            c.m_nucleus == 0 ? IR().RetrieveExperimental() : NMR().RetrieveExperimental(6);
        EXPECT_EQ(read, c.m_read);
        if (!c.m_read) {
            ASSERT_EQ(answers.Asked().size(), 1u);
            EXPECT_EQ(answers.Asked()[0].m_text, Missing("M0001"));
        }
        ASSERT_TRUE(CloseAllDiscarding(m_session));
    }
}

TEST_F(CSpectrumRetrievalTest, AFailedDownloadEndsTheScan)
{
    const std::string port = std::to_string(m_server.Port());
    struct Case
    {
        const char* m_name;
        std::string m_template;
        std::string m_box;
        size_t m_requests;
    };
    // An unknown file is asked for once and answered with 404, while a plain http address is
    // refused before anything is sent, hence 0 requests. The second message names scheme and host
    // but neither port nor path.
    const Case cases[] = {
        {"status 404", Url("/files/missing.xml", kNMRQuery), "Download failed: Not Found.", 1},
        {"plain http", "http://127.0.0.1:" + port + "/files/nmr.xml" + kNMRQuery,
         "Only https addresses are supported: http://127.0.0.1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        GetPreferences().m_nmrUrl = c.m_template;
        // The second molecule would bring another request or question if the scan went on. One box
        // in all shows that the failure ended it.
        Molecules({"CCO", "C"});
        const size_t before = Requests().size();
        CQueuedAnswers answers;
        answers.Queue("OK");
        EXPECT_FALSE(NMR().RetrieveExperimental(1));
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_text, c.m_box);
        EXPECT_EQ(Requests().size() - before, c.m_requests);
        ASSERT_TRUE(CloseAllDiscarding(m_session));
    }
}

TEST_F(CSpectrumRetrievalTest, TheButtonSaysScanningWhileAnAnswerIsSlow)
{
    IndexEthanol();
    GetPreferences().m_irUrl = Url("/slow", kIRQuery);
    Molecules({"CCO"});
    m_panel.UpdateSpectra();
    std::string during;
    // Runs while experimentalClicked is still waiting in the download dialog, the only time when
    // the button's text during a scan can be read. Clicking Cancel then lets that call return.
    const COnFirstProgress cancel([&](HttpWindow& window) {
        during = IR().ExperimentalButton()->text().toStdString();
        window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    CQueuedAnswers answers;
    answers.Queue("OK");
    IR().experimentalClicked();
    EXPECT_EQ(during, "Scanning...");
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Download aborted by user.");
    // The button must return to its former text after an aborted scan too, or it would go on
    // saying that it scans.
    EXPECT_EQ(IR().ExperimentalButton()->text(), "Draw Experimental");
    EXPECT_TRUE(PlotCurves().empty());
}

} // namespace
