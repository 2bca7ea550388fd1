#pragma once

#include "core/surfaces/Surface.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// An iso-surface: one triangle-strip mesh (the positive phase), and for an
// orbital a second one (the negative phase).  Vertex records are six floats,
// position then unit normal; strip k takes the next m_posIndex[k] vertices
// and every three consecutive ones form a triangle, whose index is that of
// its first vertex.  A single surface may carry a property value per vertex
// and its ramp colour index.
class CIsoSurface : public CSurface
{
public:
    static constexpr int kOrbitalMesh = 1;
    static constexpr int kSingleMesh = 2;
    // What a Static annex starts with, its NUL included.
    static constexpr char kAnnexBanner[] = "*** Static Surface Graphics Annex ***";
    static constexpr size_t kAnnexBannerSize = sizeof kAnnexBanner;

    explicit CIsoSurface(std::string name);
    // A graphic of a request, registered with the volumes given (either may be
    // null); data from a container reference when `pData` is given.  The
    // isovalue is the request's VALUE= or the default of its kind.
    CIsoSurface(std::string name, std::string request, std::string fileName, CFileHandle* pStorage,
                CVolume* pSurfaceVolume, CVolume* pPropertyVolume, const CQmolData* pData);
    ~CIsoSurface() override;

    // ---- state (IsoSurface.cpp) ----
    int32_t GetStatus() const override;
    bool IsComputing() const override;
    // Without force a mesh that exists only in memory stays.
    void Unload(bool force) override;
    void Detach() override;
    // Null bounds return to the automatic range; otherwise the given ends
    // become the user's range.  Recolours.
    void SetPropertyRange(const float* pMin, const float* pMax) override;
    // A dependent surface takes the value and is rebuilt before its next use;
    // a hidden one too.  Others keep their computed isovalue.
    void SetIsoValue(double value) override;
    bool GetIsoValue(double* pValue) const override;
    // The property value at every positive vertex (absolute for an orbital
    // volume); no values without a volume.
    void SampleProperty(const CVolume* pVolume);
    // Exchanges the phases when both have strips; toggles m_swapped always.
    void SwapPhases();
    // Limits of the property values, trimmed by TrimRangeByHistogram.
    void ComputePropertyRange(float* pMin, float* pMax) override;

    // ---- loading (IsoSurfaceLoading.cpp) ----
    // A dependent surface takes its volumes; a completed one reads its
    // density file (storage stream or container section).
    bool Load(CMsgStack& messages) override;
    // Reads a density file from the stream's position; on failure one
    // message and no arrays.
    bool ReadMesh(CStream& in, CMsgStack& messages);
    // The mesh records at m_exchangeOffset of the exchange file.
    bool ReadExchange(CExchange& exchange, CMsgStack& messages) override;

    // ---- records and exchange (IsoSurfaceRecords.cpp) ----
    // The settings records into the surface's own stream of the storage.
    bool Save(CFileHandle* pStorage);
    bool WriteSettings(CStream& out) const;
    // The density file into its stream, then the static annex.
    void SaveComputed(CFileHandle* pStorage);
    void WriteStaticAnnex(CFileHandle* pStorage);
    // Rewrites bytes 16-29 of a stored density file's header.
    void PatchDensityHeader(CStream& io) const;
    // The display settings of a density file's header.
    void ReadDensityHeader(CStream& in);
    // The settings of record 11 after its request; skips the mesh records and
    // leaves the id of the first record after them in `id`.
    // Also the length of that header when asked.
    void ReadStaticRecords(CExchange& exchange, int32_t& id, int32_t* pLength = nullptr);
    int32_t ExchangeSize();
    bool WriteExchange(CExchange& exchange);

    // Selection pass (display flag 2): every triangle under its own name;
    // otherwise the phases, or the styled single mesh, and the pick marker.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    // The first mesh in its style, plain or in property colours.
    void DrawStyled();

    void ColorMesh() override;
    int PickAtPixel(int x, int y, int width, int height, int triangle) override;
    int IntersectRay(int triangle, const double ray[6]) override;
    bool ComputeAreaVolume(double* pArea, double* pVolume, double* pFirstArea, double* pSecondArea,
                           double* pFirstVolume, double* pSecondVolume) override;
    int GetAccessibleArea(double* pArea) override;
    int GetPolarArea(double* pArea) override;

