// Small molecule operations that hand a request to the geometry, the SMILES
// code or a file reader or writer and keep the centre and the text blocks in step.
#include "core/molecule/Molecule.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/calcfiles/CalculationArchive.h"
#include "core/calcfiles/CalculationInput.h"
#include "core/compute/MinLibrary.h"
#include "core/formats/Molfile.h"
#include "core/formats/ReadPDB.h"
#include "core/formats/StructureExport.h"
#include "core/formats/XyzFile.h"
#include "core/model/Center.h"
#include "core/model/EntityEdits.h"
#include "core/molecule/SpinState.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/Directory.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/tools/StereoLabels.h"

void CMolecule::CopyGeometry(const CMolecule& other)
{
    m_geometry.Assign(other.m_geometry);
    UpdateCentre();
}

int CMolecule::UpdateCentre()
{
    double centroid[3];
    const int counted = m_geometry.GetCentroid(centroid);
    m_center = {centroid[0], centroid[1], centroid[2]};
    return counted;
}

bool CMolecule::WriteInput(CStream& stream)
{
    const std::string title = m_path;
    return m_geometry.WriteInputText(stream, title);
}

bool CMolecule::ReadInput(CStream& stream)
{
    const bool read = ::ReadInput(m_geometry, stream, &m_rules);
    UpdateCentre();
    return read;
}

bool CMolecule::ReadArchive(CStream& stream, CMsgStack& messages)
{
    return ::ReadArchive(m_geometry, stream, messages);
}

void CMolecule::ReadPropertyArchiveText(CStream& stream)
{
    m_propertyArchiveText.Clear();
    ReadPropertyArchiveSections(m_geometry, stream, m_properties);
}

bool CMolecule::ReadBinaryPropertyArchive(CStream& stream, CMsgStack& messages)
{
    m_propertyArchiveText.Clear();
    std::vector<std::string> problems;
    const bool read = m_properties.ReadBinary(stream, &problems);
    for (const std::string& problem : problems)
        messages.Add(kMsgWarning, problem, "PropertyArchive", __LINE__);
    ApplyPropertyArchive();
    return read;
}

void CMolecule::ApplyPropertyArchive()
{
    ::ApplyPropertyArchive(m_geometry, m_properties);
}

void CMolecule::DeleteCFDs(uint32_t kindMask)
{
    m_geometry.DeleteCFDs(kindMask);
}

bool CMolecule::PickFragmentOf(const CEntity* pEntity)
{
    return m_geometry.PickFragmentOf(pEntity);
}

std::string CMolecule::ReadSmiles(const std::string& smiles, const std::string& arrows)
{
    Reset();
    CSmilesReader reader;
    reader.ReadSmilesWithTransitions(m_geometry, smiles, arrows);
    StartSpinStateFromAtoms(m_geometry);
    UpdateCentre();
    return reader.m_error;
}

std::string CMolecule::ConvertTo3D()
{
    CSmilesReader reader;
    reader.ConvertDrawing(m_geometry);
    m_geometry.UpdateLinks();
    UpdateCentre();
    return reader.m_error;
}

void CMolecule::ReplaceCoordinates()
{
    CSmiles::RegenerateCoordinates(m_geometry);
    UpdateView();
    m_geometry.ClearCaches();
}

void CMolecule::PerceiveAromaticity()
{
    CSmiles::PerceiveAromaticity(m_geometry);
}

void CMolecule::NormalizeFunctionalGroups()
{
    CSmiles::NormalizeChargeSeparatedGroups(m_geometry);
}

int CMolecule::AssignStereoLabels()
{
    AssignRSLabels(m_geometry);
    int labelled = 0;
    for (const auto& pAtom : m_geometry.m_atoms)
        if (pAtom->m_stereoCenter != 0)
            ++labelled;
    return labelled;
}

int CMolecule::CountChiralCenters()
{
    return AssignStereoLabels();
}

