/*
 * Keeps one cell list in two forms, binary cells and a block of quoted text lines. Load reads the
 * binary cells first and hands the text to ReadText, so a text line is applied on top of the cell
 * with its key. Save writes the binary cells, then either calls WriteText or removes the text
 * stream, since a leftover one would be merged at the next Load.
 */
#include "core/sheet/Rules.h"

#include "core/model/ModelHelpers.h"
#include "core/sheet/CellText.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/TextLineReader.h"

namespace {

constexpr const char* kTextStream = "TextRules";
constexpr const char* kBegin = "BEGIN_CELL_DEFINITIONS";
constexpr const char* kEnd = "END_CELL_DEFINITIONS";

} // namespace

bool CRules::Load(CFileHandle* pHandle, CMsgStack& messages)
{
    if (!CCellList::Load(pHandle, messages))
        return false;
    CStream text;
    // A text stream that does not open is no failure: the binary cells then stand alone.
    if (text.Open(kTextStream, "r", pHandle))
        ReadText(text, &messages);
    return true;
}

bool CRules::Save(CFileHandle* pHandle, CMsgStack& messages)
{
    const bool saved = CCellList::Save(pHandle, messages);
    if (pHandle->GetDirectory() != nullptr)
        WriteText(pHandle);
    else
        (void)pHandle->RemoveStream(kTextStream);
    return saved;
}

void CRules::WriteText(CFileHandle* pHandle) const
{
    if (Cells().empty()) {
        (void)pHandle->RemoveStream(kTextStream);
        return;
    }
    CStream text;
    if (!text.Open(kTextStream, "w", pHandle))
        return;
    text.SetLineEnd(1);
    bool ok = text.WriteText(std::string(kBegin) + "\n");
    for (const CCell& cell : Cells()) {
        // A definition takes one line: a rule holding a line break (a
        // multi-line value of an SD file) stays in the binary cells alone,
        // which the text, merged over them, then leaves as they are.
        if (cell.m_rule.find_first_of("\r\n") != std::string::npos)
            continue;
        ok = ok && text.WriteText(CellLine(cell.m_key1, cell.m_rule));
    }
    ok = ok && text.WriteText(std::string(kEnd) + "\n");
    // The binary cells are what counts; a short text copy only misses overrides.
    (void)ok;
    (void)text.CloseChecked();
}

int CRules::ReadText(CStream& stream, CMsgStack* pMessages)
{
    int changed = 0;
    bool inside = false;
    CTextLineReader lines(stream);
    std::string line;
    while (lines.Next(line)) {
        Trim(line);
        if (EqualsNoCase(line, kBegin) || EqualsNoCase(line, kEnd)) {
            // BEGIN sets the flag and END clears it, so a stream may hold several blocks and a
            // second BEGIN inside one changes nothing.
            inside = EqualsNoCase(line, kBegin);
            continue;
        }
        if (!inside)
            continue;
        // A single character ends the block just as a blank line does, so size() - 2 below cannot
        // wrap.
        if (line.size() <= 1) {
            inside = false;
            continue;
        }
        if (!IsQuotedLine(line))
            continue;
        if (HasNulByte(line)) {
            ReportNulByte(pMessages, kTextStream, lines.LineNumber());
            continue;
        }
        std::string key;
        std::string rule;
        // Strips the two quotes: the six characters "a==b" in quotes give substr(1, 4), which is
        // a==b.
        SplitKeyAndRule(line.substr(1, line.size() - 2), key, rule);
        if (!key.empty() && SetOrRemoveRule(key, rule))
            ++changed;
    }
    return changed;
}
