/*
 * Writes a fragment as XYZ text and reads XYZ frames back, deriving bonds and hybrid codes from
 * the atom positions. CXyzReader works line by line with one line of look-ahead, m_pending,
 * through which a count line met too early is handed to the next frame. ReadFrame collects atoms
 * in a local fragment, moves them to the caller's only once the frame has parsed, and then
 * connects them. ReadXYZ takes one frame and warns when another follows.
 */
#include "core/formats/XyzFile.h"

#include "core/formats/TextFields.h"
#include "core/model/BondPerception.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/render/ColorTable.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <optional>
#include <string>
#include <vector>

namespace {
constexpr const char* kBlanks = " \n\r\t";
constexpr int kLastElement = 103;
constexpr int kCrowdedHybrid = 50; // seven or more neighbours

// The element of the first field: a symbol, else an atomic number 1..103.
std::optional<int> ElementOfField(const std::string& field)
{
    std::string symbol = field;
    const int element = g_colorTable.ElementFromSymbolNoCase(symbol);
    if (element >= 1)
        return element;
    const auto number = ParseLeadingInt(field);
    // The number must fill the whole field, so "6" is accepted and "6a" is not.
    if (!number || number->length != field.size() || number->value < 1 ||
        number->value > kLastElement)
        return std::nullopt;
    return number->value;
}

// A count line holds a whole number alone.
std::optional<int> AtomCount(std::string line)
{
    Trim(line, kBlanks);
    const auto number = ParseLeadingInt(line);
    // "12" is a count and so is "0"; "12 atoms" and "-1" are not. ReadFrame also uses this test to
    // recognise where a new frame begins.
    if (!number || number->length != line.size() || number->value < 0)
        return std::nullopt;
    return number->value;
}

// Adds the atom of one line; false for a coordinate that is no finite number.
bool ReadAtomLine(std::string line, int32_t lineNumber, CFragment& fragment, CMsgStack& messages)
{
    Trim(line, kBlanks);
    const std::vector<std::string> fields = SplitString(line, kBlanks);
    // A line with too few fields or an unknown element adds no atom yet answers true, so the
    // caller still counts it as an atom line. Fields after the fourth are ignored.
    if (fields.size() < 4)
        return true;
    const auto element = ElementOfField(fields[0]);
    if (!element)
        return true;
    double xyz[3] = {0.0, 0.0, 0.0};
    for (int axis = 0; axis < 3; ++axis) {
        const auto value = FieldNumber(fields[1 + axis]);
        if (!value) {
            std::string text;
            FormatString(text, "line %d: coordinate \"%s\" is not a finite number",
                         static_cast<int>(lineNumber), ClipField(fields[1 + axis]).c_str());
            messages.Add(kMsgFailure, text, "XYZ", lineNumber);
            return false;
        }
        xyz[axis] = *value;
    }
    fragment.AddAtom(*element, 0, 0, xyz[0], xyz[1], xyz[2]);
    return true;
}

// The order matters: the bonds found by distance are handed to the fragment first, so that the
// neighbour counts below include them. An atom with 4 neighbours gets hybrid 4, one with 7 or more
// gets 50.
void ConnectAndType(CFragment& fragment)
{
    CreatedEntities created;
    ConnectAtomsByDistance(fragment, created);
    fragment.AdoptEntities(created, true);
    fragment.RenumberSegments();
    for (auto& pAtom : fragment.m_atoms) {
        std::vector<CCenter*> neighbors;
        const int count = pAtom->GetNeighbors(neighbors);
        pAtom->SetHybrid(count >= 7 ? kCrowdedHybrid : count);
    }
}
} // namespace

bool WriteXYZ(CFragment& fragment, CStream& stream)
{
    std::string out;
    AppendFormat(out, "%d\n", static_cast<int>(fragment.m_atoms.size()));
    // A line break inside the name would push the atom lines out of place, so the name is
    // flattened to one line.
    out += SingleLine(fragment.m_name) + "\n";
    for (const auto& pAtom : fragment.m_atoms)
        AppendFormat(out, "%-3s %13.6f %13.6f %13.6f\n",
                     g_colorTable.ElementSymbol(pAtom->m_element).c_str(), pAtom->GetX(),
                     pAtom->GetY(), pAtom->GetZ());
    return stream.WriteText(std::move(out));
}

