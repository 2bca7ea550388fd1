/*
 * Names an amino-acid residue, finds its chain neighbours, sets its backbone angles and saves and
 * loads it. The work rests on four pointers to backbone atoms, which the peptide does not own and
 * which may be null: the neighbour lookups then give null, while the valence and torsion methods
 * assert the atoms they need. No chain order is stored here; neighbours are looked up through the
 * nitrogen and the carbonyl carbon. SetTorsions measures and turns the free valences on those same
 * two atoms.
 */
#include "core/model/Peptide.h"

#include "core/model/Center.h"
#include "core/records/Card.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kAssertSource = "VUZovu/Peptide";
constexpr uint32_t kPeptideRecord = 0xBD000180;
// Must stay the index of "PRO" in kAminoAcidNames, since SetTorsions compares m_aminoAcid with it.
constexpr int kProline = 20;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kDegreesToRadians = 0.017453292519943295;

// Amino-acid codes 1..20 by name; index 0 stands for residues not in the table.
constexpr const char* kAminoAcidNames[CPeptide::kAminoAcidCount] = {
    "",    "GLY", "ALA", "VAL", "LEU", "ILE", "SER", "THR", "CYS", "MET", "PHE",
    "TYR", "TRP", "ASP", "ASN", "GLU", "GLN", "ARG", "HIS", "LYS", "PRO"};

bool HasFreeValenceFlag(const CCenter* pAtom)
{
    return pAtom->m_freeValence != 0;
}

// Stops at the first flagged neighbour in child order and, unlike NValence, ignores how many heavy
// atoms are bonded.
CCenter* FirstFreeValence(const CCenter* pAtom)
{
    const int children = static_cast<int>(pAtom->NumberOfChildren());
    for (int i = 0; i < children; ++i) {
        CCenter* pNeighbour = pAtom->Neighbor(i); // null for a non-bond child
        if (pNeighbour && HasFreeValenceFlag(pNeighbour))
            return pNeighbour;
    }
    return nullptr;
}

// Turns every neighbour of `pEnd` but `pPivot` by `degrees` about the bond
// between them, counter-clockwise seen from `pEnd` toward `pPivot` (so a
// dihedral ending at a moved atom grows by `degrees`).
void TurnNeighbours(CCenter* pEnd, CCenter* pPivot, double degrees)
{
    double pivot[3];
    double end[3];
    pPivot->GetPosition(pivot);
    pEnd->GetPosition(end);
    double axis[3];
    // The axis points from the pivot to the end atom; swapping the two would reverse the sense of
    // every turn.
    subtractVector3d(end, pivot, axis);
    normalizeVector3d(axis);
    const double angle = degrees * kDegreesToRadians;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const int children = static_cast<int>(pEnd->NumberOfChildren());
    // Only atoms bonded directly to pEnd move. Atoms farther out stay where they are, so a moved
    // atom that carries others would have those bonds distorted.
    for (int i = 0; i < children; ++i) {
        CCenter* pAtom = pEnd->Neighbor(i); // null for a non-bond child
        if (!pAtom || pAtom == pPivot)
            continue;
        double v[3];
        pAtom->GetPosition(v);
        subtractVector3d(v, pivot, v);
        double cross[3];
        crossProduct3d(axis, v, cross);
        // Rodrigues rotation about a line through the pivot. With axis (0, 0, 1), v = (1, 0, 1)
        // and 90 degrees, cross is (0, 1, 0) and along is 1, so the atom lands at pivot + (0, 1,
        // 1): its height along the axis is kept.
        const double along = dotProduct3d(axis, v) * (1.0 - c);
        double moved[3];
        for (int k = 0; k < 3; ++k)
            moved[k] = v[k] * c + cross[k] * s + axis[k] * along + pivot[k];
        pAtom->SetPosition(moved);
    }
}

double DihedralDegrees(const CCenter* pA, const CCenter* pB, const CCenter* pC, const CCenter* pD)
{
    double a[3];
    double b[3];
    double c[3];
    double d[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    pC->GetPosition(c);
    pD->GetPosition(d);
    return dihedralAngle3d(a, b, c, d) * kRadiansToDegrees;
}

} // namespace

CPeptide::CPeptide(std::string name, int8_t chain, int32_t residueNumber, std::string residueName,
                   char insertionCode)
    : CResidue(std::move(name), chain, residueNumber, std::move(residueName), insertionCode)
{
    m_class = QV_PEPTIDE;
    // Reads the member because the parameter residueName has already been moved from.
    m_aminoAcid = AminoAcidCode(m_residueName);
}

int32_t CPeptide::AminoAcidCode(const std::string& residueName)
{
    if (residueName.empty())
        return 0;
    const std::string key = ResidueNameKey(residueName);
    // Starts at 1 so that the empty entry 0 is not compared. The index found is the code, which
    // ties the codes to the order of the table.
    for (int code = 1; code < kAminoAcidCount; ++code) {
        if (key == kAminoAcidNames[code])
            return code;
    }
    return 0;
}

std::string CPeptide::AminoAcidName(int code)
{
    return code > 0 && code < kAminoAcidCount ? kAminoAcidNames[code] : "";
}

bool CPeptide::HasBackbone() const
{
    return m_nitrogen && m_alphaCarbon && m_carbonylOxygen && m_carbonylCarbon;
}

bool CPeptide::AlphaCarbonPosition(double out[3]) const
{
    if (!m_alphaCarbon)
        return false;
    m_alphaCarbon->GetPosition(out);
    return true;
}

