#pragma once

// Helpers for the property-archive tests: what a writer puts into a memory
// stream, and the archive's two forms as bytes.

#include "core/storage/PropertyArchive.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The bytes a writer puts into a fresh memory stream with the given line end.
inline std::string Written(const std::function<bool(CStream&)>& write, int lineEnd = 1)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(lineEnd);
    EXPECT_TRUE(write(stream));
    return MemoryBytes(stream);
}

inline std::string BinaryOf(const CPropertyArchive& archive)
{
    return Written([&](CStream& s) { return archive.WriteBinary(s); });
}

inline std::string TextOf(const CPropertyArchive& archive, int lineEnd = 1)
{
    return Written([&](CStream& s) { return archive.WriteAllText(s); }, lineEnd);
}
