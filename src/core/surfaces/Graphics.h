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
class CStream;
class CIsoSurface;

// A molecule's graphics list: its iso-surfaces and slices (in order of
// creation, addressed by index by the surfaces panel) and the grid volumes
// that dependent graphics are computed from.  The list turns request texts
// into graphics, names them, shows, hides, draws and picks them, stores them
// in the molecule's child storage "Graphics" and hands pending requests over
// to the job programs.  It keeps its own 64-bit change word.
//
// Storage: "Graphic<n>" holds a non-dependent graphic's placeholder or
// density file, or a volume's placeholder or grid (request text from byte
// 30); "MetaGraphic<n>" the settings records of a dependent graphic;
// "Static" + a stream name the settings annex of a non-dependent iso-surface.
// A job may also leave "gr_request.<digits>" streams listed in the text
// stream "info" of the molecule storage.
class CGraphics
{
public:
    static constexpr uint64_t kChangeGraphics = 0x2; // added, removed, shown, reset
    static constexpr uint64_t kChangeDisplay = 0x20; // a display setting

    CGraphics();
    ~CGraphics();
    CGraphics(const CGraphics&) = delete;
    CGraphics& operator=(const CGraphics&) = delete;

    // ---- life cycle (Graphics.cpp) ----
    // Releases the storage, detaches and deletes every graphic (last first),
    // then every volume; change word 0.
    void Clear();
    // Forgets the storage handles without closing them, and the exchange file.
    void ReleaseStorage();

    size_t Count() const { return m_surfaces.size(); }
    CSurface* SurfaceAt(size_t index) const { return m_surfaces.at(index).get(); }
    size_t VolumeCount() const { return m_volumes.size(); }
    CVolume* VolumeAt(size_t index) const { return m_volumes.at(index).get(); }
    // Appends a graphic made by a reader, wired to the list's storage and
    // exchange file unless it has a storage of its own; answers it.
    CSurface* Add(std::unique_ptr<CSurface> pSurface);
    CVolume* AddVolume(std::unique_ptr<CVolume> pVolume);

    // ---- queries by index; the index must be valid (GraphicsListing.cpp) ----
    std::string GetNameAt(size_t index) const;
    std::string GetRequestAt(size_t index) const;
    std::string GetSurfaceTypeAt(size_t index) const;
    std::string GetPropertyTypeAt(size_t index) const;
    std::string GetResolutionAt(size_t index) const;
    // Statuses: 0 unknown, 1 completed, 2 pending, 3 deleted, 4 dependent.
    int GetRequestStatusAt(size_t index) const; // as stored
    int GetStatusAt(size_t index) const;        // a dependent one through its volumes
    // "UnKnown", "Completed", "Pending", "Deleted", "Dependent".
    std::string GetStatusTextAt(size_t index) const;
    bool IsComputingAt(size_t index) const;
    // False for a slice.
    bool GetIsoValueAt(size_t index, double& value) const;
    bool IsDisplayedAt(size_t index) const;
    int GetPropertyAt(size_t index) const;
    int GetStyleAt(size_t index) const;
    bool IsUserRangeAt(size_t index) const;
    bool GetPropertyRangeAt(size_t index, float* pMin, float* pMax) const;

    // ---- changes by index (GraphicsSettings.cpp); out of range: nothing ----
    void SetIsoValueAt(size_t index, double value);
    void SetPropertyRangeAt(size_t index, const float* pMin, const float* pMax);
    void SetStyleAt(size_t index, int style);
    void SetShowFrameAt(size_t index, int on);
    void SetPropertyAt(size_t index, int value);
    void SetContoursAt(size_t index, int count);
    void SetShowAccessibleAt(size_t index, bool on);
    // Showing loads the data (from the exchange file for a graphic read from
    // one); the graphic stays hidden when that fails.  Hiding unloads.
    void DisplayAt(size_t index, bool on, CMsgStack& messages);
    void RemoveAt(size_t index);

