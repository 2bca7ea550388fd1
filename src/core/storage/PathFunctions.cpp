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
    return name.substr(0, name.rfind('.'));
}
