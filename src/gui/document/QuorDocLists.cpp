// A document kept as a molecule list directory (one ".qmol" file per
// molecule and the settings block "sheet"), and the XYZ list with heats of
// formation.
#include "gui/document/QuorDoc.h"

#include "core/jobfiles/InfoPlist.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/QmolContainer.h"
#include "core/render/ColorTable.h"
#include "core/storage/MoleculeListFiles.h"
#include "core/storage/MsgStack.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Quote.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "gui/dialogs/MsgBox.h"
#include "platform/ReplaceFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>
#include <sstream>
#include <strings.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNotADirectory = 421;
constexpr uint32_t kSelectedOption = 0x4000;
constexpr double kKcalPerHartree = 627.51;
constexpr double kKjPerHartree = 2625.50184;
constexpr int32_t kMsgInformation = 32;
constexpr int kQmolAbsent = 400;

std::optional<struct stat> LStat(const std::string& path)
{
    struct stat info
    {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

// A molecule name as a file name inside the directory: "/", "\" and control
// characters become "_", and "." or ".." (or nothing) cannot name a file.
std::string QmolFileStem(const std::string& name)
{
    std::string stem = name;
    for (char& c : stem)
        if (c == '/' || c == '\\' || std::iscntrl(static_cast<unsigned char>(c)))
            c = '_';
    if (stem.empty() || stem == "." || stem == "..")
        stem.insert(0, "_");
    return stem;
}

// The name on a line of the settings block: trailing blanks and line ends
// go, then every double quote.
std::string NameOnLine(std::string line)
{
    while (!line.empty() && std::strchr(" \t\r\n", line.back()) != nullptr)
        line.pop_back();
    line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
    return line;
}

CMolecule* MoleculeNamed(const CQuorDoc& document, const std::string& name)
{
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        CMolecule* pMolecule = document.GetMolecule(i);
        if (strcasecmp(pMolecule->GetPath().c_str(), name.c_str()) == 0)
            return pMolecule;
    }
    return nullptr;
}

bool Contains(const std::string& line, const char* text)
{
    return line.find(text) != std::string::npos;
}

// The switch value after "KEY=": ON and YES mean on, OFF and NO off; a value
// of neither kind turns it on, as a key alone always did.
bool SwitchIsOn(const std::string& line, const char* key)
{
    std::string value = line.substr(line.find(key) + std::strlen(key));
    value = ToUpper(NameOnLine(value));
    value.erase(0, value.find_first_not_of(" \t"));
    return !(value.compare(0, 3, "OFF") == 0 || value.compare(0, 2, "NO") == 0);
}

// Reads lines to one containing the end text (or the end of the stream),
// handing each to the action.
template <typename Action> void ReadSection(CStream& stream, const char* endText, Action action)
{
    std::string line;
    while (stream.ReadLine(line) && !Contains(line, endText))
        action(line);
}

void ReadSelection(CQuorDoc& document, CStream& stream)
{
    std::vector<CMolecule*> matched;
    ReadSection(stream, "ENDSELECTED", [&](const std::string& line) {
        if (CMolecule* pMolecule = MoleculeNamed(document, NameOnLine(line)))
            matched.push_back(pMolecule);
    });
    if (matched.empty())
        return;
    if (document.MoleculeCount() == 1) {
        document.SetFocusMolecule(matched.front(), true);
    } else if (matched.size() >= 2) {
        for (CMolecule* pMolecule : matched)
            pMolecule->m_geometry.SetOptions(kSelectedOption, 0);
        document.SetFocusMolecule(matched.front(), true);
    }
}

void ReadOrdering(CQuorDoc& document, CStream& stream)
{
    for (int i = 0; i < document.MoleculeCount(); ++i)
        document.GetMolecule(i)->m_entryIndex = -1;
    int32_t next = 0;
    ReadSection(stream, "END_MOLECULE_ORDERING", [&](const std::string& line) {
        if (CMolecule* pMolecule = MoleculeNamed(document, NameOnLine(line)))
            pMolecule->m_entryIndex = next++;
    });
    document.SortMolecules();
}

void ReadPositions(CQuorDoc& document, CStream& stream)
{
    std::string line;
    while (stream.ReadLine(line) && !Contains(line, "END_MOL_POSITIONS")) {
        CMolecule* pMolecule = MoleculeNamed(document, NameOnLine(line));
        if (pMolecule == nullptr)
            continue;
        std::string translation;
        std::string rotation;
        if (!stream.ReadLine(translation) || !stream.ReadLine(rotation))
            return;
        double t[3] = {0.0, 0.0, 0.0};
        std::istringstream(translation) >> t[0] >> t[1] >> t[2];
        CMolecule::Matrix r = CMolecule::kIdentity;
        std::istringstream values(rotation);
        for (double& value : r) {
            double read = 0.0;
            if (!(values >> read))
                break;
            value = read;
        }
        std::copy(t, t + 3, pMolecule->m_translation.begin());
        pMolecule->m_rotation = r;
    }
}

bool WriteLine(CStream& stream, const std::string& line)
{
    return stream.WriteText(line + "\n");
}

std::string JxyzText(const CQuorDoc& document)
{
    std::string text;
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        const CMolecule& molecule = *document.GetMolecule(i);
        const auto& atoms = molecule.m_geometry.m_atoms;
        AppendFormat(text, "%d\n", static_cast<int>(atoms.size()));
        double energy = 0.0;
        if (molecule.GetEnergy(&energy, 0))
            AppendFormat(text, "%s HEAT OF FORMATION = % 8.5f KCAL = % 8.5f KJ\n",
                         molecule.GetPath().c_str(), energy * kKcalPerHartree,
                         energy * kKjPerHartree);
        else
            AppendFormat(text, "%s\n", molecule.GetPath().c_str());
        for (const auto& pAtom : atoms)
            AppendFormat(text, "%-2s              % 6.4f     % 6.4f     % 6.4f\n",
                         g_colorTable.ElementSymbol(pAtom->AtomicNumber()).c_str(), pAtom->GetX(),
                         pAtom->GetY(), pAtom->GetZ());
    }
    return text;
}

int CreateEmptyFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    return ::close(fd) == 0 ? 0 : errno;
}

} // namespace

int CQuorDoc::WriteListDirectory(const std::string& path, CMsgStack& messages)
{
    const std::string listName = GetPathBaseName(path) + GetPathExtension(path);
    const auto info = LStat(path);
    if (!info) {
        if (::mkdir(path.c_str(), 0755) != 0)
            return errno;
    } else if (!S_ISDIR(info->st_mode)) {
        return kNotADirectory;
    }
    const std::string listFile = path + "/" + listName;
    const std::string output = path + "/listoutput";
    const bool hasOutput = LStat(output).has_value();
    if (LStat(listFile)) {
        if (hasOutput ? ::unlink(listFile.c_str()) != 0
                      : std::rename(listFile.c_str(), output.c_str()) != 0)
            return errno;
    } else if (!hasOutput) {
        if (const int error = CreateEmptyFile(output))
            return error;
    }

    std::set<std::string> written;
    for (const auto& pMolecule : m_molecules) {
        // The file is named after the molecule, made safe; the block keeps the name.
        const std::string name = pMolecule->GetPath();
        const std::string stem = QmolFileStem(name);
        pMolecule->m_path = stem;
        const int result = WriteQmolFile(*pMolecule, path);
        pMolecule->m_path = name;
        if (result != 1) {
            messages.Add(kMsgFailure, "Unable to write " + path + "/" + stem + ".qmol", "", 0);
            return result != 0 ? result : EIO;
        }
        written.insert(stem + ".qmol");
    }
    std::vector<std::string> present;
    ListQmolFiles(path, present);
    for (const std::string& name : present)
        if (written.count(name) == 0)
            (void)::unlink((path + "/" + name).c_str());

    CStream sheet;
    if (!sheet.OpenMemory())
        return ENOMEM;
    WriteGlobalSettings(sheet);
    const int32_t size = sheet.GetSize();
    if (size < 0 || ReplaceFileContents(path + "/sheet", sheet.GetData(),
                                        static_cast<size_t>(size)) != ReplaceFileResult::Done)
        return EIO;
    (void)WriteInfoPlist(path, kInfoPlistMoleculeList);
    return 1;
}

void CQuorDoc::WriteGlobalSettings(CStream& stream)
{
    auto onOff = [](int value) { return std::string(value != 0 ? "ON" : "OFF"); };
    bool ok = WriteLine(stream, "MULTIPLE=OFF") && WriteLine(stream, "ANIMATE=OFF") &&
              WriteLine(stream, "GLOBALCALC=" + onOff(m_globalCalc)) &&
              WriteLine(stream, "GLOBALSURF=" + onOff(m_globalSurf)) &&
              WriteLine(stream, "GLOBALMODEL=" + onOff(m_globalModel)) &&
              WriteLine(stream, m_coupled != 0 ? "DECOUPLE=OFF" : "DECOUPLE=ON") &&
              WriteLine(stream, "SELECTED");
    bool anySelected = false;
    for (const auto& pMolecule : m_molecules) {
        if (pMolecule->m_geometry.TestOptions(kSelectedOption, 0) != 0) {
            anySelected = true;
            ok = ok && WriteLine(stream, QuoteAlways(pMolecule->GetPath()));
        }
    }
    if (!anySelected && m_pFocus != nullptr)
        ok = ok && WriteLine(stream, QuoteAlways(m_pFocus->GetPath()));
    ok = ok && WriteLine(stream, "ENDSELECTED") && WriteLine(stream, "ENCODING=8000100");
    ok = ok && m_sheet.WriteText(stream) && WriteLine(stream, "BEGIN_MOLECULE_ORDERING");
    for (const auto& pMolecule : m_molecules)
        ok = ok && WriteLine(stream, QuoteAlways(pMolecule->GetPath()));
    ok = ok && WriteLine(stream, "END_MOLECULE_ORDERING");
    (void)ok; // a memory stream that fails to grow is caught by its size
}

