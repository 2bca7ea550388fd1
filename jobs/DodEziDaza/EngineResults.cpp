#include "EngineResults.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// A number in Fortran or C form ("-0.59D+02" or "-59.0").
bool ParseNumber(std::string text, double& value)
{
    for (char& c : text)
        if (c == 'D' || c == 'd')
            c = 'E';
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// The words that follow the MOPAC auxiliary line starting with `label`
// ("ATOM_CHARGES[03]=" reads as label "ATOM_CHARGES"): `count` words from the
// following lines, or from the same line after "=" for a scalar.  False when
// the label is missing or the words end early.
bool AuxWords(const std::string& text, const std::string& label, size_t count,
              std::vector<std::string>& words)
{
    words.clear();
    size_t at = 0;
    for (;;) {
        at = text.find(label, at);
        if (at == std::string::npos)
            return false;
        const bool lineStart = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n';
        const char next = at + label.size() < text.size() ? text[at + label.size()] : '\0';
        if (lineStart && (next == '[' || next == '=' || next == ':'))
            break;
        at += label.size();
    }
    const size_t equals = text.find('=', at);
    const size_t lineEnd = text.find('\n', at);
    if (equals == std::string::npos || lineEnd == std::string::npos || equals > lineEnd)
        return false;
    // An array's values may start on its own line or on the following ones.
    const bool array = text.find('[', at) < equals;
    std::istringstream in(
        text.substr(equals + 1, array ? std::string::npos : lineEnd - equals - 1));
    std::string word;
    while (words.size() < count && in >> word)
        words.push_back(word);
    return words.size() == count;
}

// The numbers of such a line; false also when a word is not a number.
bool AuxValues(const std::string& text, const std::string& label, size_t count,
               std::vector<double>& values)
{
    values.clear();
    std::vector<std::string> words;
    if (!AuxWords(text, label, count, words))
        return false;
    for (const std::string& word : words) {
        double value = 0.0;
        if (!ParseNumber(word, value))
            return false;
        values.push_back(value);
    }
    return true;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The index of the last line containing the text at or after `from`; -1 for none.
long LastLine(const std::vector<std::string>& lines, const char* text, size_t from = 0)
{
    long found = -1;
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            found = static_cast<long>(i);
    return found;
}

// The text the method's total energy follows in the output.
const char* EnergyLabel(const std::string& method)
{
    if (method == "HF")
        return "Total SCF energy =";
    if (method == "MP2")
        return "Total MP2 energy";
    if (method == "CCSD")
        return "Total CCSD energy:";
    if (method == "CCSD(T)")
        return "Total CCSD(T) energy:";
    return "Total DFT energy =";
}

bool ReadEnergy(const std::vector<std::string>& lines, const std::string& method, double& energy)
{
    const char* label = EnergyLabel(method);
    const long at = LastLine(lines, label);
    if (at < 0)
        return false;
    const std::string& line = lines[static_cast<size_t>(at)];
    const std::vector<std::string> words =
        Words(line.substr(line.find(label) + std::strlen(label)));
    for (const std::string& word : words) {
        const std::string number = word[0] == '=' ? word.substr(1) : word;
        if (!number.empty() && ParseNumber(number, energy))
            return true;
    }
    return false;
}

// The rows of the last "Output coordinates in angstroms" table.
bool ReadGeometry(const std::vector<std::string>& lines, int atoms, std::vector<double>& xyz)
{
    const long at = LastLine(lines, "Output coordinates in angstroms");
    if (at < 0 || static_cast<size_t>(at) + 3 + atoms > lines.size())
        return false;
    xyz.clear();
    for (int i = 0; i < atoms; ++i) {
        // No. Tag Charge X Y Z
        const std::vector<std::string> words = Words(lines[static_cast<size_t>(at) + 4 + i]);
        double value[3] = {0, 0, 0};
        if (words.size() != 6 || std::atoi(words[0].c_str()) != i + 1 ||
            !ParseNumber(words[3], value[0]) || !ParseNumber(words[4], value[1]) ||
            !ParseNumber(words[5], value[2]))
            return false;
        xyz.insert(xyz.end(), value, value + 3);
    }
    return true;
}

// Mulliken charges from the last "gross population on atoms" table: the
// nuclear charge less the population.  The populations are printed to five
// decimals; the rounding left in their sum is spread evenly so that the
// charges add up to the molecule's charge.
bool ReadCharges(const std::vector<std::string>& lines, int atoms, int totalCharge,
                 std::vector<double>& charges)
{
    const long at = LastLine(lines, "gross population on atoms");
    if (at < 0)
        return false;
    charges.clear();
    size_t row = static_cast<size_t>(at) + 1;
    while (row < lines.size() && Words(lines[row]).empty())
        ++row;
    double sum = 0.0;
    for (int i = 0; i < atoms; ++i, ++row) {
        if (row >= lines.size())
            return false;
        // index symbol nuclear-charge population
        const std::vector<std::string> words = Words(lines[row]);
        double nuclear = 0.0;
        double population = 0.0;
        if (words.size() != 4 || std::atoi(words[0].c_str()) != i + 1 ||
            !ParseNumber(words[2], nuclear) || !ParseNumber(words[3], population))
            return false;
        charges.push_back(nuclear - population);
        sum += charges.back();
    }
    const double residual = (totalCharge - sum) / atoms;
    if (std::fabs(residual) < 1e-4)
        for (double& charge : charges)
            charge += residual;
    return true;
}

// DMX, DMY and DMZ of the last dipole block in Debye.
bool ReadDipole(const std::vector<std::string>& lines, std::vector<double>& dipole)
{
    const long at = LastLine(lines, "Debye(s)");
    if (at < 0 || static_cast<size_t>(at) + 3 >= lines.size())
        return false;
    dipole.clear();
    for (int i = 1; i <= 3; ++i) {
        const std::vector<std::string> words = Words(lines[static_cast<size_t>(at) + i]);
        double value = 0.0;
        if (words.size() < 2 || words[0].compare(0, 2, "DM") != 0 || !ParseNumber(words[1], value))
            return false;
        dipole.push_back(value);
    }
    return true;
}

// The projected frequencies and their normal modes; the translations and
// rotations (printed as 0.00) are left out.
bool ReadFrequencies(const std::vector<std::string>& lines, int atoms,
                     std::vector<double>& frequencies, std::vector<double>& modes)
{
    const long start = LastLine(lines, "(Projected Frequencies expressed in cm-1)");
    if (start < 0)
        return false;
    frequencies.clear();
    modes.clear();
    const size_t rows = 3 * static_cast<size_t>(atoms);
    for (size_t i = static_cast<size_t>(start); i < lines.size(); ++i) {
        if (lines[i].compare(0, 12, " P.Frequency") != 0)
            continue;
        const std::vector<std::string> words = Words(lines[i]);
        std::vector<double> block;
        for (size_t w = 1; w < words.size(); ++w) {
            double value = 0.0;
            if (!ParseNumber(words[w], value))
                return false;
            block.push_back(value);
        }
        if (i + 1 + rows >= lines.size())
            return false;
        std::vector<std::vector<double>> vectors(block.size());
        for (size_t r = 0; r < rows; ++r) {
            const std::vector<std::string> row = Words(lines[i + 2 + r]);
            if (row.size() != block.size() + 1)
                return false;
            for (size_t c = 0; c < block.size(); ++c) {
                double value = 0.0;
                if (!ParseNumber(row[c + 1], value))
                    return false;
                vectors[c].push_back(value);
            }
        }
        for (size_t c = 0; c < block.size(); ++c) {
            if (std::fabs(block[c]) < 1.0)
                continue;
            frequencies.push_back(block[c]);
            modes.insert(modes.end(), vectors[c].begin(), vectors[c].end());
        }
        i += 1 + rows;
    }
    return !frequencies.empty();
}

// The km/mol column of the last projected intensity table, one value for each
// mode ReadFrequencies keeps (those whose projected frequency is not zero).
// False, and none, when the table is missing or does not fit the modes.
bool ReadIntensities(const std::vector<std::string>& lines, size_t modes,
                     std::vector<double>& intensities)
{
    intensities.clear();
    const long start = LastLine(lines, "Projected Infra Red Intensities");
    if (start < 0)
        return false;
    // The title, the column heads and a rule come before the rows.
    for (size_t i = static_cast<size_t>(start) + 3; i < lines.size(); ++i) {
        // mode, frequency, "||", atomic units, (debye/angs)**2, KM/mol, arbitrary
        const std::vector<std::string> words = Words(lines[i]);
        double frequency = 0.0;
        double intensity = 0.0;
        if (words.size() != 7 || words[2] != "||" || !ParseNumber(words[1], frequency) ||
            !ParseNumber(words[5], intensity))
            break;
        if (std::fabs(frequency) >= 1.0)
            intensities.push_back(intensity);
    }
    if (intensities.size() == modes)
        return true;
    intensities.clear();
    return false;
}

} // namespace

namespace {

// Whether the positions (3 per atom) lie on one line.
bool Collinear(const std::vector<double>& xyz)
{
    const size_t atoms = xyz.size() / 3;
    if (atoms < 3)
        return true;
    const double a[3] = {xyz[3] - xyz[0], xyz[4] - xyz[1], xyz[5] - xyz[2]};
    for (size_t i = 2; i < atoms; ++i) {
        const double b[3] = {xyz[3 * i] - xyz[0], xyz[3 * i + 1] - xyz[1], xyz[3 * i + 2] - xyz[2]};
        const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                 a[0] * b[1] - a[1] * b[0]};
        if (std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) > 1e-3)
            return false;
    }
    return true;
}

