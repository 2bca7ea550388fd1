/*
 * Reads JCAMP-DX spectra into a property archive. Read feeds the text to CRecordScanner one
 * character at a time, and ProcessLabel takes each finished record, either keeping a header value
 * in the reader or passing data on to ReadDataRecord. Data is decoded with the header values seen
 * so far, so the point count, factors, units and abscissa limits have to come before it.
 * ReadPoints builds the points through ParseNumbers, ConvertUnits adjusts them, and the result is
 * stored as one array.
 */
#include "core/formats/JcampReader.h"

#include "core/records/PropertyArchive.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

constexpr int32_t kWavenumbers = 1;
constexpr int32_t kMicrometres = 2;
constexpr int32_t kNanometres = 3;
constexpr int32_t kAbsorbance = 1;
constexpr int32_t kTransmittance = 2;

// Transmittances at or below this fraction of the maximum read as absorbance 4.
constexpr double kLowestTransmittance = 1e-4;
// Equals -log10 of the limit above, so the curve has no jump where it is capped.
constexpr double kOpaqueAbsorbance = 4.0;

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Characters JCAMP-DX allows inside a label and that do not count: "DATA TYPE"
// is "DATATYPE".
bool IsLabelSeparator(char c)
{
    return c == ' ' || c == '-' || c == '/' || c == '\\' || c == '_';
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsDifCharacter(char c)
{
    return (c >= 'J' && c <= 'R') || (c >= 'j' && c <= 'r') || c == '%';
}

bool IsDupCharacter(char c)
{
    return (c >= 'S' && c <= 'Z') || c == 's';
}

int CountNewlines(std::string_view text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string LinePrefix(int32_t line)
{
    return "line " + std::to_string(line) + ": ";
}

// Data lines written in the DIF or DUP forms cannot be read as plain numbers;
// dropping their characters would store wrong values, so the record fails.
bool CheckCompressedForms(std::string_view line, const std::string& label, int32_t lineNo,
                          CMsgStack& messages)
{
    for (char c : line) {
        const bool dif = IsDifCharacter(c);
        if (!dif && !IsDupCharacter(c))
            continue;
        messages.Add(kMsgFailure,
                     LinePrefix(lineNo) + label + " data holds \"" + std::string(1, c) +
                         "\", a character of the " + (dif ? "DIF" : "DUP") +
                         " form, which is not supported",
                     __FILE__, __LINE__);
        return false;
    }
    return true;
}

// Cuts the text into labelled records, one character at a time: "##", a
// label (letters and digits; blanks, "-", "/", backslash and "_" do not count, a
// "$" may start it), "=", then a value that runs over any number of lines up
// to the next "#".
class CRecordScanner
{
public:
    // True when `c` completed a record, whose label and value are then ready.
    bool Take(char c)
    {
        bool complete = false;
        switch (m_state) {
        case State::Outside:
            if (c == '#')
                m_state = State::OneHash;
            break;
        case State::OneHash:
            m_label.clear();
            m_value.clear();
            m_state = c == '#' ? State::Start : State::Outside;
            break;
        case State::Start:
        case State::Label:
            TakeLabel(c);
            break;
        case State::Value:
            if (c == '#') {
                // Label and value stay readable only until the next call, which clears them. One #
                // is enough to end the value; if no second one follows, the text up to the next #
                // is dropped.
                complete = true;
                m_state = State::OneHash;
            } else {
                m_value += c;
            }
            break;
        }
        // Counted after the state step, so a value is credited to the line that holds its "=".
        if (c == '\n')
            ++m_lineNo;
        return complete;
    }
    // True when the text ended inside a value, which then completes a record.
    bool Finish() const { return m_state == State::Value; }

    const std::string& Label() const { return m_label; }
    const std::string& Value() const { return m_value; }
    // The line on which the value starts, from 1.
    int32_t ValueLine() const { return m_valueLine; }

private:
    enum class State
    {
        Outside, // between records
        OneHash, // "#" seen
        Start,   // "##" seen, no label character yet
        Label,   // inside the label
        Value    // after "="
    };

    void TakeLabel(char c)
    {
        // A "$" is taken only as the first character and a digit only after the first. "Data
        // Type=" gives DATATYPE, the form the label comparisons expect.
        if (IsLetter(c) || (m_state == State::Start ? c == '$' : IsDigit(c))) {
            m_label += Upper(c);
            m_state = State::Label;
        } else if (c == '=') {
            m_state = State::Value;
            m_valueLine = m_lineNo;
        } else if (!IsLabelSeparator(c)) {
            m_state = State::Outside;
        }
    }

    State m_state = State::Outside;
    std::string m_label;
    std::string m_value;
    int32_t m_lineNo = 1;
    int32_t m_valueLine = 1;
};

// States of the number scanner.
enum class NumberState
{
    Between,  // no number under way
    Sign,     // a sign seen
    Integer,  // integer digits
    Fraction, // digits after the point
    Point     // a point seen, no digit yet
};

} // namespace

bool CJcampReader::Read(CStream& stream, CPropertyArchive& archive, CMsgStack& messages)
{
    CRecordScanner scanner;
    std::string line;
    while (stream.ReadLine(line)) {
        for (char c : line) {
            if (scanner.Take(c) && !ProcessLabel(scanner.Label(), scanner.Value(), archive,
                                                 messages, scanner.ValueLine()))
                return false;
        }
    }
    // No # follows the last record, so a value still open at the end is handed over here.
    if (scanner.Finish())
        return ProcessLabel(scanner.Label(), scanner.Value(), archive, messages,
                            scanner.ValueLine());
    return true;
}

bool CJcampReader::ProcessLabel(const std::string& label, std::string value,
                                CPropertyArchive& archive, CMsgStack& messages, int32_t line)
{
    // Leading newlines are counted before Trim, while they are still in the value, so that
    // messages name the line of the data. An all-blank value gives npos, which the min cuts to the
    // value's length.
    const std::size_t start = value.find_first_not_of(" \t\n\r");
    line += CountNewlines(std::string_view(value).substr(0, std::min(start, value.size())));
    Trim(value);

    if (label == "XYDATA" || label == "PEAKTABLE" || label == "XYPAIRS" || label == "XYPOINTS") {
        std::string form;
        const std::size_t dataStart = ParseDataFormat(value, form);
        const bool equidistantLabel = label == "XYDATA" || label == "PEAKTABLE";
        // A data record whose form does not fit its label is passed over without a message, and
        // the read goes on.
        if (dataStart == 0 || form != (equidistantLabel ? "(X++(Y..Y))" : "(XY..XY)"))
            return true;
        const std::string_view rest = std::string_view(value).substr(dataStart);
        const std::size_t first = std::min(rest.find_first_not_of(" \t\n\r"), rest.size());
        line += CountNewlines(rest.substr(0, first));
        return ReadDataRecord(label, rest.substr(first),
                              equidistantLabel ? DataForm::Equidistant : DataForm::Pairs, archive,
                              messages, line);
    }
    SetHeaderValue(label, value);
    return true;
}

void CJcampReader::SetHeaderValue(const std::string& label, std::string_view value)
{
    struct CNumberField
    {
        const char* label;
        double CJcampReader::*field;
    };
    // Numeric headers are stored through member pointers, so another one needs only a row here.
    static constexpr CNumberField kNumberFields[] = {
        {"LASTX", &CJcampReader::m_lastX},     {"FIRSTX", &CJcampReader::m_firstX},
        {"FIRSTY", &CJcampReader::m_firstY},   {"MINX", &CJcampReader::m_minX},
        {"MAXX", &CJcampReader::m_maxX},       {"MINY", &CJcampReader::m_minY},
        {"MAXY", &CJcampReader::m_maxY},       {"XFACTOR", &CJcampReader::m_xFactor},
        {"YFACTOR", &CJcampReader::m_yFactor},
    };
    for (const CNumberField& entry : kNumberFields) {
        if (label == entry.label) {
            this->*entry.field = LeadingDouble(value);
            return;
        }
    }
    const std::string upper = ToUpper(std::string(value));
    if (label == "NPOINTS") {
        const int32_t count = LeadingInt(value);
        // A negative count is ignored; 0 is stored and makes the next data record fail as if no
        // count had come.
        if (count >= 0)
            m_nPoints = count;
    } else if (label == "XUNITS") {
        // The text must match whole, apart from case; another unit leaves the earlier setting in
        // place.
        if (upper == "1/CM")
            m_xUnits = kWavenumbers;
        else if (upper == "MICROMETERS")
            m_xUnits = kMicrometres;
        else if (upper == "NANOMETERS" || upper == "WAVELENGTH (NM)")
            m_xUnits = kNanometres;
    } else if (label == "YUNITS") {
        if (upper == "TRANSMITTANCE")
            m_yUnits = kTransmittance;
        else if (upper == "ABSORBANCE")
            m_yUnits = kAbsorbance;
    } else if (label == "DATATYPE") {
        const auto contains = [&upper](const char* word) {
            return upper.find(word) != std::string::npos;
        };
        // Both words may stand anywhere in the value. The name set here replaces the label as
        // archive key for the data records that follow.
        if (contains("INFRARED") && contains("SPECTRUM"))
            m_dataName = "IR_EXPERIMENTAL";
        else if (contains("UV/VIS") && contains("SPECTRUM"))
            m_dataName = "UVVIS_EXPERIMENTAL";
    }
}

bool CJcampReader::ReadDataRecord(const std::string& label, std::string_view data, DataForm form,
                                  CPropertyArchive& archive, CMsgStack& messages, int32_t line)
{
    if (m_nPoints == 0) {
        messages.Add(kMsgFailure,
                     LinePrefix(line) + label + " data comes before any NPOINTS record", __FILE__,
                     __LINE__);
        return false;
    }
    CPoints points;
    if (!ReadPoints(label, data, form, points, messages, line))
        return false;
    // Pairs are stored in the file's units, multiplied by the factors only.
    if (form == DataForm::Equidistant)
        ConvertUnits(points);

    const std::size_t count = points.x.size();
    std::vector<double> values = std::move(points.x);
    // The archive gets all abscissae and then all ordinates: the points (1,5) and (2,6) become 1 2
    // 5 6.
    values.insert(values.end(), points.y.begin(), points.y.end());
    const std::string& key = m_dataName.empty() ? label : m_dataName;
    if (archive.SetValues(key, 2, static_cast<int32_t>(count), values.data()) == nullptr) {
        messages.Add(kMsgFailure, LinePrefix(line) + label + " data could not be stored", __FILE__,
                     __LINE__);
        return false;
    }
    return true;
}

bool CJcampReader::ReadPoints(const std::string& label, std::string_view data, DataForm form,
                              CPoints& points, CMsgStack& messages, int32_t line) const
{
    const auto wanted = static_cast<std::size_t>(m_nPoints);
    // One point has no step; the equidistant abscissae then come from the line alone.
    const double step = m_nPoints > 1 ? (m_lastX - m_firstX) / (m_nPoints - 1) : 0.0;
    const auto addPoint = [&points](double x, double y) {
        points.x.push_back(x);
        points.y.push_back(y);
    };
    std::size_t read = 0; // points read, also those beyond the announced count
    std::vector<double> numbers;
    std::size_t pos = 0;
    // Runs one point past the announced count: with 4 wanted, a fifth is counted but not stored,
    // which is enough to tell a surplus from a match.
    for (int32_t lineNo = line; pos < data.size() && read <= wanted; ++lineNo) {
        const std::size_t lineEnd = std::min(data.find('\n', pos), data.size());
        // Checked before parsing, because ParseNumbers would treat these characters as mere
        // separators.
        if (!CheckCompressedForms(data.substr(pos, lineEnd - pos), label, lineNo, messages))
            return false;
        const int count = ParseNumbers(data, pos, numbers);
        // A line without numbers ends the data; the points read so far must still match the count.
        if (count == 0)
            break;
        if (form == DataForm::Equidistant) {
            // Each line restarts from its own abscissa. With FIRSTX 400, LASTX 4000, NPOINTS 3601
            // and XFACTOR 1 the step is 3600 / 3600 = 1, so the line "500 7 8 9" gives x 500, 501
            // and 502. The step comes from the header limits and is not multiplied by XFACTOR.
            const double x0 = numbers[0] * m_xFactor;
            for (std::size_t i = 1; i < numbers.size() && read <= wanted; ++i, ++read) {
                if (read < wanted)
                    addPoint(x0 + static_cast<double>(i - 1) * step, numbers[i] * m_yFactor);
            }
        } else {
            // Numbers are paired within their line, so a pair cannot run over a line end.
            for (std::size_t i = 0; i + 1 < numbers.size() && read <= wanted; i += 2, ++read) {
                if (read < wanted)
                    addPoint(numbers[i] * m_xFactor, numbers[i + 1] * m_yFactor);
            }
        }
        if (pos < data.size())
            ++pos; // the newline
    }
    if (read != wanted) {
        const std::string found =
            read > wanted ? "more points than the " + std::to_string(wanted) + " NPOINTS announced"
                          : std::to_string(read) + " points where NPOINTS announced " +
                                std::to_string(wanted);
        messages.Add(kMsgFailure, LinePrefix(line) + label + " data holds " + found, __FILE__,
                     __LINE__);
        return false;
    }
    return true;
}

void CJcampReader::ConvertUnits(CPoints& points)
{
    if (m_xUnits == kMicrometres || m_xUnits == kNanometres) {
        // Both scales lead to wavenumbers: 10 micrometres give 1e4 / 10 = 1000, and 500 nanometres
        // give 1e7 / 500 = 20000. The order of the points is kept, so rising wavelengths become
        // falling wavenumbers.
        const double scale = m_xUnits == kMicrometres ? 1e4 : 1e7;
        for (double& x : points.x)
            x = scale / x;
    }
    if (m_yUnits == kTransmittance) {
        // A maximum of 0 would divide by zero; 1 takes the ordinates as fractions already. The
        // change stays in the reader for later records.
        if (m_maxY == 0.0)
            m_maxY = 1.0;
        for (double& y : points.y) {
            // With MAXY 100 an ordinate of 10 gives 0.1 and so an absorbance of 1. Zero and
            // negative fractions have no logarithm and take the cap.
            const double fraction = y / m_maxY;
            y = fraction > kLowestTransmittance ? -std::log10(fraction) : kOpaqueAbsorbance;
        }
    }
}

// Compares the first line with the known forms, ignoring blanks and case, and returns the index
// just past the match: 8 for "(xy..xy) 5". A match is never at 0, so 0 means none, and the form
// argument may then hold partial text.
std::size_t CJcampReader::ParseDataFormat(std::string_view value, std::string& form)
{
    static constexpr std::string_view kForms[] = {"(X++(Y..Y))", "(XY..XY)", "(XYZ..XYZ)"};
    constexpr std::size_t kLongestForm = 11;
    form.clear();
    for (std::size_t pos = 0; pos < value.size() && value[pos] != '\n'; ++pos) {
        const char c = value[pos];
        if (c == ' ' || c == '\t')
            continue;
        form += Upper(c);
        if (std::find(std::begin(kForms), std::end(kForms), form) != std::end(kForms))
            return pos + 1;
        if (form.size() >= kLongestForm)
            break; // longer text can no longer match
    }
    return 0;
}

// Gives the signed digit as text, so that the digits after it can be appended: B stands for 2 and
// b for -2, so B5 becomes 25 and b5 becomes -25. Other characters give an empty view.
std::string_view CJcampReader::SqzDigits(char c)
{
    static constexpr std::string_view kPositive[] = {"0", "1", "2", "3", "4",
                                                     "5", "6", "7", "8", "9"};
    static constexpr std::string_view kNegative[] = {"-1", "-2", "-3", "-4", "-5",
                                                     "-6", "-7", "-8", "-9"};
    if (c == '@')
        return kPositive[0];
    if (c >= 'A' && c <= 'I')
        return kPositive[c - 'A' + 1];
    if (c >= 'a' && c <= 'i')
        return kNegative[c - 'a'];
    return {};
}

// Scans one line and leaves pos on its newline or at the end of the text. Numbers need no blank
// between them, as a sign, a second point or a SQZ character starts the next: "450A2b3" gives 450,
// 12 and -23, and "1-2" gives 1 and -2.
int CJcampReader::ParseNumbers(std::string_view value, std::size_t& pos,
                               std::vector<double>& numbers)
{
    numbers.clear();
    NumberState state = NumberState::Between;
    std::string token;
    // A lone "." never becomes a number.
    const auto emit = [&numbers, &token]() {
        if (token.find_first_of("0123456789") != std::string::npos)
            numbers.push_back(LeadingDouble(token));
        token.clear();
    };
    for (; pos < value.size(); ++pos) {
        const char c = value[pos];
        const bool digit = IsDigit(c);
        const bool sign = c == '+' || c == '-';
        const bool point = c == '.';
        const std::string_view sqz = SqzDigits(c);
        switch (state) {
        case NumberState::Between:
            if (digit || sign || point) {
                token.assign(1, c);
                state = digit  ? NumberState::Integer
                        : sign ? NumberState::Sign
                               : NumberState::Point;
            } else if (!sqz.empty()) {
                token.assign(sqz);
                state = NumberState::Integer;
            }
            break;
        case NumberState::Sign:
            if (digit || point) {
                token += c;
                state = digit ? NumberState::Integer : NumberState::Point;
            } else {
                token.clear();
                state = NumberState::Between;
            }
            break;
        case NumberState::Integer:
        case NumberState::Fraction:
            if (digit) {
                token += c;
            } else if (point && state == NumberState::Integer) {
                token += c;
                state = NumberState::Fraction;
            } else if (sign || point) {
                emit();
                token.assign(1, c);
                // A second point opens a number without an integer part: "1.2.3" gives 1.2 and .3.
                state = sign ? NumberState::Sign : NumberState::Fraction;
            } else if (!sqz.empty()) {
                emit();
                token.assign(sqz);
                state = NumberState::Integer;
            } else {
                emit();
                state = NumberState::Between;
            }
            break;
        case NumberState::Point:
            if (digit) {
                token += c;
                state = NumberState::Fraction;
            } else {
                token.clear();
                state = NumberState::Between;
            }
            break;
        }
        // The newline has already passed through the states above, so a number that touches it is
        // stored by now.
        if (c == '\n')
            return static_cast<int>(numbers.size());
    }
    // Only the end of the text leaves a number open here; a lone sign or point is dropped.
    if (state == NumberState::Integer || state == NumberState::Fraction)
        emit();
    return static_cast<int>(numbers.size());
}
