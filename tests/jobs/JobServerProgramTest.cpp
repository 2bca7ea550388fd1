// The job server "quorvatd" as a program: its refusals, its run of a document
// here, and its hand-over to Slurm through stand-in sbatch and scontrol
// programs that record what they were given (the real cluster is the Slurm
// test's).  The batch script's quoting is checked by running it with sh.
#include "JobProgramSupport.h"

#include "ServerOptions.h"
#include "SlurmJob.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <sys/stat.h>

namespace {

using namespace jobtest;

// The words go through printf, which reuses its format until the arguments run out, so one
// bracketed line comes back for each word. A word split by the shell would give two lines, a
// dropped empty word would lose its "[]", and an expanded $HOME or * would show its value.
TEST(BatchScript, EveryWordReachesTheProgramUnchanged)
{
    const std::vector<std::string> words = {
        "plain", "two words", "it's", "line\nbreak", "$HOME", "`id`", "$(id)", "-n",
        "back\\slash", "", "'", "a;b&c|d>e", "*", "\"dq\""};
    // The doubled backslash leaves \n for printf itself to turn into a newline. The words follow
    // the format, so "-n" among them is plain data and not an option.
    std::vector<std::string> command = {"/usr/bin/printf", "[%s]\\n"};
    command.insert(command.end(), words.begin(), words.end());
    CTempDir directory;
    const std::string script = directory / "job.sh";
    WriteFileText(script, BatchScriptText(command));
    std::string printed;
    int status = -1;
    ASSERT_TRUE(RunCapturing({"/bin/sh", script}, printed, status));
    EXPECT_EQ(status, 0);
    std::string expected;
    for (const std::string& word : words)
        expected += "[" + word + "]\n";
    EXPECT_EQ(printed, expected);
    // The full text is fixed too: exec puts the program in the shell's place, so its exit status
    // is the script's own.
    EXPECT_EQ(BatchScriptText({"/a b"}), "#!/bin/sh\nexec '/a b'\n");
}

TEST(SlurmAnswers, JobStatesAndJobIdsAreRead)
{
    struct CStateCase
    {
        const char* m_output;
        const char* m_registry; // empty: still running
    };
    // An ended job gives "completed:" or "error:" with the state and exit code; a state that is
    // still under way, or an empty answer, gives the empty string, so the watch goes on. The
    // OldJobState line contains the text "JobState=COMPLETED", so a plain search for that would
    // wrongly end a running job.
    const std::vector<CStateCase> states = {
        {"JobId=5 JobName=x\n   JobState=COMPLETED Reason=None Dependency=(null)\n"
         "   Requeue=1 Restarts=0 BatchFlag=1 Reboot=0 ExitCode=0:0\n",
         "completed:"},
        {"   JobState=CANCELLED Reason=None\n   ExitCode=0:15\n", "error:CANCELLED ExitCode=0:15"},
        {"   JobState=FAILED Reason=NonZeroExitCode\n   ExitCode=3:0\n", "error:FAILED ExitCode=3:0"},
        {"   JobState=TIMEOUT Reason=TimeLimit\n   ExitCode=0:0\n", "error:TIMEOUT ExitCode=0:0"},
        // Cancelled while pending: the exit code alone would read as a normal end.
        {"   JobState=CANCELLED Reason=None\n   ExitCode=0:0\n", "error:CANCELLED ExitCode=0:0"},
        {"   JobState=NODE_FAIL Reason=NodeDown\n   ExitCode=0:0\n",
         "error:NODE_FAIL ExitCode=0:0"},
        {"   JobState=OUT_OF_MEMORY Reason=OutOfMemory\n   ExitCode=0:125\n",
         "error:OUT_OF_MEMORY ExitCode=0:125"},
        {"   JobState=PENDING Reason=Resources\n   ExitCode=0:0\n", ""},
        {"   JobState=RUNNING Reason=None\n   ExitCode=0:0\n", ""},
        {"   JobState=COMPLETING Reason=None\n   ExitCode=0:0\n", ""},
        {"   OldJobState=COMPLETED JobState=RUNNING\n", ""},
        {"", ""},
    };
    for (const CStateCase& item : states) {
        SCOPED_TRACE(item.m_output);
        EXPECT_EQ(EndedRegistryState(ParseJobState(item.m_output)), item.m_registry);
    }
    // With --parsable, sbatch prints the job id alone or as "id;cluster". What stands before the
    // semicolon must be digits throughout: "4x2" is refused whole, not read as 4.
    const std::vector<std::pair<std::string, std::string>> ids = {
        {"42\n", "42"}, {"42;qvtest\n", "42"}, {"", ""}, {"Submitted batch job 42\n", ""},
        {"4x2\n", ""}};
    for (const auto& [printed, id] : ids)
        EXPECT_EQ(ParseSubmittedJobId(printed), id) << printed;
}

// quorvatd run with stand-in Slurm clients first on PATH: "sbatch" records
// its arguments, the script's mode and text and answers job 77; "scontrol"
// answers the state in the file "state" (PENDING until the test changes it).
class CJobServerTest : public ::testing::Test
{
protected:
    CJobServerTest()
    {
        for (const char* sub : {"home", "bin", "runtime", "docs"})
            std::filesystem::create_directories(m_dir / sub);
        ::chmod((m_dir / "runtime").c_str(), 0700);
        WriteFileText(m_dir / "state", "PENDING");
        // The loop over the arguments leaves the last one in "last", which is the script's path.
        // Mode and text are copied while sbatch runs, because the server deletes the script
        // afterwards. The arguments are written one to a line, so one that holds a newline takes
        // two.
        StandIn("sbatch", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/sbatch.args\"\n"
                          "for a; do last=$a; done\n"
                          "stat -c %a \"$last\" > \"$d/script.mode\"\n"
                          "cp \"$last\" \"$d/script.text\"\n"
                          "echo \"$last\" > \"$d/script.path\"\n"
                          "echo '77;qvtest'\n");
        // The state file is read afresh at each call, so a test can end the job while the server
        // is watching it. The arguments are appended, which keeps a record of every poll.
        StandIn("scontrol", "echo \"$@\" >> \"$d/scontrol.args\"\n"
                            "echo \"JobId=77 JobState=$(cat \"$d/state\") Reason=None\"\n"
                            "echo \"   ExitCode=0:0\"\n");
    }