// A run of several data sets writes one section per set into the auxiliary
// file; the last is that of the set the vibrations were computed in.
std::string LastDataSet(const std::string& text)
{
    const size_t at = text.rfind("START OF MOPAC FILE");
    return at == std::string::npos ? text : text.substr(at);
}

// The IR intensities (km/mol) of the vibrations.  MOPAC's transition dipole
// T of a mode is half the derivative of the dipole (Debye) along the mode's
// Cartesian displacement of unit length (Angstrom): its central difference
// takes the dipoles at +-delta/2 and halves their difference over delta.  Its
// normal modes l are the mass-weighted eigenvectors, of unit length.  Along
// the normal coordinate Q the derivative is 2 T / sqrt(m), with
// m = 1 / sum(l_i^2 / m_i) the mode's reduced mass, and the integrated
// absorption is N_A pi / (3 c^2) (dmu/dQ)^2, that is 42.256 km/mol per
// (Debye/A)^2/amu.
std::vector<double> MopacIntensities(const std::vector<double>& dipoles,
                                     const std::vector<double>& modes,
                                     const std::vector<double>& masses, size_t vibrations)
{
    constexpr double kKmPerMolPerDebye2 = 42.256;
    const size_t all = 3 * masses.size();
    std::vector<double> intensities;
    for (size_t k = 0; k < vibrations; ++k) {
        double inverseMass = 0.0;
        for (size_t j = 0; j < all; ++j)
            inverseMass += modes[k * all + j] * modes[k * all + j] / masses[j / 3];
        const double derivative = 2.0 * dipoles[k];
        intensities.push_back(kKmPerMolPerDebye2 * derivative * derivative * inverseMass);
    }
    return intensities;
}