CPeptide* CPeptide::PreviousResidue() const
{
    if (!m_nitrogen)
        return nullptr;
    // The cast holds only because the search asks for QV_PEPTIDE, the class the constructor sets.
    return static_cast<CPeptide*>(
        ResidueThroughNeighbours(m_nitrogen, QV_PEPTIDE, {m_alphaCarbon}, true));
}

CPeptide* CPeptide::NextResidue() const
{
    if (!m_carbonylCarbon)
        return nullptr;
    return static_cast<CPeptide*>(ResidueThroughNeighbours(
        m_carbonylCarbon, QV_PEPTIDE, {m_alphaCarbon, m_carbonylOxygen}, true));
}

CCenter* CPeptide::NValence() const
{
    if (!m_nitrogen)
        FailAssertion(kAssertSource, __LINE__, "m_nitrogen");
    // The loop runs to the end because the heavy-atom count needs every neighbour. Hydrogen, with
    // atomic number 1, is not counted: at a chain start the alpha carbon alone gives 1 and the
    // valence is returned, while inside a chain the previous carbonyl carbon makes it 2 and the
    // result is null.
    int heavyAtoms = 0;
    CCenter* pValence = nullptr;
    const int children = static_cast<int>(m_nitrogen->NumberOfChildren());
    for (int i = 0; i < children; ++i) {
        CCenter* pNeighbour = m_nitrogen->Neighbor(i); // null for a non-bond child
        if (!pNeighbour)
            continue;
        if (pNeighbour->AtomicNumber() >= 2)
            ++heavyAtoms;
        if (HasFreeValenceFlag(pNeighbour))
            pValence = pNeighbour;
    }
    return heavyAtoms >= 2 ? nullptr : pValence;
}

CCenter* CPeptide::CValence() const
{
    if (!m_carbonylCarbon)
        FailAssertion(kAssertSource, __LINE__, "m_carbonylCarbon");
    return FirstFreeValence(m_carbonylCarbon);
}

void CPeptide::SetTorsions(double psi, double phi)
{
    if (!m_nitrogen)
        FailAssertion(kAssertSource, __LINE__, "m_nitrogen");
    if (!m_carbonylCarbon)
        FailAssertion(kAssertSource, __LINE__, "m_carbonylCarbon");
    if (!m_alphaCarbon)
        FailAssertion(kAssertSource, __LINE__, "m_alphaCarbon");
    CCenter* pCValence = FirstFreeValence(m_carbonylCarbon);
    // Not NValence, which returns null for proline because its nitrogen holds the alpha carbon and
    // a ring carbon; the check below would then reject a residue whose psi can still be set.
    CCenter* pNValence = FirstFreeValence(m_nitrogen);
    if (!pCValence)
        FailAssertion(kAssertSource, __LINE__, "pCValence");
    if (!pNValence)
        FailAssertion(kAssertSource, __LINE__, "pNValence");

    // The turn is the difference from the present angle: going from 120 to 150 degrees turns the
    // carbonyl oxygen and the free valence by 30 together, so the geometry around the carbon is
    // kept.
    const double currentPsi = DihedralDegrees(m_nitrogen, m_alphaCarbon, m_carbonylCarbon, pCValence);
    TurnNeighbours(m_carbonylCarbon, m_alphaCarbon, psi - currentPsi);
    if (m_aminoAcid == kProline)
        return; // the ring fixes phi
    // Here the moved atom begins the dihedral, but a dihedral reads the same from either end, so
    // the turn has the same sign as for psi. The psi turn moved neighbours of the carbonyl carbon,
    // not the carbon itself, so this angle is unaffected by it.
    const double currentPhi = DihedralDegrees(pNValence, m_nitrogen, m_alphaCarbon, m_carbonylCarbon);
    TurnNeighbours(m_nitrogen, m_alphaCarbon, phi - currentPhi);
}

void CPeptide::RemapLinks()
{
    CResidue::RemapLinks();
    RemapBackbone(m_nitrogen);
    RemapBackbone(m_alphaCarbon);
    RemapBackbone(m_carbonylOxygen);
    RemapBackbone(m_carbonylCarbon);
}

std::unique_ptr<CMeta> CPeptide::Clone() const
{
    // The copy takes over the raw backbone pointers, so it refers to the source's atoms until
    // RemapLinks is run on it.
    return std::make_unique<CPeptide>(*this);
}

bool CPeptide::Write(CStream& stream) const
{
    // ReadRecord takes the four atoms back by position, so this order must match the indices used
    // there.
    return WriteResidueRecord(stream, kPeptideRecord, static_cast<int16_t>(m_aminoAcid),
                              {m_alphaCarbon, m_carbonylCarbon, m_carbonylOxygen, m_nitrogen});
}

std::unique_ptr<CPeptide> CPeptide::ReadRecord(CCard& card,
                                               const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    CResidueHeader header;
    if (!ReadResidueHeader(card, header))
        return nullptr;
    // The constructor works out m_aminoAcid again from the residue name, so the name decides the
    // code of a loaded peptide.
    auto pPeptide = std::make_unique<CPeptide>(header.name, header.chain, header.residueNumber,
                                               header.residueName, 0);
    pPeptide->m_secondaryStructure = header.secondaryStructure;
    std::vector<CCenter*> backbone(4, nullptr);
    // On failure the half-built peptide is freed with its unique_ptr; the atoms still belong to
    // `atoms`.
    if (!pPeptide->ReadResidueBody(card, atoms, backbone))
        return nullptr;
    pPeptide->m_alphaCarbon = backbone[0];
    pPeptide->m_carbonylCarbon = backbone[1];
    pPeptide->m_carbonylOxygen = backbone[2];
    pPeptide->m_nitrogen = backbone[3];
    return pPeptide;
}

