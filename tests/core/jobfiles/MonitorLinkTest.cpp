/*
 * Checks the client side of the job monitor, the text of its messages and database rows, the
 * in-use marker and the process lookups. Client tests talk to a CLoopbackPeer, which serves one
 * connection on its own thread and hands over the received bytes through a future. Message tests
 * run tables of input and expected text. Process tests ask about this process, its forked children
 * and sockets they made themselves, so the right answer is known, and pipes put parent and child
 * in order where timing matters.
 */
#include "core/jobfiles/InUseOwner.h"
#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/MonitorClient.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/jobfiles/ProcessInfo.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A loopback listener made by the test: accepts one connection, reads until
// the peer ends its side, answers the reply and closes.
class CLoopbackPeer
{
public:
    // The socket listens before the thread starts, so a client may connect at once and wait in the
    // backlog. Serve uses m_listener, which therefore has to be set before std::async runs it.
    explicit CLoopbackPeer(std::string reply = {}) : m_reply(std::move(reply))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the system pick a free port, which getsockname then reads back.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        // The async policy forces a real thread. A deferred call would run only inside Received(),
        // too late for a client that is waiting for its reply.
        m_received = std::async(std::launch::async, [this] { return Serve(); });
    }
    ~CLoopbackPeer() { ::close(m_listener); }

    std::string Port() const { return std::to_string(m_port); }
    // Waits until Serve has returned. Call it once for each peer, since get() leaves the future
    // without a result.
    std::string Received() { return m_received.get(); }