    // ---- by name, any case (GraphicsSettings.cpp) ----
    bool FindIndex(const std::string& name, int* pIndex) const;
    void Remove(const std::string& name);
    void Display(const std::string& name, bool on, CMsgStack& messages);
    bool IsDisplayed(const std::string& name) const;
    int GetStatus(const std::string& name) const;
    int GetRequestStatus(const std::string& name) const;
    std::string GetSurfaceType(const std::string& name) const;
    bool IsOrbitalSurface(const std::string& name) const;
    bool GetIsoValue(const std::string& name, double* pValue) const;
    void SetIsoValue(const std::string& name, double value);
    int GetProperty(const std::string& name) const;
    void SetProperty(const std::string& name, int value);
    // Absent: false with FLT_MAX and -FLT_MAX.
    bool GetPropertyRange(const std::string& name, float* pMin, float* pMax) const;
    // Null bounds give the automatic range.
    void SetPropertyRange(const std::string& name, const float* pMin, const float* pMax);
    bool IsUserRange(const std::string& name) const;
    // Codes 0, 4, 11, 15 of the graphic; 5 when no graphic has the name.
    int GetPropertyLimits(const std::string& name, float* pMin, float* pMax);
    int GetAreaVolume(const std::string& name, double* pArea, double* pVolume, bool* pTruncated);
    int GetPolarArea(const std::string& name, double* pArea);
    int GetAccessibleArea(const std::string& name, double* pArea);
    double GetPickedValue(const std::string& name) const;
    int GetStyle(const std::string& name) const;
    void SetStyle(const std::string& name, int style);
    void SetShape(const std::string& name, int shape);
    void SetShowFrame(const std::string& name, int on);
    void SetShowGrid(const std::string& name, int on);
    void SetContours(const std::string& name, int count);
    void SetShowAccessible(const std::string& name, bool on);
    void SwapPhase(const std::string& name);

    // ---- by request: SURFACE=, SLICE=, PROPERTY= (no bars), resolution and
    // VALUE= compared upper-cased; status words do not count ----
    bool FindRequest(const std::string& request, int* pIndex) const;
    void RemoveRequest(const std::string& request);
    void DisplayRequest(const std::string& request, bool on, CMsgStack& messages);
    void SetRequestShowFrame(const std::string& request, int on);
    void SetRequestProperty(const std::string& request, int value);
    void SetRequestIsoValue(const std::string& request, double value);
    bool GetRequestPropertyRange(const std::string& request, float* pMin, float* pMax) const;
    void SetRequestPropertyRange(const std::string& request, const float* pMin, const float* pMax);
    void SetRequestStyle(const std::string& request, int style);
    bool IsRequestUserRange(const std::string& request) const;

    // ---- whole list (Graphics.cpp) ----
    // The first graphic, then the first volume-less match; null when none.
    CSurface* Find(const std::string& name) const;
    // "Surface%d" with the smallest free number (class word QV_SURFACE only).
    std::string NewSurfaceName(uint64_t classCode) const;
    // "<prefix>%d" with the smallest number no graphic or volume stream uses.
    std::string NewFileName(const std::string& prefix) const;
    // A dependent request gets volumes (shared when they match) and becomes an
    // iso-surface, or a slice without SURFACE=; any other request a pending
    // iso-surface.  An empty name gets a new one; `frame` may be null.
    CSurface* AddRequest(const std::string& request, const std::string& name,
                         const double frame[16]);
    void AddRequestIfNew(const std::string& request, const double frame[16]);
    void AddNamedRequest(const std::string& name, const std::string& request,
                         const double frame[16]);
    void LinkDependents();
    // Completed results back to pending requests, everything hidden.
    void ResetResults();
    void ClearComputing();
    bool HasCompleted() const;
    bool HasShownProperty() const;
    int CountShownIsoSurfaces() const;
    double GetBoundingRadius() const;
    void SetSliceFrames(const double m[16]);
    // Draws only in View mode and in the mode word 0x20000000.
    void Draw(bool passFlag, ToolMode mode);
    // A hit on a graphic (any other class is an internal error): 1 when a
    // property value was picked.
    int Pick(const HitRecord& hit);

