#pragma once

#include "core/model/ToolModes.h"
#include "core/surfaces/Surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A molecule's graphics list: its surfaces and slices, each either loaded
// (computed data present) or pending, shown or hidden, with the extent it
// reaches from the molecule's centre.  The list keeps its own 64-bit change
// word.
class CGraphics
{
public:
    static constexpr uint64_t kChangePending = 0x2; // computed data dropped

    struct CEntry
    {
        std::unique_ptr<CSurface> m_pSurface;
        std::string m_request; // request text the entry is computed from
        bool m_pending = true;
        bool m_shown = true;
        double m_extent = 0.0; // largest distance of its data from the centre
    };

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
    // Draws the shown entries in list order, only in View mode and in the
    // mode word 0x20000000; each gets display flag 0x2 when passFlag is set.
    void Draw(bool passFlag, ToolMode mode);

    uint64_t GetModified() const { return m_modified; }
    uint64_t SetModified(uint32_t lo, uint32_t hi);
    uint64_t ClearModified(uint32_t lo, uint32_t hi);
    void ReleaseStorage() {}

private:
    std::vector<CEntry> m_entries;
    uint64_t m_modified = 0;
};