    // Writing a name again replaces the earlier program, which is how a test swaps the
    // constructor's sbatch for one that fails. The body finds the test's directory in $d.
    void StandIn(const std::string& name, const std::string& body)
    {
        const std::string path = m_dir / ("bin/" + name);
        WriteFileText(path, "#!/bin/sh\nd='" + m_dir.Path() + "'\n" + body);
        ::chmod(path.c_str(), 0755);
    }

    std::vector<std::string> Environment() const
    {
        // The / binds tighter than the +, so each path is joined before it is appended. The 4242
        // of BUILDER_PID comes back in the registry lines and as the runner's -g argument.
        return {"PATH=" + m_dir / "bin" + ":/usr/local/bin:/usr/bin:/bin",
                "HOME=" + m_dir / "home", "XDG_RUNTIME_DIR=" + m_dir / "runtime",
                "BUILDER_PID=4242"};
    }

    // Waits only for the process it started. After a submission to Slurm that process ends with 0
    // while the job is still pending; the registry's later lines are then awaited with
    // WaitForRegistry.
    int Run(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {QUORVAT_JOB_SERVER};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        CProgramRun run(argv, Environment(), m_dir / "stderr");
        return run.Wait();
    }

    std::string Stderr() const { return ReadFileText(m_dir / "stderr"); }
    std::string Registry() const { return ReadFileText(m_dir / "home/.quorvatrc/submit_quorvat"); }