    // ---- persistence (GraphicsPersistence.cpp) ----
    // 1 saved or nothing to save; 0 when a storage or data step failed (the
    // change word then stays so that the next save tries again).
    int Write(CFileHandle& molecule);
    // Appends the stored graphics and the job's request list; answers 1.
    int Read(CFileHandle& molecule, CMsgStack& messages);
    int ReadRequestList(CFileHandle& molecule);
    int ReadMetaGraphic(CStream& stream, const std::string& streamName);
    int ReadStatic(CStream& stream, CSurface& surface);
    // One CR LF line per non-dependent graphic, then per volume.
    std::string GetRequestsText() const;
    // Loads every completed data set into memory and renames every stream, so
    // that the next Write stores everything into another document.
    void PrepareCopy(CFileHandle& source);

    // What a job computed in place of the pending volume or iso-surface at
    // that index: the data file replaces its stream in the "Graphics"
    // storage (created when missing) and it takes the completed request.
    bool StoreVolume(size_t index, const CVolume& grid, CFileHandle& molecule);
    bool StoreSurface(size_t index, const CIsoSurface& computed, CFileHandle& molecule);

    // ---- exchange and request files (GraphicsExchange.cpp) ----
    // `id` and `length` are those of the header just read; on return those
    // of the first header after the graphics.  Each surface record becomes a
    // completed iso-surface whose mesh is read at once and held in memory
    // (the exchange file does not outlive the reading); the next Write
    // stores it.  False on damage; the surfaces read so far stay.
    [[nodiscard]] bool ReadExchange(CExchange& exchange, int32_t& id, int32_t& length);
    [[nodiscard]] bool WriteExchange(CExchange& exchange) const;
    int32_t GetExchangeSize() const;
    // "<prefix>_<n>.qvgraphic" per pending request not yet returned; the count.
    int ExportRequests(const std::string& prefix);
    // Takes the results a job left in such files; a result that does not
    // read leaves its graphic pending, with the reason in the messages.
    void ImportResults(const std::string& prefix, CMsgStack* pMessages = nullptr);

    uint64_t GetModified() const { return m_modified; }
    uint64_t SetModified(uint32_t lo, uint32_t hi);
    uint64_t ClearModified(uint32_t lo, uint32_t hi);

private:
    CSurface* Append(std::unique_ptr<CSurface> pSurface);
    // The volume for a kind and resolution, made pending when missing.
    CVolume* VolumeFor(const std::string& kind, const std::string& resolution);
    CVolume* FindVolume(const std::string& kind, const std::string& resolution) const;
    void DeleteOrphanVolumes(bool removeStreams);
    bool ServesAnyGraphic(const CVolume* pVolume) const;
    CSurface* AtIndex(size_t index) const;
    int IndexOf(const std::string& name) const;
    int IndexOfRequest(const std::string& request) const;

    // Write's steps.
    bool RemoveForeignStreams();
    bool WriteGraphic(CSurface& graphic, CFileHandle& molecule);
    bool WriteCompleted(CSurface& graphic, CFileHandle& molecule);
    bool WriteVolume(CVolume& volume, CFileHandle& molecule);
    void ReadStoredStream(const std::string& streamName);
    CFileHandle* GridStorage(CFileHandle& source);
    // The "Graphics" storage, created below the molecule's when missing.
    bool OpenStorage(CFileHandle& molecule);

    std::vector<std::unique_ptr<CVolume>> m_volumes; // declared first: outlive the graphics
    std::vector<std::unique_ptr<CSurface>> m_surfaces;
    CFileHandle m_fileHandle;     // the molecule's "Graphics" storage; null until used
    CFileHandle m_moleculeHandle; // the molecule storage the request list came from
    CExchange* m_pExchange = nullptr;
    uint64_t m_modified = 0;
};