using CVector3 = std::array<double, 3>;

double Dot(const CVector3& a, const CVector3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

CVector3 Cross(const CVector3& a, const CVector3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

CVector3 Scaled(const CVector3& a, double factor)
{
    return {a[0] * factor, a[1] * factor, a[2] * factor};
}

CVector3 Minus(const CVector3& a, const CVector3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The part of a across the unit vector axis.
CVector3 Across(const CVector3& a, const CVector3& axis)
{
    return Minus(a, Scaled(axis, Dot(a, axis)));
}

// The positions (3 per atom) about their centroid.
std::vector<CVector3> Centred(const std::vector<double>& xyz)
{
    const size_t atoms = xyz.size() / 3;
    CVector3 centre = {0, 0, 0};
    for (size_t i = 0; i < 3 * atoms; ++i)
        centre[i % 3] += xyz[i] / static_cast<double>(atoms);
    std::vector<CVector3> centred;
    for (size_t i = 0; i < atoms; ++i)
        centred.push_back(Minus({xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]}, centre));
    return centred;
}

// Two orthonormal axes from the atoms a and b (a unit vector towards a, then
// b's part across it); for atoms on one line the second axis is any normal
// to the first.
std::array<CVector3, 3> Axes(const std::vector<CVector3>& atoms, size_t a, size_t b)
{
    const CVector3 first = Scaled(atoms[a], 1.0 / std::sqrt(Dot(atoms[a], atoms[a])));
    CVector3 second = Across(atoms[b], first);
    if (Dot(second, second) < 1e-8) {
        size_t least = 0;
        for (size_t k = 1; k < 3; ++k)
            if (std::fabs(first[k]) < std::fabs(first[least]))
                least = k;
        CVector3 axis = {0, 0, 0};
        axis[least] = 1.0;
        second = Across(axis, first);
    }
    second = Scaled(second, 1.0 / std::sqrt(Dot(second, second)));
    return {first, second, Cross(first, second)};
}

// The orthogonal matrix (rows) that carries the positions `from` onto `to`
// about their centroids: a rotation, or one with a mirror.  False when none
// fits every atom within 0.001 A.
bool RigidTurn(const std::vector<double>& from, const std::vector<double>& to,
               std::array<CVector3, 3>& turn)
{
    turn = {CVector3{1, 0, 0}, CVector3{0, 1, 0}, CVector3{0, 0, 1}};
    const std::vector<CVector3> a = Centred(from);
    const std::vector<CVector3> b = Centred(to);
    size_t far = 0;
    for (size_t i = 1; i < a.size(); ++i)
        if (Dot(a[i], a[i]) > Dot(a[far], a[far]))
            far = i;
    if (Dot(a[far], a[far]) < 1e-12)
        return true;
    size_t wide = far;
    const CVector3 along = Scaled(a[far], 1.0 / std::sqrt(Dot(a[far], a[far])));
    for (size_t i = 0; i < a.size(); ++i)
        if (Dot(Across(a[i], along), Across(a[i], along)) >
            Dot(Across(a[wide], along), Across(a[wide], along)))
            wide = i;
    const std::array<CVector3, 3> source = Axes(a, far, wide);
    const std::array<CVector3, 3> target = Axes(b, far, wide);
    for (double mirror : {1.0, -1.0}) {
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c)
                turn[r][c] = target[0][r] * source[0][c] + target[1][r] * source[1][c] +
                             mirror * target[2][r] * source[2][c];
        bool fits = true;
        for (size_t i = 0; i < a.size(); ++i) {
            const CVector3 moved = {Dot(turn[0], a[i]), Dot(turn[1], a[i]), Dot(turn[2], a[i])};
            const CVector3 miss = Minus(moved, b[i]);
            fits = fits && Dot(miss, miss) < 1e-6;
        }
        if (fits)
            return true;
    }
    return false;
}

// The atoms' displacements of each vibration, of unit length, in the frame
// of `positions`.  MOPAC's FORCE turns the molecule onto its axes of inertia
// ("ORIENTATION_ATOM_X") and lists the mass-weighted eigenvectors: an atom's
// displacement is its part of the eigenvector over the square root of its
// mass, turned back into the document's frame.
bool MopacDisplacements(const std::string& last, const std::vector<double>& positions,
                        const std::vector<double>& masses, size_t vibrations,
                        std::vector<double>& modes)
{
    const size_t all = positions.size();
    std::array<CVector3, 3> turn;
    std::vector<double> oriented;
    if (AuxValues(last, "ORIENTATION_ATOM_X:ANGSTROMS", all, oriented) &&
        !RigidTurn(oriented, positions, turn))
        return false;
    for (size_t k = 0; k < vibrations; ++k) {
        double* pMode = &modes[k * all];
        double length = 0.0;
        for (size_t atom = 0; atom < all / 3; ++atom) {
            const CVector3 weighted =
                Scaled({pMode[3 * atom], pMode[3 * atom + 1], pMode[3 * atom + 2]},
                       1.0 / std::sqrt(masses[atom]));
            for (size_t r = 0; r < 3; ++r) {
                pMode[3 * atom + r] = Dot(turn[r], weighted);
                length += pMode[3 * atom + r] * pMode[3 * atom + r];
            }
        }
        for (size_t j = 0; j < all; ++j)
            pMode[j] /= std::sqrt(length);
    }
    return true;
}

// MOPAC lists the 3N - 6 vibrations (3N - 5 for a linear molecule) first,
// then the translations and rotations.
bool ReadMopacModes(const std::string& text, size_t atoms, CEngineResults& results)
{
    const std::string last = LastDataSet(text);
    std::vector<double> frequencies;
    std::vector<double> modes;
    std::vector<double> positions;
    std::vector<double> masses;
    const size_t all = 3 * atoms;
    if (!AuxValues(last, "VIB._FREQ:CM(-1)", all, frequencies) ||
        !AuxValues(last, "NORMAL_MODES", all * all, modes) ||
        !AuxValues(last, "ATOM_X:ANGSTROMS", all, positions) ||
        !AuxValues(last, "ISOTOPIC_MASSES", atoms, masses))
        return false;
    for (double mass : masses)
        if (!(mass > 0.0))
            return false;
    const size_t trivial = Collinear(positions) ? 5 : 6;
    const size_t vibrations = all > trivial ? all - trivial : 0;
    results.m_frequencies.assign(frequencies.begin(), frequencies.begin() + vibrations);
    std::vector<double> dipoles;
    if (AuxValues(last, "VIB._T_DIP", all, dipoles))
        results.m_intensities = MopacIntensities(dipoles, modes, masses, vibrations);
    std::vector<std::string> labels;
    if (AuxWords(last, "NORMAL_MODE_SYMMETRY_LABELS", all, labels))
        results.m_modeLabels.assign(labels.begin(), labels.begin() + vibrations);
    if (!MopacDisplacements(last, positions, masses, vibrations, modes))
        return false;
    results.m_modes.assign(modes.begin(), modes.begin() + vibrations * all);
    return vibrations > 0;
}

} // namespace

