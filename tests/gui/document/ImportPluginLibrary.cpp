// A small import plug-in for the tests, with the four entry points of the
// program's plug-in bridge.  It claims files whose name begins "zod_" and
// reads them as a script, one molecule after the other:
//   @title NAME   the molecule's title ("@title" alone: no title)
//   @keepname     the name buffer is left as the program handed it over
//   @fillname     the name buffer is filled to its end without a NUL
//   @overcount    the first read answers one byte more than the buffer holds
//   @error TEXT   the read fails with the text
//   @end          the molecule is complete
//   @failopen     (first line) the file does not open
// Every other line is text of the current molecule.  Built without
// "GenericClose" when ZOD_WITHOUT_CLOSE is defined.  ZodCallCount tells the
// tests how often an entry point was called, ZodOpenCount how many files are open.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct CPluginMolecule
{
    std::string title;
    std::string text;
    std::string error;
    bool keepName = false;
    bool fillName = false;
    bool overcount = false;
};

struct CPluginFile
{
    std::vector<CPluginMolecule> molecules;
    size_t current = 0;
    size_t offset = 0;
    bool named = false;
};

int g_calls = 0;
int g_nextHandle = 1;
std::map<int, CPluginFile> g_files;

bool StartsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string Argument(const std::string& line, const char* directive)
{
    const size_t length = std::strlen(directive);
    return line.size() > length + 1 ? line.substr(length + 1) : std::string();
}

bool Claims(const char* path)
{
    const std::string text = path;
    const size_t slash = text.rfind('/');
    return StartsWith(text.substr(slash == std::string::npos ? 0 : slash + 1), "zod_");
}

// Reads the script; false when it asks not to be opened or cannot be read.
bool Parse(const char* path, CPluginFile& file)
{
    std::ifstream in(path);
    if (!in)
        return false;
    CPluginMolecule molecule;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line == "@failopen")
            return false;
        first = false;
        if (StartsWith(line, "@title"))
            molecule.title = Argument(line, "@title");
        else if (line == "@keepname")
            molecule.keepName = true;
        else if (line == "@fillname")
            molecule.fillName = true;
        else if (line == "@overcount")
            molecule.overcount = true;
        else if (StartsWith(line, "@error"))
            molecule.error = Argument(line, "@error");
        else if (line == "@end") {
            file.molecules.push_back(molecule);
            molecule = CPluginMolecule();
        } else
            molecule.text += line + "\n";
    }
    return true;
}

void WriteName(const CPluginMolecule& molecule, char* pName, int nameSize)
{
    if (molecule.keepName)
        return;
    if (molecule.fillName) {
        std::memset(pName, 'N', static_cast<size_t>(nameSize));
        return;
    }
    const size_t length = std::min(molecule.title.size(), static_cast<size_t>(nameSize - 1));
    std::memcpy(pName, molecule.title.data(), length);
    pName[length] = '\0';
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int ZodCallCount()
{
    return g_calls;
}

__attribute__((visibility("default"))) int ZodOpenCount()
{
    return static_cast<int>(g_files.size());
}

__attribute__((visibility("default"))) int GenericType(const char* path)
{
    ++g_calls;
    return Claims(path) ? 1 : 0;
}

__attribute__((visibility("default"))) int GenericOpen(const char* path)
{
    ++g_calls;
    CPluginFile file;
    if (!Parse(path, file))
        return 0;
    const int handle = g_nextHandle++;
    g_files[handle] = file;
    return handle;
}

__attribute__((visibility("default"))) int GenericRead(int handle, char* pData, int dataSize,
                                                       char* pName, int nameSize)
{
    ++g_calls;
    auto it = g_files.find(handle);
    if (it == g_files.end())
        return -1;
    CPluginFile& file = it->second;
    if (file.current >= file.molecules.size())
        return 0;
    const CPluginMolecule& molecule = file.molecules[file.current];
    if (!molecule.error.empty()) {
        std::strncpy(pData, molecule.error.c_str(), static_cast<size_t>(dataSize));
        ++file.current;
        return -1;
    }
    if (!file.named) {
        WriteName(molecule, pName, nameSize);
        file.named = true;
    }
    if (molecule.overcount) {
        std::memset(pData, 'C', static_cast<size_t>(dataSize));
        ++file.current;
        return dataSize + 1;
    }
    if (file.offset < molecule.text.size()) {
        const size_t count =
            std::min(molecule.text.size() - file.offset, static_cast<size_t>(dataSize));
        std::memcpy(pData, molecule.text.data() + file.offset, count);
        file.offset += count;
        return static_cast<int>(count);
    }
    ++file.current;
    file.offset = 0;
    file.named = false;
    return 0;
}

#ifndef ZOD_WITHOUT_CLOSE
__attribute__((visibility("default"))) void GenericClose(int handle)
{
    ++g_calls;
    g_files.erase(handle);
}
#endif
}
