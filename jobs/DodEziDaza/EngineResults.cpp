#include "EngineResults.h"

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

// The numbers that follow the MOPAC auxiliary line starting with `label`
// ("ATOM_CHARGES[03]=" reads as label "ATOM_CHARGES"): `count` values from the
// following lines, or from the same line after "=" for a scalar.  False when
// the label is missing or the values end early.
bool AuxValues(const std::string& text, const std::string& label, size_t count,
               std::vector<double>& values)
{
    values.clear();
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
    while (values.size() < count && in >> word) {
        double value = 0.0;
        if (!ParseNumber(word, value))
            return false;
        values.push_back(value);
    }
    return values.size() == count;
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

// MOPAC lists the 3N - 6 vibrations (3N - 5 for a linear molecule) first,
// then the translations and rotations.
bool ReadMopacModes(const std::string& text, size_t atoms, CEngineResults& results)
{
    std::vector<double> frequencies;
    std::vector<double> modes;
    std::vector<double> positions;
    const size_t all = 3 * atoms;
    if (!AuxValues(text, "VIB._FREQ:CM(-1)", all, frequencies) ||
        !AuxValues(text, "NORMAL_MODES", all * all, modes) ||
        !AuxValues(text, "ATOM_X:ANGSTROMS", all, positions))
        return false;
    const size_t trivial = Collinear(positions) ? 5 : 6;
    const size_t vibrations = all > trivial ? all - trivial : 0;
    results.m_frequencies.assign(frequencies.begin(), frequencies.begin() + vibrations);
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

bool ReadOrbitalSet(const std::string& text, const std::string& prefix, COrbitals& orbitals)
{
    size_t count = 0;
    if (!AuxCount(text, prefix + "EIGENVALUES", count) ||
        !AuxValues(text, prefix + "EIGENVALUES", count, orbitals.m_energies) ||
        !AuxValues(text, prefix + "MOLECULAR_ORBITAL_OCCUPANCIES", count, orbitals.m_occupancies))
        return false;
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
    if (withFrequencies && !ReadFrequencies(lines, atoms, results.m_frequencies, results.m_modes)) {
        error = "NWChem output holds no frequencies";
        return false;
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
