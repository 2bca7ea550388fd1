#include "core/sheet/Sheet.h"

#include "core/model/ModelHelpers.h"
#include "core/storage/Quote.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

namespace {

enum class Block
{
    None,
    Titles,
    Labels,
    Calculator,
    Origin
};

std::string Quoted(const char* pText)
{
    return QuoteAlways(pText != nullptr ? pText : "");
}

bool WriteKeyBlock(CStream& stream, const CCellList& list, const char* begin, const char* end)
{
    if (list.Count() == 0)
        return true;
    bool ok = stream.WriteText(std::string(begin) + "\n");
    for (int i = 0; i < list.Count(); ++i)
        ok = ok && stream.WriteText("\"" + Quoted(list.GetKey(i)) +
                                    std::string(list.GetRule(i) ? list.GetRule(i) : "") + "\"\n");
    return ok && stream.WriteText(std::string(end) + "\n");
}

Block BlockOf(const std::string& upper, Block current)
{
    if (upper == "BEGIN_COLUMN_TITLES")
        return Block::Titles;
    if (upper == "BEGIN_CALC_LABELS")
        return Block::Labels;
    if (upper == "BEGIN_CALC_RULES")
        return Block::Calculator;
    if (upper == "BEGIN_SHEET_ORIGIN")
        return Block::Origin;
    if (upper.compare(0, 3, "END") == 0)
        return Block::None;
    return current;
}

std::string TrimmedLine(const std::string& line)
{
    const char* blanks = " \t\r\n";
    const size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

} // namespace

bool CSheet::WriteText(CStream& stream) const
{
    bool ok = WriteKeyBlock(stream, m_titles, "BEGIN_COLUMN_TITLES", "END_COLUMN_TITLES") &&
              WriteKeyBlock(stream, m_labels, "BEGIN_CALC_LABELS", "END_CALC_LABELS");
    if (ok && m_calculator.Count() > 0) {
        ok = stream.WriteText("BEGIN_CALC_RULES\n");
        for (int i = 0; ok && i < m_calculator.Count(); ++i) {
            const char* pRule = m_calculator.GetRule(i);
            ok = stream.WriteText("\"" + Quoted(m_calculator.GetKey2(i)) + "," +
                                  Quoted(m_calculator.GetKey(i)) + (pRule ? pRule : "") + "\"\n");
        }
        ok = ok && stream.WriteText("END_CALC_RULES\n");
    }
    return ok && stream.WriteText("BEGIN_SHEET_ORIGIN\n") &&
           stream.WriteText("\"" + QuoteAlways(m_origin.m_key1) + "\"\n") &&
           stream.WriteText("END_SHEET_ORIGIN\n");
}

void CSheet::ReadText(CStream& stream)
{
    Block block = Block::None;
    std::string line;
    while (stream.ReadLine(line)) {
        const std::string text = TrimmedLine(line);
        const Block next = BlockOf(ToUpper(text), block);
        if (next != block || block == Block::None) {
            block = next;
            continue;
        }
        if (text.empty() || text.front() != '"' || text.back() != '"') {
            block = Block::None;
            continue;
        }
        if (text.size() <= 2)
            continue;
        const std::string inner = text.substr(1, text.size() - 2);
        std::string key;
        std::string rule;
        if (block == Block::Calculator) {
            std::string column;
            std::string label;
            SplitKeyPairAndRule(inner, column, label, rule);
            if (!column.empty() && !label.empty())
                m_calculator.SetCellRule(column, label, rule);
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
