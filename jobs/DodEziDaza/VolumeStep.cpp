#include "VolumeStep.h"

#include "EngineProcess.h"
#include "GridVolume.h"

#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FreeDeleter.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Volume.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using Parser = CGraphicsRequestParser;

constexpr double kMargin = 3.0;           // angstrom around the atoms
constexpr int kGridLimitSeconds = 60 * 60; // one engine run for one grid

std::string ReadText(const std::string& path, bool& found)
{
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a volume request asks for.
struct CVolumeKind
{
    enum class EWhat
    {
        Orbital,
        Density,
        Spin,
        Potential,
        Unknown
    };
    EWhat m_what = EWhat::Unknown;
    bool m_lumoSide = false; // LUMO and above
    int m_offset = 0;        // below the HOMO, above the LUMO
    char m_spinLetter = 0;   // 'A', 'B' or none
    bool m_somo = false;
};

CVolumeKind KindOf(const std::string& volume)
{
    std::string name = ToUpper(volume);
    Parser::RemoveValueBraces(name);
    CVolumeKind kind;
    if (name == "DENSITY") {
        kind.m_what = CVolumeKind::EWhat::Density;
    } else if (name == "SPIN") {
        kind.m_what = CVolumeKind::EWhat::Spin;
    } else if (name == "ELPOT" || name == "POTENTIAL") {
        kind.m_what = CVolumeKind::EWhat::Potential;
    } else if (name == "SOMO") {
        kind.m_what = CVolumeKind::EWhat::Orbital;
        kind.m_somo = true;
    } else {
        if (!name.empty() && (name[0] == 'A' || name[0] == 'B')) {
            kind.m_spinLetter = name[0];
            name.erase(0, 1);
        }
        if (name.rfind("HOMO", 0) != 0 && name.rfind("LUMO", 0) != 0)
            return kind;
        kind.m_lumoSide = name[0] == 'L';
        const std::string offset = name.substr(4);
        if (!offset.empty()) {
            const char sign = kind.m_lumoSide ? '+' : '-';
            if (offset[0] != sign || offset.size() < 2 || offset.size() > 4 ||
                offset.find_first_not_of("0123456789", 1) != std::string::npos)
                return kind;
            kind.m_offset = std::atoi(offset.c_str() + 1);
        }
        kind.m_what = CVolumeKind::EWhat::Orbital;
    }
    return kind;
}

// The request with its status word "pending" as "completed", in the case it
// was written in.
std::string CompletedRequest(const std::string& request)
{
    const size_t at = ToUpper(request).find("PENDING");
    if (at == std::string::npos)
        return request + " completed";
    std::string word = "completed";
    if (request.compare(at, 7, "PENDING") == 0)
        word = "COMPLETED";
    else if (request[at] == 'P')
        word = "Completed";
    return request.substr(0, at) + word + request.substr(at + 7);
}

struct CAtomsOf
{
    std::vector<double> m_positions;
    int m_electrons = 0;
};

CAtomsOf AtomsOf(const CMolecule& molecule, int charge)
{
    CAtomsOf atoms;
    for (const auto& pAtom : molecule.m_geometry.m_atoms) {
        if (pAtom->m_element <= 0)
            continue;
        atoms.m_positions.insert(atoms.m_positions.end(),
                                 {pAtom->GetX(), pAtom->GetY(), pAtom->GetZ()});
        atoms.m_electrons += pAtom->m_element;
    }
    atoms.m_electrons -= charge;
    return atoms;
}

// An orbital of a run: 0-based index in its set, and the set.
struct COrbitalChoice
{
    int m_index = -1;
    bool m_beta = false;
};

// The orbital a kind names, among `count` orbitals per set of which the
// first `alpha` alpha and `beta` beta ones are occupied (equal for a
// closed shell).  A closed shell's alpha and beta orbitals are one set, so
// a spin letter changes nothing there; on an open shell an orbital without
// one is an alpha orbital, and SOMO is the highest singly occupied orbital,
// the alpha HOMO.  False with a reason for an orbital the run lacks.
bool ChooseOrbital(const CVolumeKind& kind, int alpha, int beta, int count,
                   COrbitalChoice& choice, std::string& why)
{
    const bool openShell = alpha != beta;
    choice = COrbitalChoice();
    if (kind.m_somo) {
        if (!openShell) {
            why = "a closed-shell run has no singly occupied orbital";
            return false;
        }
        choice.m_index = alpha - 1;
        return true;
    }
    choice.m_beta = openShell && kind.m_spinLetter == 'B';
    const int occupied = choice.m_beta ? beta : alpha;
    const int index = kind.m_lumoSide ? occupied + kind.m_offset : occupied - 1 - kind.m_offset;
    if (index < 0 || index >= count) {
        why = "the run has no such orbital";
        return false;
    }
    choice.m_index = index;
    return true;
}

int LeadingOccupied(const std::vector<double>& occupancies)
{
    int occupied = 0;
    while (occupied < static_cast<int>(occupancies.size()) && occupancies[occupied] > 0.0)
        ++occupied;
    return occupied;
}

class CGridJob
{
public:
    CGridJob(const CEngineJob& job, const std::string& directory, const CAtomsOf& atoms,
             const volatile std::sig_atomic_t& stop)
        : m_job(job), m_directory(directory), m_atoms(atoms), m_stop(stop)
    {
    }

    bool Compute(const CVolumeKind& kind, const CGridBox& box, std::vector<float>& values,
                 std::string& why)
    {
        switch (m_job.m_engine) {
        case EEngine::Mopac:
            return FromMopac(kind, box, values, why);
        case EEngine::Nwchem:
            return FromNwchem(kind, box, values, why);
        case EEngine::ForceField:
            break;
        }
        why = "a force-field run gives no grids";
        return false;
    }

private:
    bool FromMopac(const CVolumeKind& kind, const CGridBox& box, std::vector<float>& values,
                   std::string& why);
    bool FromNwchem(const CVolumeKind& kind, const CGridBox& box, std::vector<float>& values,
                    std::string& why);
    bool RunNwchem(const std::string& body, const std::string& cube, CCubeGrid& grid,
                   std::string& why);

    const CEngineJob& m_job;
    std::string m_directory;
    const CAtomsOf& m_atoms;
    const volatile std::sig_atomic_t& m_stop;
    bool m_basisRead = false;
    CSlaterBasis m_basis;
    std::string m_basisError;
    int m_runs = 0;
};

bool CGridJob::FromMopac(const CVolumeKind& kind, const CGridBox& box, std::vector<float>& values,
                         std::string& why)
{
    if (!m_basisRead) {
        bool found = false;
        const std::string text = ReadText(m_directory + "/job.aux", found);
        if (!found)
            m_basisError = "the engine left no .aux file";
        else
            ReadSlaterBasis(text, m_basis, m_basisError);
        m_basisRead = true;
    }
    if (!m_basisError.empty()) {
        why = m_basisError;
        return false;
    }
    switch (kind.m_what) {
    case CVolumeKind::EWhat::Potential:
        if (m_basis.m_charges.empty()) {
            why = "the run gives no atom charges";
            return false;
        }
        values = PointChargePotentialGrid(m_basis, box);
        return true;
    case CVolumeKind::EWhat::Density:
    case CVolumeKind::EWhat::Spin:
    case CVolumeKind::EWhat::Orbital:
        break;
    case CVolumeKind::EWhat::Unknown:
        why = "the run gives no such grid";
        return false;
    }
    if (m_basis.m_occupancies.empty()) {
        why = "the run gives no orbitals";
        return false;
    }
    if (kind.m_what == CVolumeKind::EWhat::Density) {
        values = SlaterDensityGrid(m_basis, box);
        return true;
    }
    if (kind.m_what == CVolumeKind::EWhat::Spin) {
        if (!m_basis.IsUnrestricted()) {
            why = "a closed-shell run has no spin density";
            return false;
        }
        values = SlaterSpinGrid(m_basis, box);
        return true;
    }
    const int alpha = LeadingOccupied(m_basis.m_occupancies);
    const int beta = m_basis.IsUnrestricted() ? LeadingOccupied(m_basis.m_betaOccupancies) : alpha;
    COrbitalChoice choice;
    if (!ChooseOrbital(kind, alpha, beta, m_basis.OrbitalCount(), choice, why))
        return false;
    values = SlaterOrbitalGrid(m_basis, choice.m_index, box, choice.m_beta);
    return true;
}

std::string LimitLines(const CGridBox& box)
{
    std::string text = " LimitXYZ units angstrom\n";
    for (int axis = 0; axis < 3; ++axis)
        AppendFormat(text, " %.10f %.10f %d\n", box.m_origin[axis],
                     box.Coordinate(axis, box.m_points[axis] - 1), box.m_points[axis] - 1);
    return text;
}

bool CGridJob::FromNwchem(const CVolumeKind& kind, const CGridBox& box, std::vector<float>& values,
                          std::string& why)
{
    const bool closedShell = m_job.m_multiplicity == 1;
    const std::string cube = "grid" + std::to_string(++m_runs) + ".cube";
    std::string body;
    switch (kind.m_what) {
    case CVolumeKind::EWhat::Potential: {
        // The engine fits its own steps to the box, so it gets one step more
        // on every side and its cube is resampled.
        const char* module = m_job.m_method == "HF" || m_job.m_method == "MP2" ||
                                     m_job.m_method == "CCSD" || m_job.m_method == "CCSD(T)"
                                 ? "scf"
                                 : "dft";
        AppendFormat(body, "property\n esp\n grid pad %.4f step %.4f output %s\nend\ntask %s property\n",
                     kMargin + box.m_spacing, box.m_spacing, cube.c_str(), module);
        break;
    }
    case CVolumeKind::EWhat::Density:
    case CVolumeKind::EWhat::Spin:
    case CVolumeKind::EWhat::Orbital: {
        std::string what = " spin total\n";
        if (kind.m_what == CVolumeKind::EWhat::Spin) {
            if (closedShell) {
                why = "a closed-shell run has no spin density";
                return false;
            }
            what = " spin spindens\n";
        } else if (kind.m_what == CVolumeKind::EWhat::Orbital) {
            // The unpaired electrons are alpha electrons.
            const int unpaired = m_job.m_multiplicity - 1;
            const int alpha = (m_atoms.m_electrons + unpaired) / 2;
            const int beta = (m_atoms.m_electrons - unpaired) / 2;
            COrbitalChoice choice;
            if (!ChooseOrbital(kind, alpha, beta, 1 << 20, choice, why))
                return false;
            // An open-shell run's orbitals are picked from the set of the
            // spin the plot's spin line names.
            if (!closedShell)
                what = choice.m_beta ? " spin beta\n" : " spin alpha\n";
            AppendFormat(what, " orbitals view; 1; %d\n", choice.m_index + 1);
        }
        body = "dplot\n vectors job.movecs\n" + LimitLines(box) + what + " gaussian\n output " +
               cube + "\nend\ntask dplot\n";
        break;
    }
    case CVolumeKind::EWhat::Unknown:
        why = "the run gives no such grid";
        return false;
    }
    CCubeGrid grid;
    if (!RunNwchem(body, cube, grid, why))
        return false;
    if (kind.m_what == CVolumeKind::EWhat::Potential)
        BoundPotentialOnNuclei(grid, m_atoms.m_positions);
    if (!ResampleCube(grid, box, values, why))
        return false;
    if (kind.m_what == CVolumeKind::EWhat::Potential)
        for (float& value : values)
            value = static_cast<float>(value * kKcalPerHartree);
    return true;
}

bool CGridJob::RunNwchem(const std::string& body, const std::string& cube, CCubeGrid& grid,
                         std::string& why)
{
    const std::string program = FindOnPath("nwchem");
    if (program.empty()) {
        why = "Engine nwchem not found";
        return false;
    }
    const std::string input = "grid" + std::to_string(m_runs) + ".nw";
    {
        std::ofstream out(m_directory + "/" + input, std::ios::binary);
        out << "restart job\nscratch_dir .\npermanent_dir .\n" << body;
        if (!out) {
            why = "the grid input could not be written";
            return false;
        }
    }
    const CEngineRun run =
        RunEngine(program, {program, input}, m_directory,
                  m_directory + "/grid" + std::to_string(m_runs) + ".log", kGridLimitSeconds,
                  m_stop);
    if (run.m_end != CEngineRun::EEnd::Exited || run.m_value != 0) {
        why = "the engine's grid run failed";
        return false;
    }
    bool found = false;
    const std::string text = ReadText(m_directory + "/" + cube, found);
    if (!found) {
        why = "the engine left no cube file";
        return false;
    }
    return ReadCubeText(text, grid, why);
}

void AppendToOutput(CMolecule& molecule, const std::string& note)
{
    const char* pOld = molecule.m_output.GetText(nullptr);
    const std::string text = (pOld != nullptr ? std::string(pOld) : std::string()) + note;
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(text.size() + 1)));
    if (!pText)
        return;
    std::memcpy(pText.get(), text.c_str(), text.size() + 1);
    molecule.m_output.SetData(std::move(pText));
}

