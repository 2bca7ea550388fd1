#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// What the program hands over for one minimiser molecule, atoms numbered
// from 1 as the calls number them.  The setters ignore numbers outside the
// counts given at creation; a bad bond keeps its number but joins nothing.  The search data (CFD terms, pharmacophore
// points, templates) are read by a conformer search run, which leaves its
// matches here.
class CMmMolecule
{
public:
    struct CAtom
    {
        int m_element = 0;
        std::string m_name;
        bool m_chargeSet = false;
        int m_charge = 0;
        bool m_fractionalCharge = false; // "-1/2": MMFF cannot type it
        std::array<double, 3> m_xyz = {0.0, 0.0, 0.0};
        bool m_frozen = false;
        int m_fold = 0;
    };
    struct CBond
    {
        int m_atomA = 0; // 1-based
        int m_atomB = 0;
        int m_type = 1;
        int m_fold = 0;
        bool m_valid = true; // false: kept only so that bond numbers stay in step
    };
    // Atoms 1-based; c 0 for a distance, d 0 for an angle.
    struct CConstraint
    {
        int m_atoms[4] = {0, 0, 0, 0};
        double m_value = 0.0; // angstrom or degrees
    };
    struct CSearchTerm
    {
        int m_group = 0;
        unsigned m_kind = 0;
        int m_mode = 0;
        std::vector<int> m_atoms;
        std::array<double, 3> m_position = {0.0, 0.0, 0.0};
        double m_value = 0.0;
        double m_second = 0.0;
        int m_mark = 0;
    };

    CMmMolecule(int atoms, int constraints, std::string fixedKeys);

    int AtomCount() const { return static_cast<int>(m_atoms.size()); }
    bool IsAtomNumber(int atom) const { return atom >= 1 && atom <= AtomCount(); }

    void SetKeys(const std::string& keys) { m_keys = keys; }
    // The fixed keys, then the run's own line: later words win.
    std::string KeywordLine() const { return m_fixedKeys + " " + m_keys; }

    void SetAtom(int atom, int element, const char* name, const char* charge, const double* xyz,
                 bool frozen);
    void AddBond(int atomA, int atomB, int type);
    void AddConstraint(int a, int b, int c, int d, double value);
    void SetAtomFold(int atom, int fold);
    void SetBondFold(int bond, int fold);
    void AddCfdTerm(CSearchTerm term) { m_cfdTerms.push_back(std::move(term)); }
    void AddPharmacophorePoint(CSearchTerm point) { m_pharmacophore.push_back(std::move(point)); }
    void AddTemplateCenter(CSearchTerm center) { m_templateCenters.push_back(std::move(center)); }
    void AddTemplateSegment(std::vector<int> atoms) { m_templateSegments.push_back(std::move(atoms)); }
    void AddTemplateMap(std::vector<int> atoms) { m_templateMaps.push_back(std::move(atoms)); }

    const std::vector<CSearchTerm>& CfdTerms() const { return m_cfdTerms; }
    const std::vector<CSearchTerm>& Pharmacophore() const { return m_pharmacophore; }
    const std::vector<CSearchTerm>& TemplateCenters() const { return m_templateCenters; }
    const std::vector<std::vector<int>>& TemplateMaps() const { return m_templateMaps; }

    // One alignment a conformer search kept.
    struct CMatch
    {
        double m_score = 0.0;
        double m_rms = 0.0;
        int m_matched = 0;
        double m_transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        int m_conformer = 0;
        bool m_reflected = false;
        std::vector<double> m_xyz; // the aligned conformer, 3 per atom
    };
    std::vector<CMatch> m_matches;

    const std::vector<CAtom>& Atoms() const { return m_atoms; }
    const std::vector<CBond>& Bonds() const { return m_bonds; }
    const std::vector<CConstraint>& Constraints() const { return m_constraints; }

    // 3 doubles per atom, in atom order.
    std::vector<double> Coordinates() const;
    void SetCoordinates(const std::vector<double>& xyz);

    // The energy of the last run or evaluation (kcal/mol), when there was one.
    std::optional<double> m_energy;

    // "+1", "-1/2", "+0", "2": the charge, or nothing for a text that is no
    // whole number or fraction.
    struct CChargeText
    {
        int m_value = 0;
        bool m_fractional = false;
    };
    static std::optional<CChargeText> ParseCharge(const char* text);

private:
    std::vector<CAtom> m_atoms;
    std::vector<CBond> m_bonds;
    std::vector<CConstraint> m_constraints;
    size_t m_constraintLimit = 0;
    std::string m_fixedKeys;
    std::string m_keys;
    std::vector<CSearchTerm> m_cfdTerms;
    std::vector<CSearchTerm> m_pharmacophore;
    std::vector<CSearchTerm> m_templateCenters;
    std::vector<std::vector<int>> m_templateSegments;
    std::vector<std::vector<int>> m_templateMaps;
};
