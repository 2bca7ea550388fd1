// Writes what the force-field library makes of small molecules, for the
// cross-check against RDKit's Python (check_force_field.py).  For each
// molecule, read from SMILES by the program's reader with its coordinates
// rounded to the molfile's four decimals: <name>.mol and a line of
// values.txt: "name energy logP minimisedEnergy distance", the energies of the
// library's MMFF94 in kcal/mol before and after minimisation and, for
// "ethane_stretched", the C-C distance after it (else 0).
#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {

// Each case is prepared, written as a molfile, evaluated and then minimised, in that order,
// because the minimisation moves the atoms while the file and the first energy must describe the
// same starting geometry. Evaluate makes a property run for the energy and the logP; main then
// minimises the same geometry and takes the final energy from the last step. One CMinLibrary
// object serves all the cases, so each run has to be finished before the next is set up. The first
// failure ends the program with exit code 1.
struct CCase
{
    const char* name;
    const char* smiles;
};

const CCase kCases[] = {
    {"water", "O"},
    {"ethanol", "CCO"},
    {"acetic_acid", "CC(=O)O"},
    {"acetamide", "CC(=O)N"},
    {"benzene", "c1ccccc1"},
    {"pyridine", "c1ccncc1"},
    {"methylammonium", "C[NH3+]"},
    {"acetate", "CC(=O)[O-]"},
    {"ethane_stretched", "CC"},
};

// The map holds just the four elements that occur in kCases with their hydrogens; a new case with
// another element would be written as "*" until it is added here.
std::string Symbol(int element)
{
    static const std::map<int, std::string> symbols = {{1, "H"}, {6, "C"}, {7, "N"}, {8, "O"}};
    const auto it = symbols.find(element);
    return it != symbols.end() ? it->second : "*";
}

// The molfile's number for an aromatic bond is 4; other types are written with their own value.
int MolfileBondType(int type)
{
    return type == CLink::kAromatic ? 4 : type;
}

// For example 1.23456 becomes 12345.6, is rounded to 12346 and comes back as 1.2346.
double Rounded(double value)
{
    return std::round(value * 1e4) / 1e4;
}

// The library then starts from the numbers that "%10.4f" prints, so a reader of the molfile
// computes on the same geometry. The links are updated last, once all the atoms have moved.
void RoundCoordinates(CGeometry& geometry)
{
    for (const auto& pAtom : geometry.m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        for (double& v : p)
            v = Rounded(v);
        pAtom->SetPosition(p);
    }
    geometry.UpdateLinks();
}

// Also renumbers the atoms: each serial becomes the atom's index, which the bond lines need.
bool WriteMolfile(CGeometry& geometry, const std::string& path)
{
    std::ofstream out(path);
    out << "\n  quorvat\n\n";
    char line[128];
    std::snprintf(line, sizeof line, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n",
                  geometry.m_atoms.size(), geometry.m_links.size());
    out << line;
    // Charges are gathered while the atoms are written but held back, since the charge line has to
    // follow the bond block and begin with the number of entries.
    std::string charges;
    int chargeCount = 0;
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        CCenter& atom = *geometry.m_atoms[i];
        atom.m_serial = static_cast<int32_t>(i);
        double p[3];
        atom.GetPosition(p);
        std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n",
                      p[0], p[1], p[2], Symbol(atom.m_element).c_str());
        out << line;
        // Unset and zero charges get no entry. Atom 2 with charge +1 adds "   2   1", and the
        // finished line is "M  CHG  1   2   1".
        if (atom.IsFormalChargeSet() && atom.FormalChargeValue() != 0.0) {
            std::snprintf(line, sizeof line, " %3zu %3d", i + 1,
                          static_cast<int>(atom.FormalChargeValue()));
            charges += line;
            ++chargeCount;
        }
    }
    for (const auto& pLink : geometry.m_links) {
        std::snprintf(line, sizeof line, "%3d%3d%3d  0\n", pLink->AtomA()->m_serial + 1,
                      pLink->AtomB()->m_serial + 1, MolfileBondType(pLink->m_bondType));
        out << line;
    }
    if (chargeCount > 0) {
        std::snprintf(line, sizeof line, "M  CHG%3d", chargeCount);
        out << line << charges << "\n";
    }
    out << "M  END\n";
    return static_cast<bool>(out);
}