bool IsPendingVolume(const CGraphics& graphics, size_t index)
{
    const std::string request = graphics.VolumeAt(index)->m_request;
    return !Parser::GetVolume(request).empty() && Parser::IsPending(request);
}

bool IsPendingSurface(const CGraphics& graphics, size_t index)
{
    const int status = graphics.GetRequestStatusAt(index);
    return !Parser::GetSurface(graphics.GetRequestAt(index)).empty() &&
           (status == kGraphicPending || status == kGraphicNoStatus);
}

} // namespace

bool HasPendingGraphics(const CMolecule& molecule)
{
    const CGraphics& graphics = molecule.m_graphics;
    for (size_t i = 0; i < graphics.VolumeCount(); ++i)
        if (IsPendingVolume(graphics, i))
            return true;
    for (size_t i = 0; i < graphics.Count(); ++i)
        if (IsPendingSurface(graphics, i))
            return true;
    return false;
}

unsigned CVolumeStep::Run(CMolecule& molecule, const CEngineJob& job,
                          const std::string& directory, std::string& /*error*/)
{
    CGraphics& graphics = molecule.m_graphics;
    const CAtomsOf atoms = AtomsOf(molecule, job.m_charge);
    CGridJob grids(job, directory, atoms, m_stop);
    // The grid of one kind over the molecule's box, completed.
    auto computeGrid = [&](const std::string& request, const std::string& kind, CVolume& grid,
                           std::string& why) {
        std::vector<float> values;
        const double spacing = SpacingOfResolution(Parser::GetResolution(request));
        const CGridBox box = BoxAround(atoms.m_positions, kMargin, spacing);
        if (spacing <= 0.0)
            why = "the resolution is not known";
        else if (box.Count() > 64u * 1024 * 1024)
            why = "the grid is too large";
        else if (grids.Compute(KindOf(kind), box, values, why))
            FillVolume(grid, box, std::move(values), CompletedRequest(request));
        return why.empty() && grid.IsLoaded();
    };
    CFileHandle handle = molecule.m_fileHandle;
    std::string notes;
    auto note = [&notes](const std::string& what, const std::string& request,
                         const std::string& why) {
        notes += "\n" + what + " " + Parser::RemoveOrbitalBraces(request) + " not computed: " +
                 why + "\n";
    };
    for (size_t i = 0; i < graphics.VolumeCount() && m_stop == 0; ++i) {
        if (!IsPendingVolume(graphics, i))
            continue;
        const std::string request = graphics.VolumeAt(i)->m_request;
        const std::string volume = Parser::GetVolume(request);
        std::string why;
        CVolume grid;
        if (computeGrid(request, volume, grid, why) && !graphics.StoreVolume(i, grid, handle))
            why = "the volume could not be stored";
        if (!why.empty())
            note("Volume", request, why);
    }
    // A surface asked of the job comes back as its density file.
    for (size_t i = 0; i < graphics.Count() && m_stop == 0; ++i) {
        if (!IsPendingSurface(graphics, i))
            continue;
        const std::string request = graphics.GetRequestAt(i);
        const std::string surface = Parser::GetSurface(request);
        std::string why;
        CVolume grid;
        if (computeGrid(request, surface, grid, why)) {
            CIsoSurface computed("", CompletedRequest(request), "", nullptr, &grid, nullptr,
                                 nullptr);
            computed.m_status = kGraphicDependent; // extracted from the grid here
            computed.BuildMesh();
            if (computed.VertexCount() == 0)
                why = "the surface is empty at its isovalue";
            else if (!graphics.StoreSurface(i, computed, handle))
                why = "the surface could not be stored";
            computed.Detach();
        }
        if (!why.empty())
            note("Surface", request, why);
    }
    handle.Detach();
    if (!notes.empty())
        AppendToOutput(molecule, notes);
    return 0;
}
