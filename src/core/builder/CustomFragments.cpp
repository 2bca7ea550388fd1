// The custom fragments: every molecule of a document becomes a fragment the
// builder can attach, read without a CMolecule (which lies above the builder).
#include "core/builder/FragmentLibrary.h"

#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/records/Card.h"
#include "core/sheet/Rules.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"

#include <algorithm>

namespace {

constexpr uint32_t kNameRecord = 0xBD0000C0;
constexpr uint32_t kMoleculeEndRecord = 0xBD0002A0;

// What the "Molecule" stream of an entry says about the molecule.
struct CEntryHeader
{
    std::string m_name;
    int32_t m_index = -1;
};

// Reads the name record of the entry's "Molecule" stream; an entry without
// the stream, or with a damaged one, keeps its entry name and index -1 (the
// name and index read before the damage stay).
CEntryHeader ReadEntryHeader(const std::string& entryName, CFileHandle& entry)
{
    CEntryHeader header{entryName, -1};
    CStream memory;
    if (!ReadStreamToMemory("Molecule", entry, memory))
        return header;
    CCard card;
    uint32_t id = 0;
    while (card.ReadRecord(&memory, id) && id != kRecordEnd && id != kMoleculeEndRecord) {
        if (id != kNameRecord)
            continue;
        std::string name;
        std::string notes;
        int32_t index = -1;
        if (!card.GetString(name) || !card.GetString(notes))
            break;
        header.m_name = name.empty() ? entryName : name;
        header.m_index = card.GetInt(index) ? index : -1;
    }
    return header;
}

// The fragment of one molecule entry: its geometry, name and stored index,
// its first free-valence link at the front.
std::unique_ptr<CFragment> ReadEntryFragment(const std::string& entryName, CFileHandle& entry)
{
    const CEntryHeader header = ReadEntryHeader(entryName, entry);
    CGeometry geometry;
    CRules rules;
    CMsgStack dropped; // the reader's own problems do not reach the user
    (void)geometry.Read(&entry, &rules, &dropped);
    auto pFragment = std::make_unique<CFragment>();
    pFragment->Assign(geometry);
    std::string attachment;
    if (!pFragment->GetAttachmentName(attachment))
        (void)pFragment->SetAttachmentLink(std::string());
    pFragment->m_name = header.m_name;
    pFragment->m_reserved = header.m_index;
    return pFragment;
}

} // namespace

void CFragmentLibrary::LoadCustomFragments()
{
    m_customFragments.clear();
    m_customFragments.push_back(std::make_unique<CFragment>());
    m_customFragments.push_back(std::make_unique<CFragment>());
    m_customFragments.back()->m_name = "Clipboard";
    (void)ReadFragmentDocument(GetPreferences().m_customLibrary, m_customFragments);
}

bool CFragmentLibrary::ReadFragmentDocument(const std::string& path, FragmentList& list)
{
    if (path.empty())
        return false;
    CFileHandle document;
    const int32_t opened = document.Open(path, "r", false);
    if (opened != OPEN_OK) {
        if (opened == OPEN_IN_USE)
            document.Close();
        return false;
    }
    const bool read = ReadFragmentEntries(document, list);
    document.Close();
    return read;
}

bool CFragmentLibrary::ReadFragmentEntries(CFileHandle& document, FragmentList& list)
{
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenExistingMoleculeList(listHandle, names);
    if (pList == nullptr)
        return false;
    const auto firstAppended = static_cast<std::ptrdiff_t>(list.size());
    for (const std::string& name : names) {
        CFileHandle entry;
        if (!entry.OpenExistingChild(name, pList))
            continue;
        list.push_back(ReadEntryFragment(name, entry));
        entry.Detach();
    }
    listHandle.Detach();
    // Only what this call appended is ordered: a stored index below -1 must
    // not move a molecule ahead of entries the caller put first.
    std::stable_sort(list.begin() + firstAppended, list.end(),
                     [](const std::unique_ptr<CFragment>& a, const std::unique_ptr<CFragment>& b) {
                         return a->m_reserved < b->m_reserved;
                     });
    return true;
}
