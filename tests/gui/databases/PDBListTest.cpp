#include "gui/databases/PDBList.h"

#include "GuiTestSupport.h"
#include "HttpsTestServer.h"
#include "PreferencesGuard.h"
#include "SettingsPathGuard.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/databases/DBOptionsSheet.h"
#include "gui/dialogs/HttpsDownload.h"
#include "gui/document/QuorDoc.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// PDB text of the models, model i (from 0) with i + 1 atoms, each in a MODEL
// block when there is more than one.
std::string PdbText(int models, const std::string& firstLine = "HEADER    TEST ENTRY")
{
    std::string text = firstLine + "\n";
    for (int model = 0; model < models; ++model) {
        if (models > 1)
            text += "MODEL     " + std::to_string(model + 1) + "\n";
        for (int atom = 0; atom <= model; ++atom) {
            char line[96];
            std::snprintf(line, sizeof line,
                          "ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n",
                          atom + 1, atom + 1, 1.5 * atom, 0.0, 0.0);
            text += line;
        }
        if (models > 1)
            text += "ENDMDL\n";
    }
    return text + "END\n";
}

class CPDBListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.IsRunning());
        RegisterSearchHitType();
        SetTemplate("/files/%s.pdb");
        QObject::connect(&m_list, &CPDBList::hitAdded, &m_list, &CPDBList::AppendHitRow);
        QObject::connect(&m_list, &CPDBList::hitsChanged,
                         [this](int hits) { m_hitsChanged.push_back(hits); });
        QObject::connect(&m_list, &CPDBList::progressChanged,
                         [this](int percent) { m_progress.push_back(percent); });
        QObject::connect(&m_list, &CPDBList::complete,
                         [this](bool stopped) { m_complete.push_back(stopped); });
    }

    void SetTemplate(const QString& path)
    {
        GetPreferences().m_pdbUrl = m_server.Url(path).toStdString();
    }

    // Searches for the id and waits for complete.
    void RunSearch(const std::string& id)
    {
        m_hitsChanged.clear();
        m_progress.clear();
        m_complete.clear();
        m_list.m_searchText = id;
        ASSERT_EQ(m_list.Search(nullptr), 0);
        while (m_complete.empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_FALSE(m_list.IsSearching());
    }

    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < m_list.rowCount(); ++row)
            rows.push_back(m_list.item(row, 0)->text().toStdString());
        return rows;
    }

    int CountRequests() const
    {
        const std::string log = m_server.Requests();
        int count = 0;
        for (size_t at = log.find("GET "); at != std::string::npos; at = log.find("GET ", at + 1))
            ++count;
        return count;
    }

    CPreferencesGuard m_preferences;
    CHttpsTestServer m_server;
    CPDBList m_list;
    std::vector<int> m_hitsChanged;
    std::vector<int> m_progress;
    std::vector<bool> m_complete;
};

TEST_F(CPDBListTest, ThreeModelsGiveOneRowEach)
{
    m_server.AddFile("1ABC.pdb", PdbText(3));
    SetTemplate("/files/%s.pdb?format=PDB&pdbId=%s");
    CQueuedAnswers answers;
    RunSearch("1ABC");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1ABC", "1ABC[1]", "1ABC[2]"}));
    EXPECT_EQ(m_hitsChanged, (std::vector<int>{1, 2, 3}));
    ASSERT_FALSE(m_progress.empty());
    EXPECT_EQ(m_progress.back(), 100);
    EXPECT_EQ(m_list.Progress(), 100);
    EXPECT_EQ(m_complete, std::vector<bool>{false});
    EXPECT_EQ(m_list.HitCount(), 3);
    EXPECT_TRUE(answers.Asked().empty());
    const std::string requests = m_server.Requests();
    EXPECT_EQ(requests.rfind("GET /files/1ABC.pdb?format=PDB&pdbId=1ABC HTTP/1.1\n", 0), 0u)
        << requests;
    EXPECT_NE(requests.find("\nUser-Agent: Quorvat-Application\n"), std::string::npos);
    EXPECT_NE(requests.find("\nAccept: text/*\n"), std::string::npos);

    m_list.setCurrentCell(1, 0);
    EXPECT_EQ(m_list.CurrentPdbId().toStdString(), "1ABC[1]");
}

