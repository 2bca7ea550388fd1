/*
 * Drives the dialog that reads PDB models on a worker thread while the GUI thread runs the test's
 * own code. Load puts the text behind a stream, installs a callback for the worker and runs the
 * dialog to its end; before a model is read, the callback holds the worker until the GUI thread
 * has run the test's action. A test can therefore look at the label or cancel at a known model
 * number, with no timing involved. The callback and the model limit are static settings of the
 * dialog class, so they are put back after use.
 */
#include "gui/document/PDBProgressDialog.h"

#include "GuiTestSupport.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// PDB text of the models, each of two atoms, in MODEL blocks when asked.
std::string PdbText(int models, bool modelRecords)
{
    std::string text = "HEADER    TEST ENTRY\n";
    for (int model = 1; model <= models; ++model) {
        if (modelRecords)
            text += "MODEL     " + std::to_string(model) + "\n";
        for (int atom = 1; atom <= 2; ++atom) {
            char line[96];
            // The y coordinate tells the models apart and x the atoms: atom 2 of model 3 stands at
            // 3.0, 0.3, 0.0. The residue number repeats the atom number, so the two atoms lie in
            // different residues.
            std::snprintf(line, sizeof line,
                          "ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n",
                          atom, atom, 1.5 * atom, 0.1 * model, 0.0);
            text += line;
        }
        if (modelRecords)
            text += "ENDMDL\n";
    }
    return text + "END\n";
}

// Sets the worker's seam for the guard's lifetime.
class CModelSeamGuard
{
public:
    explicit CModelSeamGuard(CPDBProgressDialog::ModelSeam seam)
    {
        CPDBProgressDialog::SetModelSeam(std::move(seam));
    }
    // Clearing the callback here also covers an early return from Load, after which the captured
    // references would dangle.
    ~CModelSeamGuard() { CPDBProgressDialog::SetModelSeam(nullptr); }
    CModelSeamGuard(const CModelSeamGuard&) = delete;
    CModelSeamGuard& operator=(const CModelSeamGuard&) = delete;
};

class CPDBProgressDialogTest : public ::testing::Test
{
protected:
    // Reads the text through the dialog into the document; before each model
    // the worker waits until the GUI thread has run the action with the
    // dialog and the model number.
    void Load(const std::string& text,
              const std::function<void(CPDBProgressDialog&, int)>& beforeModel)
    {
        // The text is kept in a member so that the buffer handed to the stream outlives both
        // stream and dialog.
        m_text = text;
        CStream stream;
        ASSERT_TRUE(stream.AttachBuffer(m_text.data(), "r", static_cast<uint32_t>(m_text.size())));
        CModelSeamGuard seam([&beforeModel](CPDBProgressDialog& dialog, int model) {
            // A blocking queued call waits for the receiver's event loop, so it must come from
            // another thread than the dialog's; made on the GUI thread itself it would deadlock.
            QMetaObject::invokeMethod(
                &dialog, [&dialog, &beforeModel, model] { beforeModel(dialog, model); },
                Qt::BlockingQueuedConnection);
        });
        CPDBProgressDialog dialog(m_document, stream, nullptr);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Open");
        dialog.RunToEnd();
        // The label must be read here, while the dialog that owns it still exists.
        m_lastLabel = Label(dialog);
    }

    static std::string Label(CPDBProgressDialog& dialog)
    {
        return dialog.findChild<QLabel*>("LoadLabel")->text().toStdString();
    }

    CQuorDoc m_document;
    std::string m_text;
    std::string m_lastLabel;
};

