/*
 * Checks the debug log by what it leaves on disk. The tests of the log run it in a child process,
 * which puts the log path in a CMemorySettingsStore, calls OpenDebugLog and then writes messages;
 * the parent compares the child's result with 0 and reads the file back. Lines splits the file,
 * and LogMessage strips the process id and time stamp from a line, so the pid handed back by
 * RunInChild must be the one that wrote it. The last test checks the time stamp text directly,
 * without a child.
 */
#include "core/storage/DebugLog.h"

#include "core/storage/SettingsStore.h"

#include "ChildProcess.h"
#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Splits at each '\n' and drops it; a last line without a line end still counts, which the test of
// cut messages relies on. A file that cannot be opened gives an empty list.
std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Whether `stamp` has the asctime form "Sat Dec 12 16:58:13 2026".
bool IsTimeStamp(const std::string& stamp)
{
    // 'A' stands for an upper-case letter, 'a' for a lower-case one, '9' for a digit and '_' for a
    // blank or digit, since asctime pads the day: the 5th reads " 5". Other characters must match
    // exactly.
    const std::string shape = "Aaa Aaa _9 99:99:99 9999";
    if (stamp.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(stamp[i]);
        const bool ok = shape[i] == 'A'   ? std::isupper(c) != 0
                        : shape[i] == 'a' ? std::islower(c) != 0
                        : shape[i] == '9' ? std::isdigit(c) != 0
                        : shape[i] == '_' ? c == ' ' || std::isdigit(c) != 0
                                          : c == static_cast<unsigned char>(shape[i]);
        if (!ok)
            return false;
    }
    return true;
}

// The message of a line "[FE <pid>]<time stamp>: <message>", or nothing when
// the line does not have that form.
std::optional<std::string> LogMessage(const std::string& line, pid_t pid)
{
    const std::string head = "[FE " + std::to_string(pid) + "]";
    // For pid 1234 the head has 9 characters, so the stamp ends at 33 and the message starts at
    // 35.
    const std::size_t stampEnd = head.size() + 24;
    // The size test must come before the later ones: substr and compare throw when their start
    // lies beyond the end of the line.
    if (line.compare(0, head.size(), head) != 0 || line.size() < stampEnd + 2 ||
        !IsTimeStamp(line.substr(head.size(), 24)) || line.compare(stampEnd, 2, ": ") != 0)
        return std::nullopt;
    return line.substr(stampEnd + 2);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // compare clips at the end of text, so a text shorter than the prefix is simply unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

TEST(DebugLog, WritesNothingWhileTheKeyIsUnset)
{
    CTempDir dir;
    // Null stands for a key that is never set, "" for one set to an empty value. The cast gives
    // both list elements the same type, which the loop needs to deduce the list.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(RunInChild([&] {
                      CMemorySettingsStore settings;
                      if (value != nullptr)
                          settings.SetValue("VEZevurerDebug", value);
                      OpenDebugLog(settings);
                      DebugLog("never %d\n", 1);
                      return 0;
                  }),
                  0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(DebugLog, StartAndUserLinesComeFirstAndEveryLineHasTheLogForm)
{
    CTempDir dir;
    const std::string path = dir / "debug.log";
    WriteFileText(path, "earlier run\n");
    pid_t pid = -1;
    EXPECT_EQ(RunInChild(
                  [&] {
                      CMemorySettingsStore settings;
                      settings.SetValue("VEZevurerDebug", path);
                      OpenDebugLog(settings);
                      DebugLog("user line %d\n", 42);
                      auto reference = std::chrono::steady_clock::now();
                      DebugLogTimed(reference, "timed %s\n", "step");
                      return 0;
                  },
                  &pid),
              0);

    std::vector<std::string> lines = Lines(path);
    // The line written beforehand, the start line, the user line and the two messages.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "earlier run") << "the log is appended to";
    std::vector<std::string> messages;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::optional<std::string> message = LogMessage(lines[i], pid);
        // Stops here on a malformed line, because the next statement dereferences the optional.
        ASSERT_TRUE(message) << lines[i];
        messages.push_back(*message);
    }
    EXPECT_EQ(messages[0], "---QuorvatFE started---");
    // Either form passes, so the result does not depend on whether the user running the test can
    // be looked up.
    const bool userLine =
        (StartsWith(messages[1], "Effective UID is ") && messages[1].back() == ')' &&
         messages[1].find("\"(") != std::string::npos) ||
        messages[1] == "ERROR getting user information";
    EXPECT_TRUE(userLine) << messages[1];
    EXPECT_EQ(messages[2], "user line 42");
    EXPECT_TRUE(StartsWith(messages[3], "DTime:")) << messages[3];
    const std::size_t blank = messages[3].find(' ');
    ASSERT_NE(blank, std::string::npos);
    // "DTime:" has 6 characters, so the number runs from there to the first blank.
    const std::string dtime = messages[3].substr(6, blank - 6);
    // The point and six decimals make 7: "0.000012" has 8 characters with the point at 1.
    EXPECT_EQ(dtime.size() - dtime.find('.'), 7u) << "printed with %f";
    EXPECT_GE(std::stod(dtime), 0.0);
    EXPECT_EQ(messages[3].substr(blank + 1), "timed step");
}