bool ReadMopacAux(const std::string& text, int atoms, bool withGeometry, bool withFrequencies,
                  CEngineResults& results, std::string& error)
{
    results = CEngineResults();
    results.m_energyIsHeatOfFormation = true;
    std::vector<double> values;
    if (text.find("END OF MOPAC PROGRAM") == std::string::npos) {
        error = "MOPAC output ends early";
        return false;
    }
    if (!AuxValues(text, "HEAT_OF_FORMATION:KCAL/MOL", 1, values)) {
        error = "MOPAC output holds no heat of formation";
        return false;
    }
    results.m_energy = values[0];
    const size_t n = static_cast<size_t>(atoms);
    if (!AuxValues(text, "ATOM_CHARGES", n, results.m_charges)) {
        error = "MOPAC output holds no atom charges";
        return false;
    }
    (void)AuxValues(text, "DIP_VEC:DEBYE", 3, results.m_dipole);
    if (withGeometry && !AuxValues(text, "ATOM_X_OPT:ANGSTROMS", 3 * n, results.m_coordinates)) {
        error = "MOPAC output holds no final geometry";
        return false;
    }
    if (withFrequencies && !ReadMopacModes(text, n, results)) {
        error = "MOPAC output holds no vibrations";
        return false;
    }
    return true;
}

