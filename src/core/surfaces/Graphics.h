#pragma once

#include "core/storage/FileHandle.h"
#include "core/surfaces/Surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMsgStack;

// A molecule's graphics list: its surfaces and slices, each either loaded
// (computed data present) or pending, shown or hidden, with the extent it
// reaches from the molecule's centre.  The list keeps its own 64-bit change
// word.
//
// In the molecule's storage the list lives in the child storage "Graphics":
// each surface as a 150-byte placeholder "Graphic<n>" (its request from byte
// 30 on) with a settings annex "StaticGraphic<n>", each slice as the settings
// stream "MetaGraphic<n>".  Computed data are not written here yet.
class CGraphics
{
public:
    // The list's own change bit (an entry added, or computed data dropped); it
    // shares the molecule's change word, where 0x2 means nothing else.
    static constexpr uint64_t kChangePending = 0x2;

    struct CEntry
    {
        std::unique_ptr<CSurface> m_pSurface;
        std::string m_request; // request text the entry is computed from
        bool m_pending = true;
        bool m_shown = true;
        double m_extent = 0.0;    // largest distance of its data from the centre
        std::string m_streamName; // in the "Graphics" storage; empty until saved
    };

    // Adds a pending graphic for the request, placed by the 4x4 matrix
    // (column-major, model space): a slice for a "SLICE" request, else an
    // iso-surface.  Marks the list changed; answers the new entry's graphic.
    CSurface* AddRequest(const std::string& request, const std::string& name,
                         const double placement[16]);
    // One line per entry's request, each ended by CR LF.
    std::string GetRequestsText() const;

    // Appends the graphics stored in the molecule's "Graphics" storage; a
    // missing storage is no error.  Answers 1.
    int Read(CFileHandle& molecule, CMsgStack& messages);
    // Stores the list when it changed: 1 on success or nothing to do, 0 when
    // the storage or a stream could not be written (the change word then
    // stays, so the next save tries again).  A list without entries and
    // without storage creates none.
    int Write(CFileHandle& molecule);
    // Loads all data now, so that the list no longer needs the storage.
    // Nothing to load yet: placeholders and settings are read whole.
    void LoadAll(CFileHandle& molecule);

    // Takes the surface; answers it.
    CSurface* Add(std::unique_ptr<CSurface> pSurface, double extent = 0.0);
    void Clear();
    size_t Count() const { return m_entries.size(); }
    const CEntry& EntryAt(size_t index) const { return m_entries.at(index); }
    // Entry of that name (case-insensitive); null when absent.
    CSurface* Find(const std::string& name) const;
    // Every loaded entry becomes pending; marks kChangePending.
    void ResetToPending();
    // Shows or hides one entry; false when there is none.
    bool ShowEntryAt(size_t index, bool on);
    bool ShowEntry(const std::string& name, bool on);
    double GetMaxExtent() const;

    uint64_t GetModified() const { return m_modified; }
    uint64_t SetModified(uint32_t lo, uint32_t hi);
    uint64_t ClearModified(uint32_t lo, uint32_t hi);
    // Forgets the "Graphics" storage handle without closing it.
    void ReleaseStorage() { m_storage.Detach(); }

private:
    CSurface* AddEntry(std::unique_ptr<CSurface> pSurface, const std::string& request,
                       bool pending);
    bool ReadPlaceholder(const std::string& streamName);
    bool ReadMetaGraphic(const std::string& streamName);
    bool WriteEntry(CEntry& entry, int number);
    bool RemoveStaleStreams();

    CFileHandle m_storage; // the molecule's "Graphics" storage, null until used
    std::vector<CEntry> m_entries;
    uint64_t m_modified = 0;
};