TEST(DebugLog, LongMessagesAreCut)
{
    CTempDir dir;
    const std::string path = dir / "cut.log";
    EXPECT_EQ(RunInChild([&] {
                  CMemorySettingsStore settings;
                  settings.SetValue("VEZevurerDebug", path);
                  OpenDebugLog(settings);
                  // Longer than the 8191 characters expected below, so the line end after the
                  // letters falls into the part cut off.
                  const std::string longText(10000, 'w');
                  DebugLog("%s\n", longText.c_str());
                  return 0;
              }),
              0);
    std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u) << "the cut message lost its line end";
    // The colons inside the time are followed by digits, so the first ": " is the one before the
    // message.
    EXPECT_EQ(lines[2].size() - lines[2].find(": ") - 2, 8191u);
}

TEST(DebugLog, LinesFromSeveralThreadsStayWhole)
{
    CTempDir dir;
    const std::string path = dir / "threads.log";
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 200;
    pid_t pid = -1;
    EXPECT_EQ(RunInChild(
                  [&] {
                      CMemorySettingsStore settings;
                      settings.SetValue("VEZevurerDebug", path);
                      OpenDebugLog(settings);
                      std::vector<std::thread> threads;
                      for (int t = 0; t < kThreads; ++t) {
                          threads.emplace_back([t] {
                              // Each thread repeats a letter of its own, so text mixed in from
                              // another thread shows up in the comparison of bodies.
                              const std::string body(3000, static_cast<char>('a' + t));
                              for (int i = 0; i < kLinesEach; ++i)
                                  DebugLog("T%d %d %s\n", t, i, body.c_str());
                          });
                      }
                      for (std::thread& thread : threads)
                          thread.join();
                      return 0;
                  },
                  &pid),
              0);

    std::vector<std::string> lines = Lines(path);
    // The start and user lines plus 8 * 200 messages, 1602 in all; a torn or joined line would
    // also upset this count.
    ASSERT_EQ(lines.size(), 2u + kThreads * kLinesEach);
    std::vector<int> seen(kThreads, 0);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::optional<std::string> message = LogMessage(lines[i], pid);
        ASSERT_TRUE(message) << i;
        // "T<thread> <index> <3000 letters of that thread>"
        ASSERT_TRUE(message->size() > 2 && (*message)[0] == 'T') << i;
        // One digit is read, which is enough while kThreads is at most 10.
        const int t = (*message)[1] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << i;
        // The search starts behind "T<digit> ", so it finds the blank after the index: in "T3 17
        // ddd" that is position 5, and the body starts at 6.
        const std::size_t blank = message->find(' ', 3);
        ASSERT_NE(blank, std::string::npos);
        EXPECT_EQ(message->substr(blank + 1), std::string(3000, static_cast<char>('a' + t)));
        ++seen[t];
    }
    // The total alone would not show one thread's lines missing and another's doubled.
    for (int count : seen)
        EXPECT_EQ(count, kLinesEach);
}

TEST(FormatTimeStamp, IsAscTimeWithoutLineEnd)
{
    const std::string stamp = FormatTimeStamp();
    // asctime's own text has 25 characters, the last being the line end.
    EXPECT_EQ(stamp.size(), 24u);
    EXPECT_TRUE(IsTimeStamp(stamp)) << stamp;
}
