// Adding amino-acid residues one by one or from a sequence text.
#include "core/builder/AddPeptide.h"

#include "core/builder/AlignNewAtoms.h"
#include "core/builder/FragmentLibrary.h"
#include "core/builder/MakeLink.h"
#include "core/builder/TorsionSnap.h"
#include "core/model/AdjustUnfilledValence.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/ElementData.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/storage/MsgStack.h"
#include "platform/Assert.h"
#include "util/MatrixMath.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace {

constexpr const char* kPeptideSource = "AddPeptide";
constexpr const char* kSequenceSource = "AddPeptideSequence";
// The '-' is a separator like the others, so it can never be part of a token.
constexpr const char* kSeparators = " -\n\t,";

// The three-letter codes in the order of the peptide templates 1..20.
constexpr std::array<const char*, 20> kAminoAcidCodes = {
    "gly", "ala", "val", "leu", "ile", "ser", "thr", "cys", "met", "phe",
    "tyr", "trp", "asp", "asn", "glu", "gln", "arg", "his", "lys", "pro"};

// Template atoms the builder relies on.
constexpr size_t kNitrogenValence = 4;
constexpr size_t kCarbonylValence = 5;
constexpr size_t kAmideNeighbour = 6; // the amide hydrogen, proline's ring carbon

constexpr double kPeptideBondLength = 1.32; // Angstrom, a trans amide C-N
// The backbone angles of the helix and sheet presets, degrees.
constexpr double kHelixPsi = -57.0;
constexpr double kHelixPhi = -48.0;
constexpr double kSheetPsi = 135.0;
constexpr double kSheetPhi = -140.0;
constexpr int32_t kHelixCode = 1;
constexpr int32_t kSheetCode = 2;
constexpr int32_t kLastChain = 26;
// The longest token a warning quotes.
constexpr size_t kMaxQuotedToken = 200;

constexpr int kNitrogen = 7;
constexpr int kCarbon = 6;
constexpr int kOxygen = 8;
constexpr int kTrigonal = 3;

