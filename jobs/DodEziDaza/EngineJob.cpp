#include "EngineJob.h"

#include "core/render/ColorTable.h"
#include "core/storage/StringHelpers.h"

namespace {

std::string Symbol(int element)
{
    return g_colorTable.ElementSymbol(element);
}

const char* MopacMultiplicity(int multiplicity)
{
    static const char* const kWords[] = {"",        "SINGLET", "DOUBLET", "TRIPLET",
                                         "QUARTET", "QUINTET", "SEXTET"};
    return multiplicity >= 1 && multiplicity <= 6 ? kWords[multiplicity] : "";
}

// The module's print of its final orbitals: energies, occupations and vectors.
const char* OrbitalPrint(const CEngineJob& job)
{
    return job.m_printOrbitals ? " print \"final vectors\" \"final vectors analysis\"\n" : "";
}

} // namespace

std::string MopacInput(const CEngineJob& job, const std::vector<CEngineAtom>& atoms,
                       const std::string& title)
{
    // The charge, spin and files every data set of the job shares.
    std::string common;
    if (job.m_charge != 0)
        common += " CHARGE=" + std::to_string(job.m_charge);
    if (job.m_multiplicity != 1)
        common += std::string(" ") + MopacMultiplicity(job.m_multiplicity) + " UHF";
    common += " AUX(PRECISION=9) GEO-OK THREADS=1";
    std::string keywords = job.m_method;
    if (job.m_task == ETask::SinglePoint)
        keywords += " 1SCF";
    else if (job.m_task == ETask::TransitionState)
        keywords += " TS";
    // The final orbitals printed as canonical eigenvectors in the output (the
    // auxiliary file, from which the runner reads them, holds them anyway).
    if (job.m_printOrbitals)
        keywords += " VECTORS EIGEN";
    std::string text = keywords + common + "\n" + title + "\n\n";
    for (const CEngineAtom& atom : atoms)
        AppendFormat(text, "%-2s %18.12f 1 %18.12f 1 %18.12f 1\n", Symbol(atom.m_element).c_str(),
                     atom.m_xyz[0], atom.m_xyz[1], atom.m_xyz[2]);
    // FORCE neither optimises nor keeps the document's frame (it turns the
    // molecule onto its axes of inertia): a second data set computes the
    // vibrations at the first one's final geometry, while every other result
    // comes from the first, in the document's frame.
    if (job.m_frequencies)
        text += "\n" + job.m_method + " OLDGEO FORCE" + common + "\n" + title + "\n\n";
    return text;
}

std::string NwchemInput(const CEngineJob& job, const std::vector<CEngineAtom>& atoms,
                        const std::string& title)
{
    std::string text = "start job\ntitle \"" + title + "\"\nscratch_dir .\npermanent_dir .\n";
    AppendFormat(text, "charge %d\n", job.m_charge);
    // The engine keeps the document's frame: grids and coordinates stay where
    // the document has them.
    text += "geometry units angstrom nocenter noautoz noautosym\n";
    for (const CEngineAtom& atom : atoms)
        AppendFormat(text, " %-2s %20.12f %20.12f %20.12f\n", Symbol(atom.m_element).c_str(),
                     atom.m_xyz[0], atom.m_xyz[1], atom.m_xyz[2]);
    text += "end\nbasis\n * library " + job.m_basis + "\nend\n";
    const std::string& method = job.m_method;
    std::string module = "scf";
    if (method == "HF" || method == "MP2" || method == "CCSD" || method == "CCSD(T)") {
        AppendFormat(text, "scf\n nopen %d\n %s\n%send\n", job.m_multiplicity - 1,
                     job.m_multiplicity == 1 ? "rhf" : "uhf", OrbitalPrint(job));
        if (method != "HF")
            module = EngineKeyword(method);
    } else {
        module = "dft";
        AppendFormat(text, "dft\n xc %s\n mult %d\n print \"mulliken ao\"\n%send\n",
                     EngineKeyword(method).c_str(), job.m_multiplicity, OrbitalPrint(job));
    }
    const char* operation = job.m_task == ETask::SinglePoint ? "energy"
                            : job.m_task == ETask::Optimize  ? "optimize"
                                                             : "saddle";
    if (!(job.m_frequencies && job.m_task == ETask::SinglePoint))
        AppendFormat(text, "task %s %s\n", module.c_str(), operation);
    if (job.m_frequencies)
        AppendFormat(text, "task %s freq\n", module.c_str());
    // The dipole moment of the final density.
    if (module == "scf" || module == "dft")
        AppendFormat(text, "property\n dipole\n mulliken\nend\ntask %s property\n", module.c_str());
    return text;
}

std::string ForceFieldKeys(const CEngineJob& job)
{
    std::string keys = EngineKeyword(job.m_method);
    if (job.m_task == ETask::SinglePoint)
        keys += " DO_PROPARC";
    return keys + " PRINT=10";
}
