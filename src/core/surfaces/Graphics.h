#pragma once

#include "core/model/HitTest.h"

#include "core/model/ToolModes.h"
#include "core/storage/FileHandle.h"
#include "core/surfaces/Surface.h"
#include "core/surfaces/Volume.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMsgStack;
class CExchange;

// A molecule's graphics list: its surfaces and slices, each either loaded
// (computed data present) or pending, shown or hidden, with the extent it
// reaches from the molecule's centre, and the volumes that dependent
// graphics are computed from.  The list keeps its own 64-bit change word.
//
// In the molecule's storage the list lives in the child storage "Graphics":
// each surface as a 150-byte placeholder "Graphic<n>" (its request from byte
// 30 on) with a settings annex "StaticGraphic<n>", each slice as the settings
// stream "MetaGraphic<n>".  A computed volume keeps its volume file in its
// "Graphic<n>" stream.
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
    // A View-tool hit on a surface or slice (any other class is an internal
    // error): the graphic records the hit part (the record's last name) and
    // forgets its picked value.
    void PickSurface(const HitRecord& hit);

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
    // Draws the shown entries in list order, only in View mode and in the
    // mode word 0x20000000; each gets display flag 0x2 when passFlag is set.
    void Draw(bool passFlag, ToolMode mode);

    uint64_t GetModified() const { return m_modified; }
    uint64_t SetModified(uint32_t lo, uint32_t hi);
    uint64_t ClearModified(uint32_t lo, uint32_t hi);
    // Forgets the "Graphics" storage handle without closing it.
    void ReleaseStorage() { m_storage.Detach(); }

    // Writes the completed volume file into the stream of entry `index` (a
    // VOLUME= request), creating the "Graphics" storage of the molecule when
    // needed; the entry takes the volume's request and is no longer pending.
    bool StoreVolume(size_t index, const CVolume& volume, CFileHandle& molecule);

    CSurface* SurfaceAt(size_t index) const { return m_entries.at(index).m_pSurface.get(); }
    // Takes the volume; answers it.
    CVolume* AddVolume(std::unique_ptr<CVolume> pVolume);
    size_t VolumeCount() const { return m_volumes.size(); }
    CVolume* VolumeAt(size_t index) const { return m_volumes.at(index).get(); }

    // ---- what the surfaces panel lists, by entry index (GraphicsListing.cpp) ----
    // Statuses: 0 unknown, 1 completed, 2 pending, 3 deleted, 4 dependent.
    std::string GetSurfaceTypeAt(size_t index) const;
    std::string GetPropertyTypeAt(size_t index) const;
    int GetStatusAt(size_t index) const;
    // "UnKnown", "Completed", "Pending", "Deleted", "Dependent"; "UnKnown" otherwise.
    std::string GetStatusTextAt(size_t index) const;
    // The status word the graphic was stored with (4: computed here from a volume).
    int GetStoredStatusAt(size_t index) const;
    // False when the graphic has no iso-value (a slice).
    bool GetIsoValueAt(size_t index, double& value) const;
    std::string GetResolutionAt(size_t index) const;
    std::string GetNameAt(size_t index) const;
    bool IsDisplayedAt(size_t index) const;
    // Computations run outside the program; nothing is computed in place yet.
    bool IsComputingAt(size_t /*index*/) const { return false; }

    // "Surface%d" with the smallest number no entry is named (the class code
    // must be that of an iso-surface).
    std::string NewSurfaceName(uint64_t classCode) const;
    // "<prefix>%d" with the smallest number from 1 that no surface or volume
    // uses as its file name (any case).
    std::string NewFileName(const std::string& prefix) const;
    // The entry whose SURFACE=, SLICE=, PROPERTY=, RESOLUTION= and VALUE=
    // values equal the request's (any case); false and -1 when none.
    bool FindByRequest(const std::string& request, int& index) const;
    // Attaches every dependent graphic to the volumes of its surface type and
    // property at its resolution, adding pending volume requests for those
    // that are missing.
    void LinkDependents();

    // The graphics' part of a molecule's exchange record: records 11 to 14 of
    // every shown, completed iso-surface, inside record 1000.
    int CountExchangeSurfaces() const;
    int32_t GetExchangeSize() const;
    [[nodiscard]] bool WriteExchange(CExchange& exchange) const;
    // `id` and `length` are those of the header just read; on return they are
    // those of the first header after the graphics records.  Each surface
    // record becomes a completed iso-surface whose mesh is read at once (the
    // exchange file does not outlive the reading).  False on a bad marker,
    // damaged counts or a length beyond the data; the surfaces read so far
    // stay.
    [[nodiscard]] bool ReadExchange(CExchange& exchange, int32_t& id, int32_t& length);

    // ---- settings of one graphic by name, any case (GraphicsSettings.cpp) ----
    // False when no graphic has the name or it is not of the kind the setting
    // belongs to.  Each change marks the list display-changed (0x20); a change
    // that needs new geometry also marks the graphic for rebuilding.
    static constexpr uint64_t kChangeDisplay = 0x20;
    bool SetShape(const std::string& name, int shape);       // slices
    bool SetContours(const std::string& name, int count);    // slices; positive counts only
    bool SetAccessible(const std::string& name, bool on);    // iso-surfaces
    bool SetIsoValue(const std::string& name, double value); // iso-surfaces
    bool SwapPhase(const std::string& name);                 // orbital iso-surfaces
    bool SetFrame(const std::string& name, int on);          // slices
    bool SetGrid(const std::string& name, int on);           // slices
    bool SetPropertyShown(const std::string& name, int on);
    bool SetStyle(const std::string& name, int style);
    // Explicit bounds fix the range; null bounds give the graphic's own data
    // range and release it.
    bool SetPropertyRange(const std::string& name, const float* pMin, const float* pMax);
    bool GetPropertyRange(const std::string& name, float* pMin, float* pMax) const;
    bool DeleteByName(const std::string& name);

private:
    // Pending volume of that kind and resolution, made when missing.
    CVolume* FindOrRequestVolume(const std::string& kind, const std::string& resolution);

    std::vector<std::unique_ptr<CVolume>> m_volumes; // declared first: outlives the entries

    CSurface* AddEntry(std::unique_ptr<CSurface> pSurface, const std::string& request,
                       bool pending);
    bool ReadPlaceholder(const std::string& streamName);
    bool ReadMetaGraphic(const std::string& streamName);
    // `computed`: the entry's grid file to keep; empty for a placeholder.
    bool WriteEntry(CEntry& entry, int number, const std::string& computed);
    // The volume or density file in the stream; empty when it holds neither.
    std::string ComputedData(const std::string& streamName);
    bool RemoveStaleStreams();

    CFileHandle m_storage; // the molecule's "Graphics" storage, null until used
    std::vector<CEntry> m_entries;
    uint64_t m_modified = 0;
};
