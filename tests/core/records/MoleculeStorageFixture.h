#pragma once

// A molecule entry in a fresh document of either storage form, for the tests of
// the records that a molecule keeps in its own streams and storages.

#include "../storage/DocumentTestSupport.h"
#include "MemoryStreamBytes.h"

#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

// The parameter chooses the form: true for the directory store, false for a
// compound file.
class CMoleculeStorageTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        ASSERT_EQ(m_document.Open(m_dir / "doc.qvt", "w", GetParam()), OPEN_OK);
        ASSERT_TRUE(m_molecule.OpenOrCreateChild("M0001", &m_document));
    }
    void TearDown() override
    {
        m_molecule.Detach();
        m_document.Close();
    }

    bool StreamExists(const std::string& name)
    {
        CStream in;
        return in.Open(name, "r", &m_molecule);
    }
    std::string ReadStream(const std::string& name)
    {
        CStream in;
        if (!in.Open(name, "r", &m_molecule))
            return "<missing>";
        std::string bytes(static_cast<size_t>(std::max(in.GetSize(), 0)), '\0');
        bytes.resize(in.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
        return bytes;
    }
    void WriteStream(const std::string& name, const std::string& bytes)
    {
        CStream out;
        ASSERT_TRUE(out.Open(name, "w", &m_molecule));
        ASSERT_TRUE(out.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }

    CTempDir m_dir;
    CFileHandle m_document;
    CFileHandle m_molecule;
};

inline std::string StorageFormName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Directory" : "CompoundFile";
}

// A memory stream holding the bytes, positioned at the start.
inline void LoadMemory(CStream& stream, const std::string& bytes)
{
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(stream.Seek(0, SEEK_SET), 0);
}

inline std::string Le32(uint32_t v)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return bytes;
}

// One record: little-endian id and total length, then the payload.
inline std::string Record(uint32_t id, const std::string& payload = std::string())
{
    return Le32(id) + Le32(static_cast<uint32_t>(payload.size() + 8)) + payload;
}

// The bytes packed with zlib's compress at the default level.
inline std::string Compressed(const std::string& bytes)
{
    std::string out(compressBound(static_cast<uLong>(bytes.size())), '\0');
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(bytes.data()),
                       static_cast<uLong>(bytes.size())),
              Z_OK);
    out.resize(length);
    return out;
}