namespace {

// The count in brackets after a MOPAC auxiliary label ("EIGENVALUES[06]=" gives 6).
bool AuxCount(const std::string& text, const std::string& label, size_t& count)
{
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        const bool lineStart = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n';
        const size_t open = at + label.size();
        if (!lineStart || open >= text.size() || text[open] != '[')
            continue;
        char* end = nullptr;
        const unsigned long value = std::strtoul(text.c_str() + open + 1, &end, 10);
        if (*end != ']' || value == 0 || value > 100000)
            return false;
        count = value;
        return true;
    }
    return false;
}

// The formula functions' conversion, so that a stored energy read back in eV
// gives the engine's own number.
constexpr double kEvPerHartree = 27.2113961;

bool ReadOrbitalSet(const std::string& text, const std::string& prefix, COrbitals& orbitals)
{
    size_t count = 0;
    if (!AuxCount(text, prefix + "EIGENVALUES", count) ||
        !AuxValues(text, prefix + "EIGENVALUES", count, orbitals.m_energies) ||
        !AuxValues(text, prefix + "MOLECULAR_ORBITAL_OCCUPANCIES", count, orbitals.m_occupancies))
        return false;
    for (double& energy : orbitals.m_energies)
        energy /= kEvPerHartree;
    size_t coefficients = 0;
    return AuxCount(text, prefix + "EIGENVECTORS", coefficients) && coefficients % count == 0 &&
           AuxValues(text, prefix + "EIGENVECTORS", coefficients, orbitals.m_vectors);
}

} // namespace

