#pragma once

#include "core/model/Vector.h"

#include <cstddef>
#include <string>
#include <vector>

// One vibrational mode: a name (the frequency as text, or "Equilibrium"), a
// symmetry label, the frequency and one displacement vector per atom.
struct CMode
{
    CMode();
    CMode(std::string name, std::string label = std::string());

    std::string m_name;
    std::string m_label;
    double m_frequency; // the NaN of UnsetFrequency() until a value is set
    double m_intensity; // IR intensity; the same NaN until a value is set
    std::vector<CVector> m_displacements;
};

// The frequency of a mode that has none: the NaN whose bits are
// 0x7FFF000000000000.
double UnsetFrequency();

// The vibrational modes of a geometry.  By convention entry 0 is the
// equilibrium structure, whose vectors are the atoms' positions; entries 1..n
// are the modes in the order the calculation reported them.
class CModeList
{
public:
    std::size_t Count() const { return m_modes.size(); }
    void Clear() { m_modes.clear(); }
    // Count() - 1, or 0 when the list is empty.
    std::size_t LastIndex() const;
    void Add(const std::string& name, const std::string& label);

    // These expect index < Count().
    std::string Name(std::size_t index) const;
    std::string Label(std::size_t index) const;
    double Frequency(std::size_t index) const;
    void SetFrequency(std::size_t index, double frequency);
    double Intensity(std::size_t index) const;
    void SetIntensity(std::size_t index, double intensity);
    void SetDisplacements(std::size_t index, const std::vector<CVector>& displacements);

    // True when entry 0 exists and has displacement vectors.
    bool HasDisplacements() const;
    // Empties `out`, then copies the entry's vectors; false for a bad index.
    bool GetDisplacements(std::size_t index, std::vector<CVector>& out) const;
    // One atom's vector of one mode; false, `out` untouched, for a bad index.
    bool GetDisplacement(std::size_t modeIndex, std::size_t atomIndex, CVector& out) const;

private:
    std::vector<CMode> m_modes;
};
