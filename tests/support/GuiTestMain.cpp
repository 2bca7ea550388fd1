// main() of the GUI tests: one QApplication for the whole executable, made the
// way the program makes it (default GL format first, numbers in the C locale).
#include "gui/window/Startup.h"

#include "GLDriverPin.h"
#include "PrivateUserFolders.h"
#include "gui/dialogs/ModalAnswerer.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Answers every question no test queued an answer for: the test fails and
// the question is refused, so a test never waits for a person.
class CUnexpectedQuestions : public CModalAnswerer
{
public:
    void Answer(QDialog& dialog) override
    {
        std::string text;
        if (auto* pBox = qobject_cast<QMessageBox*>(&dialog))
            text = ": " + pBox->text().toStdString();
        ADD_FAILURE() << "unexpected question: \"" << dialog.windowTitle().toStdString() << "\""
                      << text;
        dialog.reject();
    }
    std::optional<QString> AnswerPath(const QString& caption) override
    {
        ADD_FAILURE() << "unexpected file question: \"" << caption.toStdString() << "\"";
        return std::nullopt;
    }
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // CTest lists the cases at test time, possibly without a display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // No desktop bus: the tests need none, and the bus client leaks at exit.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // A home, runtime folder, job monitor and message port of this program
    // alone: notices of jobs the user runs elsewhere are no test's questions.
    const CPrivateUserFolders folders("quorvat-gui-test");
    PinGLDriver();
    SetDefaultSurfaceFormat();
    QApplication application(argc, argv);
    UseCNumericLocale();
    CUnexpectedQuestions unexpected;
    SetModalAnswerer(&unexpected);
    const int result = RUN_ALL_TESTS();
    SetModalAnswerer(nullptr);
    return result;
}