bool ReadMopacOrbitals(const std::string& text, CEngineResults& results, std::string& error)
{
    results.m_orbitals = COrbitals();
    results.m_betaOrbitals = COrbitals();
    const bool openShell = text.find("ALPHA_EIGENVALUES") != std::string::npos;
    const bool read = text.find("END OF MOPAC PROGRAM") != std::string::npos &&
                      (openShell ? ReadOrbitalSet(text, "ALPHA_", results.m_orbitals) &&
                                       ReadOrbitalSet(text, "BETA_", results.m_betaOrbitals)
                                 : ReadOrbitalSet(text, "", results.m_orbitals));
    if (!read) {
        results.m_orbitals = COrbitals();
        results.m_betaOrbitals = COrbitals();
        error = "MOPAC output holds no complete orbitals";
    }
    return read;
}

bool ReadNwchemOutput(const std::string& text, const std::string& method, int atoms, int charge,
                      bool withGeometry, bool withFrequencies, CEngineResults& results,
                      std::string& error)
{
    results = CEngineResults();
    const std::vector<std::string> lines = Lines(text);
    // The engine prints its closing time summary last.
    if (LastLine(lines, "Total times  cpu:") < 0) {
        error = "NWChem output ends early";
        return false;
    }
    if (!ReadEnergy(lines, method, results.m_energy)) {
        error = "NWChem output holds no total energy";
        return false;
    }
    if (withGeometry) {
        if (LastLine(lines, "Optimization converged") < 0) {
            error = "NWChem optimisation did not converge";
            return false;
        }
        if (!ReadGeometry(lines, atoms, results.m_coordinates)) {
            error = "NWChem output holds no final geometry";
            return false;
        }
    }
    if (withFrequencies) {
        if (!ReadFrequencies(lines, atoms, results.m_frequencies, results.m_modes)) {
            error = "NWChem output holds no frequencies";
            return false;
        }
        (void)ReadIntensities(lines, results.m_frequencies.size(), results.m_intensities);
    }
    const bool property = LastLine(lines, "Mulliken population analysis") >= 0;
    if (property) {
        if (!ReadCharges(lines, atoms, charge, results.m_charges) ||
            !ReadDipole(lines, results.m_dipole)) {
            error = "NWChem output holds no population analysis";
            return false;
        }
    }
    return true;
}