TEST_F(CPDBListTest, BodiesAreReadOrReportedAsNotFound)
{
    struct CCase
    {
        const char* m_name;
        std::string m_body; // none: no such file, a 404
        bool m_serve;
        std::vector<std::string> m_rows;
        std::string m_box; // empty: no box
    };
    const CCase cases[] = {
        {"lower-case header", PdbText(1, "header    test entry"), true, {"1ABC"}, ""},
        {"a body of remarks",
         PdbText(1, "REMARK   1 no entry"),
         true,
         {},
         "Server: 127.0.0.1\nPDB id 1ABC not found.\n"},
        {"a first model without atoms",
         "HEADER    EMPTY\nEND\n",
         true,
         {},
         "Server: 127.0.0.1\nPDB entry 1ABC holds no atoms.\n"},
        {"status 404", "", false, {}, "Download failed: Not Found.\n"},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.m_name);
        m_server.AddFile("1ABC.pdb", test.m_body);
        if (!test.m_serve)
            SetTemplate("/files/%s.missing");
        else
            SetTemplate("/files/%s.pdb");
        CQueuedAnswers answers;
        if (!test.m_box.empty())
            answers.Queue("OK");
        m_list.setRowCount(0);
        RunSearch("1ABC");
        EXPECT_EQ(Rows(), test.m_rows);
        EXPECT_EQ(m_complete, std::vector<bool>{false});
        EXPECT_EQ(m_list.SearchFailed(), !test.m_box.empty());
        EXPECT_EQ(m_progress.back(), 100);
        if (test.m_box.empty()) {
            EXPECT_TRUE(answers.Asked().empty());
        } else {
            ASSERT_EQ(answers.Asked().size(), 1u);
            EXPECT_EQ(answers.Asked()[0].m_text, test.m_box);
        }
    }
}

// Nothing is sent for an id that is not one or an address that is not https;
// a user name and password of the address appear in no message.
TEST_F(CPDBListTest, RefusedRequestsSendNothing)
{
    const QString port = QString::number(m_server.Port());
    struct CCase
    {
        std::string m_id;
        QString m_template;
        std::string m_box;
        int m_requests;
    };
    const QString secret = "https://reader:secret@127.0.0.1:" + port;
    const CCase cases[] = {
        {"1abc&x=y", m_server.Url("/files/%s.pdb"), "Not a PDB identifier: 1abc&x=y\n", 0},
        {"../x", m_server.Url("/files/%s.pdb"), "Not a PDB identifier: ../x\n", 0},
        {"1ab/c", m_server.Url("/files/%s.pdb"), "Not a PDB identifier: 1ab/c\n", 0},
        {"", m_server.Url("/files/%s.pdb"), "Not a PDB identifier: \n", 0},
        {"abcd", m_server.Url("/files/%s.pdb"), "Not a PDB identifier: abcd\n", 0},
        {"1ABC", "http://127.0.0.1:" + port + "/files/%s.pdb",
         "Only https addresses are supported: http://127.0.0.1\n", 0},
        {"1ABC", "ftp://reader:secret@127.0.0.1/%s",
         "Only https addresses are supported: "
         "ftp://127.0.0.1\n",
         0},
        {"pdb_00001abc", secret + "/files/%s.pdb", "Download failed: Not Found.\n", 1},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.m_id + " " + test.m_template.toStdString());
        const int before = CountRequests();
        GetPreferences().m_pdbUrl = test.m_template.toStdString();
        CQueuedAnswers answers;
        answers.Queue("OK");
        RunSearch(test.m_id);
        EXPECT_EQ(m_complete, std::vector<bool>{false});
        EXPECT_TRUE(m_list.SearchFailed());
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_text, test.m_box);
        EXPECT_EQ(CountRequests() - before, test.m_requests);
    }
}

// Transfers that fail once the server has answered 200 say what failed (a
// body inflating beyond reason is the HTTP window's case: its server takes
// seconds to make it), and a server that goes quiet (before its answer or
// within its body) ends the search after the inactivity time-out.
TEST_F(CPDBListTest, TransfersThatBreakOffOrGoQuietSayWhatFailed)
{
    const std::string broken = "Download failed: the transfer failed after the server's answer "
                               "began: ";
    const std::string quiet = "Download failed: no data from the server for 0.5 s.\n";
    struct CCase
    {
        const char* m_path;
        std::string m_box; // its start for a broken transfer
        CHttpsDownload::Outcome m_outcome;
    };
    const CCase cases[] = {
        {"/short?id=%s", broken, CHttpsDownload::Outcome::NetworkError},
        {"/silent?id=%s", quiet, CHttpsDownload::Outcome::TimedOut},
        {"/slow?id=%s", quiet, CHttpsDownload::Outcome::TimedOut},
    };
    auto* pDownload = m_list.findChild<CHttpsDownload*>();
    ASSERT_NE(pDownload, nullptr);
    pDownload->SetInactivityTimeout(std::chrono::milliseconds(500));
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.m_path);
        SetTemplate(test.m_path);
        CQueuedAnswers answers;
        answers.Queue("OK");
        RunSearch("1ABC");
        EXPECT_EQ(pDownload->Result(), test.m_outcome);
        EXPECT_EQ(m_complete, std::vector<bool>{false});
        EXPECT_TRUE(m_list.SearchFailed());
        EXPECT_EQ(m_list.rowCount(), 0);
        ASSERT_EQ(answers.Asked().size(), 1u);
        const std::string& said = answers.Asked()[0].m_text;
        EXPECT_EQ(said.substr(0, test.m_box.size()), test.m_box) << said;
        if (test.m_box == broken)
            EXPECT_GT(said.size(), broken.size() + 2) << said; // the client's reason follows
    }
}

