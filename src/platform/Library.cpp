#include "platform/Library.h"

#include "platform/BundlePath.h"

#include <dlfcn.h>

#include <strings.h>

namespace {

constexpr const char* kWindowsEnding = ".dll";
constexpr size_t kWindowsEndingLength = 4;

// dlerror is the loader's one error state; reading it clears it.
void ClearLoaderError()
{
    dlerror();
}

void* TryOpen(const std::string& path)
{
    return dlopen(path.c_str(), RTLD_LAZY);
}

bool HasWindowsEnding(const std::string& name)
{
    return name.size() > 5 &&
           strcasecmp(name.c_str() + name.size() - kWindowsEndingLength, kWindowsEnding) == 0;
}

// "dir/name" becomes "dir/libname": the prefix belongs to the file name, never
// before a directory, where it would make a path relative to the current directory.
std::string WithLibPrefix(const std::string& stem)
{
    const size_t slash = stem.rfind('/');
    if (slash == std::string::npos)
        return "lib" + stem;
    return stem.substr(0, slash + 1) + "lib" + stem.substr(slash + 1);
}

void* OpenByWindowsName(const std::string& name)
{
    if (void* handle = TryOpen(name))
        return handle;
    if (!HasWindowsEnding(name))
        return nullptr;
    const std::string stem = name.substr(0, name.size() - kWindowsEndingLength);
    if (void* handle = TryOpen(stem + ".so"))
        return handle;
    if (void* handle = TryOpen(WithLibPrefix(stem) + ".so"))
        return handle;
    const std::string bundle = GetBundlePath();
    if (bundle.empty())
        return nullptr;
    const size_t slash = stem.rfind('/');
    const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
    // The bundle's frameworks are ordinary shared objects on this platform.
    return TryOpen(bundle + "/Contents/Frameworks/lib" + base + ".so");
}

} // namespace

void* LoadDynamicLibrary(const std::string& name)
{
    if (name.empty())
        return nullptr;
    ClearLoaderError();
    void* handle = OpenByWindowsName(name);
    ClearLoaderError();
    return handle;
}

void* FindLibrarySymbol(void* library, const char* symbol)
{
    // A null handle would make dlsym search every loaded object.
    if (library == nullptr || symbol == nullptr)
        return nullptr;
    ClearLoaderError();
    void* address = dlsym(library, symbol);
    if (dlerror() != nullptr)
        return nullptr;
    return address;
}
