/*
 * Loads and saves the spreadsheet definition as a child storage with a text copy beside it. Read
 * takes one source or the other: the text is read only when the child storage does not open, and
 * is not merged over it. Write makes the text copy first, then the storage, and only the storage
 * decides its result. The constructor names the lists' streams, so this is done before Read or
 * Write uses them.
 */
#include "core/sheet/Sheet.h"

#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

namespace {

constexpr const char* kStorage = "Sheet";
constexpr const char* kOriginStream = "SheetData";
constexpr const char* kTextStream = "TextSheet";
constexpr const char* kMessageSource = "Sheet";

// A child storage handle that is let go (never closed) on every path out.
class CChildStorage
{
public:
    CChildStorage() = default;
    ~CChildStorage() { m_handle.Detach(); }
    CChildStorage(const CChildStorage&) = delete;
    CChildStorage& operator=(const CChildStorage&) = delete;

    CFileHandle* Get() { return &m_handle; }

private:
    CFileHandle m_handle;
};

bool Fail(CMsgStack& messages, const std::string& text)
{
    messages.Add(kMsgFailure, text, kMessageSource, 0);
    return false;
}

} // namespace

CSheet::CSheet()
{
    m_titles.SetStreamName("Titles");
    m_labels.SetStreamName("Labels");
    m_calculator.SetStreamName("Calculator");
    m_origin.m_key1 = "Label";
}

bool CSheet::Read(CFileHandle* pDocument, CMsgStack& messages)
{
    // Declared before the origin stream, so that stream is destroyed first and the storage handle
    // is let go after it.
    CChildStorage sheet;
    if (!sheet.Get()->OpenExistingChild(kStorage, pDocument)) {
        CStream text;
        if (text.Open(kTextStream, "r", pDocument))
            ReadText(text, &messages);
        return true;
    }
    for (CCellList* pList : {&m_titles, &m_labels, &m_calculator})
        if (!pList->Load(sheet.Get(), messages))
            return false;
    CStream origin;
    if (!origin.Open(kOriginStream, "r", sheet.Get()))
        return Fail(messages, std::string(kOriginStream) + " stream is missing.");
    // Reads into a copy, so a stream that fails halfway leaves m_origin as it was.
    CCell cell = m_origin;
    if (!cell.Read(origin))
        return Fail(messages, std::string(kOriginStream) + " stream is corrupted.");
    m_origin = cell;
    return true;
}

bool CSheet::Write(CFileHandle* pDocument)
{
    if (pDocument->GetDirectory() != nullptr)
        WriteTextStream(pDocument);
    else
        (void)pDocument->RemoveStream(kTextStream);
    CChildStorage sheet;
    if (!sheet.Get()->OpenOrCreateChild(kStorage, pDocument))
        return false;
    CMsgStack unused; // the lists' saves add no messages
    bool ok = true;
    // Save stands left of the && so that the remaining lists are still saved after one has failed.
    for (CCellList* pList : {&m_titles, &m_labels, &m_calculator})
        ok = pList->Save(sheet.Get(), unused) && ok;
    CStream origin;
    // ok comes last for the same reason: a failed list does not keep the origin cell from being
    // written.
    return origin.Open(kOriginStream, "w", sheet.Get()) && m_origin.Write(origin) &&
           origin.CloseChecked() && ok;
}

void CSheet::WriteTextStream(CFileHandle* pDocument) const
{
    CStream text;
    if (!text.Open(kTextStream, "w", pDocument))
        return;
    text.SetLineEnd(1);
    (void)WriteText(text);
    (void)text.CloseChecked();
}
