#pragma once

#include <cstdio>
#include <optional>
#include <string>

// A newly created, empty temporary file (mode 0600), handed back open.  Read
// and write it through the descriptor or the FILE* it is released as: opening
// it again by name could reach a file that someone else put in its place.  The
// file stays on disk when the object goes; remove it with RemoveFile.
class CTempFile
{
public:
    CTempFile(std::string path, int descriptor);
    ~CTempFile();
    CTempFile(CTempFile&& other) noexcept;
    CTempFile& operator=(CTempFile&& other) noexcept;
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    const std::string& Path() const { return m_path; }
    // The open descriptor, still owned by this object; -1 once released.
    int Descriptor() const { return m_descriptor; }
    // Hands the descriptor over as a stream opened with mode ("w+b", "rb", ...);
    // the caller closes it.  Null (and the descriptor kept) when that fails.
    [[nodiscard]] FILE* ReleaseAsFile(const char* mode);
    // Hands the descriptor over; the caller closes it.
    [[nodiscard]] int ReleaseDescriptor();

private:
    std::string m_path;
    int m_descriptor = -1;
};

// Creates "/tmp/KV_<process id>.temp_XXXXXX" with the X's made unique.
[[nodiscard]] std::optional<CTempFile> MakeTempFileName();
// Creates "<directory>/<prefix>.<process id>.XXXXXX" with the X's made unique;
// the prefix is cut to its first three characters, "XX" when null or empty.
[[nodiscard]] std::optional<CTempFile> MakeTempFileInDir(const std::string& directory,
                                                         const char* prefix);

// Removes a file; false when that failed.
[[nodiscard]] bool RemoveFile(const std::string& path);
