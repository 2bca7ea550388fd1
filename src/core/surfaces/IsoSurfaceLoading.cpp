/*
 * Makes a surface's mesh available from wherever its data lives. Load only fetches and holds the
 * grids of a computed surface and flags the mesh for BuildMesh, while a stored or embedded surface
 * goes through a stream into ReadMesh. ReadExchange takes its own path: it seeks to the record
 * offset kept in the surface, collects strips, vertices and values in local vectors, and replaces
 * the old mesh once a record of another kind ends the group.
 */
#include "core/records/Exchange.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Volume.h"
#include "platform/TempFile.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// Moves an isovalue outside the grid's values to their mean; an orbital
// keeps it while minus the value lies inside.
void FitIsoValue(float& isovalue, const CVolume& volume, bool bothSigns)
{
    const auto inside = [&volume](float value) {
        return value >= volume.m_minValue && value <= volume.m_maxValue;
    };
    // With grid values from -0.04 to 0.02, an orbital's 0.03 stays because -0.03 lies inside,
    // while a density's 0.03 becomes -0.01.
    if (!inside(isovalue) && !(bothSigns && inside(-isovalue)))
        isovalue = (volume.m_minValue + volume.m_maxValue) * 0.5f;
}

} // namespace

bool CIsoSurface::Load(CMsgStack& messages)
{
    if (m_loaded)
        return true;
    if (m_status == kGraphicDependent) {
        const bool orbital = IsOrbital();
        if (orbital || IsDensity() || IsPotential() || IsSpin() || IsIonization() ||
            IsVanDerWaals()) {
            m_meshType = orbital ? kOrbitalMesh : kSingleMesh;
            if (!m_pSurfaceVolume || !m_pSurfaceVolume->Load(m_pStorage, messages))
                return false;
            FitIsoValue(m_isovalue, *m_pSurfaceVolume, orbital);
            // When the property grid fails, the surface grid loaded just above is released again,
            // so a failed Load does not leave it held. An orbital ignores its property grid.
            if (!orbital && m_pPropertyVolume && !m_pPropertyVolume->Load(m_pStorage, messages)) {
                m_pSurfaceVolume->Release(false);
                return false;
            }
            m_pHeldSurfaceVolume = m_pSurfaceVolume;
            if (!orbital)
                m_pHeldPropertyVolume = m_pPropertyVolume;
            // Extraction is put off: the flag makes ExchangeSize or WriteExchange call BuildMesh
            // first.
            m_rebuild = 1;
        }
        m_loaded = true;
        return true;
    }
    if (m_dataSource == kDataInMemory) {
        m_loaded = true;
        return true;
    }
    CStream in;
    std::string tempPath;
    if (m_dataSource == kDataInContainer) {
        const size_t before = messages.Count();
        // The message count is compared as well, so a decode that returns true but reports
        // something still fails.
        if (m_data.m_path.empty() || !m_data.DecodeToTempFile(tempPath, messages) ||
            messages.Count() != before) {
            if (!tempPath.empty())
                (void)RemoveFile(tempPath);
            return false;
        }
        if (!in.OpenFile(tempPath, "r")) {
            (void)RemoveFile(tempPath);
            return false;
        }
    } else if (!m_pStorage || !in.Open(m_fileName, "r", m_pStorage)) {
        return false;
    }
    const bool read = ReadMesh(in, messages);
    // Closing comes before removal, since some platforms refuse to delete an open file. Both run
    // before the result is tested, so a failed read is cleaned up too.
    in.Close();
    if (!tempPath.empty())
        (void)RemoveFile(tempPath);
    if (!read)
        return false;
    FinishLoadedMesh();
    m_loaded = true;
    return true;
}