private:
    // The reply goes out only after the client has ended its sending side. A client that kept that
    // side open while waiting for the answer would wait forever, and so would this thread.
    std::string Serve()
    {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return "<no connection>";
        std::string received;
        char buffer[512];
        // read gives 0 at the peer's end and -1 on an error; both end the loop.
        for (ssize_t got; (got = ::read(connection, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<size_t>(got));
        (void)!::write(connection, m_reply.data(), m_reply.size());
        ::close(connection);
        return received;
    }

    std::string m_reply;
    int m_listener = -1;
    int m_port = 0;
    // Declared last and so destroyed first. The destructor of a future from std::async waits for
    // its thread, so m_reply and the other members outlive Serve.
    std::future<std::string> m_received;
};

// A port nobody listens on: bound, then closed again.
std::string FreePort()
{
    // The socket is bound but never listens, so a connection to its port is refused.
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(descriptor);
    return std::to_string(ntohs(address.sin_port));
}

TEST(MonitorClient, BadPortsAreRefusedWithTheirText)
{
    struct Case
    {
        const char* port;
        const char* error;
    };
    // The message quotes the port text as it was given, and the number in brackets is 0 for all
    // four, "-5" included.
    for (const Case& c : {Case{"", "Bad Server port number 'h' '' (0)"},
                          Case{"abc", "Bad Server port number 'h' 'abc' (0)"},
                          Case{"-5", "Bad Server port number 'h' '-5' (0)"},
                          Case{"0", "Bad Server port number 'h' '0' (0)"}}) {
        std::string error;
        EXPECT_EQ(ConnectToMonitorPort("h", c.port, error), 0) << c.port;
        EXPECT_EQ(error, c.error);
    }
}

TEST(MonitorClient, EmptyHostOrPortSendsNothingAndSucceeds)
{
    std::string reply;
    // An empty host or port means there is no monitor to tell, which counts as success; the
    // request form still fills in a reply.
    EXPECT_EQ(SendMonitorMessage("", "1234", "GUIPID", "1|2\n", 4), 0);
    EXPECT_EQ(SendMonitorMessage("127.0.0.1", "", "GUIPID", "1|2\n", 4), 0);
    EXPECT_EQ(SendMonitorBytes("", "1234", "x", 1), 0);
    EXPECT_EQ(SendMonitorRequest("127.0.0.1", "", "GETDB", "", 0, reply), 0);
    EXPECT_EQ(reply, "%SUCCESS");
}

TEST(MonitorClient, RefusedConnectionGivesOneAndTheConnectError)
{
    const std::string port = FreePort();
    std::string reply;
    EXPECT_EQ(SendMonitorMessage("127.0.0.1", port, "GUIPID", "1|2\n", 4), 1);
    EXPECT_EQ(SendMonitorBytes("127.0.0.1", port, "x", 1), 1);
    EXPECT_EQ(SendMonitorRequest("localhost", port, "GUIPID", "1|2\n", 4, reply), 1);
    // The error names the host as the caller wrote it, "localhost" and not its address.
    EXPECT_EQ(reply, "%CONN_ERR|tcp connect call failed for localhost, " + port);
}

TEST(MonitorClient, MessageIsTheHeaderThenExactlyThePayload)
{
    CLoopbackPeer peer;
    const char payload[] = "123|4567\nTAIL"; // the length given cuts the tail
    // Nine bytes are "123|4567" and its line feed. The same 9 stands in the header, so the
    // receiver knows where the payload ends.
    ASSERT_EQ(SendMonitorMessage("127.0.0.1", peer.Port(), "GUIPID", payload, 9), 0);
    EXPECT_EQ(peer.Received(), "GUIPID|9\n123|4567\n");
}

TEST(MonitorClient, BytesGoAsTheyAreAndARequestReturnsTheWholeReply)
{
    {
        // A block of its own, because a peer serves one connection and the request below needs
        // another.
        CLoopbackPeer peer;
        ASSERT_EQ(SendMonitorBytes("127.0.0.1", peer.Port(), "GETBLK\n0|\n", 10), 0);
        EXPECT_EQ(peer.Received(), "GETBLK\n0|\n");
    }
    // A reply longer than one growth step of the reply buffer comes back whole.
    const std::string answer(40000, 'r');
    CLoopbackPeer peer(answer);
    std::string reply;
    ASSERT_EQ(SendMonitorRequest("127.0.0.1", peer.Port(), "ASK", "ab", 2, reply), 0);
    // A request puts the same header before its payload as a message does; SendMonitorBytes above
    // added none.
    EXPECT_EQ(peer.Received(), "ASK|2\nab");
    EXPECT_EQ(reply, answer);
}

TEST(MonitorMessages, UnlockListNeedsABarAfterEveryNumber)
{
    CUnlockListArgument parsed;
    // The status is decimal and the next two numbers are hexadecimal in either letter case: 1f is
    // 31 and A0 is 160. The rest of the text is the path.
    ASSERT_TRUE(ParseUnlockList("109|1f|A0|/data/run/list.qdoc", parsed));
    EXPECT_EQ(parsed.m_status, 109);
    EXPECT_EQ(parsed.m_first, 0x1fu);
    EXPECT_EQ(parsed.m_second, 0xa0u);
    EXPECT_EQ(parsed.m_listPath, "/data/run/list.qdoc");
    // Among these are a missing last bar, a blank in place of a bar, and fields that are empty or
    // no number. "109|1f|a0" fails because no bar follows its third number.
    for (const char* broken : {"109", "109|1f", "109|1f|a0", "109 1f|a0|/x", "|1|2|/x", "x|1|2|/x", ""})
        EXPECT_FALSE(ParseUnlockList(broken, parsed)) << broken;
}

TEST(MonitorMessages, ListNameDropsOnlyTheLastExtension)
{
    EXPECT_EQ(ListNameOf("/home/u/a.b.c"), "a.b");
    EXPECT_EQ(ListNameOf("/home/u/list.qdoc"), "list");
    EXPECT_EQ(ListNameOf("plain"), "plain");
}

TEST(MonitorMessages, FinishedListReportFollowsTheOrderOfTests)
{
    // What one molecule adds to the failures: its code, the reason, and the name the message
    // shows.
    struct Molecule
    {
        uint32_t code;
        const char* text;
        const char* name;
    };
    struct Case
    {
        int status;
        std::vector<Molecule> molecules;
        const char* message;
    };
    // Status 109 wins even when failures are present. One failure of code 14 reads as a stop by
    // the user, but two of them are counted like other failures. For the 16-bit rule, 0x1000E
    // leaves 14, a stop, and 0x50000 leaves 0, no failure at all.
    const std::vector<Case> cases = {
        {109,
         {{5, "bad", "m1"}, {7, "worse", "m2"}},
         "There were no new tasks to perform for list \"L\"."},
        {0, {{14, "stopped", "m1"}}, "List \"L\" computation was terminated by user request."},
        {0,
         {{0, "", "m0"}, {22, "no SCF", "m1"}},
         "Molecule \"m1\" in list \"L\" failed with error code 22- no SCF"},
        // A count names each failed molecule and its reason on a line of its own.
        {0,
         {{14, "", "m1"}, {14, "", "m2"}},
         "2 Molecules in list \"L\" failed with errors.\nMolecule \"m1\"\nMolecule \"m2\""},
        {0,
         {{3, "no SCF", "m1"},
          {0, "Completed", "ok"},
          {4, "Unknown option X", "m2"},
          {5, "", "m3"}},
         "3 Molecules in list \"L\" failed with errors.\nMolecule \"m1\": no SCF\nMolecule \"m2\": "
         "Unknown option X\nMolecule \"m3\""},
        // Only the lower 16 bits tell failure.
        {0, {{0x50000, "high bits only", "m1"}}, "List \"L\" has completed."},
        {0, {{0x1000E, "", "m1"}}, "List \"L\" computation was terminated by user request."},
        {0, {}, "List \"L\" has completed."},
        // A list that could not run is never "completed", whatever its molecules hold.
        {2, {}, "List \"L\" could not be run; the job monitor shows why."},
        {2, {{0, "Completed", "m1"}}, "List \"L\" could not be run; the job monitor shows why."},
    };
    for (const Case& c : cases) {
        // Made anew for each case, since Add collects. Molecules with code 0 are added too, and
        // must not be counted.
        CListFailures failures;
        for (const Molecule& molecule : c.molecules)
            failures.Add(molecule.code, molecule.text, molecule.name);
        EXPECT_EQ(ListFinishedMessage(c.status, "L", failures), c.message);
    }
}

// A long count names the first failures and how many more there are.
TEST(MonitorMessages, ALongCountNamesTheFirstFailures)
{
    CListFailures failures;
    for (int i = 1; i <= 12; ++i)
        failures.Add(3, "r" + std::to_string(i), "m" + std::to_string(i));
    // Twelve failures were added and ten are named, so the last line speaks of the other two.
    std::string expected = "12 Molecules in list \"L\" failed with errors.";
    for (int i = 1; i <= 10; ++i)
        expected += "\nMolecule \"m" + std::to_string(i) + "\": r" + std::to_string(i);
    EXPECT_EQ(ListFinishedMessage(1, "L", failures, 12), expected + "\nand 2 more");
}

// The failures of a list as its monitor rows tell them: only the rows of its
// own id (the list name and the runner's pid), only failures and the first
// stop, only rows that ended after the list started (not those left by an
// earlier list of the same id), never a row of depth 3.  Without codes, even
// one failure is told as a count, naming the molecule and the reason.
TEST(MonitorMessages, ListRowsTellTheFailuresOfTheirOwnList)
{
    // The name is padded or cut to 30 characters and the pid follows as eight hexadecimal digits.
    // Quotes and line feeds become blanks, as either would break a row made of quoted tags on one
    // line.
    EXPECT_EQ(ListRowId("list", 0x1c2), "list                          000001c2");
    EXPECT_EQ(ListRowId("a \"b\"\nc", 1).substr(0, 8), "a  b  c ");
    EXPECT_EQ(ListRowId(std::string(40, 'x'), 1), std::string(30, 'x') + "00000001");
    const std::string id = ListRowId("L", 42);
    // The position is five groups of four digits. The list's own row has index 0, a molecule has
    // an index and sub 0, and a step of a molecule has both, which makes it a row of depth 3.
    auto row = [](const std::string& rowId, int index, int sub, const std::string& tags) {
        char position[32];
        std::snprintf(position, sizeof position, "0001:%04d:%04d:0000:0000", index, sub);
        return rowId + position + tags;
    };
    // Times are seconds, a tilde and microseconds. An end of "0" is that of a molecule that has
    // not finished.
    auto molecule = [&](const std::string& rowId, int index, const char* name, const char* status,
                        const char* reason, const char* end) {
        return row(rowId, index, 0,
                   std::string("DESC=\"") + name + "\"DESC2=\"" + reason + "\"JSTAT=\"" + status +
                       "\"PID=\"42\"WSTART=\"100~0\"WEND=\"" + end + "\"");
    };
    // The list starts at 100~500, the moment the molecules' end times are compared with.
    const std::string list =
        row(id, 0, 0, "DESC=\"L\"DESC2=\"x\"JSTAT=\"Failed\"WSTART=\"100~500\"WEND=\"200~0\"");
    struct Case
    {
        const char* name;
        std::vector<std::string> rows;
        // Whether the list's own row was found. Without it no molecule is taken up, even one with
        // a matching id, because there is no start time to compare with.
        bool listed;
        const char* message;
    };
    // In "mixed" the pending molecule and the depth 3 row "grid" are left out, so two failures
    // remain. In "failed then stopped" m2 stands for both stops and m3 is not counted. The "old"
    // row ended at 100~499, one microsecond before the list began. The "other lists" rows each
    // match only one half of the id, the name or the pid.
    const std::vector<Case> cases = {
        {"one failure",
         {list, molecule(id, 1, "m1", "Failed", "Unknown option WOBBLE=3", "150~0")},
         true,
         "1 Molecules in list \"L\" failed with errors.\nMolecule \"m1\": Unknown option WOBBLE=3"},
        {"mixed",
         {list, molecule(id, 1, "ok", "Completed", "", "150~0"),
          molecule(id, 2, "m2", "Failed", "no SCF", "151~0"),
          molecule(id, 3, "waits", "Pending", "", "0"),
          molecule(id, 4, "m4", "Failed", "", "152~0"),
          row(id, 4, 1, "DESC=\"grid\"DESC2=\"bad\"JSTAT=\"Failed\"WEND=\"152~0\"")},
         true,
         "2 Molecules in list \"L\" failed with errors.\nMolecule \"m2\": no SCF\nMolecule \"m4\""},
        {"stopped",
         {list, molecule(id, 1, "m1", "Aborted", "terminated by user request", "150~0"),
          molecule(id, 2, "m2", "Aborted", "terminated by user request", "150~0")},
         true,
         "List \"L\" computation was terminated by user request."},
        {"cancelled",
         {list, molecule(id, 1, "m1", "Cancelled", "terminated by user request", "150~0")},
         true,
         "List \"L\" computation was terminated by user request."},
        {"failed then stopped",
         {list, molecule(id, 1, "m1", "Failed", "no SCF", "150~0"),
          molecule(id, 2, "m2", "Aborted", "terminated by user request", "151~0"),
          molecule(id, 3, "m3", "Aborted", "terminated by user request", "151~0")},
         true,
         "2 Molecules in list \"L\" failed with errors.\nMolecule \"m1\": no SCF\nMolecule \"m2\": "
         "terminated by user request"},
        {"earlier list of the id",
         {list, molecule(id, 1, "m1", "Failed", "now", "150~0"),
          molecule(id, 7, "old", "Failed", "before", "100~499")},
         true,
         "1 Molecules in list \"L\" failed with errors.\nMolecule \"m1\": now"},
        {"other lists",
         {row(ListRowId("L", 43), 0, 0, "DESC=\"L\"WSTART=\"100~0\""),
          molecule(ListRowId("L", 43), 1, "same name", "Failed", "another runner", "150~0"),
          row(ListRowId("LL", 42), 0, 0, "DESC=\"LL\"WSTART=\"100~0\""),
          molecule(ListRowId("LL", 42), 1, "same pid", "Failed", "another list", "150~0")},
         false,
         "1 Molecules in list \"L\" failed with errors."},
        {"no list row",
         {molecule(id, 1, "m1", "Failed", "orphan", "150~0")},
         false,
         "1 Molecules in list \"L\" failed with errors."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string database;
        for (const std::string& line : c.rows)
            database += line + "\n";
        // The database ends with a line that is no row, and reading must get past it.
        database += "#END OF MONITOR DATABASE\n";
        CListFailures failures;
        EXPECT_EQ(AddListRowFailures(database, id, failures), c.listed);
        // The last argument is a count known without the rows. It gives the "1 Molecules" where no
        // row could be used, while in "mixed" the two rows found outweigh it.
        EXPECT_EQ(ListFinishedMessage(1, "L", failures, 1), c.message);
    }
}

TEST(MonitorMessages, OutputPathTakesOnlyQuotedPaths)
{
    COutputPathArgument parsed;
    // The quotes let the first path hold a blank, and a backslash before a quote keeps that quote
    // in the second path.
    ASSERT_TRUE(ParseOutputPath("1a|M|\"/d/list.qdoc/mol 1\" \"/d/out \\\"x\\\".txt\"", parsed));
    EXPECT_EQ(parsed.m_type, 'M');
    EXPECT_EQ(parsed.m_itemPath, "/d/list.qdoc/mol 1");
    EXPECT_EQ(parsed.m_outputPath, "/d/out \"x\".txt");
    // Unquoted paths do not make the parse fail: the type is still given and both paths are
    // emptied, so the values of the call before do not linger.
    ASSERT_TRUE(ParseOutputPath("1a|V|/d/list.qdoc/mol /d/out.txt", parsed));
    EXPECT_EQ(parsed.m_type, 'V');
    EXPECT_EQ(parsed.m_itemPath, "");
    EXPECT_EQ(parsed.m_outputPath, "");
    EXPECT_FALSE(ParseOutputPath("1a M|\"/a/b\" \"/c\"", parsed));
}

TEST(MonitorMessages, JobTimesChooseTheirFormByTheLargestPart)
{
    struct Case
    {
        CJobTime start, end, cpu;
        const char* text;
    };
    // The larger of the two times picks the form for both. 1303.25 less 1000 is 303.25 seconds,
    // hence 05:03.25; 12.345678 is cut, not rounded, to 12.34; and from 1000.5 to 1061 a second is
    // borrowed, giving 60.5 or 01:00.50.
    const Case cases[] = {
        {{1000, 0}, {4600, 0}, {2, 0}, "001:00:00.00/000:00:02.00"},
        {{1000, 0}, {1303, 250000}, {1, 500000}, "05:03.25/00:01.50"},
        {{1000, 0}, {1012, 345678}, {0, 990000}, "12.34/00.99"},
        // CPU alone past an hour still picks the long form.
        {{1000, 0}, {1001, 0}, {3601, 0}, "000:00:01.00/001:00:01.00"},
        {{1000, 500000}, {1061, 0}, {0, 0}, "01:00.50/00:00.00"},
    };
    // The current time passed last is far off on purpose: it must not count once a job has an end.
    for (const Case& c : cases)
        EXPECT_EQ(FormatJobTimes(c.start, c.end, c.cpu, {99999, 0}), c.text);
    // A job still running (end 0) is measured up to now.
    EXPECT_EQ(FormatJobTimes({1000, 0}, {0, 0}, {0, 0}, {1010, 0}), "10.00/00.00");
    EXPECT_EQ(FormatJobTimes({1000, 0}, {0, 0}, {0, 0}, {1020, 0}), "20.00/00.00");

    CJobTime time;
    ASSERT_TRUE(ParseJobTime("1700000000~250000", time));
    EXPECT_EQ(time.m_seconds, 1700000000);
    EXPECT_EQ(time.m_microseconds, 250000);
    // A time without a tilde has no microseconds, so the 250000 parsed before must be cleared.
    ASSERT_TRUE(ParseJobTime("42", time));
    EXPECT_EQ(time.m_microseconds, 0);
    EXPECT_FALSE(ParseJobTime("", time));
}

TEST(MonitorMessages, RowsGiveDepthTagsAndTheListPid)
{
    // 30 characters of name and 8 hexadecimal digits of pid, the layout ListRowId makes.
    const std::string id = std::string(30, 'L') + "0000BEEF";
    const std::string row = id + "0001:0002:0003:0000:0000" + "DESC=\"m\"DESC2=\"opt\"JSTAT=\"Pending\"";
    // The three tags take 8, 11 and 15 characters, 34 in all, so the key is the 38 of the id and
    // the 24 of the position.
    ASSERT_EQ(row.size(), kRowKeyLength + 34);
    EXPECT_EQ(RowDepth(row), 3);
    EXPECT_EQ(RowDepth(id + "0001:0000:0000:0000:0000"), 1);
    // Depth counts the groups before the first zero one, so a zero in front gives 0 although the
    // second group is set.
    EXPECT_EQ(RowDepth(id + "0000:0002:0000:0000:0000"), 0);
    EXPECT_EQ(RowDepth(id + "0001:0002"), 2); // short keys count what they hold
    EXPECT_EQ(RowListPid(row), 0xBEEF);
    std::string value;
    ASSERT_TRUE(RowTagValue(row, "DESC", value));
    EXPECT_EQ(value, "m");
    // DESC is the beginning of DESC2, so a lookup has to match the whole name of the tag.
    ASSERT_TRUE(RowTagValue(row, "DESC2", value));
    EXPECT_EQ(value, "opt");
    ASSERT_TRUE(RowTagValue(row, "JSTAT", value));
    EXPECT_EQ(value, "Pending");
    EXPECT_FALSE(RowTagValue(row, "PID", value));
}

// A tag's value is replaced where it stands (a tag's name inside another
// value is no tag), and a missing tag is added after the others.
TEST(MonitorMessages, RowTagValuesAreReplacedOrAdded)
{
    const std::string key = std::string(30, 'L') + "0000BEEF" + "0001:0001:0000:0000:0000";
    struct Case
    {
        std::string tags;
        const char* tag;
        const char* value;
        std::string expected;
    };
    // In the case with "xJSTAT=" a plain search for the tag's name and its quote would hit inside
    // the value of DESC and damage that instead. A value with no closing quote, as in "cut", is
    // replaced up to the end of the row.
    const std::vector<Case> cases = {
        {"DESC=\"m\"JSTAT=\"In Progress\"WEND=\"0\"", "JSTAT", "Failed",
         "DESC=\"m\"JSTAT=\"Failed\"WEND=\"0\""},
        {"DESC=\"m\"JSTAT=\"In Progress\"WEND=\"0\"", "WEND", "12~5", "DESC=\"m\"JSTAT=\"In Progress\"WEND=\"12~5\""},
        {"DESC=\"m\"DESC2=\"\"JSTAT=\"Pending\"", "DESC2", "why", "DESC=\"m\"DESC2=\"why\"JSTAT=\"Pending\""},
        {"DESC=\"m\"", "DESC", "", "DESC=\"\""},
        {"DESC=\"xJSTAT=\"JSTAT=\"Pending\"", "JSTAT", "Failed", "DESC=\"xJSTAT=\"JSTAT=\"Failed\""},
        {"DESC=\"m\"", "DESC2", "why", "DESC=\"m\"DESC2=\"why\""},
        {"DESC=\"cut", "DESC", "whole", "DESC=\"whole\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags + " " + c.tag);
        const std::string changed = WithRowTagValue(key + c.tags, c.tag, c.value);
        EXPECT_EQ(changed, key + c.expected);
        std::string value;
        // The changed row is read back as well, so that writer and reader agree on the format.
        EXPECT_TRUE(RowTagValue(changed, c.tag, value));
        EXPECT_EQ(value, c.value);
    }
}

TEST(MonitorMessages, RunnerStateCarriesItsPidStartFolderAndDocument)
{
    // The document path holds a bar itself, which works because it is the last field and takes the
    // rest. The start ticks are above 4294967295, so 32 bits would not hold them.
    CRunnerState state{4321, "/run/q/run-Ab12Cd", "/data/my|list.qdoc", 9876543210ULL};
    CRunnerState parsed;
    ASSERT_TRUE(ParseRunnerState(RunnerStateArgument(state), parsed));
    EXPECT_EQ(parsed.m_pid, 4321);
    EXPECT_EQ(parsed.m_startTicks, 9876543210ULL);
    EXPECT_EQ(parsed.m_runFolder, state.m_runFolder);
    EXPECT_EQ(parsed.m_document, state.m_document);
    // The run folder may be empty, but the document may not: "12|5|/f|" is among the refused texts
    // below.
    state.m_runFolder.clear();
    ASSERT_TRUE(ParseRunnerState(RunnerStateArgument(state), parsed));
    EXPECT_EQ(parsed.m_runFolder, "");
    EXPECT_EQ(parsed.m_document, state.m_document);
    // A pid has to be above zero and fit an int, which 99999999999 does not. "12|/f|/d" lacks the
    // start ticks, so its folder stands where a number must be.
    for (const char* bad : {"", "12", "12|", "12|5|/f", "12|5|/f|", "12|/f|/d", "0|5|/f|/d",
                            "-3|5|/f|/d", "x|5|/f|/d", "12|-5|/f|/d", "99999999999|5|/f|/d"})
        EXPECT_FALSE(ParseRunnerState(bad, parsed)) << bad;
}

// The in-use marker names its runner on lines of their own after the front
// end's line; a marker naming no whole process (the front end's alone, an
// older runner's, a damaged one) is never taken for a lost job's.
TEST(InUseOwner, TheMarkerNamesItsProcessOrNone)
{
    CInUseOwner owner;
    owner.m_pid = 4321;
    owner.m_startTicks = 98765432100ULL;
    owner.m_bootId = "0b1c2d3e-0000-4000-8000-123456789abc";
    owner.m_host = "node7.example";
    CInUseOwner parsed;
    ASSERT_TRUE(CInUseOwner::ParseMarker(owner.MarkerText(), parsed));
    // The parsed owner is compared by the identity of its process, which shows that the marker
    // carries all that IsSameProcess looks at.
    EXPECT_TRUE(parsed.IsSameProcess(owner));
    // rfind with position 0 can match only at the very start, so this asks for the front end's
    // line to come first.
    EXPECT_EQ(owner.MarkerText().rfind("Molecule Submitted\n", 0), 0u);
    for (const char* text :
         {"Molecule Submitted\n", "", "pid=12\nstart=5\n", "pid=12\nhost=h\n", "start=5\nhost=h\n",
          "pid=x\nstart=5\nhost=h\n", "pid=0\nstart=5\nhost=h\n", "pid=-4\nstart=5\nhost=h\n",
          "pid=12\nstart=-5\nhost=h\n", "pid=12\nstart=5x\nhost=h\n", "pid=12\nstart=5\nhost=\n"})
        EXPECT_FALSE(CInUseOwner::ParseMarker(text, parsed)) << text;
    // Another host's process is never judged from here.
    CInUseOwner elsewhere = CInUseOwner::OfThisProcess();
    elsewhere.m_host += ".elsewhere";
    // With another start time this pid would look like a process long ended if it were judged
    // here, so the false answer comes from the host name alone.
    elsewhere.m_startTicks += 1;
    EXPECT_FALSE(elsewhere.IsGone());
    EXPECT_FALSE(CInUseOwner::OfThisProcess().IsGone());
    EXPECT_EQ(RunFolderPrefix("/run/q", 12, 345), "/run/q/run-12-345-");
}

TEST(ProcessInfo, SocketsAndProcessesAreReadFromProc)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);
    // The port is found from the pid alone. The test needs this to be the process's only listening
    // socket.
    EXPECT_EQ(ListeningPortOf(::getpid()), port);

    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    // Both ends belong to this process, so the uid found for the client's end must be our own.
    EXPECT_EQ(LoopbackPeerUid(accepted), int(::getuid()));
    ::close(client);
    ::close(accepted);
    ::close(listener);

    EXPECT_EQ(ProcessRealUid(::getpid()), int(::getuid()));
    EXPECT_TRUE(IsLiveProcess(::getpid()));
    EXPECT_FALSE(IsLiveProcess(0));
    long started = 0;
    ASSERT_TRUE(ProcessStartEpoch(::getpid(), started));
    EXPECT_LE(started, long(std::time(nullptr)));
    // One hour is wide enough for a slow run, yet a start time in a wrong unit or from a wrong
    // field falls outside it.
    EXPECT_GT(started, long(std::time(nullptr)) - 3600);
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(ProcessWorkingDirectory(::getpid()), here);
}

// A process started just now started, by its stat line, when the clock says:
// any other field of the line (or a wrong unit) lands far from it on a
// machine up for a while.
TEST(ProcessInfo, AProcessStartedNowStartedAtTheClocksTime)
{
    // The child waits on this pipe, so it is still alive when its start time is read.
    int release[2] = {-1, -1};
    ASSERT_EQ(::pipe(release), 0);
    const long before = long(std::time(nullptr));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(release[1]);
        char byte = 0;
        // The read returns 0 once no write end is open. That is why the child closed its own copy
        // first: with it open, the parent's close would never release it.
        while (::read(release[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(release[0]);
    long started = 0;
    // Kept and asserted only after the child is released and reaped, so a failure here leaves no
    // process behind.
    const bool read = ProcessStartEpoch(child, started);
    const long after = long(std::time(nullptr));
    ::close(release[1]);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(read);
    // The boot time is given in whole seconds and the ticks are cut to them.
    EXPECT_GE(started, before - 2);
    // One second of slack, since the start is worked out from a boot time and ticks that were both
    // cut to seconds.
    EXPECT_LE(started, after + 1);
}

// A loopback connection made and accepted here: both ends and their ports.
struct CAcceptedPair
{
    int client = -1;
    int accepted = -1;
    int clientPort = 0;
    int serverPort = 0;
};

// A listener on 127.0.0.1 at a port the system picks; -1 on failure.
int LoopbackListener()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

// Connecting before accepting works on one thread because the system completes the connection in
// the listener's backlog. The caller owns both descriptors and closes them.
CAcceptedPair AcceptOne(int listener)
{
    sockaddr_in address = {};
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    CAcceptedPair pair;
    pair.serverPort = ntohs(address.sin_port);
    pair.client = ::socket(AF_INET, SOCK_STREAM, 0);
    // On failure accepted is still -1, which is what the callers assert on.
    if (::connect(pair.client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return pair;
    pair.accepted = ::accept(listener, nullptr, nullptr);
    // getsockname writes the length it used into size, so it is set again before the next call.
    size = sizeof address;
    ::getsockname(pair.client, reinterpret_cast<sockaddr*>(&address), &size);
    pair.clientPort = ntohs(address.sin_port);
    return pair;
}

TEST(ProcessInfo, PeerChecksInTurnEachGetTheirOwnAnswer)
{
    const int listener = LoopbackListener();
    ASSERT_GE(listener, 0);
    const int own = int(::getuid());
    // Known connections, a pair of ports no socket joins, and known ones again:
    // no answer is left behind for the next question.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const CAcceptedPair pair = AcceptOne(listener);
        ASSERT_GE(pair.accepted, 0);
        EXPECT_EQ(LoopbackPeerUid(pair.accepted), own);
        EXPECT_EQ(TcpSocketOwner(pair.clientPort, pair.serverPort), own);
        // The client's port on both sides is a pair that no socket joins, so the answer is -1, and
        // the known connection asked about next must not inherit it.
        EXPECT_EQ(TcpSocketOwner(pair.clientPort, pair.clientPort), -1);
        EXPECT_EQ(LoopbackPeerUid(pair.accepted), own);
        // With the listener's port given: the right one finds the peer, a
        // wrong one names a pair no socket joins.
        EXPECT_EQ(LoopbackPeerUid(pair.accepted, pair.serverPort), own);
        EXPECT_EQ(LoopbackPeerUid(pair.accepted, pair.clientPort), -1);
        ::close(pair.client);
        ::close(pair.accepted);
    }
    // A forked child asks on its own, and the parent still gets its answers.
    const CAcceptedPair pair = AcceptOne(listener);
    ASSERT_GE(pair.accepted, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child counts its right answers and reports by exit status, as a failed expectation
        // in it would not show in the parent.
        int answers = 0;
        for (int i = 0; i < 5; ++i)
            answers += LoopbackPeerUid(pair.accepted) == own;
        ::_exit(answers == 5 ? 0 : 1);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(LoopbackPeerUid(pair.accepted), own);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Asked once more after the child is gone, so its exit must not have spoilt the parent's
    // lookups.
    EXPECT_EQ(LoopbackPeerUid(pair.accepted), own);
    ::close(pair.client);
    ::close(pair.accepted);
    ::close(listener);
}

// A child forked while the parent's kernel socket is open asks at the same
// time as its parent, about a pair no socket joins: each reads only the
// answers to its own questions (a shared socket would hand answers across or
// leave one side waiting, which the alarm ends).
TEST(ProcessInfo, ParentAndForkedChildAskAtOnce)
{
    const int listener = LoopbackListener();
    ASSERT_GE(listener, 0);
    const int own = int(::getuid());
    const CAcceptedPair pair = AcceptOne(listener);
    ASSERT_GE(pair.accepted, 0);
    // Asking once before the fork makes sure the parent has already used its kernel socket when
    // the child is made.
    ASSERT_EQ(LoopbackPeerUid(pair.accepted), own);
    // Many rounds, so that the questions of the two processes really overlap.
    constexpr int kQuestions = 2000;
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        // Both start asking together.
        (void)!::write(started[1], "s", 1);
        int wrong = 0;
        // The child expects -1 while the parent expects its own uid, so an answer that went to the
        // wrong process counts as wrong on either side.
        for (int i = 0; i < kQuestions; ++i)
            wrong += TcpSocketOwner(pair.clientPort, pair.clientPort) != -1;
        ::_exit(wrong == 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    char signal = 0;
    // Waits for the child's byte. The alarm set after it ends a stuck parent; the child sets its
    // own, since a pending alarm is not inherited through fork.
    ASSERT_EQ(::read(started[0], &signal, 1), 1);
    ::close(started[0]);
    ::close(started[1]);
    ::alarm(60);
    int wrong = 0;
    for (int i = 0; i < kQuestions; ++i)
        wrong += LoopbackPeerUid(pair.accepted, pair.serverPort) != own;
    ::alarm(0);
    EXPECT_EQ(wrong, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by its alarm died of a signal, so WIFEXITED is false and the test fails.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ::close(pair.client);
    ::close(pair.accepted);
    ::close(listener);
}

TEST(ProcessInfo, ZombiesAndOtherNamesAreNotFound)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    // Not yet reaped: a zombie.
    for (int i = 0; i < 200 && IsLiveProcess(child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above gives the child up to 200 times 10 ms, two seconds, to exit. Its pid cannot
    // be reused meanwhile, because it is not reaped before the end of the test.
    EXPECT_FALSE(IsLiveProcess(child));
    // The name is read from the system because that is the form kept for a process, cut to 15
    // characters.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    const std::vector<int> found = FindOwnProcesses(name);
    EXPECT_NE(std::find(found.begin(), found.end(), int(::getpid())), found.end());
    // The forked child carries the same name as its parent, so only its being a zombie keeps it
    // out of the list.
    EXPECT_EQ(std::find(found.begin(), found.end(), int(child)), found.end());
    EXPECT_TRUE(FindOwnProcesses("no-such-process-name-here").empty());
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(ListPidTable, KeysAreReadInRecordOrder)
{
    CTempDir directory;
    const std::string path = directory / "QUORVAT_List_PIDs";
    // Three records of key and flag, 24 bytes. The flags differ, so reading every number as a key,
    // or starting at the wrong one, would show.
    std::vector<int32_t> records = {101, 0, 202, 1, 303, 0};
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size() * 4));
    EXPECT_EQ(ReadListPidKeysAt(path), (std::vector<int>{101, 202, 303}));
    // A missing table gives no keys and is not an error.
    EXPECT_TRUE(ReadListPidKeysAt(directory / "missing").empty());
}

} // namespace
