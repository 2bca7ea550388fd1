/*
 * Checks the order in which GetBundlePath picks its directory: a non-empty QUORVAT_SUPPORT_DIR
 * first, then a support directory beside the executable, then ../share/quorvat relative to it.
 * Each test sets up that variable through a CEnvironmentGuard before the call, so the caller's
 * environment does not decide the result.
 */
#include "platform/BundlePath.h"

#include "EnvironmentGuard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace {

std::string ExecutableDirectory()
{
    char buffer[4096];
    // readlink writes no terminating null, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return {};
    std::string path(buffer, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/'));
}

// Creates a directory for the guard's lifetime.
struct CDirectoryGuard
{
    explicit CDirectoryGuard(std::string path) : m_path(std::move(path))
    {
        // Stays false when the directory already exists, so the destructor removes only what this
        // guard made.
        m_created = mkdir(m_path.c_str(), 0755) == 0;
    }
    ~CDirectoryGuard()
    {
        if (m_created)
            rmdir(m_path.c_str());
    }
    CDirectoryGuard(const CDirectoryGuard&) = delete;
    CDirectoryGuard& operator=(const CDirectoryGuard&) = delete;
    std::string m_path;
    bool m_created = false;
};

} // namespace

TEST(GetBundlePath, EnvironmentVariableWinsWithoutTrailingSeparator)
{
    CEnvironmentGuard bundle("QUORVAT_SUPPORT_DIR", "/opt/quorvat/support//");
    EXPECT_EQ(GetBundlePath(), "/opt/quorvat/support");
}

TEST(GetBundlePath, DerivedFromExecutableLocation)
{
    CEnvironmentGuard noVariable("QUORVAT_SUPPORT_DIR", nullptr);
    const std::string directory = ExecutableDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(GetBundlePath(), directory + "/../share/quorvat");
    {
        // A variable that is set but empty must give the same fallback as an unset one.
        CEnvironmentGuard empty("QUORVAT_SUPPORT_DIR", "");
        EXPECT_EQ(GetBundlePath(), directory + "/../share/quorvat");
    }
    {
        CDirectoryGuard support(directory + "/support");
        ASSERT_TRUE(support.m_created);
        EXPECT_EQ(GetBundlePath(), directory + "/support");
    }
    // The guard has removed the directory by now, so the fallback must return; a result remembered
    // from the previous call would fail here.
    EXPECT_EQ(GetBundlePath(), directory + "/../share/quorvat");
}

TEST(GetBundlePath, BuildTreeSupportDirectoryHoldsShippedFiles)
{
    CEnvironmentGuard bundle("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    const std::string root = GetBundlePath();
    for (const char* inner : {"/Contents/Frameworks", "/Contents/SharedSupport/params",
                              "/Contents/Resources/Databases"}) {
        SCOPED_TRACE(inner);
        struct stat info = {};
        ASSERT_EQ(stat((root + inner).c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
    }
    EXPECT_EQ(access((root + "/Contents/SharedSupport/params/params.PM3").c_str(), R_OK), 0);
}
