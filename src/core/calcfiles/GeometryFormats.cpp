#include "core/calcfiles/GeometryFormats.h"

#include "core/builder/FragmentLibrary.h"
#include "core/calcfiles/CalculationArchive.h"
#include "core/calcfiles/CalculationInput.h"
#include "core/calcsettings/Keywords.h"
#include "core/formats/GeometryStream.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/GeometryServices.h"
#include "core/model/Link.h"
#include "core/smiles/SmilesReader.h"
#include "core/smiles/SmilesWriter.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kNoStructureLine = 1266;

void WriteSmiles(CGeometry& geometry, std::string& smiles, std::string& arrows)
{
    CSmilesWriter().WriteSmiles(geometry, smiles, arrows);
}

bool SamePosition(double stored, double written)
{
    // The input writes nine decimals.
    return std::fabs(stored - written) <= 1e-6 * std::max(1.0, std::fabs(stored));
}

std::string CountOf(size_t read, size_t listed, const char* what)
{
    return std::to_string(read) + " of the " + std::to_string(listed) + " " + what;
}

// A "Geometry" stream states no count and has no end record: one cut at a
// record boundary reads as a smaller molecule.  The calculation input that
// the same save wrote lists the atoms, the bonds, the ligand centres and the
// constraints; when what was read agrees atom by atom and bond by bond with
// the start of those lists and falls short of them, the stream was cut.
// An input that disagrees (edited by hand, from another save) proves nothing
// and is not looked at further.  False, with a message, for a cut stream.
bool GeometryIsWhole(const CGeometry& geometry, CFileHandle& handle, CMsgStack& messages)
{
    CStream stream;
    CInputStructure input;
    if (!stream.Open("Input", "r", &handle) || !ReadInputStructure(stream, input))
        return true;
    // Sized once: growing by rehashes walks every entry again, over memory a
    // large molecule has long since pushed out of the caches.
    std::unordered_map<const CCenter*, int> serials;
    serials.reserve(std::min(geometry.m_atoms.size(), input.m_atoms.size()));
    size_t centres = 0;
    for (const auto& pAtom : geometry.m_atoms) {
        if (pAtom->IsCentroid()) {
            ++centres;
            continue;
        }
        const size_t i = serials.size();
        if (i >= input.m_atoms.size())
            return true;
        const CInputAtom& listed = input.m_atoms[i];
        if (listed.m_element != pAtom->m_element || !SamePosition(pAtom->GetX(), listed.m_x) ||
            !SamePosition(pAtom->GetY(), listed.m_y) || !SamePosition(pAtom->GetZ(), listed.m_z))
            return true;
        serials.emplace(pAtom.get(), static_cast<int>(i + 1));
    }
    size_t bonds = 0;
    size_t centreBonds = 0;
    for (const auto& pLink : geometry.m_links) {
        const auto a = serials.find(pLink->AtomA());
        const auto b = serials.find(pLink->AtomB());
        if (a == serials.end() || b == serials.end()) {
            ++centreBonds;
            continue;
        }
        if (bonds >= input.m_bonds.size())
            return true;
        const CInputBond& listed = input.m_bonds[bonds++];
        if (listed.m_a != a->second || listed.m_b != b->second ||
            listed.m_type != pLink->m_bondType)
            return true;
    }
    // Constraints come after the bonds.  Only the input's block form lists
    // every kind the stream holds (the classic form leaves NOE and keyword
    // constraints out), so more read than listed is no cut.
    const size_t constraints = geometry.m_constraints.size();
    const auto constraintsListed = static_cast<size_t>(input.m_constraints);
    const auto centresListed = static_cast<size_t>(input.m_centres);
    const auto centreBondsListed = static_cast<size_t>(input.m_centreBonds);
    if (serials.size() >= input.m_atoms.size() && bonds >= input.m_bonds.size() &&
        centres >= centresListed && centreBonds >= centreBondsListed &&
        constraints >= constraintsListed)
        return true;
    std::vector<std::string> parts = {CountOf(serials.size(), input.m_atoms.size(), "atoms"),
                                      CountOf(bonds, input.m_bonds.size(), "bonds")};
    if (centresListed > 0 || centreBondsListed > 0) {
        parts.push_back(CountOf(centres, centresListed, "ligand centres"));
        parts.push_back(CountOf(centreBonds, centreBondsListed, "bonds to them"));
    }
    if (constraintsListed > 0)
        parts.push_back(CountOf(constraints, constraintsListed, "constraints"));
    std::string text = "The Geometry stream was cut short: it holds " + parts.front();
    for (size_t i = 1; i < parts.size(); ++i)
        text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    text += " that the calculation input saved with it lists; the rest of the molecule is missing.";
    messages.Add(kMsgFailure, text, "Geometry", __LINE__);
    return false;
}

// Reads the structure from "Geometry", "Input" or "Archive"; 0 when none
// exists or "Geometry" is damaged or cut short.
int ReadStructure(CGeometry& geometry, CFileHandle* pHandle, CRules* pRules, CMsgStack& messages)
{
    CStream stream;
    if (pHandle != nullptr && ReadStreamToMemory("Geometry", *pHandle, stream))
        return ReadGeometryStream(geometry, stream, messages) &&
                       GeometryIsWhole(geometry, *pHandle, messages)
                   ? 1
                   : 0;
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
