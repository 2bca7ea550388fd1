/*
 * Loads a small shared library from a bundle's Contents/Frameworks folder through
 * LoadDynamicLibrary and looks up its symbols with FindLibrarySymbol. The tests first set
 * QUORVAT_SUPPORT_DIR, either to the bundle or to a folder that does not exist, because that
 * setting decides whether a bare name can be found. A successful load is then checked by calling
 * the exported function through CallAnswer, so a handle passes only when it leads to working code.
 */
#include "platform/Library.h"

#include "EnvironmentGuard.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// QUORVAT_LOADER_BUNDLE holds Contents/Frameworks/libqvloadertest.so.
const std::string kFrameworks = std::string(QUORVAT_LOADER_BUNDLE) + "/Contents/Frameworks";

// Unloads a handle the test loaded, on every path out.
struct CLibraryGuard
{
    // Accepts null, so the result of a load can be wrapped before it is checked.
    explicit CLibraryGuard(void* handle) : m_handle(handle) {}
    ~CLibraryGuard()
    {
        // A failed load has nothing to close, as in the rows below that expect no library.
        if (m_handle != nullptr)
            dlclose(m_handle);
    }
    // A copy would call dlclose twice for a single load.
    CLibraryGuard(const CLibraryGuard&) = delete;
    CLibraryGuard& operator=(const CLibraryGuard&) = delete;
    void* m_handle = nullptr;
};

// Returns -1 when the symbol is missing, so a failed lookup shows up as a mismatch with 42 instead
// of a call through null.
int CallAnswer(void* library)
{
    using AnswerFunction = int (*)();
    auto answer =
        reinterpret_cast<AnswerFunction>(FindLibrarySymbol(library, "QvLoaderTestAnswer"));
    return answer != nullptr ? answer() : -1;
}

} // namespace

TEST(LoadDynamicLibrary, FindsBundleLibraryByWindowsNameInAnyCase)
{
    CEnvironmentGuard bundle("QUORVAT_SUPPORT_DIR", QUORVAT_LOADER_BUNDLE);
    for (const char* name : {"qvloadertest.dll", "qvloadertest.DLL", "qvloadertest.Dll"}) {
        SCOPED_TRACE(name);
        CLibraryGuard library(LoadDynamicLibrary(name));
        ASSERT_NE(library.m_handle, nullptr);
        EXPECT_EQ(CallAnswer(library.m_handle), 42);
    }
}

TEST(LoadDynamicLibrary, MapsPathNamesToSharedLibraryNames)
{
    // With no bundle to fall back on, only the path inside the name can lead to the library.
    CEnvironmentGuard noBundle("QUORVAT_SUPPORT_DIR", "/nonexistent-quorvat-bundle");
    struct Case
    {
        std::string name;
        bool found;
    };
    const Case cases[] = {
        {kFrameworks + "/libqvloadertest.so", true},  // as given
        {kFrameworks + "/libqvloadertest.dll", true}, // .dll becomes .so
        {kFrameworks + "/qvloadertest.DLL", true},    // lib goes before the file name
        {kFrameworks + "/qvloadertest", false},       // no .dll: only tried unchanged
        {"qvloadertest.dll", false},                  // not on the library path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLibraryGuard library(LoadDynamicLibrary(c.name));
        EXPECT_EQ(library.m_handle != nullptr, c.found);
        if (c.found) {
            EXPECT_EQ(CallAnswer(library.m_handle), 42);
        }
    }
}

TEST(LoadDynamicLibrary, MissingLibraryIsNullWithoutLingeringError)
{
    // The bundle is in place here, so these loads fail because of their names and not because the
    // folder is missing.
    CEnvironmentGuard bundle("QUORVAT_SUPPORT_DIR", QUORVAT_LOADER_BUNDLE);
    for (const char* name : {"qvnosuchlibrary.dll", "a.dll", ".dll", "", "/"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadDynamicLibrary(name), nullptr);
        // dlerror returns the pending error text, or null if there is none, so the loader must
        // have consumed the errors of its own failed attempts.
        EXPECT_EQ(dlerror(), nullptr);
    }
}

TEST(FindLibrarySymbol, NullForMissingSymbolOrHandle)
{
    CEnvironmentGuard bundle("QUORVAT_SUPPORT_DIR", QUORVAT_LOADER_BUNDLE);
    CLibraryGuard library(LoadDynamicLibrary("qvloadertest.dll"));
    ASSERT_NE(library.m_handle, nullptr);
    EXPECT_EQ(FindLibrarySymbol(library.m_handle, "QvNoSuchSymbol"), nullptr);
    EXPECT_EQ(FindLibrarySymbol(library.m_handle, nullptr), nullptr);
    // A null handle must not fall back to searching every loaded object.
    EXPECT_EQ(FindLibrarySymbol(nullptr, "malloc"), nullptr);
    // Shows that the nulls above come from the arguments and not from an unusable handle.
    EXPECT_NE(FindLibrarySymbol(library.m_handle, "QvLoaderTestAnswer"), nullptr);
}
