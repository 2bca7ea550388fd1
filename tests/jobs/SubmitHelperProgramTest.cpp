// The submit helper as a program: a copy of it in a directory of the test's
// own, beside a small program that notes its working directory and
// arguments, fed requests through its standard input.
#include "core/jobfiles/SubmitRequests.h"

#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the submit helper as a child process and checks what it starts and what it reports. The
// fixture copies the helper into a temporary support directory, beside a script that records its
// working directory and arguments. Each program test encodes requests, has Serve write them down a
// pipe until the helper exits, then compares the exit status, the captured standard error and the
// recorded notes. Serve may return before the started scripts have finished, so Notes polls for
// their files. The closing test feeds the request reader directly, without a process.
extern char** environ;

namespace {

using namespace std::chrono_literals;

class SubmitHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        std::filesystem::create_directories(m_dir / "support");
        // The space in the name lets the chdir: test show that a directory path arrives as one
        // word.
        std::filesystem::create_directories(m_dir / "work dir");
        m_helper = m_dir / "support/qv_submit";
        // The helper is copied because it judges programs by the directory it lies in itself; the
        // tests must be able to fill that directory with scripts, links and subdirectories of
        // their own.
        std::filesystem::copy_file(QUORVAT_SUBMIT_HELPER, m_helper);
        ::chmod(m_helper.c_str(), 0755);
        m_note = m_dir / "support/note";
        // Each run notes into a file of its own.
        std::filesystem::create_directories(m_dir / "notes");
        // The script writes to a .tmp file named by its process id and renames it when complete.
        // Notes passes over .tmp files, so it cannot pick up a half-written note.
        WriteFileText(
            m_note,
            "#!/bin/sh\n{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"[$a]\"; done; } > '" +
                m_dir / "notes" + "'/$$.tmp && mv '" + m_dir / "notes" + "'/$$.tmp '" +
                m_dir / "notes" + "'/$$\n");
        ::chmod(m_note.c_str(), 0755);
    }

    // Runs the helper on the requests; its exit status.  Standard error is
    // kept in Stderr().  With awaitLines, the pipe stays open until standard
    // error holds that many lines (or 30 s have passed).
    int Serve(const std::string& requests, const std::vector<std::string>& arguments = {"0", "1"},
              size_t awaitLines = 0)
    {
        int pipeEnds[2];
        // Close-on-exec keeps the child from inheriting the write end. If it held one, its input
        // would never reach end of file and waitpid below would block. The copy made on standard
        // input by dup2 does not carry the flag.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (m_dir / "stderr").c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words = {m_helper};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // The pointers lead into the strings of words, so words must not change from here until
        // the spawn.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        const int spawned =
            ::posix_spawn(&child, m_helper.c_str(), &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[0]);
        // Minus one cannot be mistaken for an exit status, which lies between 0 and 255.
        if (spawned != 0) {
            ::close(pipeEnds[1]);
            return -1;
        }
        // Written in small pieces: a request may arrive split across reads.
        for (size_t at = 0; at < requests.size(); at += 7) {
            // The last piece may be shorter than 7 bytes, since substr stops at the end of the
            // text.
            const std::string piece = requests.substr(at, 7);
            if (::write(pipeEnds[1], piece.data(), piece.size()) !=
                static_cast<ssize_t>(piece.size()))
                break;
        }
        // With awaitLines at 0 the condition is false at once and nothing is waited for. Otherwise
        // the lines must come before the close below, because the end of its input is what makes
        // the helper exit.
        for (int i = 0; i < 1200 && StderrLines() < awaitLines; ++i)
            std::this_thread::sleep_for(25ms);
        ::close(pipeEnds[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A helper killed by a signal has no exit status and also yields -1, which no test
        // expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The notes of the started programs, one text per run, sorted, once
    // `runs` of them are there.
    std::vector<std::string> Notes(size_t runs) const
    {
        std::vector<std::string> notes;
        // At most 800 rounds of 25 ms, so 20 seconds. When the time runs out the notes found so
        // far are returned, and the callers assert the count before they index.
        for (int i = 0; i < 800; ++i) {
            // Each round reads the whole directory again, so notes kept from the round before
            // would be counted twice.
            notes.clear();
            for (const auto& file : std::filesystem::directory_iterator(m_dir / "notes"))
                if (file.path().extension() != ".tmp")
                    notes.push_back(ReadFileText(file.path().string()));
            if (notes.size() >= runs)
                break;
            std::this_thread::sleep_for(25ms);
        }
        // Directory order is unspecified and the files are named by process id, so sorting by text
        // is what makes the result comparable.
        std::sort(notes.begin(), notes.end());
        return notes;
    }

    std::string Stderr() const { return ReadFileText(m_dir / "stderr"); }
    size_t StderrLines() const
    {
        // Counts line ends, so a line still being written does not count until it is complete.
        const std::string text = Stderr();
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    CTempDir m_dir;
    std::string m_helper;
    std::string m_note;
};

// The first word picks the program and the other four become its arguments one for one. The
// brackets printed by the script show where each argument begins and ends, and keep echo from
// taking -v as an option.
TEST_F(SubmitHelperTest, ArgumentsArriveWholeWithSpacesAndLeadingDashes)
{
    const std::string request =
        EncodeSubmitRequest({"note", "/data/my list.quorvat", "-v", "-leading dash", "a\\ b"});
    ASSERT_EQ(Serve(request), 0) << Stderr();
    const std::vector<std::string> notes = Notes(1);
    ASSERT_EQ(notes.size(), 1u);
    // The first line of the note is the working directory, which depends on where the test was
    // started, so it is cut off.
    EXPECT_EQ(notes[0].substr(notes[0].find('\n') + 1),
              "[/data/my list.quorvat]\n[-v]\n[-leading dash]\n[a\\ b]\n");
    EXPECT_EQ(Stderr(), "");
}

TEST_F(SubmitHelperTest, ChangesDirectoryAndGoesOnAfterAMissingOne)
{
    const std::string work = m_dir / "work dir";
    const std::string missing = m_dir / "no such dir";
    // The failed change in the middle must leave the first one in force: the note still names the
    // work directory, and the helper still exits with 0.
    const std::string requests = EncodeSubmitRequest({"chdir:", work}) +
                                 EncodeSubmitRequest({"chdir:", missing}) +
                                 EncodeSubmitRequest({"note", "after"});
    ASSERT_EQ(Serve(requests), 0);
    EXPECT_NE(Stderr().find("cannot change to " + missing), std::string::npos) << Stderr();
    const std::vector<std::string> notes = Notes(1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "cwd=" + work + "\n[after]\n");
}

TEST_F(SubmitHelperTest, StartsOnlyProgramsOfItsOwnDirectory)
{
    const std::string outside = m_dir / "outside";
    // Should the helper start this script after all, it leaves a file named ran, whose absence is
    // checked at the end independently of the error text.
    WriteFileText(outside, "#!/bin/sh\necho ran > '" + m_dir / "ran" + "'\n");
    ::chmod(outside.c_str(), 0755);
    ::symlink(outside.c_str(), (m_dir / "support/link").c_str());
    std::filesystem::create_directories(m_dir / "support/sub");
    struct CCase
    {
        std::vector<std::string> m_request;
        bool m_refused;
    };
    // Six requests are to be refused and three started. The last three name the same script by
    // full path, by a path through a subdirectory and by bare name.
    const std::vector<CCase> cases = {
        {{"/bin/sh", "-c", "echo ran"}, true},
        {{outside}, true},
        {{"link"}, true}, // a link in the directory pointing out of it
        {{"absent"}, true},
        {{"sub"}, true},    // a directory
        {{"chdir:"}, true}, // no directory given
        {{m_note, "by path"}, false},
        {{m_dir / "support/sub/../note", "by detour"}, false},
        {{"note", "by name"}, false},
    };
    std::string requests;
    size_t refused = 0;
    for (const CCase& c : cases) {
        requests += EncodeSubmitRequest(c.m_request);
        refused += c.m_refused ? 1 : 0;
    }
    ASSERT_EQ(Serve(requests), 0);
    const std::string errors = Stderr();
    size_t lines = 0;
    for (char c : errors)
        lines += c == '\n' ? 1 : 0;
    // Equal counts mean one line for each refusal and none for the three programs that were
    // started.
    EXPECT_EQ(lines, refused) << errors;
    EXPECT_NE(errors.find("refused: /bin/sh is not a program in"), std::string::npos) << errors;
    const std::vector<std::string> notes = Notes(3);
    ASSERT_EQ(notes.size(), 3u);
    // No request changes the directory, so the scripts inherit the one the test itself runs in.
    const std::string cwd = "cwd=" + std::filesystem::current_path().string() + "\n";
    EXPECT_EQ(notes, (std::vector<std::string>{cwd + "[by detour]\n", cwd + "[by name]\n",
                                               cwd + "[by path]\n"}));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "ran"));
}

// A child that fails is named with its exit status or signal; one that
// succeeds is not mentioned.
TEST_F(SubmitHelperTest, AChildsFailureIsReportedWithItsStatus)
{
    struct Case
    {
        const char* program;
        const char* script;
        const char* report; // empty: nothing said
    };
    // The second script kills its own shell, so the helper sees a death by signal and not an exit
    // status.
    const Case cases[] = {
        {"fails", "exit 3\n", "fails (process %d) ended with exit status 3"},
        {"killed", "kill -9 $$\n", "killed (process %d) was killed by signal 9"},
        {"succeeds", "exit 0\n", ""},
    };
    std::string requests;
    for (const Case& c : cases) {
        const std::string path = m_dir / ("support/" + std::string(c.program));
        WriteFileText(path, std::string("#!/bin/sh\n") + c.script);
        ::chmod(path.c_str(), 0755);
        requests += EncodeSubmitRequest({c.program});
    }
    // Two of the three scripts fail, so the pipe stays open until two lines have been written.
    ASSERT_EQ(Serve(requests, {"0", "1"}, 2), 0);
    const std::string errors = Stderr();
    EXPECT_EQ(StderrLines(), 2u) << errors;
    for (const Case& c : cases) {
        const std::string named = "/support/" + std::string(c.program) + " (process ";
        EXPECT_EQ(errors.find(named) != std::string::npos, *c.report != '\0') << errors;
        if (*c.report == '\0')
            continue;
        const std::string report = c.report;
        // The process id is not known here, so the %d is never filled in; only the text after it
        // is searched for, such as ") ended with exit status 3".
        const std::string tail = report.substr(report.find("%d") + 2);
        EXPECT_NE(errors.find(tail), std::string::npos) << errors;
    }
}

TEST_F(SubmitHelperTest, EndsWhenThePipeClosesAndRefusesBadArguments)
{
    EXPECT_EQ(Serve(""), 0);
    // Three bytes of the encoded request are just "not", without any end mark. The helper reports
    // the remainder but still exits with 0.
    EXPECT_EQ(Serve(EncodeSubmitRequest({"note"}).substr(0, 3)), 0);
    EXPECT_NE(Stderr().find("not finished"), std::string::npos);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"0"}, {"zero", "1"}, {"0", "1", "2"}}) {
        // Serve truncates the standard error file at each start, so the usage text found below
        // belongs to this run.
        EXPECT_EQ(Serve("", arguments), 2);
        EXPECT_NE(Stderr().find("usage: qv_submit"), std::string::npos);
    }
}

TEST(SubmitRequestReaderTest, SplitsRequestsAcrossPiecesAndSkipsEmptyOnes)
{
    // The lengths are given because the text contains zero bytes. The parts are a request of two
    // words, a lone end mark, a second request, and "tail", whose word is ended but whose request
    // is not.
    const std::string bytes = std::string("a\0b c\0\0", 7) + std::string("\0", 1) +
                              std::string("chdir:\0/x\0\0tail\0", 16);
    CSubmitRequestReader reader;
    std::vector<std::vector<std::string>> requests;
    for (char c : bytes)
        reader.Feed(&c, 1, requests);
    EXPECT_EQ(requests, (std::vector<std::vector<std::string>>{{"a", "b c"}, {"chdir:", "/x"}}));
    EXPECT_TRUE(reader.HasPartial());
    // One zero byte ends each word and one more ends the request, which makes five bytes for two
    // one-letter words.
    EXPECT_EQ(EncodeSubmitRequest({"p", "q"}), std::string("p\0q\0\0", 5));
}

} // namespace
