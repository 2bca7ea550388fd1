#pragma once

// Helpers of the residue builders' tests: the residue part of the builder
// state restored after each test, the residues of a geometry, and torsions.
#include "AddFixture.h"
#include "core/builder/FragmentLibrary.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Saves the builder state the residue builders read and sets the values
// the peptide and nucleotide pages start with.
class CResidueStateScope
{
public:
    CResidueStateScope()
    {
        CFragmentLibrary& l = CFragmentLibrary::Instance();
        m_psi = l.m_psi;
        m_phi = l.m_phi;
        m_omega = l.m_omega;
        m_rise = l.m_rise;
        m_twist = l.m_twist;
        m_ints = {l.m_aminoAcid,           l.m_stereo, l.m_peptideStrand, l.m_peptideSequenceMode,
                  l.m_base,                l.m_helix,  l.m_strandType,    l.m_nucleotideSequenceMode,
                  l.m_builderKind};
        m_peptideSequence = l.m_peptideSequence;
        m_nucleotideSequence = l.m_nucleotideSequence;
        l.m_psi = -57.0;
        l.m_phi = -48.0;
        l.m_omega = 180.0;
        l.m_peptideStrand = 1;
        l.m_stereo = 1;
        l.m_aminoAcid = 1;
        l.m_peptideSequenceMode = 0;
        l.m_base = 1;
        l.m_helix = 1;
        l.m_rise = 2.548;
        l.m_twist = 32.7;
        l.m_strandType = 0;
        l.m_nucleotideSequenceMode = 1;
        l.m_nucleotideSequence.clear();
    }
    ~CResidueStateScope()
    {
        CFragmentLibrary& l = CFragmentLibrary::Instance();
        l.m_psi = m_psi;
        l.m_phi = m_phi;
        l.m_omega = m_omega;
        l.m_rise = m_rise;
        l.m_twist = m_twist;
        int32_t* fields[] = {&l.m_aminoAcid, &l.m_stereo,     &l.m_peptideStrand,
                             &l.m_peptideSequenceMode, &l.m_base, &l.m_helix,
                             &l.m_strandType, &l.m_nucleotideSequenceMode, &l.m_builderKind};
        for (size_t i = 0; i < m_ints.size(); ++i)
            *fields[i] = m_ints[i];
        l.m_peptideSequence = m_peptideSequence;
        l.m_nucleotideSequence = m_nucleotideSequence;
    }
    CResidueStateScope(const CResidueStateScope&) = delete;
    CResidueStateScope& operator=(const CResidueStateScope&) = delete;

private:
    double m_psi = 0.0;
    double m_phi = 0.0;
    double m_omega = 0.0;
    double m_rise = 0.0;
    double m_twist = 0.0;
    std::array<int32_t, 9> m_ints{};
    std::string m_peptideSequence;
    std::string m_nucleotideSequence;
};

// The residues of a class in the geometry's group list, in list order.
template <typename TResidue>
std::vector<TResidue*> ResiduesOf(const CFragment& fragment, uint64_t classWord)
{
    std::vector<TResidue*> residues;
    for (const auto& pMeta : fragment.m_metas) {
        if (pMeta->IsClass(classWord))
            residues.push_back(static_cast<TResidue*>(pMeta.get()));
    }
    return residues;
}

inline std::vector<CPeptide*> Peptides(const CFragment& fragment)
{
    return ResiduesOf<CPeptide>(fragment, QV_PEPTIDE);
}

inline std::vector<CNucleotide*> Nucleotides(const CFragment& fragment)
{
    return ResiduesOf<CNucleotide>(fragment, QV_NUCLEOTIDE);
}

// The signed dihedral a-b-c-d in degrees (positive clockwise seen along
// b->c, the usual sense of backbone torsions).
inline double TorsionDegrees(const CEntity& a, const CEntity& b, const CEntity& c,
                             const CEntity& d)
{
    const CVec3 b1 = PositionOf(b) - PositionOf(a);
    const CVec3 b2 = PositionOf(c) - PositionOf(b);
    const CVec3 b3 = PositionOf(d) - PositionOf(c);
    const CVec3 n1 = Cross(b1, b2);
    const CVec3 n2 = Cross(b2, b3);
    const double y = Length(b2) * Dot(b1, n2);
    const double x = Dot(n1, n2);
    return std::atan2(y, x) * 180.0 / M_PI;
}

// The difference of two angles in degrees, folded into -180..180.
inline double AngleDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    return d;
}

// The atom of a residue (member or not) bonded to the atom with that element.
inline CCenter* BondedOfElement(const CCenter& atom, int element, const CCenter* pExcept = nullptr)
{
    std::vector<CCenter*> neighbours;
    atom.GetNeighbors(neighbours);
    for (CCenter* pNeighbour : neighbours) {
        if (pNeighbour && pNeighbour != pExcept && !pNeighbour->IsFreeValence() &&
            pNeighbour->m_element == element)
            return pNeighbour;
    }
    return nullptr;
}
