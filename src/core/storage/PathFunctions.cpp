/*
 * Cuts paths at the last "/" and the last "." by plain string search, without touching the file
 * system. The Get functions trim the path first, while the split functions take it as it is.
 */
#include "core/storage/PathFunctions.h"

#include "core/storage/StringHelpers.h"

namespace {

std::string Trimmed(const std::string& path)
{
    std::string copy = path;
    Trim(copy);
    return copy;
}

std::string FileNameOf(const std::string& trimmedPath)
{
    const std::size_t slash = trimmedPath.rfind('/');
    return slash == std::string::npos ? trimmedPath : trimmedPath.substr(slash + 1);
}

} // namespace

std::string GetPathDirectory(const std::string& path)
{
    const std::string trimmed = Trimmed(path);
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
}

std::string GetPathExtension(const std::string& path)
{
    const std::string name = FileNameOf(Trimmed(path));
    // Searched in the file name alone, so the dot of a directory is not taken for an extension:
    // "/a.b/c" has none.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string RemovePathExtension(const std::string& path)
{
    const std::size_t extension = GetPathExtension(path).size();
    return path.substr(0, path.size() >= extension ? path.size() - extension : 0);
}

std::string GetPathBaseName(const std::string& path)
{
    const std::string name = FileNameOf(Trimmed(path));
    // Without a dot rfind gives npos and substr returns the whole name; ".profile" gives an empty
    // base name, unlike in splitExtension.
    return name.substr(0, name.rfind('.'));
}

void splitPath(const std::string& path, std::string* directory, std::string* name)
{
    const std::size_t slash = path.rfind('/');
    const bool hasSlash = slash != std::string::npos;
    // Copy before writing: an output may be the input itself.
    const std::string dir = hasSlash ? path.substr(0, slash) : std::string();
    const std::string file = hasSlash ? path.substr(slash + 1) : path;
    if (directory)
        *directory = dir;
    if (name)
        *name = file;
}

void splitExtension(const std::string& name, std::string* base, std::string* extension)
{
    const std::size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".profile" stays whole, while "a.b.c" splits into
    // "a.b" and "c", without the dot that GetPathExtension keeps.
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string ext = hasExtension ? name.substr(dot + 1) : std::string();
    if (base)
        *base = stem;
    if (extension)
        *extension = ext;
}