int CMolecule::ReadPDB(CStream& stream, int model, CMsgStack& messages)
{
    CPDBDictionary dictionary;
    const int result = ::ReadPDB(dictionary, stream, model, m_geometry, messages);
    ShowReadPDB();
    return result;
}

int CMolecule::ReadPDB(const CPDBLines& lines, int model, CMsgStack& messages)
{
    CPDBDictionary dictionary;
    const int result = ::ReadPDB(dictionary, lines, model, m_geometry, messages);
    ShowReadPDB();
    return result;
}

void CMolecule::ShowReadPDB()
{
    // A large structure with residues opens with its residues shown.  The
    // residue display draws the hetero groups but no ribbon of the chains
    // yet, so the atoms keep their style: hiding them would leave a protein
    // without its protein.
    constexpr int kResidueDisplayAtoms = 100;
    constexpr uint32_t kResiduesShownHigh = 0x4;
    if (!m_geometry.m_metas.empty() &&
        static_cast<int>(m_geometry.m_atoms.size()) > kResidueDisplayAtoms)
        m_geometry.SetOptions(0, kResiduesShownHigh);
    UpdateCentre();
}

bool CMolecule::ReadMolfile(CStream& stream, int& kind, CMsgStack& messages)
{
    m_rotation = kIdentity;
    CMolfile molfile;
    std::string name;
    const bool read = molfile.ReadSdRecord(stream, m_geometry, m_rules, name, messages);
    // An ion's or a radical's calculation starts at the charge and in the
    // spin state the file gives it.
    StartSpinStateFromAtoms(m_geometry);
    // Only a form of the file's title that cannot reach outside the document names the entry.
    if (const std::string entryName = SafeEntryName(name); !entryName.empty())
        m_path = entryName;
    kind = molfile.m_dimension;
    if (kind == 2)
        CMolfile::ScaleToBondLength(m_geometry);
    m_geometry.PerceiveCycles(9, true);
    m_geometry.UpdateLinks();
    UpdateCentre();
    return read;
}

bool CMolecule::WriteMolfile(CStream& stream)
{
    CMolfile molfile;
    return molfile.Write(stream, m_geometry, MolfileTitle());
}

bool CMolecule::WriteSdRecord(CStream& stream)
{
    CMolfile molfile;
    return molfile.WriteSdRecord(stream, m_geometry, MolfileTitle(), &m_rules);
}

std::string CMolecule::MolfileTitle() const
{
    // The entry name is the title cut to an entry's length: a molecule
    // renamed since keeps its new name.
    const std::string& title = m_geometry.m_name;
    return !title.empty() && SafeEntryName(title) == m_path ? title : m_path;
}

bool CMolecule::ReadXYZ(CStream& stream, CMsgStack& messages)
{
    const bool read = ::ReadXYZ(m_geometry, stream, messages);
    UpdateCentre();
    return read;
}

bool CMolecule::WriteXYZ(CStream& stream)
{
    return ::WriteXYZ(m_geometry, stream);
}

bool CMolecule::WriteConnectionTable(CStream& stream, bool countAllHydrogens)
{
    return WriteConnectionQuery(m_geometry, stream, countAllHydrogens);
}

uint64_t CMolecule::RemoveAtom(CEntity* pEntity)
{
    return ::RemoveAtom(m_geometry, pEntity);
}

int CMolecule::DeleteFragment(int segment)
{
    return ::DeleteFragment(m_geometry, segment);
}

int CMolecule::DeleteOtherFragments(int segment)
{
    return ::DeleteOtherFragments(m_geometry, segment);
}

void CMolecule::PullMinimizerCoordinates()
{
    CMinLibrary& minimizer = CMinLibrary::Instance();
    // A run that failed moved nothing: the molecule goes back to what it was
    // before the valences were filled for it, once.
    if (minimizer.FailedFor(this)) {
        minimizer.ForgetOwner(this);
        Undo();
        return;
    }
    minimizer.CopyMinimizerCoordinates(m_geometry, this);
}