    // Marching cubes over the volume's grid: the positive phase at the
    // isovalue (which also clears m_truncated and the accessible-region
    // cache), the negative phase at the value given (the caller negates it).
    // A null volume leaves the phase empty; so does running out of memory.
    void ExtractPositivePhase(const CVolume* pVolume, float isovalue);
    void ExtractNegativePhase(const CVolume* pVolume, float isovalue);
    // A dependent surface: both phases of an orbital (at +c and -c), the
    // positive phase of a density, spin, potential and the like, from the
    // surface's volume; nothing for other kinds.
    void BuildMesh() override;

    // Fills m_accessibleMask and m_vertexCells for the preferences' probe
    // radius (kept while the radius is unchanged).  False without vertices,
    // with a second mesh, or when memory runs out.
    bool ComputeAccessibleMask();

    // The own colours, or the colour table's "General", "Positive MO" and
    // "Negative MO" while they are 0.
    uint32_t GetColor() const;
    uint32_t GetPositiveColor() const;
    uint32_t GetNegativeColor() const;

    int32_t VertexCount() const { return static_cast<int32_t>(m_posMesh.size() / 6); }
    bool HasSecondMesh() const { return !m_negMesh.empty(); }
    // Property colours are drawn only with one index per vertex.
    bool HasColorIndexes() const
    {
        return !m_meshColor.empty() && m_meshColor.size() == m_posMesh.size() / 6;
    }

    int32_t m_meshType = 0;   // 0 none, 1 orbital (two phases), 2 single surface
    int32_t m_exchangeOffset = -1; // of the positive mesh record; -1 none
    bool m_swapped = false;        // the phases are held exchanged
    bool m_truncated = false; // the mesh reaches its grid's box
    bool m_showAccessible = false;
    uint32_t m_positiveColor = 0;
    uint32_t m_negativeColor = 0;
    std::vector<int32_t> m_posIndex; // vertex count of each positive strip
    std::vector<int32_t> m_negIndex;
    std::vector<float> m_potential;   // per positive vertex; NaN: no value
    std::vector<int32_t> m_meshColor; // ramp index per positive vertex, 0..256
    std::vector<float> m_posMesh;
    std::vector<float> m_negMesh;
    std::vector<uint8_t> m_accessibleMask; // 1 accessible, 0 occluded
    double m_accessibleRadius = -1.0;      // radius of the mask; -1 none
    // Each distinct vertex position (compared exactly) with its vertex indexes.
    std::map<std::array<float, 3>, std::vector<int32_t>> m_vertexCells;

private:
    // Property limits, the automatic colour range and the colours of a mesh
    // just read.
    void FinishLoadedMesh();
    // Frees every mesh array and the accessible mask.
    void FreeMesh();

    // The volumes whose grids a load holds until the unload.
    CVolume* m_pHeldSurfaceVolume = nullptr;
    CVolume* m_pHeldPropertyVolume = nullptr;
    void ExtractPhase(const CVolume* pVolume, float isovalue, std::vector<int32_t>& strips,
                      std::vector<float>& mesh);
    void DrawSurfaceDots();
    void DrawSurfaceMesh(bool colored);
    void DrawSurfaceSolid(bool colored);
    void DrawOccludedMarkers(bool colored);
};

// The request upper-cased, POTENTIAL as ELPOT, DEPENDENT as COMPLETED and
// without bars: the form an exchange file carries.
std::string CanonicalRequestText(const std::string& request);

// The part of triangle (a, b, c) whose linearly interpolated value lies below
// level, and the whole area.  No part when a value is NaN.
void TriangleAreaBelow(float va, float vb, float vc, double level, const float a[3],
                       const float b[3], const float c[3], double* pPart, double* pWhole);

// Orbital-lobe pieces of the iso-surface drawing.
void DrawLobes(CIsoSurface& surface);
void DrawLobeMesh(CIsoSurface& surface);
void DrawColoredDots(CIsoSurface& surface);
void DrawSurfacePickTriangles(CIsoSurface& surface);
