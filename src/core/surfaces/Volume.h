#pragma once

#include "core/records/QmolData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileHandle;
class CMsgStack;
class CStream;

// Size of the graphic header that starts every volume file and placeholder.
constexpr size_t kGraphicHeaderSize = 150;

// The graphic header: the 8-character tag, the type letters "PC" and the
// request (in display form, at most 119 characters) from byte 30; the rest
// zero.
std::vector<char> MakeGraphicHeader(const char* tag, const std::string& request);

// A scalar field sampled on a regular grid (orbitals, densities,
// potentials) that a calculation computed for one molecule.  Value (i, j, k)
// is m_values[i + divx * (j + divy * k)]: x varies fastest, then y, then z.
// Positions and spacing are in angstrom.  The grid is held only between a
// Load and its Release; in between it lives in the molecule's graphics
// storage or a container section as a volume file: the graphic header, an
// atom count with unused atom records, the three counts, the origin and the
// spacing, then the values, all big-endian.
class CVolume
{
public:
    // A grid made in memory: completed, to be written on the next save.
    CVolume() = default;
    // A volume of a request, whose status comes from its words; its grid lies
    // in a container section when `pData` is given.
    CVolume(std::string request, std::string fileName, const CQmolData* pData);
    ~CVolume();
    CVolume(const CVolume& other);
    CVolume& operator=(const CVolume&) = delete;

    // Takes one reference to the grid, reading it when it is not held yet
    // (from the container section for save source 4, otherwise from the
    // stream m_fileName of the storage).  True when the grid is held.
    bool Load(CFileHandle* pStorage, CMsgStack& messages);
    // Gives one reference back; frees the grid when nobody holds it (a grid
    // held only in memory, save source 2, stays unless forced).
    void Release(bool force);
    // Reads a volume file; on failure one warning in messages and no grid.
    bool LoadData(CStream& in, CMsgStack& messages);
    // The volume file of the held grid.
    void WriteData(CStream& out) const;
    // Only the graphic header, tagged "Dorvane ", for a volume not computed.
    void WritePlaceholder(CStream& out) const;

    // False when the volume kind and the resolution (absent: "med") both
    // match, in any case.
    bool DiffersFrom(const std::string& volume, const std::string& resolution) const;
    // Smallest and largest value that is not NaN (the largest float and its
    // negative when there is none).
    void GetRange(float* pMin, float* pMax) const;
    bool IsLoaded() const { return !m_values.empty(); }
    bool IsOrbital() const;
    void ReleaseQmolData() { m_pQmolData.reset(); }

    // Trilinear value at a point; NaN outside the box between the first and
    // the last grid point, and NaN when the grid cannot form a cell (fewer
    // than two points along an axis, a spacing that is not positive, or fewer
    // values than divx * divy * divz).
    float Interpolate(float x, float y, float z) const;

    std::string m_request;
    bool m_requested = false; // a request for it is with the job
    bool m_computing = false; // the job is computing it
    int32_t m_status = 1;     // 0 unknown, 1 completed, 2 pending
    int32_t m_saveSource = 2; // as the surfaces' data sources; 2: in memory only
    std::string m_fileName;
    int32_t m_references = 0; // users holding the grid

    int32_t m_divx = 0;
    int32_t m_divy = 0;
    int32_t m_divz = 0;
    float m_xmin = 0.0f; // grid point (0, 0, 0)
    float m_ymin = 0.0f;
    float m_zmin = 0.0f;
    float m_xmax = 0.0f; // the last grid point
    float m_ymax = 0.0f;
    float m_zmax = 0.0f;
    float m_resolution = 0.0f; // grid spacing
    float m_minValue = 0.0f;
    float m_maxValue = 0.0f;
    std::vector<float> m_values;

    std::unique_ptr<CQmolData> m_pQmolData; // the container section (save source 4)

private:
    bool ReadFromStorage(CFileHandle* pStorage, CMsgStack& messages);
    bool ReadFromContainer(CMsgStack& messages);
    void FreeGrid();
};