// However the user cancels while the 3rd of 5 models is read, the dialog stays
// until that model is in, and the three models read are kept.
TEST_F(CPDBProgressDialogTest, CancelDuringTheThirdOfFiveModelsKeepsThree)
{
    const std::vector<std::pair<const char*, std::function<void(CPDBProgressDialog&)>>> ways = {
        {"Cancel",
         [](CPDBProgressDialog& dialog) {
             dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
         }},
        {"Escape", [](CPDBProgressDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"closing", [](CPDBProgressDialog& dialog) { dialog.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        const std::function<void(CPDBProgressDialog&)>& cancel = way.second;
        // The document is shared by the three ways of cancelling, so the molecules kept by the
        // previous one must go before counting again.
        while (m_document.MoleculeCount() > 0)
            m_document.DeleteMolecule(0, false);
        std::vector<std::string> labels;
        bool visibleAfterCancel = false;
        Load(PdbText(5, true), [&](CPDBProgressDialog& dialog, int model) {
            // The action runs before its model is read, so the label still shows the step before:
            // "Initializing..." at model 1 and "Loading model 2 of 5..." at model 3. Three labels
            // also prove that model 4 was not begun.
            labels.push_back(Label(dialog));
            if (model == 3) {
                cancel(dialog);
                visibleAfterCancel = dialog.isVisible();
            }
        });
        EXPECT_TRUE(visibleAfterCancel);
        EXPECT_EQ(labels, (std::vector<std::string>{"Initializing...", "Loading model 1 of 5...",
                                                    "Loading model 2 of 5..."}));
        EXPECT_EQ(m_document.MoleculeCount(), 3);
        EXPECT_EQ(m_lastLabel, "Loading model 3 of 5...");
    }
}

TEST_F(CPDBProgressDialogTest, AFileWithoutModelRecordsIsOneMolecule)
{
    Load(PdbText(1, false), [](CPDBProgressDialog&, int) {});
    ASSERT_EQ(m_document.MoleculeCount(), 1);
    EXPECT_EQ(m_document.GetMolecule(0)->NumberOfAtoms(), 2);
    EXPECT_EQ(m_lastLabel, "Loading model 1 of 1...");
}

TEST_F(CPDBProgressDialogTest, EveryModelOfAFileIsLoaded)
{
    std::vector<std::string> labels;
    Load(PdbText(4, true), [&labels](CPDBProgressDialog& dialog, int) {
        labels.push_back(Label(dialog));
        auto* pBar = dialog.findChild<QProgressBar*>("ProgressBar");
        EXPECT_FALSE(pBar->isTextVisible());
    });
    EXPECT_EQ(m_document.MoleculeCount(), 4);
    EXPECT_EQ(labels.size(), 4u);
    EXPECT_EQ(m_lastLabel, "Loading model 4 of 4...");
}

TEST_F(CPDBProgressDialogTest, ModelsBeyondTheLimitAreNotReadAndTheWarningSaysSo)
{
    // Models count in file order whatever their serials (far beyond the
    // count, 0, negative, repeated): the first ones up to the limit are read.
    // A limit of five stands for the real one here.
    constexpr int kLimit = 5;
    // The limit is static and must be set before Load creates its dialog.
    CPDBProgressDialog::SetModelLimit(kLimit);
    std::string text = PdbText(2, true);
    // Inserting before the last "END\n" keeps the file order, since "ENDMDL\n" does not match it.
    // Two regular models and these five make the 7 of the warning.
    for (const char* serial : {"2000000000", "0", "-3", "2", "7"})
        text.insert(text.rfind("END\n"), std::string("MODEL     ") + serial +
                                             "\nATOM      1  CA  ALA A   1       "
                                             "9.000   0.000   0.000  1.00  0.00           C\n"
                                             "ENDMDL\n");
    int lastModel = 0;
    CQueuedAnswers answers;
    answers.Queue("OK");
    Load(text, [&lastModel](CPDBProgressDialog&, int model) { lastModel = model; });
    // Reset ahead of the checks, because the ASSERT below can leave the test early and the limit
    // would stay for later tests.
    CPDBProgressDialog::SetModelLimit(0);
    EXPECT_EQ(lastModel, kLimit);
    EXPECT_EQ(m_document.MoleculeCount(), kLimit);
    EXPECT_EQ(m_lastLabel, "Loading model 5 of 5...");
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find("the file holds 7 models; the first 5 were read"),
              std::string::npos)
        << answers.Asked()[0].m_text;
}

} // namespace
