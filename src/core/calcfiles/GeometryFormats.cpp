#include "core/calcfiles/GeometryFormats.h"

#include "core/builder/FragmentLibrary.h"
#include "core/calcfiles/CalculationArchive.h"
#include "core/calcfiles/CalculationInput.h"
#include "core/calcsettings/Keywords.h"
#include "core/formats/GeometryStream.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/GeometryServices.h"
#include "core/smiles/SmilesReader.h"
#include "core/smiles/SmilesWriter.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cctype>

namespace {

constexpr int32_t kNoStructureLine = 1266;

void WriteSmiles(CGeometry& geometry, std::string& smiles, std::string& arrows)
{
    CSmilesWriter().WriteSmiles(geometry, smiles, arrows);
}

// Reads the structure from "Geometry", "Input" or "Archive"; 0 when none
// exists or "Geometry" is damaged.
int ReadStructure(CGeometry& geometry, CFileHandle* pHandle, CRules* pRules, CMsgStack& messages)
{
    CStream stream;
    if (pHandle != nullptr && ReadStreamToMemory("Geometry", *pHandle, stream))
        return ReadGeometryStream(geometry, stream, messages) ? 1 : 0;
    if (stream.Open("Geometry", "r", pHandle)) {
        messages.Add(kMsgFailure, "Geometry stream cannot be read.", "Geometry", __LINE__);
        return 0;
    }
    if (stream.Open("Input", "r", pHandle)) {
        ReadInput(geometry, stream, pRules);
        stream.Close();
        if (stream.Open("propin", "r", pHandle))
            ReadPropInStream(geometry, stream);
        return 1;
    }
    if (stream.Open("Archive", "r", pHandle)) {
        ReadArchiveGeom(geometry, stream);
        return 1;
    }
    messages.Add(kMsgFailure, "Unable to find molecule structure.", "Geometry", kNoStructureLine);
    return 0;
}

bool WriteInputText(CGeometry& geometry, CStream& stream, const std::string& title)
{
    bool written = WriteKeywordLines(geometry, stream) && WriteInputTitle(title, stream) &&
                   WriteCartesianInput(geometry, stream) && WritePropInSection(geometry, stream) &&
                   WriteGraphInSection(geometry, stream);
    const std::string padded = " " + TrimCopy(geometry.m_calculations.KeywordLine()) + " ";
    if (padded.find(" ALIGN ") != std::string::npos && !geometry.m_hasFeatures) {
        int found = 0;
        geometry.PerceiveFeatures(&found);
        geometry.m_hasFeatures = true;
    }
    return written && WriteCFDSection(geometry, stream) && WriteAlignSection(geometry, stream) &&
           WritePreferencesSection(geometry, stream);
}

// The builder library's SMILES fragment: the reader's message, empty when clean.
std::string ReadSmilesFragment(CFragment& fragment, const std::string& smiles,
                               const std::string& arrows)
{
    CSmilesReader reader;
    reader.ReadSmilesWithTransitions(fragment, smiles, arrows);
    return reader.m_error;
}

// The atoms a SMILES text writes: a bracket atom, an organic-subset symbol
// ("Cl" and "Br" being one) or a lower-case aromatic symbol each count one.
size_t CountWrittenAtoms(const std::string& smiles)
{
    size_t count = 0;
    for (size_t i = 0; i < smiles.size(); ++i) {
        const char c = smiles[i];
        if (c == '[') {
            ++count;
            while (i < smiles.size() && smiles[i] != ']')
                ++i;
        } else if (std::isupper(static_cast<unsigned char>(c))) {
            ++count;
            if (i + 1 < smiles.size() && ((c == 'C' && smiles[i + 1] == 'l') ||
                                          (c == 'B' && smiles[i + 1] == 'r')))
                ++i;
        } else if (std::islower(static_cast<unsigned char>(c))) {
            ++count;
        }
    }
    return count;
}

// The hydrogens the reader adds to complete the written atoms stand for any
// neighbour in a pattern: they become free valences.
bool ReadPattern(CFragment& fragment, const std::string& smiles)
{
    CSmilesReader reader;
    if (reader.ReadSmiles(fragment, smiles) != 0 || !reader.m_error.empty())
        return false;
    const size_t written = CountWrittenAtoms(smiles);
    for (size_t i = written; i < fragment.m_atoms.size(); ++i)
        if (fragment.m_atoms[i]->m_element == 1)
            fragment.m_atoms[i]->m_freeValence = 1;
    return true;
}

} // namespace

void RegisterGeometryFormats()
{
    CFragmentLibrary::RegisterSmilesReader(ReadSmilesFragment);
    CGeometryServices& services = GeometryServices();
    services.writeSmiles = WriteSmiles;
    services.readPattern = ReadPattern;
    services.readStructure = ReadStructure;
    services.reloadArchive = ReloadArchive;
    services.writeInputText = WriteInputText;
    services.writeRecords = WriteGeometryStream;
}