// A search ends only through its own request: one made just after the
// server's certificate became trusted, or after the served file changed,
// reaches the server and reads what it serves then.
TEST_F(CPDBListTest, EverySearchReachesTheServerAfterTrustOrTheFileChanged)
{
    m_server.AddFile("1ABC.pdb", PdbText(2));
    const QList<QSslCertificate> trusted = m_server.Certificates();
    SetExtraCaCertificates({});
    {
        CQueuedAnswers answers;
        answers.Queue("OK");
        RunSearch("1ABC");
        EXPECT_TRUE(m_list.SearchFailed());
        EXPECT_EQ(CountRequests(), 0);
    }
    SetExtraCaCertificates(trusted);
    const struct
    {
        int m_models;
        std::vector<std::string> m_rows;
    } steps[] = {{2, {"1ABC", "1ABC[1]"}}, {3, {"1ABC", "1ABC[1]", "1ABC[2]"}}, {1, {"1ABC"}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.m_models);
        const int before = CountRequests();
        m_server.AddFile("1ABC.pdb", PdbText(step.m_models));
        m_list.setRowCount(0);
        CQueuedAnswers answers;
        RunSearch("1ABC");
        EXPECT_FALSE(m_list.SearchFailed());
        EXPECT_EQ(CountRequests() - before, 1);
        EXPECT_EQ(Rows(), step.m_rows);
        EXPECT_TRUE(answers.Asked().empty());
    }
}

TEST_F(CPDBListTest, StopAbortsTheRequestAndCompletesStopped)
{
    SetTemplate("/slow?id=%s");
    auto* pDownload = m_list.findChild<CHttpsDownload*>();
    ASSERT_NE(pDownload, nullptr);
    QObject::connect(pDownload, &CHttpsDownload::progress, &m_list, &CPDBList::StopSearch,
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    CQueuedAnswers answers;
    answers.Queue("OK");
    RunSearch("1ABC");
    EXPECT_EQ(m_complete, std::vector<bool>{true});
    EXPECT_TRUE(m_list.IsStopRequested());
    EXPECT_EQ(m_list.rowCount(), 0);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_title, "PBD http request");
    EXPECT_EQ(answers.Asked()[0].m_text, "Operation canceled");
}

TEST_F(CPDBListTest, RetrieveTakesTheModelOfTheRowAfterSorting)
{
    m_server.AddFile("1ABC.pdb", PdbText(3));
    RunSearch("1ABC");
    ASSERT_EQ(m_list.rowCount(), 3);
    m_list.sortByColumn(0, Qt::DescendingOrder);
    ASSERT_EQ(m_list.item(0, 0)->text().toStdString(), "1ABC[2]");

    CQuorDoc document;
    const int before = document.MoleculeCount();
    ASSERT_TRUE(m_list.Retrieve(&document, 0));
    ASSERT_TRUE(m_list.Retrieve(&document, 0));
    ASSERT_EQ(document.MoleculeCount(), before + 2);
    CMolecule* pFirst = document.GetMolecule(before);
    CMolecule* pSecond = document.GetMolecule(before + 1);
    EXPECT_EQ(pFirst->NumberOfAtoms(), 3); // model 2 has three atoms
    EXPECT_EQ(pSecond->NumberOfAtoms(), 3);
    EXPECT_EQ(document.GetFocus(), pSecond);
    EXPECT_NE(pFirst->GetPath(), pSecond->GetPath());
    EXPECT_EQ(pFirst->GetPath().rfind("1ABC[2]", 0), 0u) << pFirst->GetPath();

    EXPECT_FALSE(m_list.Retrieve(&document, 3));
    EXPECT_FALSE(m_list.Retrieve(&document, -1));
    EXPECT_EQ(document.MoleculeCount(), before + 2);

    CMolecule preview("", "");
    m_list.LoadHit(&preview, "1");
    EXPECT_EQ(preview.NumberOfAtoms(), 2);
    m_list.LoadHit(&preview, "3");
    EXPECT_EQ(preview.NumberOfAtoms(), 0);
}

