#pragma once

// Byte layouts of density and exchange files built big-endian by hand, and
// small meshes to write into them.
#include "core/storage/Stream.h"
#include "core/surfaces/IsoSurface.h"

#include "MemoryStreamBytes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CBigEndianBytes
{
public:
    CBigEndianBytes& Int(int32_t value)
    {
        const auto bits = static_cast<uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes += static_cast<char>((bits >> shift) & 0xFF);
        return *this;
    }
    CBigEndianBytes& Float(float value)
    {
        int32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Int(bits);
    }
    CBigEndianBytes& Floats(const std::vector<float>& values)
    {
        for (float value : values)
            Float(value);
        return *this;
    }
    CBigEndianBytes& Text(const std::string& text)
    {
        m_bytes += text;
        return *this;
    }
    // The 150-byte header with the tag, "PC" and the request at byte 30.
    CBigEndianBytes& Header(const std::string& tag, const std::string& request = "")
    {
        std::string header(150, '\0');
        header.replace(0, tag.size(), tag);
        header[8] = 'P';
        header[9] = 'C';
        header.replace(30, request.size(), request);
        m_bytes += header;
        return *this;
    }
    // The one unused atom record of the writer.
    CBigEndianBytes& Atoms() { return Int(1).Int(0).Float(0).Float(0).Float(0); }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Vertex records (position then normal) of n vertices numbered from `first`.
inline std::vector<float> NumberedVertices(int n, float first)
{
    std::vector<float> mesh;
    for (int i = 0; i < n; ++i) {
        const float x = first + static_cast<float>(i);
        mesh.insert(mesh.end(), {x, x + 0.25f, -x, 0.0f, 0.6f, 0.8f});
    }
    return mesh;
}

// A single surface with strips of the lengths given and a value per vertex.
inline void FillSingle(CIsoSurface& surface, const std::vector<int32_t>& strips)
{
    int total = 0;
    for (int32_t length : strips)
        total += length;
    surface.m_meshType = CIsoSurface::kSingleMesh;
    surface.m_posIndex = strips;
    surface.m_posMesh = NumberedVertices(total, 1.0f);
    surface.m_potential.clear();
    for (int i = 0; i < total; ++i)
        surface.m_potential.push_back(0.5f * static_cast<float>(i) - 1.0f);
}

// An orbital with one strip of each length (none for 0) per phase.
inline void FillOrbital(CIsoSurface& surface, int positive, int negative)
{
    surface.m_meshType = CIsoSurface::kOrbitalMesh;
    surface.m_posIndex = positive ? std::vector<int32_t>{positive} : std::vector<int32_t>{};
    surface.m_negIndex = negative ? std::vector<int32_t>{negative} : std::vector<int32_t>{};
    surface.m_posMesh = NumberedVertices(positive, 1.0f);
    surface.m_negMesh = NumberedVertices(negative, -50.0f);
}

// A read-only memory stream over the bytes (kept by the caller).
inline bool OpenBytes(CStream& in, std::string& bytes)
{
    return in.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size()));
}