double Distance(const CGeometry& geometry, size_t a, size_t b)
{
    double p[3], q[3];
    geometry.m_atoms[a]->GetPosition(p);
    geometry.m_atoms[b]->GetPosition(q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

// Moves the second carbon along the C-C bond to 1.9 angstrom.
void StretchFirstBond(CGeometry& geometry)
{
    double p[3], q[3];
    geometry.m_atoms[0]->GetPosition(p);
    geometry.m_atoms[1]->GetPosition(q);
    const double now = Distance(geometry, 0, 1);
    // Scales the bond vector by 1.9 / now: at 1.52 angstrom the factor is 1.25. The carbon's
    // hydrogens stay where they are, and the links are brought up to date by RoundCoordinates,
    // which main calls next.
    for (int k = 0; k < 3; ++k)
        q[k] = p[k] + (q[k] - p[k]) * 1.9 / now;
    geometry.m_atoms[1]->SetPosition(q);
}

// Returns false if any stage fails. A failed set-up returns at once, without Finish.
bool Evaluate(CMinLibrary& bridge, CGeometry& geometry, double& energy, double& logP)
{
    CMsgStack messages;
    if (!bridge.Setup(geometry, "DO_PROPARC MMFF", messages, &geometry))
        return false;
    // The energy is asked for only when the run returned 0, and before Finish. Finish itself is
    // called either way, so a failed run is closed too.
    const bool ok = bridge.Run() == 0 &&
                    bridge.GetProperty("=@PROP(ENERGY)", nullptr, nullptr, energy) == 0;
    bridge.Finish();
    // The logP as the program asks for it: the geometry's cached value.
    return ok && GetMmffLogP(geometry, logP, "MMFF", bridge);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: force_field_crosscheck_tool <output directory>\n";
        return 2;
    }
    const std::string directory = argv[1];
    CMinLibrary bridge(QUORVAT_FORCE_FIELD_LIBRARY);
    CMsgStack messages;
    if (!bridge.CheckLibrary(messages)) {
        std::cerr << messages.Text(0) << "\n";
        return 1;
    }
    std::ofstream values(directory + "/values.txt");
    for (const CCase& c : kCases) {
        CGeometry geometry;
        CSmilesReader reader;
        if (reader.ReadSmiles(geometry, c.smiles) != 0 || !reader.m_error.empty()) {
            std::cerr << c.name << ": " << reader.m_error << "\n";
            return 1;
        }
        // Only this case is stretched and has its C-C distance reported; both depend on the name
        // in kCases.
        const bool stretched = std::string(c.name) == "ethane_stretched";
        if (stretched)
            StretchFirstBond(geometry);
        RoundCoordinates(geometry);
        if (!WriteMolfile(geometry, directory + "/" + c.name + ".mol"))
            return 1;
        double energy = 0.0;
        double logP = 0.0;
        if (!Evaluate(bridge, geometry, energy, logP)) {
            std::cerr << c.name << ": the property run failed\n";
            return 1;
        }
        // The high cycle limit leaves the run room to converge; stopping at a limit would give an
        // energy above the minimum.
        if (!bridge.MinimizeMolecule(geometry, " MMFF MAXCYCLE=100000 ", messages)) {
            std::cerr << c.name << ": " << (messages.Count() ? messages.Text(0) : "") << "\n";
            return 1;
        }
        // Read straight after the minimisation, while the bridge still holds the last step of this
        // molecule.
        const double minimised = bridge.GetStep().m_energy;
        char line[256];
        std::snprintf(line, sizeof line, "%s %.10f %.10f %.10f %.10f\n", c.name, energy, logP,
                      minimised, stretched ? Distance(geometry, 0, 1) : 0.0);
        values << line;
    }
    // The stream keeps an earlier error, so a values.txt that could not be opened or written turns
    // into exit code 1 here.
    return values ? 0 : 1;
}
