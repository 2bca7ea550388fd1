#pragma once

// What the CSD search driver reads from the search program, as pure functions
// over byte streams: the hits in its standard output, the percentages in its
// progress file, one hit's data block in the whole output, and the molecule
// names of the structures file.  Each scanner keeps its state across pieces,
// so a record cut at any byte reads the same as one read whole.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One hit of the output: "*REFC=<code>" and "*COMP=<name>//".
struct CCSDHitText
{
    std::string m_refcode;
    std::string m_compound;
};

// Collects REFCODEs and compound names.  Carriage returns and line feeds are
// skipped without effect; in a name "//" ends it, "!2$" and "!3$" become the
// Latin-1 superscripts two and three and any other "!" or "/" stays.
class CCSDOutputScanner
{
public:
    void Reset();
    // Appends every hit whose compound name completes in the piece.
    void Feed(std::string_view piece, std::vector<CCSDHitText>& hits);

private:
    void FeedRefcode(char c);
    void FeedCompound(char c, std::vector<CCSDHitText>& hits);
    void CompleteCompound(std::vector<CCSDHitText>& hits);

    int m_refcodeState = 0;
    int m_compoundState = 0;
    std::string m_refcode;
    std::string m_compound;
};

// Follows "#percent <n>\n" and "#finished\n" lines of the progress file,
// given only the bytes added since the last call.
class CCSDProgressScanner
{
public:
    CCSDProgressScanner() = default;
    void Reset();
    // The last percentage these bytes complete when it is above 0.
    std::optional<int> Feed(std::string_view bytes);
    // Feeds the bytes the file gained since the last scan; nothing when it
    // is missing or has not grown.  Bytes that could not be read count as
    // consumed all the same.
    std::optional<int> ScanFile(const std::string& path);
    // Bytes of the file consumed so far.
    uint64_t Consumed() const { return m_consumed; }

private:
    explicit CCSDProgressScanner(uint64_t consumed) : m_consumed(consumed) {}
    static constexpr size_t kMaxValue = 254;
    void FeedMarker(char c);
    std::optional<int> EndValue();

    uint64_t m_consumed = 0;
    int m_marker = 0; // 0 none, 1 "#percent", 2 "#finished"
    size_t m_matched = 0;
    bool m_collecting = false;
    std::string m_value;
};

// The lines from the one equal (any case) to "*REFC=<refcode>" up to, not
// including, the first later line starting "---------" or ">End of
// database"; empty when no line starts it.  Lines end in one "\n".
std::string CSDHitData(const std::string& output, const std::string& refcode);

// A REFCODE that may name a molecule and a look-up: 1 to 8 letters or digits.
bool IsCSDRefcode(const std::string& text);

// The name of the next molecule of a MOL2 stream: the line after the next
// "@<TRIPOS>MOLECULE" line, both trimmed; nullopt at the end.
std::optional<std::string> NextMol2MoleculeName(std::istream& in);