    // Waits (bounded) for the registry to hold the text.
    bool WaitForRegistry(const std::string& text)
    {
        // 300 tries 50 ms apart, about 15 seconds in all.
        for (int i = 0; i < 300; ++i) {
            if (Registry().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    std::string Document(const std::string& name)
    {
        const std::string path = m_dir / ("docs/" + name);
        // The document is written with its in-use marker set, so a test that finds the marker gone
        // knows the server removed it.
        WriteListDocument(path, {{"h2", kH2Xyz, "SOPT PM3"}});
        return path;
    }

    CTempDir m_dir;
};

TEST_F(CJobServerTest, RefusalsComeBeforeAnythingReachesSlurm)
{
    const std::string document = Document("h2.quorvat");
    const std::string user = LoginUserName();
    ASSERT_FALSE(user.empty());
    struct CCase
    {
        std::vector<std::string> m_arguments;
        std::string m_message;
    };
    // --host and --remote-name are needed together, while --user may be left out but must name the
    // caller. A repeated option or one without its value gives the usage. A remote name becomes
    // part of the output file's path, so "../x" would lead out of the document's folder.
    const std::vector<CCase> cases = {
        {{}, "usage: quorvatd"},
        {{"h2.quorvat"}, "the document path must be absolute"},
        {{m_dir / "docs/none.quorvat"}, "no document at"},
        {{m_dir.Path()}, "no document at"},
        {{document, "--host", "n1"}, "usage: quorvatd"},
        {{document, "--remote-name", "x"}, "usage: quorvatd"},
        {{document, "--user", user}, "usage: quorvatd"},
        {{document, "--host", "n1", "--host", "n2", "--remote-name", "x"}, "usage: quorvatd"},
        {{document, "--host", "n1", "--remote-name"}, "usage: quorvatd"},
        {{document, "--host", "n1 x", "--remote-name", "x"}, "quorvatd: invalid host name"},
        {{document, "--host", "", "--remote-name", "x"}, "quorvatd: invalid host name"},
        {{document, "--host", "-n1;id", "--remote-name", "x"}, "quorvatd: invalid host name"},
        {{document, "--host", "n1", "--user", user + "x", "--remote-name", "x"},
         "quorvatd: jobs run only as the submitting user"},
        {{document, "--host", "n1", "--remote-name", "../x"}, "quorvatd: invalid remote name"},
    };
    for (const CCase& item : cases) {
        SCOPED_TRACE(item.m_message);
        EXPECT_EQ(Run(item.m_arguments), 2);
        EXPECT_NE(Stderr().find(item.m_message), std::string::npos) << Stderr();
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir / "sbatch.args"));
    EXPECT_EQ(Registry(), "");
}

TEST_F(CJobServerTest, ASlurmJobIsSubmittedNotedAndWatchedUntilItEnds)
{
    // The quote, the newline and the %j are each treated differently by the places the name goes
    // to: underscores in the job name, %% in the output path because sbatch would put the job id
    // for %j, and a space for the newline in the registry, where a record is one line.
    const std::string document = Document("it's a\nname %j.quorvat");
    const std::string user = LoginUserName();
    const std::string remote = "it's a\nname %j.KV000001.P000002.h-u.quorvat";
    ASSERT_EQ(Run({document, "--host", "qvnode", "--user", user, "--remote-name", remote}), 0)
        << Stderr();
    const std::string docs = m_dir / "docs";
    std::string expectedArguments;
    for (const std::string& argument :
         {std::string("--parsable"), std::string("--job-name=it_s_a_name__j.KV000001.P000002.h-u.quorvat"),
          std::string("--nodelist=qvnode"),
          "--chdir=" + docs, "--output=" + docs + "/it's a\nname %%j.KV000001.P000002.h-u.quorvat.out"})
        expectedArguments += argument + "\n";
    const std::string arguments = ReadFileText(m_dir / "sbatch.args");
    // Only the leading arguments are compared; whatever follows them, the script's path included,
    // is left open.
    EXPECT_EQ(arguments.substr(0, expectedArguments.size()), expectedArguments);
    EXPECT_EQ(ReadFileText(m_dir / "script.mode"), "600\n");
    // The -1 after -m means no monitor.
    const std::vector<std::string> runner = {
        QUORVAT_SUPPORT_DIR "/Contents/SharedSupport/DodEziDaza", document, "-v", "4", "-g",
        "4242", "-r", "P4", "-m", "-1"};
    EXPECT_EQ(ReadFileText(m_dir / "script.text"), BatchScriptText(runner));
    // Slurm keeps its own copy: the script is gone once the job is in.
    std::string scriptPath = ReadFileText(m_dir / "script.path");
    scriptPath.pop_back();
    EXPECT_EQ(scriptPath.rfind(m_dir / "runtime/quorvat/", 0), 0u) << scriptPath;
    EXPECT_FALSE(std::filesystem::exists(scriptPath));

    // The fields are user id, document name without its extension, job id, host, BUILDER_PID, then
    // state and detail.
    const std::string prefix = std::to_string(::getuid()) + ":it's a name %j:77:qvnode:4242:";
    EXPECT_EQ(Registry(), prefix + "pending:\n");
    // Leaves the watcher time to poll the pending job, so that a line written too early would
    // show.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Registry(), prefix + "pending:\n") << "written before the job ended";
    WriteFileText(m_dir / "state", "COMPLETED");
    ASSERT_TRUE(WaitForRegistry("completed")) << Registry();
    // The end is appended as a second line; the pending line stays.
    EXPECT_EQ(Registry(), prefix + "pending:\n" + prefix + "completed:\n");
    EXPECT_NE(ReadFileText(m_dir / "scontrol.args").find("show job 77"), std::string::npos);
}

TEST_F(CJobServerTest, AJobThatEndsBadlyIsAnErrorAndFreesItsDocument)
{
    const std::string document = Document("h2.quorvat");
    ASSERT_TRUE(HasInUseMarker(document));
    // Set before the submission, so the job has already ended badly at the first poll.
    WriteFileText(m_dir / "state", "CANCELLED");
    ASSERT_EQ(Run({document, "--host", "qvnode", "--remote-name", "h2.x.quorvat"}), 0) << Stderr();
    ASSERT_TRUE(WaitForRegistry("error")) << Registry();
    EXPECT_NE(Registry().find(":77:qvnode:4242:error:CANCELLED ExitCode=0:0\n"), std::string::npos)
        << Registry();
    // The registry line can appear before the marker is removed, so the removal gets up to 2
    // seconds more.
    for (int i = 0; i < 100 && HasInUseMarker(document); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(HasInUseMarker(document));
}

TEST_F(CJobServerTest, ARefusedSubmissionIsAnErrorInTheRegistry)
{
    StandIn("sbatch", "echo 'sbatch: error: invalid node name' >&2\nexit 1\n");
    const std::string document = Document("h2.quorvat");
    EXPECT_EQ(Run({document, "--host", "qvnode", "--remote-name", "h2.x.quorvat"}), 1);
    EXPECT_NE(Stderr().find("invalid node name"), std::string::npos) << Stderr();
    // The job id field is 0, since Slurm never gave one.
    EXPECT_NE(Registry().find(":0:qvnode:4242:error:sbatch refused the job"), std::string::npos)
        << Registry();
    // No waiting is needed here: a refused job leaves nothing to watch, and the server has ended
    // by now.
    EXPECT_FALSE(HasInUseMarker(document));
    // No script is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir / "runtime/quorvat"));
}

// The front end looks at the marker whenever the registry changes: the
// server's removal can meet the document open there for a moment.
TEST_F(CJobServerTest, ARefusedSubmissionFreesItsDocumentThoughItIsOpenElsewhereForAMoment)
{
    StandIn("sbatch", "touch \"$d/sbatch.ran\"\nexit 1\n");
    const std::string document = Document("h2.quorvat");
    CFileHandle held;
    // OPEN_IN_USE reports the marker already set in the document; the handle holds the file open
    // all the same, which is what the server's removal must cope with.
    ASSERT_EQ(held.Open(document, "r+", false), OPEN_IN_USE);
    // Started directly because Run would wait for the end while this test still holds the
    // document.
    CProgramRun run({QUORVAT_JOB_SERVER, document, "--host", "qvnode", "--remote-name",
                     "h2.x.quorvat"},
                    Environment(), m_dir / "stderr");
    for (int i = 0; i < 600 && !std::filesystem::exists(m_dir / "sbatch.ran"); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(m_dir / "sbatch.ran")) << Stderr();
    EXPECT_EQ(EndWithTheDocumentLetGo(run, held), 1) << Stderr();
    EXPECT_FALSE(HasInUseMarker(document));
}

TEST_F(CJobServerTest, WithoutAHostTheDocumentRunsHere)
{
    ASSERT_EQ(::access("/usr/bin/mopac", X_OK), 0) << "the engine mopac is not installed";
    const std::string document = Document("h2.quorvat");
    ASSERT_EQ(Run({document}), 0) << Stderr();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "sbatch.args"));
    // The whole registry must match, so a local run leaves just this one line: job id 0, some host
    // name and no pending entry before it.
    const std::regex registry(std::to_string(::getuid()) + ":h2:0:[^:]+:4242:completed:\n");
    EXPECT_TRUE(std::regex_match(Registry(), registry)) << Registry();
    CLoadedDocument loaded(document);
    ASSERT_TRUE(loaded.IsLoaded());
    double energy = 0.0;
    ASSERT_NE(loaded.Find("h2"), nullptr);
    EXPECT_TRUE(loaded.Find("h2")->GetEnergy(&energy, 1));
    EXPECT_FALSE(HasInUseMarker(document));
}

} // namespace