namespace {

constexpr int32_t kPositiveMesh = 12;
constexpr int32_t kNegativeMesh = 13;
constexpr int32_t kPropertyValues = 14;

// A count that the rest of the exchange file can hold at `bytesEach`.
bool Plausible(CExchange& exchange, int32_t count, int64_t bytesEach)
{
    // The product is taken in 64 bits: 200,000,000 vertices of 24 bytes make 4,800,000,000, too
    // much for 32 bits.
    return count >= 0 && int64_t{count} * bytesEach <= exchange.Remaining();
}

// One triangle-list record's strips and vertices; false on damage.
bool ReadTriangleList(CExchange& exchange, std::vector<int32_t>& strips, std::vector<float>& mesh)
{
    int32_t s = 0;
    if (!exchange.ReadInts(&s, 1) || !Plausible(exchange, s, 4))
        return false;
    strips.assign(static_cast<size_t>(s), 0);
    int32_t v = 0;
    if ((s > 0 && !exchange.ReadInts(strips.data(), static_cast<uint32_t>(s))) ||
        !exchange.ReadInts(&v, 1) || !Plausible(exchange, v, 24))
        return false;
    int64_t sum = 0;
    for (const int32_t length : strips) {
        if (length < 0)
            return false;
        sum += length;
    }
    // The strips must use up the vertices exactly: lengths 4 and 3 require 7, so walking them
    // cannot run past the mesh.
    if (sum != v)
        return false;
    mesh.assign(6 * static_cast<size_t>(v), 0.0f);
    return v == 0 || exchange.ReadFloats(mesh.data(), static_cast<uint32_t>(mesh.size()));
}

} // namespace

bool CIsoSurface::ReadExchange(CExchange& exchange, CMsgStack& messages)
{
    constexpr const char* kDamaged = "Exchange file is damaged.";
    int32_t id = 0;
    if (m_exchangeOffset < 0 || exchange.Seek(m_exchangeOffset, SEEK_SET) != 0 ||
        !exchange.ReadRecordHeader(id) || id != kPositiveMesh) {
        messages.Add(0, kDamaged, "LoadSurface", __LINE__);
        return false;
    }
    m_rebuild = 0;
    std::vector<int32_t> posIndex;
    std::vector<int32_t> negIndex;
    std::vector<float> posMesh;
    std::vector<float> negMesh;
    std::vector<float> potential;
    // A break from the loop and a failed allocation both end at the damage message below; until
    // then the surface keeps its old mesh.
    try {
        for (;;) {
            if (id == kPositiveMesh) {
                if (!ReadTriangleList(exchange, posIndex, posMesh))
                    break;
                // Values that no record 14 brings stay without a value.
                potential.assign(posMesh.size() / 6, std::numeric_limits<float>::quiet_NaN());
            } else if (id == kNegativeMesh) {
                if (!ReadTriangleList(exchange, negIndex, negMesh))
                    break;
            } else if (id == kPropertyValues) {
                int32_t unused = 0;
                // The stored count is read only to step over it; the number of values comes from
                // the positive mesh read before.
                if (!exchange.ReadInts(&unused, 1) ||
                    (!potential.empty() &&
                     !exchange.ReadFloats(potential.data(),
                                          static_cast<uint32_t>(potential.size()))))
                    break;
            } else {
                FreeMesh();
                m_posIndex = std::move(posIndex);
                m_negIndex = std::move(negIndex);
                m_posMesh = std::move(posMesh);
                m_negMesh = std::move(negMesh);
                // An orbital mesh gets no values from here; other meshes get a colour slot per
                // vertex, six floats each. The mesh type must therefore be set before this call.
                if (m_meshType != kOrbitalMesh) {
                    m_potential = std::move(potential);
                    m_meshColor.resize(m_posMesh.size() / 6);
                }
                FinishLoadedMesh();
                return true;
            }
            if (!exchange.ReadRecordHeader(id)) {
                messages.Add(0, "Exchange file: bad header record.", "LoadSurface", __LINE__);
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
    }
    messages.Add(0, kDamaged, "LoadSurface", __LINE__);
    return false;
}
