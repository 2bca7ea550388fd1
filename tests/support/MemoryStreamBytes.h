/*
 * Copies a stream's contents into a string; the vector form goes through it, so both treat empty
 * streams alike.
 */
#pragma once

// Everything a memory stream holds, as bytes.

#include "core/storage/Stream.h"

#include <cstdint>
#include <string>
#include <vector>

inline std::string MemoryBytes(CStream& stream)
{
    const int32_t size = stream.GetSize();
    // A negative size would turn huge in the cast to size_t below.
    if (size <= 0 || stream.GetData() == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(stream.GetData()), static_cast<size_t>(size));
}

inline std::vector<uint8_t> StreamBytes(CStream& stream)
{
    const std::string bytes = MemoryBytes(stream);
    // Where char is signed, -1 converts back to 255.
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