namespace {

// The number after "<label>=" in the line ("E=-2.04D+01", "E= 2.6D-01").
bool ValueAfter(const std::string& line, const char* label, double& value)
{
    const size_t at = line.find(label);
    if (at == std::string::npos)
        return false;
    std::istringstream in(line.substr(at + std::strlen(label)));
    std::string word;
    return static_cast<bool>(in >> word) && ParseNumber(word, value);
}

// Whether the line belongs to an orbital analysis: a vector's head, its
// centre, the heads of its coefficient table, the table's rows or a blank.
bool InOrbitalAnalysis(const std::string& line)
{
    const std::vector<std::string> words = Words(line);
    if (words.empty())
        return true;
    const std::string& first = words[0];
    return first == "Vector" || first == "MO" || first == "Bfn." || first[0] == '-' ||
           (first[0] >= '0' && first[0] <= '9');
}

// The vectors the analysis whose title is at line `title` prints: numbered
// from the first printed on, each with its occupation and energy.  The SCF
// module leaves the lowest ones out of an open shell's analysis.
bool ReadAnalysis(const std::vector<std::string>& lines, size_t title, size_t& first,
                  COrbitals& orbitals)
{
    orbitals = COrbitals();
    first = 0;
    for (size_t i = title + 2; i < lines.size() && InOrbitalAnalysis(lines[i]); ++i) {
        const std::vector<std::string> words = Words(lines[i]);
        if (words.empty() || words[0] != "Vector")
            continue;
        const long number = words.size() < 2 ? 0 : std::atol(words[1].c_str());
        if (first == 0 && number > 0)
            first = static_cast<size_t>(number);
        double occupancy = 0.0;
        double energy = 0.0;
        if (number != static_cast<long>(first + orbitals.m_energies.size()) ||
            !ValueAfter(lines[i], "Occ=", occupancy) || !ValueAfter(lines[i], "E=", energy))
            return false;
        orbitals.m_occupancies.push_back(occupancy);
        orbitals.m_energies.push_back(energy);
    }
    return !orbitals.m_energies.empty();
}

// The energies 1, 2, ... of the SCF module's eigenvalue table of the spin
// ("Final eigenvalues", "Final alpha eigenvalues") last printed before line
// `before`; empty when there is none.
std::vector<double> EigenvalueTable(const std::vector<std::string>& lines, size_t before,
                                    const std::string& title)
{
    std::vector<double> energies;
    long at = -1;
    for (size_t i = 0; i < before; ++i)
        if (lines[i].find(title) != std::string::npos)
            at = static_cast<long>(i);
    if (at < 0)
        return energies;
    // The title, its rule, a blank and the column number come before the rows.
    for (size_t i = static_cast<size_t>(at) + 4; i < before; ++i) {
        const std::vector<std::string> words = Words(lines[i]);
        double energy = 0.0;
        if (words.size() != 2 ||
            std::atol(words[0].c_str()) != static_cast<long>(energies.size()) + 1 ||
            !ParseNumber(words[1], energy))
            break;
        energies.push_back(energy);
    }
    return energies;
}

// One spin's final orbitals: those the analysis prints, with the vectors it
// leaves out below them taken from the eigenvalue table (orbitals below an
// occupied one being occupied alike).
bool ReadOrbitalSpin(const std::vector<std::string>& lines, size_t title, const char* table,
                     COrbitals& orbitals)
{
    size_t first = 0;
    COrbitals printed;
    if (!ReadAnalysis(lines, title, first, printed))
        return false;
    const std::vector<double> listed = EigenvalueTable(lines, title, table);
    if (first > 1 && listed.size() < first - 1)
        return false;
    orbitals = COrbitals();
    for (size_t number = 1; number < first; ++number) {
        orbitals.m_energies.push_back(listed[number - 1]);
        orbitals.m_occupancies.push_back(printed.m_occupancies.front());
    }
    orbitals.m_energies.insert(orbitals.m_energies.end(), printed.m_energies.begin(),
                               printed.m_energies.end());
    orbitals.m_occupancies.insert(orbitals.m_occupancies.end(), printed.m_occupancies.begin(),
                                  printed.m_occupancies.end());
    return true;
}

} // namespace

bool ReadNwchemOrbitals(const std::string& text, CEngineResults& results, std::string& error)
{
    results.m_orbitals = COrbitals();
    results.m_betaOrbitals = COrbitals();
    const std::vector<std::string> lines = Lines(text);
    // The last analysis is that of the final orbitals; an open shell's beta
    // set follows its alpha set.
    const long last = LastLine(lines, "Molecular Orbital Analysis");
    bool read = false;
    if (last >= 0 && lines[static_cast<size_t>(last)].find("Final Beta") != std::string::npos) {
        const long alpha = LastLine(lines, "Final Alpha Molecular Orbital Analysis");
        read = alpha >= 0 && alpha < last &&
               ReadOrbitalSpin(lines, static_cast<size_t>(alpha), "Final alpha eigenvalues",
                               results.m_orbitals) &&
               ReadOrbitalSpin(lines, static_cast<size_t>(last), "Final beta eigenvalues",
                               results.m_betaOrbitals);
    } else if (last >= 0 &&
               lines[static_cast<size_t>(last)].find("Final Molecular") != std::string::npos) {
        read = ReadOrbitalSpin(lines, static_cast<size_t>(last), "Final eigenvalues",
                               results.m_orbitals);
    }
    if (!read) {
        results.m_orbitals = COrbitals();
        results.m_betaOrbitals = COrbitals();
        error = "NWChem output holds no complete orbitals";
    }
    return read;
}