int CQuorDoc::ReadListDirectory(const std::string& path)
{
    if (!LStat(path))
        return 0;
    // A list file named directly stands for its directory and is its own sheet.
    std::string directory = path;
    std::string listPath;
    std::string sheetPath;
    FindMoleculeListFiles(directory, listPath, sheetPath);
    struct stat info
    {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        CMsgBox box;
        box.ShowMessage(kMsgFailure, "\"" + path + "\" is not a molecule list.", __FILE__,
                        __LINE__);
        return 0;
    }
    std::vector<std::string> names;
    ListQmolFiles(directory, names);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        (void)ReadQmolFile(directory + "/" + name);
    const auto sheetInfo = sheetPath.empty() ? std::nullopt : LStat(sheetPath);
    CStream sheet;
    if (sheetInfo && S_ISREG(sheetInfo->st_mode) && sheet.OpenFile(sheetPath, "r")) {
        m_sheet.ReadText(sheet);
        sheet.Rewind();
        ReadGlobalSettings(sheet);
    }
    if (directory != path)
        KeepListDirectoryPath(directory);
    if (MoleculeCount() > 0)
        SetFocusIndex(0);
    m_changed = true;
    UpdateWindowTitle(true);
    return 1;
}

void CQuorDoc::KeepListDirectoryPath(const std::string& directory)
{
    // Saved again, the list goes to its directory when that is a list
    // directory; otherwise the save asks where, as for a new document.
    if (EqualsNoCase(GetPathExtension(directory), ".qlst")) {
        m_pathStem = RemovePathExtension(directory);
        m_extension = GetPathExtension(directory);
    } else {
        m_pathStem.clear();
    }
}

void CQuorDoc::ReadGlobalSettings(CStream& stream)
{
    std::string line;
    while (stream.ReadLine(line)) {
        if (Contains(line, "MULTIPLE=") || Contains(line, "ANIMATE="))
            continue;
        if (Contains(line, "GLOBALCALC="))
            m_globalCalc = SwitchIsOn(line, "GLOBALCALC=") ? 1 : 0;
        else if (Contains(line, "GLOBALSURF="))
            m_globalSurf = SwitchIsOn(line, "GLOBALSURF=") ? 1 : 0;
        else if (Contains(line, "GLOBALMODEL="))
            m_globalModel = SwitchIsOn(line, "GLOBALMODEL=") ? 1 : 0;
        else if (Contains(line, "DECOUPLE="))
            m_coupled = SwitchIsOn(line, "DECOUPLE=") ? 0 : 1;
        else if (Contains(line, "SELECTED"))
            ReadSelection(*this, stream);
        else if (Contains(line, "BEGIN_MOLECULE_ORDERING"))
            ReadOrdering(*this, stream);
        else if (Contains(line, "BEGIN_MOL_POSITIONS"))
            ReadPositions(*this, stream);
    }
}

int CQuorDoc::ReadQmolFile(const std::string& path)
{
    CStream file;
    if (!file.OpenFile(path, "r")) {
        CMsgBox box;
        box.ShowMessage(kMsgFailure, "Unable to open " + path, __FILE__, __LINE__);
        return 0;
    }
    const std::string entry = NewEntryName();
    CMolecule* pMolecule = AppendMolecule(
        std::make_unique<CMolecule>(UniqueMoleculeName(GetPathBaseName(path)), entry));
    const int result = GetFromQmol(*pMolecule, file, path);
    // A job program's file without the molecule state is read all the same.
    return result == 0 || result == kQmolAbsent ? 1 : result;
}

int CQuorDoc::WriteJXYZ(const std::string& path, CMsgStack& messages)
{
    const std::string text = JxyzText(*this);
    if (ReplaceFileContents(path, text.data(), text.size()) != ReplaceFileResult::Done) {
        messages.Add(kMsgInformation, "Unable to open " + path, "", 0);
        return 0;
    }
    return 1;
}