std::string Lower(const std::string& text)
{
    std::string out = text;
    // Each character passes through unsigned char because std::tolower is undefined for negative
    // values, which a plain char can hold for non-ASCII text.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Gives the first peptide in m_metas, or null when there is none. The pointer does not own the
// residue; the fragment's list does.
CPeptide* FirstPeptide(const CFragment& fragment)
{
    for (const auto& pMeta : fragment.m_metas) {
        if (pMeta->IsClass(QV_PEPTIDE))
            return static_cast<CPeptide*>(pMeta.get());
    }
    return nullptr;
}

// The bond of an atom to its first neighbouring atom, and that neighbour.
CLink* FirstBondedNeighbour(const CCenter& atom, CCenter*& pNeighbour)
{
    // An atom's children can be residues as well as bonds, so entries for which Neighbor gives
    // null are passed over. The cast to CLink relies on that: child i is taken as a bond only when
    // Neighbor(i) found an atom across it.
    for (size_t i = 0; i < atom.Children().size(); ++i) {
        pNeighbour = atom.Neighbor(static_cast<int>(i));
        if (pNeighbour)
            return static_cast<CLink*>(atom.Children()[i]);
    }
    pNeighbour = nullptr;
    return nullptr;
}

// The four atoms of the new peptide bond's torsion; `trans` when that bond
// can be given omega.
struct CPeptideBond
{
    // The order is the same whichever end grows: d1 the amide hydrogen or proline's ring carbon,
    // d2 the nitrogen, d3 the carbonyl carbon, d4 the oxygen. d2-d3 is the new bond, and all four
    // are set whenever `trans` is true.
    const CCenter* d1 = nullptr;
    const CCenter* d2 = nullptr;
    const CCenter* d3 = nullptr;
    const CCenter* d4 = nullptr;
    bool trans = false;
};

// The template's joining atom, its joining free valence and the free
// valence the chain grows on.
struct CJoin
{
    // These point into the template copy and are still used after its atoms have been appended to
    // the geometry.
    CCenter* pJoining = nullptr;
    CCenter* pValence = nullptr;
    CCenter* pGrowing = nullptr;
};

// Growth at a carbonyl carbon: the carbonyl oxygen of a trigonal carbon
// closes the omega torsion.
void AtCarbonylCarbon(const CCenter& carbon, const CLink* pSelected, CPeptideBond& bond)
{
    // When this or the search below finds nothing, `bond` stays as it was, and the caller falls
    // back to an estimated length and a snapped torsion.
    if (carbon.m_element != kCarbon || carbon.m_hybrid != kTrigonal)
        return;
    std::vector<CLink*> links;
    carbon.GetLinks(links);
    for (CLink* pLink : links) {
        // The selected bond leads to the free valence being replaced, so it is not part of the
        // carbonyl group.
        if (pLink == pSelected || pLink->m_bondType != CLink::kDouble)
            continue;
        const CCenter* pOther = pLink->OtherAtom(&carbon);
        if (pOther && pOther->m_element == kOxygen) {
            bond.d4 = pOther;
            bond.trans = true;
        }
    }
}

// Growth at a free amino end: the nitrogen's one hydrogen, or proline's ring
// carbon, closes the omega torsion.
void AtNitrogen(const CCenter& nitrogen, const CCenter& attach, const CLink* pSelected,
                CPeptideBond& bond)
{
    if (nitrogen.m_hybrid != kTrigonal)
        return;
    std::vector<CLink*> links;
    nitrogen.GetLinks(links);
    int hydrogens = 0;
    const CCenter* pHydrogen = nullptr;
    for (CLink* pLink : links) {
        if (pLink == pSelected || pLink->m_bondType != CLink::kSingle)
            continue;
        const CCenter* pOther = pLink->OtherAtom(&nitrogen);
        if (pOther && pOther->IsHydrogen()) {
            ++hydrogens;
            pHydrogen = pOther;
        }
    }
    // Exactly one hydrogen besides the selected bond gives an unambiguous d1. With two or more, as
    // on an amine end, there is no single choice and `trans` stays false.
    if (hydrogens == 1) {
        bond.d1 = pHydrogen;
        bond.trans = true;
        return;
    }
    if (hydrogens != 0)
        return;
    // With no hydrogen left, the nitrogen may belong to a ring as in proline. Its residue is
    // needed to tell the alpha carbon from the other ring neighbour, so without a residue that has
    // its backbone nothing is set.
    const CPeptide* pResidue = nullptr;
    for (CEntity* pChild : nitrogen.Children()) {
        if (pChild->IsClass(QV_PEPTIDE) && static_cast<CPeptide*>(pChild)->HasBackbone()) {
            pResidue = static_cast<CPeptide*>(pChild);
            break;
        }
    }
    if (!pResidue)
        return;
    std::vector<CCenter*> neighbours;
    nitrogen.GetNeighbors(neighbours);
    for (CCenter* pNeighbour : neighbours) {
        // `attach` is the free valence that the new residue replaces and the alpha carbon lies on
        // the chain itself; the first neighbour that is neither serves as d1.
        if (pNeighbour && pNeighbour != &attach && pNeighbour != pResidue->m_alphaCarbon) {
            bond.d1 = pNeighbour;
            bond.trans = true;
            return;
        }
    }
}

// The residue's strand number: the low byte of the page's choice, kept
// within the chain numbers the drawing colours by.
int8_t StrandNumber(int32_t choice)
{
    // For example 0x103 gives 3, while 27 and -1 (low byte 255) both give 0.
    const int lowByte = choice & 0xFF;
    return static_cast<int8_t>(lowByte <= kLastChain ? lowByte : 0);
}

void MoveBy(CFragment& fragment, const double d[3])
{
    double m[16];
    identityMatrix4d(m);
    translateMatrix4d(m, d[0], d[1], d[2]);
    fragment.Transform(m);
}

// The result is the shift that carries `from` onto `to`, ready for MoveBy.
void Difference(const CEntity& to, const CEntity& from, double out[3])
{
    double a[3];
    double b[3];
    to.GetPosition(a);
    from.GetPosition(b);
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

// The validated form of one sequence token.
struct CResidueToken
{
    int templateIndex = 0;
    int lForm = 1;
};

// Accepts a three-letter code with an optional ".d" or ".l", in any case: "ALA.D" gives template 2
// with lForm 0, and "ala" gives template 2 with lForm 1. "alad" is refused because its tail is
// neither suffix.
bool ParseToken(const std::string& token, CResidueToken& out)
{
    if (token.size() < 3)
        return false;
    out.templateIndex = PeptideTemplateIndex(token.substr(0, 3));
    if (out.templateIndex == 0)
        return false;
    const std::string form = Lower(token.substr(3));
    if (!form.empty() && form != ".d" && form != ".l")
        return false;
    out.lForm = form == ".d" ? 0 : 1;
    return true;
}

} // namespace

// Answers a 1-based index because entry 0 of the template list is an empty fragment, which leaves
// 0 free to mean "not found". "Val" matches row 2 and gives 3.
int PeptideTemplateIndex(const std::string& code)
{
    const std::string key = Lower(code);
    for (size_t row = 0; row < kAminoAcidCodes.size(); ++row) {
        if (key == kAminoAcidCodes[row])
            return static_cast<int>(row) + 1;
    }
    return 0;
}

std::vector<std::string> SplitSequenceText(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    // Runs of separators collapse and no empty token is produced: "gly--ala-" gives "gly" and
    // "ala", and the trailing '-' ends the loop through the npos test.
    while (start < text.size()) {
        const size_t begin = text.find_first_not_of(kSeparators, start);
        if (begin == std::string::npos)
            break;
        size_t end = text.find_first_of(kSeparators, begin);
        if (end == std::string::npos)
            end = text.size();
        tokens.push_back(text.substr(begin, end - begin));
        start = end;
    }
    return tokens;
}

// Copies a template, shapes and places the copy, then appends it and joins it to pAttach. The
// answer is the new residue's free valence at its far end, which can be passed back as the next
// pAttach; null means the target or the template was refused.
CCenter* AddPeptide(CGeometry& geometry, CCenter* pAttach, CEntity* pPoint, const double* pPlace,
                    int templateIndex, int lForm, CMsgStack& messages)
{
    if (pAttach && !pAttach->IsFreeValence())
        return nullptr;
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    const auto& templates = library.m_peptideTemplates;
    const CFragment* pTemplate =
        templateIndex >= 1 && static_cast<size_t>(templateIndex) < templates.size()
            ? templates[static_cast<size_t>(templateIndex)].get()
            : nullptr;
    const CPeptide* pTemplateResidue = pTemplate ? FirstPeptide(*pTemplate) : nullptr;
    // Everything that can refuse the residue is tested before the geometry is touched. The atom
    // count makes the fixed indices 4, 5 and 6 valid below.
    if (!pTemplateResidue || !pTemplateResidue->HasBackbone() ||
        pTemplate->m_atoms.size() <= kAmideNeighbour) {
        messages.Add(kMsgWarning,
                     "There is no amino acid template " + std::to_string(templateIndex) + ".",
                     kPeptideSource, 0);
        return nullptr;
    }

    geometry.SetSelectedLink(nullptr);
    CGeometry copy;
    static_cast<CFragment&>(copy).Assign(*pTemplate);
    CPeptide* pResidue = FirstPeptide(copy);
    // By default the residue joins through its nitrogen and grows on at its carbonyl end; growth
    // from a nitrogen swaps the two further down.
    CJoin join{pResidue->m_nitrogen, copy.m_atoms[kNitrogenValence].get(),
               copy.m_atoms[kCarbonylValence].get()};

    CCenter* pAtom = nullptr;
    int bondType = CLink::kSingle;
    int segment = 0;
    // An attached residue takes over the segment of its target, while a free-standing one opens a
    // new segment. The bond to the target is selected here because the torsion searches below must
    // leave it out.
    if (pAttach) {
        if (CLink* pBond = FirstBondedNeighbour(*pAttach, pAtom)) {
            bondType = pBond->m_bondType;
            geometry.SetSelectedLink(pBond);
        }
        segment = pAttach->m_segment;
    } else {
        segment = ++geometry.m_numberOfSegments;
    }
    copy.SetFragmentNumber(segment);

    CPeptideBond bond;
    // An existing atom other than nitrogen receives the template's nitrogen. An existing nitrogen
    // receives the carbonyl carbon instead, so the chain then grows toward its amino end.
    if (pAtom && pAtom->m_element != kNitrogen) {
        bond.d1 = copy.m_atoms[kAmideNeighbour].get();
        bond.d2 = join.pJoining;
        bond.d3 = pAtom;
        AtCarbonylCarbon(*pAtom, geometry.m_pSelectedLink, bond);
    } else if (pAtom) {
        join = {pResidue->m_carbonylCarbon, copy.m_atoms[kCarbonylValence].get(),
                copy.m_atoms[kNitrogenValence].get()};
        bond.d2 = pAtom;
        bond.d3 = join.pJoining;
        bond.d4 = pResidue->m_carbonylOxygen;
        AtNitrogen(*pAtom, *pAttach, geometry.m_pSelectedLink, bond);
    }

    double length = 0.0;
    if (pAtom && geometry.m_pSelectedLink) {
        length = bond.trans ? kPeptideBondLength
                            : EstimateBondLength(pAtom->m_element, pAtom->m_hybrid,
                                                 join.pJoining->m_element,
                                                 join.pJoining->m_hybrid, bondType);
    }
    pResidue->m_name = geometry.NewEntityName(QV_PEPTIDE, templateIndex);
    pResidue->m_chain = StrandNumber(library.m_peptideStrand);
    // The free valences get the length of the bond to be made, since the joining one is later laid
    // on pAtom and so sets the distance between the two atoms. Ordinary hydrogens are passed 0.0.
    for (const auto& pHydrogen : copy.m_atoms) {
        if (!pHydrogen->IsHydrogen())
            continue;
        CCenter* pNeighbour = nullptr;
        if (CLink* pLink = FirstBondedNeighbour(*pHydrogen, pNeighbour))
            AdjustUnfilledValence(pLink, pHydrogen.get(), pHydrogen->IsFreeValence() ? length : 0.0);
    }
    // Reflecting z turns the L template into its D form. It has to come before SetTorsions,
    // because a reflection reverses the sign of every torsion: an angle of -57 set earlier would
    // end as 57.
    if (lForm == 0) {
        double mirror[16];
        identityMatrix4d(mirror);
        scaleMatrix4d(mirror, 1.0, 1.0, -1.0);
        copy.Transform(mirror);
    }
    // The comparison is exact on purpose of matching only the preset pairs; with other angles the
    // code copied from the template stays.
    if (library.m_psi == kHelixPsi && library.m_phi == kHelixPhi)
        pResidue->m_secondaryStructure = kHelixCode;
    else if (library.m_psi == kSheetPsi && library.m_phi == kSheetPhi)
        pResidue->m_secondaryStructure = kSheetCode;
    pResidue->SetTorsions(library.m_psi, library.m_phi);

    // The targets rank as attachment, point, then place. The first matches the joining valence to
    // the target, the other two match the alpha carbon; with none, the residue stays at the
    // template's coordinates.
    double d[3] = {0.0, 0.0, 0.0};
    bool move = true;
    if (pAttach) {
        Difference(pAtom ? static_cast<const CEntity&>(*pAtom) : *pAttach, *join.pValence, d);
    } else if (pPoint) {
        Difference(*pPoint, *pResidue->m_alphaCarbon, d);
        // The point's position has to be read before it is removed, and pPoint must not be used
        // after this call.
        RemoveAtom(geometry, pPoint);
    } else if (pPlace) {
        double ca[3];
        pResidue->m_alphaCarbon->GetPosition(ca);
        for (int i = 0; i < 3; ++i)
            d[i] = pPlace[i] - ca[i];
    } else {
        move = false;
    }
    if (move)
        MoveBy(copy, d);

    // Counted while the atoms are still in `copy`, before AppendFragment hands them to the
    // geometry.
    const int added = static_cast<int>(copy.m_atoms.size());
    AppendFragment(geometry, copy);
    if (pAttach && pAtom) {
        // The new atoms are turned into line while both free valences are still at hand, and only
        // then is the bond made. MakeLink's answer is dropped, so a caller learns of trouble from
        // the message stack.
        AlignNewAtoms(geometry, *pAttach, *pAtom, *join.pValence, *join.pJoining, added);
        (void)MakeLink(geometry, pAttach, join.pValence, false, messages);
    }

    geometry.UpdateLinks();
    // Without a selected bond there is nothing to turn about. Otherwise the rotating side is
    // refreshed first, then a peptide bond takes omega and any other bond is snapped.
    if (CLink* pSelected = geometry.m_pSelectedLink) {
        geometry.UpdateRotatingSide();
        if (bond.trans)
            SetTorsion(geometry, bond.d1, bond.d2, bond.d3, bond.d4, library.m_omega);
        else
            SnapTorsion(geometry);
        pSelected->UpdateFrame();
    }
    geometry.UpdateLinks();
    geometry.m_currentSegment = segment;
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return join.pGrowing;
}

// Answers 1 when at least one residue was added, otherwise 0.
int AddPeptideSequence(CGeometry& geometry, CCenter* pAttach, CEntity* pPoint,
                       const double* pPlace, const std::string& sequence, CMsgStack& messages)
{
    if (pAttach && !pAttach->IsFreeValence())
        return 0;
    const std::vector<std::string> tokens = SplitSequenceText(sequence);
    std::vector<CResidueToken> residues(tokens.size());
    // All tokens are parsed before the first residue is built, so an unknown one in the middle
    // leaves the molecule unchanged.
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (ParseToken(tokens[k], residues[k]))
            continue;
        messages.Add(kMsgWarning,
                     "Unrecognized amino acid residue in sequence string: " +
                         tokens[k].substr(0, kMaxQuotedToken),
                     kSequenceSource, 0);
        return 0;
    }
    // Reached for an empty text or one of separators only, such as " - ".
    if (residues.empty()) {
        FailureHook();
        return 0;
    }
    int result = 0;
    CCenter* pEnd = pAttach;
    for (const CResidueToken& residue : residues) {
        const size_t before = messages.Count();
        // Only the first residue gets the point or place. Later ones hang on the valence returned
        // for the one before, and the point has been removed by then.
        pEnd = AddPeptide(geometry, pEnd, result == 0 ? pPoint : nullptr,
                          result == 0 ? pPlace : nullptr, residue.templateIndex, residue.lForm,
                          messages);
        // A new message stops the chain even if a residue came back. A null on the third residue
        // still gives 1, as two were added; a null on the first gives 0.
        if (!pEnd || messages.Count() != before)
            return pEnd ? 1 : result;
        result = 1;
    }
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return result;
}
