// Calculation descriptions: writing and reading 10,000 of them beside copying
// the same bytes through a memory CStream in the same run, and parsing and
// rebuilding 10,000 keyword lines of 10 and of 40 tokens.  A plain main that
// prints the times and ratios; goals: each description ratio within 1.5, and
// the time per token of the long lines within 1.5 of the short ones'.

#include "core/calcsettings/Calculations.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/common/CalcParser.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The write pass and the read pass both use this count, so the read loop asks for exactly as many
// records as were written.
constexpr int kCount = 10000;
constexpr int kRounds = 15; // best of many: the machine may be busy

using CClock = std::chrono::steady_clock;

// Runs the work kRounds times and keeps the shortest time. Captured variables survive from one
// round to the next, so each work must reset or overwrite whatever it leaves behind.
template <class TWork> double BestSeconds(TWork work)
{
    // Larger than any real round, so the first measurement always replaces it.
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = CClock::now();
        work();
        const double seconds = std::chrono::duration<double>(CClock::now() - start).count();
        best = seconds < best ? seconds : best;
    }
    return best;
}

// Varies the fields with i so that the records differ: i = 4 gives charge 0, multiplicity 1 and
// the align entry "M4"; i = 5 gives charge 1, multiplicity 2 and no align entry.
CCalculations Description(int i)
{
    CCalculations description;
    description.SetKeywordLine("OPT B3LYP 6-31G* FREQ THERMO MAXCONFS=" + std::to_string(i));
    description.m_charge = i % 3 - 1;
    description.m_multiplicity = 1 + i % 2;
    description.m_secondText = "note " + std::to_string(i);
    if (i % 4 == 0)
        description.AddAlignEntry("M" + std::to_string(i));
    return description;
}

// A line of `tokens` tokens: task, theory, basis, flags, values and free options.
std::string Line(int tokens, int salt)
{
    static const char* const kWords[] = {"FREQ",         "THERMO",       "POP",        "NMR",
                                         "MAXMATCHES=3", "MINSCORE=0.5", "ESTATE=2",   "CONFSKEPT=5",
                                         "GUESS=CORE",   "SCFCYCLES=90", "PRINTMO",    "IRC"};
    // These are the first three tokens, which is why the loop below starts at 3.
    std::string line = "OPT B3LYP 6-31G* ";
    for (int i = 3; i < tokens; ++i) {
        // The salt shifts the starting word, so neighbouring lines differ. With 10 tokens and salt
        // 0 the picks run from 3 to 9, NMR to SCFCYCLES.
        const int pick = (i + salt) % 12;
        line += kWords[pick];
        // Past 12 added tokens the words come round again; the suffix turns the repeats into
        // GUESS=CORE8 and GUESS=CORE20, while the other words repeat unchanged.
        if (pick == 8 || pick == 9)
            line += std::to_string(i); // distinct free options
        line += " ";
    }
    return line;
}

// The lines are built before the clock starts, so only parsing and rebuilding are timed.
double ParseSeconds(int tokens)
{
    std::vector<std::string> lines;
    for (int i = 0; i < kCount; ++i)
        lines.push_back(Line(tokens, i));
    // Summing the lengths gives the rebuilt text a use, so the compiler cannot drop it as dead
    // work.
    size_t total = 0;
    const double seconds = BestSeconds([&] {
        CCalcParser parser;
        for (const std::string& line : lines) {
            parser.m_keywords = line;
            parser.ParseKeywords();
            total += parser.BuildKeywords().size();
        }
    });
    if (total == 0)
        std::printf("(nothing built)\n");
    return seconds;
}

} // namespace

int main()
{
    std::vector<CCalculations> descriptions;
    for (int i = 0; i < kCount; ++i)
        descriptions.push_back(Description(i));

    // Filled by the write rounds and then the input of the three measurements after them, so
    // writing must come first.
    std::string bytes;
    const double writeSeconds = BestSeconds([&] {
        CStream stream;
        if (!stream.OpenMemory())
            return;
        for (const CCalculations& description : descriptions)
            if (!description.WriteRecords(stream))
                std::printf("write failed\n");
        // Copied out while the stream still exists; assign replaces the previous round's bytes,
        // leaving one set of records.
        bytes.assign(reinterpret_cast<const char*>(stream.GetData()),
                     static_cast<size_t>(stream.GetSize()));
    });
    const double copySeconds = BestSeconds([&] {
        CStream stream;
        if (!stream.OpenMemory() ||
            !stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size())))
            std::printf("copy failed\n");
    });
    const double readSeconds = BestSeconds([&] {
        CStream stream;
        if (!stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())))
            return;
        CMsgStack messages;
        CCalculations read;
        for (int i = 0; i < kCount; ++i)
            if (!read.Read(stream, messages))
                std::printf("read failed\n");
    });
    const double readCopySeconds = BestSeconds([&] {
        CStream stream;
        // Allocated inside the timed work, so its cost counts towards the floor.
        std::string copy(bytes.size(), '\0');
        if (!stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())) ||
            stream.Read(copy.data(), static_cast<uint32_t>(copy.size())) != copy.size())
            std::printf("copy read failed\n");
    });
    std::printf("write %d descriptions: %.6f s, bytes copied: %.6f s, ratio %.2f\n", kCount,
                writeSeconds, copySeconds, writeSeconds / copySeconds);
    std::printf("read %d descriptions: %.6f s, bytes copied: %.6f s, ratio %.2f\n", kCount,
                readSeconds, readCopySeconds, readSeconds / readCopySeconds);

    const double shortSeconds = ParseSeconds(10);
    const double longSeconds = ParseSeconds(40);
    std::printf("parse and rebuild %d lines: 10 tokens %.4f s, 40 tokens %.4f s\n", kCount,
                shortSeconds, longSeconds);
    // Equal cost per token gives 1: 0.08 s for the long lines and 0.02 s for the short are both
    // 0.002 s per token count.
    std::printf("per token: 40-token lines / 10-token lines = %.2f\n",
                (longSeconds / 40.0) / (shortSeconds / 10.0));
    return 0;
}
