#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A fresh temporary directory for one benchmark run, removed with everything
// in it when the object goes.  Path() is empty when it could not be made.
class CBenchTempDir
{
public:
    CBenchTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~CBenchTempDir()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    CBenchTempDir(const CBenchTempDir&) = delete;
    CBenchTempDir& operator=(const CBenchTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
