/*
 * Creates unique temporary files with mkstemp and wraps each open descriptor in an object that
 * owns it. The descriptor is closed by the destructor unless it was moved or released; -1 marks an
 * object that owns none. Removing the file is a separate step.
 */
#include "platform/TempFile.h"

#include <cstdlib>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

// mkstemp replaces exactly six trailing X's; fewer make it fail.
constexpr const char* kUniqueSuffix = "XXXXXX";

std::optional<CTempFile> CreateFromTemplate(const std::string& pattern)
{
    // mkstemp writes the final name into its argument, so it needs a writable, null-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0)
        return std::nullopt;
    return CTempFile(std::string(name.data()), descriptor);
}

} // namespace

CTempFile::CTempFile(std::string path, int descriptor)
    : m_path(std::move(path)), m_descriptor(descriptor)
{}

CTempFile::~CTempFile()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
CTempFile::CTempFile(CTempFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_descriptor(std::exchange(other.m_descriptor, -1))
{}

CTempFile& CTempFile::operator=(CTempFile&& other) noexcept
{
    // Without this test, self-assignment would close the descriptor it means to keep.
    if (this != &other) {
        if (m_descriptor >= 0)
            close(m_descriptor);
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

FILE* CTempFile::ReleaseAsFile(const char* mode)
{
    if (m_descriptor < 0 || mode == nullptr)
        return nullptr;
    // fdopen takes over the descriptor only on success; after a failure this object must still
    // close it.
    FILE* file = fdopen(m_descriptor, mode);
    if (file != nullptr)
        m_descriptor = -1;
    return file;
}

int CTempFile::ReleaseDescriptor()
{
    return std::exchange(m_descriptor, -1);
}

std::optional<CTempFile> MakeTempFileName()
{
    return CreateFromTemplate("/tmp/KV_" + std::to_string(getpid()) + ".temp_" + kUniqueSuffix);
}

std::optional<CTempFile> MakeTempFileInDir(const std::string& directory, const char* prefix)
{
    std::string shortPrefix = (prefix == nullptr || prefix[0] == '\0') ? "XX" : prefix;
    // With prefix "index", directory "/data" and process 4711 the pattern is
    // "/data/ind.4711.XXXXXX".
    if (shortPrefix.size() > 3)
        shortPrefix.resize(3);
    return CreateFromTemplate(directory + "/" + shortPrefix + "." + std::to_string(getpid()) + "." +
                              kUniqueSuffix);
}

bool RemoveFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}