// The first model's read both counts the models and is listed: each row
// holds its own model, and each model's warnings are shown once.
TEST_F(CPDBListTest, EachRowHoldsItsModelAndEachWarningComesOnce)
{
    const std::string badAtom =
        "ATOM     99  CB  ALA A  99        oops   0.000   0.000  1.00  0.00           C\n";
    struct CCase
    {
        const char* m_name;
        int m_models;
        std::vector<int> m_badModels; // from 0
    };
    const CCase cases[] = {
        {"one model, a bad atom", 1, {0}},
        {"three models, a bad atom in the first", 3, {0}},
        {"three models, bad atoms in the first and last", 3, {0, 2}},
        {"three models, a bad atom in the second", 3, {1}},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.m_name);
        std::string text = PdbText(test.m_models);
        // Each bad atom goes before its model's first atom line.
        std::vector<std::string::size_type> starts;
        for (auto at = text.find("ATOM      1 "); at != std::string::npos;
             at = text.find("ATOM      1 ", at + 1))
            starts.push_back(at);
        ASSERT_EQ(static_cast<int>(starts.size()), test.m_models);
        for (auto model = test.m_badModels.rbegin(); model != test.m_badModels.rend(); ++model)
            text.insert(starts[*model], badAtom);
        m_server.AddFile("1ABC.pdb", text);
        m_list.setRowCount(0);
        CQueuedAnswers answers;
        for (std::size_t box = 0; box < test.m_badModels.size(); ++box)
            answers.Queue("OK");
        RunSearch("1ABC");
        EXPECT_FALSE(m_list.SearchFailed());
        ASSERT_EQ(m_list.rowCount(), test.m_models);

        CQuorDoc document;
        for (int row = 0; row < test.m_models; ++row) {
            ASSERT_TRUE(m_list.Retrieve(&document, row));
            const CMolecule* pModel = document.GetMolecule(document.MoleculeCount() - 1);
            EXPECT_EQ(pModel->NumberOfAtoms(), row + 1) << "row " << row;
            const std::string name = row == 0 ? "1ABC" : "1ABC[" + std::to_string(row) + "]";
            EXPECT_EQ(pModel->GetPath().rfind(name, 0), 0u) << pModel->GetPath();
        }
        // One box a warning, each naming its own line.
        std::vector<std::string> boxes;
        for (const auto& asked : answers.Asked())
            boxes.push_back(asked.m_text);
        ASSERT_EQ(boxes.size(), test.m_badModels.size());
        for (const std::string& box : boxes) {
            EXPECT_NE(box.find("atom skipped"), std::string::npos) << box;
            EXPECT_EQ(std::count(boxes.begin(), boxes.end(), box), 1) << box;
        }
    }
}

TEST_F(CPDBListTest, ModelsBeyondTheLimitAreNotListedAndTheWarningSaysSo)
{
    // A limit of five stands for the real one here; the models count in file
    // order whatever their serials.
    m_list.m_modelLimit = 5;
    std::string text = PdbText(2);
    for (const char* serial : {"6", "0", "-1", "6"})
        text.insert(text.rfind("END\n"), std::string("MODEL     ") + serial +
                                             "\nATOM      1  CA  ALA A   1       "
                                             "9.000   0.000   0.000  1.00  0.00           C\n"
                                             "ENDMDL\n");
    m_server.AddFile("1ABC.pdb", text);
    CQueuedAnswers answers;
    answers.Queue("OK");
    RunSearch("1ABC");
    EXPECT_FALSE(m_list.SearchFailed());
    EXPECT_EQ(m_list.rowCount(), 5);
    EXPECT_EQ(m_hitsChanged.back(), 5);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find("the file holds 6 models; the first 5 were read"),
              std::string::npos)
        << answers.Asked()[0].m_text;
}

TEST(CPDBRetrieveOptionsDialog, TheTargetIsBitZeroOfThePostFilters)
{
    struct CCase
    {
        uint32_t m_before;
        const char* m_click;
        bool m_accept;
        uint32_t m_after;
    };
    const CCase cases[] = {
        {0x3, "m_pCurrentDocument", true, 0x2},
        {0x2, "m_pNewDocument", true, 0x3},
        {0x3, "m_pCurrentDocument", false, 0x3},
        {0x1, "m_pNewDocument", true, 0x1},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.m_click);
        CSettingsPathGuard settings;
        CPreferencesGuard guard;
        GetPreferences().m_pdbPostFilters = test.m_before;
        CPDBRetrieveOptionsDialog dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Retrieve Options");
        auto* pNew = dialog.findChild<QRadioButton*>("m_pNewDocument");
        ASSERT_NE(pNew, nullptr);
        EXPECT_EQ(pNew->isChecked(), (test.m_before & 1u) != 0);
        dialog.findChild<QRadioButton*>(test.m_click)->click();
        if (test.m_accept)
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        else
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(GetPreferences().m_pdbPostFilters, test.m_after);
        // Saved, into the test's own settings, only when the word changed.
        EXPECT_EQ(std::filesystem::exists(settings.File()), test.m_after != test.m_before);
    }
}

} // namespace