bool CXyzReader::NextLine(std::string& line)
{
    // A held line was counted when it was first read, so m_lineNumber stays as it is.
    if (m_hasPending) {
        line = std::move(m_pending);
        m_hasPending = false;
        return true;
    }
    if (!ReadWholeLine(m_stream, line))
        return false;
    ++m_lineNumber;
    return true;
}

// Drops blank lines and leaves the first other line in m_pending, with m_lineNumber as its number.
// A second call in a row finds the same line again.
bool CXyzReader::PeekContentLine()
{
    std::string line;
    while (NextLine(line)) {
        if (!IsBlankField(line)) {
            m_pending = std::move(line);
            m_hasPending = true;
            return true;
        }
    }
    return false;
}

int32_t CXyzReader::NextFrameLine()
{
    return PeekContentLine() ? m_lineNumber : 0;
}

CXyzReader::Frame CXyzReader::ReadFrame(CFragment& fragment, CMsgStack& messages)
{
    if (!PeekContentLine())
        return Frame::End;
    CFragment parsed; // the caller's fragment stays as it was on failure
    std::string line;
    const std::optional<int> count = AtomCount(m_pending);
    const int32_t countLine = m_lineNumber;
    // The first call takes back the count line held by the peek, the second the comment. Without a
    // count the held line stays and is read as the first atom line.
    if (count) {
        (void)NextLine(line);
        (void)NextLine(line); // the comment line, whatever it holds
    }
    int atomLines = 0;
    // The count is tested before NextLine, so no line beyond the last atom is consumed; a count of
    // 0 reads none. Without a count the frame runs to the next count line or the end of the data.
    while ((!count || atomLines < *count) && NextLine(line)) {
        if (IsBlankField(line))
            continue;
        // A count line inside the atoms starts the next frame: frames never merge.
        if (AtomCount(line)) {
            m_pending = std::move(line);
            m_hasPending = true;
            break;
        }
        // Counted before parsing, so SkipFrame knows the failed line is used up: with a count of 5
        // and a failure on the second line, it passes over 3 more.
        ++atomLines;
        if (!ReadAtomLine(line, m_lineNumber, parsed, messages)) {
            SkipFrame(count, atomLines);
            return Frame::Failed;
        }
    }
    // A short frame is only a warning; the atoms that were read are kept.
    if (count && atomLines < *count) {
        std::string text;
        FormatString(text,
                     "line %d: the count announces %d atom lines, but the frame ends after %d",
                     static_cast<int>(countLine), *count, atomLines);
        messages.Add(kMsgWarning, text, "XYZ", countLine);
    }
    fragment.TakeEntities(parsed);
    ConnectAndType(fragment);
    return Frame::Read;
}

// Moves past the rest of a failed frame by the same rules as ReadFrame, so the next ReadFrame
// starts at a frame boundary.
void CXyzReader::SkipFrame(const std::optional<int>& count, int atomLines)
{
    std::string line;
    while ((!count || atomLines < *count) && NextLine(line)) {
        if (IsBlankField(line))
            continue;
        if (AtomCount(line)) {
            m_pending = std::move(line);
            m_hasPending = true;
            return;
        }
        ++atomLines;
    }
}

bool ReadXYZ(CFragment& fragment, CStream& stream, CMsgStack& messages)
{
    CXyzReader reader(stream);
    const CXyzReader::Frame frame = reader.ReadFrame(fragment, messages);
    if (frame == CXyzReader::Frame::Failed)
        return false;
    // The look-ahead happens only after a successful read; on a stream of blank lines ReadFrame
    // answers End, no warning is added and the result is true.
    if (const int32_t next = reader.NextFrameLine(); next != 0) {
        std::string text;
        FormatString(text, "line %d: another frame starts here; only the first frame was read",
                     static_cast<int>(next));
        messages.Add(kMsgWarning, text, "XYZ", next);
    }
    return true;
}
