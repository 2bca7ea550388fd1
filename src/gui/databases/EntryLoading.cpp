/*
 * Reads molecules out of database entry files and folds a group of index records into one
 * molecule. The record moved to the front supplies the structure; each further one is read into a
 * scratch molecule, and only its properties travel on, as text through a memory stream. The
 * structure's dipole is taken before this merge and put back after it, and the property archive is
 * applied to the molecule last.
 */
#include "gui/databases/EntryLoading.h"

#include "core/molecule/Molecule.h"
#include "core/storage/DebugLog.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/CalcParser.h"
#include "gui/common/NameDatabase.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr const char* kDipoleKey = "DIPOLE_VEC";

// The last record with calculated NMR first; the others keep their order.
void PutNmrRecordFirst(CIndexRecordList& group)
{
    // Rotating the first i + 1 records brings record i to the front and shifts those before it by
    // one: A B C with C flagged becomes C A B. Records behind i stay put, so the loop can go on,
    // and a later flagged record overtakes an earlier one.
    for (size_t i = 1; i < group.size(); ++i)
        if ((group[i]->Flags() & kIndexCalculatedNmr) != 0)
            std::rotate(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(i),
                        group.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

// Opens the record's entry file at the record's molecule.  The offset comes
// from a shared index file, so it is checked against the file.
bool OpenAtRecord(const CNameDatabase& index, const CIndexRecord& record, CStream& stream,
                  CMsgStack& messages)
{
    const std::string path = index.EntryFilePath(record);
    if (!stream.OpenFile(path, "r")) {
        messages.Add(kMsgFailure, "Unable to open database entry file: " + path, __FILE__,
                     __LINE__);
        return false;
    }
    // An offset equal to the size is refused too, as no byte lies there; the seek is tried only
    // for an offset in range.
    if (record.m_offset < 0 || record.m_offset >= stream.GetSize() ||
        stream.Seek(record.m_offset, SEEK_SET) != 0) {
        DebugLog("LoadRecordGroup: offset %d lies beyond %s\n", static_cast<int>(record.m_offset),
                 path.c_str());
        messages.Add(kMsgFailure,
                     "Database entry file " + path + " holds no molecule at offset " +
                         std::to_string(record.m_offset),
                     __FILE__, __LINE__);
        return false;
    }
    return true;
}

std::array<double, 3> DipoleOf(const CMolecule& molecule)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pValues = molecule.m_properties.GetValues(kDipoleKey, rows, cols);
    // A missing or short entry counts as a zero vector, which LoadRecordGroup writes back only if
    // the merged archive holds a dipole.
    if (pValues == nullptr || pValues->size() < 3)
        return {0.0, 0.0, 0.0};
    return {(*pValues)[0], (*pValues)[1], (*pValues)[2]};
}

// Adds the properties of the record's molecule to the molecule's archive,
// replacing those of the same name.
void MergeProperties(CMolecule& molecule, const CNameDatabase& index, const CIndexRecord& record,
                     CMsgStack& messages)
{
    CStream entry;
    if (!OpenAtRecord(index, record, entry, messages))
        return;
    // The scratch molecule keeps this record's atoms out of the caller's molecule.
    CMolecule scratch("", "");
    if (scratch.ReadFromStream(entry, messages) != 1)
        return;
    CStream text;
    if (!text.OpenMemory() || !scratch.m_properties.WriteAllText(text))
        return;
    // Writing leaves the stream at its end; reading must start at the beginning.
    text.Rewind();
    molecule.m_properties.ReadText(text);
}

} // namespace

bool LoadRecordStructure(CMolecule& molecule, const CNameDatabase& index,
                         const CIndexRecord& record, CMsgStack& messages)
{
    CStream entry;
    if (!OpenAtRecord(index, record, entry, messages))
        return false;
    if (molecule.ReadFromStream(entry, messages) != 1)
        return false;
    molecule.ResetView();
    molecule.PerceiveRings();
    return true;
}

bool LoadRecordGroup(CMolecule& molecule, const CNameDatabase& index, CIndexRecordList group,
                     CMsgStack& messages)
{
    if (group.empty())
        return false;
    // The group was passed by value, so the caller's list keeps its order.
    PutNmrRecordFirst(group);
    if (!LoadRecordStructure(molecule, index, *group.front(), messages))
        return false;
    // Must come before the merge, which replaces entries of the same name.
    const std::array<double, 3> dipole = DipoleOf(molecule);
    // A record without an entry file name is passed over without a message.
    for (size_t i = 1; i < group.size(); ++i)
        if (!index.EntryFileName(*group[i]).empty())
            MergeProperties(molecule, index, *group[i], messages);
    int32_t rows = 0;
    int32_t cols = 0;
    if (molecule.m_properties.GetValues(kDipoleKey, rows, cols) != nullptr && rows == 1 &&
        cols == 3)
        molecule.m_properties.SetValues(kDipoleKey, 1, 3, dipole.data());
    // Comes after the dipole is restored, so that the molecule takes up the final values.
    molecule.ApplyPropertyArchive();
    return true;
}

void CleanKeywordLine(CMolecule& molecule)
{
    CCalcParser parser;
    parser.SetKeywordLine(molecule.m_geometry.m_calculations.KeywordLine());
    parser.ParseKeywords();
    // Clearing works only between parsing, which fills the parser, and building the new line from
    // what is left.
    parser.m_extraOptions.clear();
    std::string line = parser.BuildKeywords();
    TrimLeft(line, " \t\r\n");
    TrimRight(line, " \t\r\n");
    molecule.m_geometry.m_calculations.SetKeywordLine(line);
}
