/*
 * Turns the sheet definition into marked blocks of quoted lines and back. WriteText puts out the
 * titles, labels, calculator cells and origin in that order and stops at the first failed write.
 * ReadText keeps a current block, which MarkerBlock changes, and sends each quoted line to the
 * list or origin cell that block stands for. Blocks may therefore be read in any order and more
 * than once.
 */
#include "core/sheet/Sheet.h"

#include "core/model/ModelHelpers.h"
#include "core/sheet/CellText.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/TextLineReader.h"

#include <optional>

namespace {

constexpr const char* kTextStream = "TextSheet";

enum class Block
{
    None,
    Titles,
    Labels,
    Calculator,
    Origin
};

bool WriteKeyBlock(CStream& stream, const CCellList& list, const char* begin, const char* end)
{
    // An empty list leaves out its markers too and counts as written.
    if (list.Count() == 0)
        return true;
    bool ok = stream.WriteText(std::string(begin) + "\n");
    for (int i = 0; ok && i < list.Count(); ++i)
        ok = stream.WriteText(CellLine(list.GetKey(i), list.GetRule(i)));
    return ok && stream.WriteText(std::string(end) + "\n");
}

// The block a marker line opens or closes; nothing for another line.
std::optional<Block> MarkerBlock(const std::string& line)
{
    const std::string upper = ToUpper(line);
    if (upper == "BEGIN_COLUMN_TITLES")
        return Block::Titles;
    if (upper == "BEGIN_CALC_LABELS")
        return Block::Labels;
    if (upper == "BEGIN_CALC_RULES")
        return Block::Calculator;
    if (upper == "BEGIN_SHEET_ORIGIN")
        return Block::Origin;
    // Any line starting with END closes the current block, whatever follows. A cell line starts
    // with a quote, so a key such as Endpoint is not taken for a marker.
    if (upper.compare(0, 3, "END") == 0)
        return Block::None;
    // Differs from Block::None: here the current block goes on, while None closes it.
    return std::nullopt;
}

} // namespace

bool CSheet::WriteText(CStream& stream) const
{
    bool ok = WriteKeyBlock(stream, m_titles, "BEGIN_COLUMN_TITLES", "END_COLUMN_TITLES") &&
              WriteKeyBlock(stream, m_labels, "BEGIN_CALC_LABELS", "END_CALC_LABELS");
    if (ok && m_calculator.Count() > 0) {
        ok = stream.WriteText("BEGIN_CALC_RULES\n");
        for (int i = 0; ok && i < m_calculator.Count(); ++i)
            ok = stream.WriteText(CellPairLine(m_calculator.GetKey2(i), m_calculator.GetKey(i),
                                               m_calculator.GetRule(i)));
        ok = ok && stream.WriteText("END_CALC_RULES\n");
    }
    return ok && stream.WriteText("BEGIN_SHEET_ORIGIN\n") &&
           stream.WriteText(CellLine(m_origin.m_key1, std::string())) &&
           stream.WriteText("END_SHEET_ORIGIN\n");
}

void CSheet::ReadText(CStream& stream, CMsgStack* pMessages)
{
    Block block = Block::None;
    CTextLineReader lines(stream);
    std::string line;
    while (lines.Next(line)) {
        Trim(line);
        // Markers are tested before the quotes, because they are unquoted and would otherwise end
        // the block below.
        if (const std::optional<Block> marker = MarkerBlock(line)) {
            block = *marker;
            continue;
        }
        if (block == Block::None)
            continue;
        // Quoted lines after such a line are skipped until the next BEGIN marker. empty() is
        // tested first, as front() and back() need a character.
        if (line.empty() || line.front() != '"' || line.back() != '"') {
            block = Block::None;
            continue;
        }
        // A lone quote passes the test above as both first and last character. It is dropped here,
        // as is an empty pair of quotes, and the block stays open.
        if (line.size() <= 2)
            continue;
        if (HasNulByte(line)) {
            ReportNulByte(pMessages, kTextStream, lines.LineNumber());
            continue;
        }
        const std::string inner = line.substr(1, line.size() - 2);
        std::string key;
        std::string rule;
        if (block == Block::Calculator) {
            std::string label;
            SplitKeyPairAndRule(inner, key, label, rule);
            if (!key.empty() && !label.empty())
                m_calculator.SetCellRule(key, label, rule);
            continue;
        }
        SplitKeyAndRule(inner, key, rule);
        if (key.empty())
            continue;
        if (block == Block::Titles)
            m_titles.SetRuleStr(key, rule);
        else if (block == Block::Labels)
            m_labels.SetRuleStr(key, rule);
        else
            m_origin.m_key1 = key;
    }
}
