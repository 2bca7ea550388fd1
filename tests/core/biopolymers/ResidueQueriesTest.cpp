// Residue queries: codes, chain neighbours, end free valences, torsions, base
// rings and copies, on small hand-made fragments and on template copies.
#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "util/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Checks what residues answer about themselves against expected atoms, neighbours, angles and
// positions. Some tests copy a template out of the shared fragment library and change only the
// copy; others build tiny fragments atom by atom, so that indices and coordinates are known in
// advance. A residue is tied to its atoms in two ways: atoms take it as a child, and separate
// backbone pointers name particular atoms. The hand-made fixtures must set up both. Several tests
// clear one pointer or preload an output with a marker value, to pin down that a failed query
// returns false or null and leaves its output alone.
constexpr double kDegrees = 57.29577951308232;

std::unique_ptr<CFragment> CopyOf(const CFragment& source)
{
    auto pCopy = std::make_unique<CFragment>();
    pCopy->Assign(source);
    return pCopy;
}

// Builds on a private copy because the library is one shared instance: a test that adds atoms or
// turns torsions would otherwise alter the template for later tests. The at() call throws on an
// entry that does not exist.
std::unique_ptr<CFragment> PeptideCopy(int entry)
{
    return CopyOf(*CFragmentLibrary::Instance().m_peptideTemplates.at(entry));
}

std::unique_ptr<CFragment> NucleotideCopy(int entry)
{
    return CopyOf(*CFragmentLibrary::Instance().m_nucleotideTemplates.at(entry));
}

// Returns the first meta object whose class matches, or null when there is none. The cast is
// unchecked, so classWord must be the class of TResidue. The fragment keeps ownership of the
// result, which must not outlive it.
template <class TResidue> TResidue* ResidueOf(const CFragment& fragment, uint64_t classWord)
{
    for (const auto& pMeta : fragment.m_metas) {
        if (pMeta->IsClass(classWord))
            return static_cast<TResidue*>(pMeta.get());
    }
    return nullptr;
}

CPeptide* PeptideOf(const CFragment& fragment)
{
    return ResidueOf<CPeptide>(fragment, QV_PEPTIDE);
}

CNucleotide* NucleotideOf(const CFragment& fragment)
{
    return ResidueOf<CNucleotide>(fragment, QV_NUCLEOTIDE);
}

// The first match in atom order wins, so this suits fragments whose names are unique. In
// CDipeptide, for example, "CA" would always give atom 2 and never atom 6, which is why tests on
// it go by index.
CCenter* Named(const CFragment& fragment, const std::string& name)
{
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->m_name == name)
            return pAtom.get();
    }
    return nullptr;
}

// The sign and size follow the order A-B-C-D, with B-C as the axis. The library function answers
// in radians; the result here is in degrees, to compare with the torsions the tests ask for.
double Dihedral(const CCenter* pA, const CCenter* pB, const CCenter* pC, const CCenter* pD)
{
    double a[3], b[3], c[3], d[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    pC->GetPosition(c);
    pD->GetPosition(d);
    return dihedralAngle3d(a, b, c, d) * kDegrees;
}

// Difference of two angles in degrees, folded into -180..180.
double AngleGap(double a, double b)
{
    // Needed because one direction has two spellings: 180 wanted and -180 measured differ by 360,
    // which folds to 0, while 179 against -179 gives 358, which folds to -2.
    return std::remainder(a - b, 360.0);
}

// Membership is recorded from the atom's side: each listed atom takes the peptide as a child, and
// the peptide later sees those atoms through Parents(). The backbone pointers are not touched, so
// a caller that needs them sets them separately.
CPeptide* AddPeptide(CFragment& fragment, const std::string& name,
                     std::initializer_list<int> memberIndices)
{
    CPeptide* pPeptide = fragment.AddPeptide(name);
    for (int i : memberIndices)
        fragment.m_atoms[i]->AddChild(pPeptide);
    return pPeptide;
}

} // namespace

TEST(ResidueCodes, AminoAcidAndBaseNames)
{
    // Code 0 means unknown. Case is ignored but the whole name must match: "LY" is only part of a
    // name and "GLYX" has a letter too many. "Y A" would be found by a plain substring search in a
    // list such as "GLY ALA", so it guards against matches across two names.
    const std::pair<const char*, int> aminoAcids[] = {
        {"", 0}, {"gly", 1}, {"GLY", 1}, {"Ala", 2}, {"PRO", 20}, {"XYZ", 0}, {"Y A", 0}, {"LY", 0},
        {"GLYX", 0}};
    for (const auto& [name, code] : aminoAcids)
        EXPECT_EQ(CPeptide::AminoAcidCode(name), code) << '"' << name << '"';
    // Bases are known by a single letter. "GT" joins two letters with neighbouring codes, 2 and 3,
    // so a substring search over the letters in code order would wrongly accept it.
    const std::pair<const char*, int> bases[] = {{"a", 1}, {"A", 1}, {"g", 2}, {"T", 3}, {"c", 4},
                                                 {"U", 5}, {"", 0},  {"ADE", 0}, {"DA", 0},
                                                 {"GT", 0}};
    for (const auto& [name, code] : bases)
        EXPECT_EQ(CNucleotide::BaseCode(name), code) << '"' << name << '"';
}

// Two glycines joined C1-N2: N1 H1 CA1 C1 O1 | N2 CA2 C2 O2, and a flagged
// free valence on C2.  Atom 1 (the amide hydrogen) belongs to a third
// peptide, which a hydrogen never leads to.
struct CDipeptide
{
    CFragment fragment;
    CPeptide* pFirst = nullptr;
    CPeptide* pSecond = nullptr;

    CDipeptide()
    {
        const char* names[] = {"N", "H", "CA", "C", "O", "N", "CA", "C", "O", "HC"};
        const int elements[] = {7, 1, 6, 6, 8, 7, 6, 6, 8, 1};
        // Atoms lie on the x axis 1.4 apart, so a position identifies its atom: index 2 sits at x
        // = 2.8. Only atom 9 carries the free valence flag.
        for (int i = 0; i < 10; ++i)
            fragment.AddNamedAtom(names[i], elements[i], 4, i == 9 ? 1 : 0, 1.4 * i, 0, 0);
        // The pair {3, 5} is the peptide bond, the only link between the two residues; {7, 9}
        // hangs the flagged atom on the second carbonyl carbon.
        const std::pair<int, int> links[] = {{0, 1}, {0, 2}, {2, 3}, {3, 4}, {3, 5},
                                             {5, 6}, {6, 7}, {7, 8}, {7, 9}};
        for (const auto& [a, b] : links)
            fragment.AddLinkByIndex(a, b, 1);
        pFirst = AddPeptide(fragment, "GLY", {0, 2, 3, 4});
        pSecond = AddPeptide(fragment, "GLY", {5, 6, 7, 8});
        AddPeptide(fragment, "ALA", {1});
        SetBackbone(pFirst, 0);
        SetBackbone(pSecond, 5);
    }

    // The first residue has its hydrogen at index 1, between N and CA, so its offsets are one
    // larger: n = 0 gives atoms 0, 2, 3, 4 and n = 5 gives 5, 6, 7, 8. Other values of n do not
    // fit the layout.
    void SetBackbone(CPeptide* pPeptide, int n)
    {
        pPeptide->m_nitrogen = fragment.m_atoms[n].get();
        pPeptide->m_alphaCarbon = fragment.m_atoms[n + (n == 0 ? 2 : 1)].get();
        pPeptide->m_carbonylCarbon = fragment.m_atoms[n + (n == 0 ? 3 : 2)].get();
        pPeptide->m_carbonylOxygen = fragment.m_atoms[n + (n == 0 ? 4 : 3)].get();
    }
};

TEST(PeptideChain, NeighboursFollowThePeptideBondOnly)
{
    CDipeptide chain;
    // The first nitrogen is bonded to atom 1, which belongs to the "ALA" peptide, so a walk that
    // accepted hydrogens would report that peptide here instead of null.
    EXPECT_EQ(chain.pFirst->PreviousResidue(), nullptr);
    EXPECT_EQ(chain.pFirst->NextResidue(), chain.pSecond);
    EXPECT_EQ(chain.pSecond->PreviousResidue(), chain.pFirst);
    EXPECT_EQ(chain.pSecond->NextResidue(), nullptr);

    EXPECT_TRUE(chain.pFirst->HasBackbone());
    chain.pFirst->m_carbonylOxygen = nullptr;
    EXPECT_FALSE(chain.pFirst->HasBackbone());
    // The C1-N2 link is still in the fragment; losing the pointer alone is enough to end the
    // chain, because the search for the next residue sets out from the carbonyl carbon pointer.
    chain.pFirst->m_carbonylCarbon = nullptr;
    EXPECT_EQ(chain.pFirst->NextResidue(), nullptr);
    double position[3] = {7, 7, 7};
    EXPECT_TRUE(chain.pFirst->AlphaCarbonPosition(position));
    EXPECT_DOUBLE_EQ(position[0], 2.8);
    chain.pSecond->m_alphaCarbon = nullptr;
    // Puts the marker back, so the check below shows that a failed query leaves the caller's array
    // as it was.
    position[0] = 7;
    EXPECT_FALSE(chain.pSecond->AlphaCarbonPosition(position));
    EXPECT_EQ(position[0], 7);
}

TEST(PeptideChain, EndFreeValences)
{
    // Glycine with two free valences on N (the last in bond order answers)
    // and two on C (the first answers).
    std::unique_ptr<CFragment> pGly = PeptideCopy(1);
    CPeptide* pPeptide = PeptideOf(*pGly);
    CCenter* pN = Named(*pGly, "N");
    CCenter* pC = Named(*pGly, "C");
    // The new atom is linked after the template's own free valence on N, so it comes last in bond
    // order. The same holds for xC on the carbon, where the template's HC stays first and must be
    // the answer.
    CCenter* pSecondN = pGly->AddNamedAtom("xN", 1, 1, 1, 0, 0, 0);
    pGly->AddNamedLink("", pN, pSecondN, 1);
    CCenter* pSecondC = pGly->AddNamedAtom("xC", 1, 1, 1, 0, 0, 0);
    pGly->AddNamedLink("", pC, pSecondC, 1);
    EXPECT_EQ(pPeptide->NValence(), pSecondN);
    EXPECT_EQ(pPeptide->CValence(), Named(*pGly, "HC"));

    // Inside a chain the nitrogen holds two heavy atoms: no free valence.
    CDipeptide chain;
    CCenter* pFlag = chain.fragment.AddNamedAtom("x", 1, 1, 1, 0, 0, 0);
    chain.fragment.AddNamedLink("", chain.pSecond->m_nitrogen, pFlag, 1);
    EXPECT_EQ(chain.pSecond->NValence(), nullptr);
    // The first carbonyl carbon holds CA, O and the next nitrogen, none of them flagged, so a
    // residue inside the chain has no free valence there.
    EXPECT_EQ(chain.pFirst->CValence(), nullptr);
    EXPECT_EQ(chain.pSecond->CValence(), chain.fragment.m_atoms[9].get());

    // Proline's nitrogen holds CA and CD, so its flagged atom is no free valence.
    std::unique_ptr<CFragment> pPro = PeptideCopy(20);
    EXPECT_TRUE(Named(*pPro, "2H")->IsFreeValence());
    EXPECT_EQ(PeptideOf(*pPro)->NValence(), nullptr);
    EXPECT_EQ(PeptideOf(*pPro)->CValence(), Named(*pPro, "HC"));
}

TEST(PeptideTorsions, SetTorsionsReachesPsiAndPhiMovingOnlyTheEnds)
{
    // Each pair is psi, then phi, in the argument order of SetTorsions. The pair 180, 180 sits on
    // the wrap-around, where the measured angle may come back as about -180.
    const std::pair<double, double> torsions[] = {{-57, -47}, {135, -140}, {180, 180}};
    for (int entry : {1, 2, 12, 20, 23}) {
        for (const auto& [psi, phi] : torsions) {
            SCOPED_TRACE(testing::Message() << "entry " << entry << " psi " << psi << " phi " << phi);
            const CFragment& original = *CFragmentLibrary::Instance().m_peptideTemplates[entry];
            std::unique_ptr<CFragment> pCopy = CopyOf(original);
            CPeptide* pPeptide = PeptideOf(*pCopy);
            CCenter* pN = pPeptide->m_nitrogen;
            CCenter* pCA = pPeptide->m_alphaCarbon;
            CCenter* pC = pPeptide->m_carbonylCarbon;
            // HC stands where the next residue's nitrogen would be and 2H where the previous
            // carbonyl carbon would be, so psi is measured as N-CA-C-HC and phi as 2H-N-CA-C.
            CCenter* pHC = Named(*pCopy, "HC");
            CCenter* p2H = Named(*pCopy, "2H");
            const double phiBefore = Dihedral(p2H, pN, pCA, pC);

            pPeptide->SetTorsions(psi, phi);

            EXPECT_NEAR(AngleGap(Dihedral(pN, pCA, pC, pHC), psi), 0.0, 1e-6);
            // In proline, entry 20, the side chain closes a ring over N, so phi cannot be turned
            // freely: the requested value is ignored and the old angle must survive.
            const double phiWanted = entry == 20 ? phiBefore : phi;
            EXPECT_NEAR(AngleGap(Dihedral(p2H, pN, pCA, pC), phiWanted), 0.0, 1e-6);
            for (size_t i = 0; i < pCopy->m_atoms.size(); ++i) {
                const CCenter* pAtom = pCopy->m_atoms[i].get();
                double before[3], after[3];
                original.m_atoms[i]->GetPosition(before);
                pAtom->GetPosition(after);
                // Only atoms hanging on C, and on N except in proline, may move; CA is bonded to
                // both and is left out. N, CA, C and the side chain must keep their coordinates
                // exactly, hence the comparison with 0.0 and no tolerance. Atoms are paired by
                // index, which relies on the copy keeping the template's atom order.
                const bool mayMove = pAtom != pCA && (pAtom->IsBondedTo(pC) ||
                                                      (entry != 20 && pAtom->IsBondedTo(pN)));
                if (!mayMove)
                    EXPECT_EQ(distance3d(before, after), 0.0) << pAtom->m_name;
            }
        }
    }
}

TEST(PeptideCopies, EveryBackbonePointerOfACopyPointsIntoTheCopy)
{
    std::unique_ptr<CFragment> pCopy = PeptideCopy(12);
    const CPeptide* pPeptide = PeptideOf(*pCopy);
    const CCenter* backbone[] = {pPeptide->m_nitrogen, pPeptide->m_alphaCarbon,
                                 pPeptide->m_carbonylCarbon, pPeptide->m_carbonylOxygen};
    const char* names[] = {"N", "CA", "C", "O"};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(backbone[k], Named(*pCopy, names[k]));
    // Looking each member up by name in the copy and comparing addresses exposes a member that
    // still belongs to the template, which would have the right name but another address.
    for (const CEntity* pMember : pPeptide->Parents())
        EXPECT_EQ(Named(*pCopy, pMember->m_name), pMember);

    std::unique_ptr<CFragment> pNucleotide = NucleotideCopy(9);
    const CNucleotide* pBase = NucleotideOf(*pNucleotide);
    EXPECT_EQ(pBase->m_threePrimeOxygen, Named(*pNucleotide, "O3*"));
    EXPECT_EQ(pBase->m_fivePrimeOxygen, Named(*pNucleotide, "O5*"));
    EXPECT_EQ(pBase->m_phosphorus, nullptr);
}

// Two nucleotides joined O3*(1)-P(2): atoms O5*, C, O3* | P, O1P, O2P, O5*, O3*.
struct CDinucleotide
{
    CFragment fragment;
    CNucleotide* pFirst = nullptr;
    CNucleotide* pSecond = nullptr;

    CDinucleotide()
    {
        const char* names[] = {"O5*", "C3*", "O3*", "P", "O1P", "O2P", "O5*", "O3*"};
        const int elements[] = {8, 6, 8, 15, 8, 8, 8, 8};
        // The y coordinate is twice the atom index, so the anchor checks can tell atoms apart: the
        // first 5' oxygen has y = 0 and the phosphorus, atom 3, has y = 6.
        for (int i = 0; i < 8; ++i)
            fragment.AddNamedAtom(names[i], elements[i], 4, 0, i, 2.0 * i, 0);
        const std::pair<int, int> links[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {3, 5}, {3, 6}};
        for (const auto& [a, b] : links)
            fragment.AddLinkByIndex(a, b, 1);
        pFirst = fragment.AddNucleotide("A");
        pSecond = fragment.AddNucleotide("T");
        for (int i : {0, 1, 2})
            fragment.m_atoms[i]->AddChild(pFirst);
        for (int i : {3, 4, 5, 6, 7})
            fragment.m_atoms[i]->AddChild(pSecond);
        pFirst->m_fivePrimeOxygen = fragment.m_atoms[0].get();
        pFirst->m_threePrimeOxygen = fragment.m_atoms[2].get();
        pSecond->m_phosphorus = fragment.m_atoms[3].get();
        pSecond->m_phosphateOxygen1 = fragment.m_atoms[4].get();
        pSecond->m_phosphateOxygen2 = fragment.m_atoms[5].get();
        pSecond->m_fivePrimeOxygen = fragment.m_atoms[6].get();
        pSecond->m_threePrimeOxygen = fragment.m_atoms[7].get();
    }
};

TEST(NucleotideChain, NeighboursAnchorAndBackbone)
{
    CDinucleotide strand;
    // O1P also belongs to a third nucleotide: phosphate oxygens never lead on.
    CNucleotide* pStray = strand.fragment.AddNucleotide("G");
    strand.fragment.m_atoms[4]->AddChild(pStray);

    EXPECT_EQ(strand.pFirst->PreviousResidue(), nullptr);
    EXPECT_EQ(strand.pFirst->NextResidue(), strand.pSecond);
    EXPECT_EQ(strand.pSecond->PreviousResidue(), strand.pFirst);
    EXPECT_EQ(strand.pSecond->NextResidue(), nullptr);
    // The first nucleotide has only its two sugar oxygens set and no phosphate group, so its
    // backbone counts as incomplete even though it still takes part in the chain.
    EXPECT_FALSE(strand.pFirst->HasBackbone());
    EXPECT_TRUE(strand.pSecond->HasBackbone());

    double anchor[3] = {0, 0, 0};
    ASSERT_TRUE(strand.pFirst->AnchorPosition(anchor));
    EXPECT_EQ(anchor[1], 0.0); // the 5' oxygen
    ASSERT_TRUE(strand.pSecond->AnchorPosition(anchor));
    EXPECT_EQ(anchor[1], 6.0); // the phosphorus
    // With no phosphorus to use and now no 5' oxygen either, the first residue has nothing left to
    // anchor on.
    strand.pFirst->m_fivePrimeOxygen = nullptr;
    anchor[0] = 9;
    EXPECT_FALSE(strand.pFirst->AnchorPosition(anchor));
    EXPECT_EQ(anchor[0], 9);
}

TEST(NucleotideBaseRing, FindsEachBaseRingAndLeavesTheMarksClear)
{
    for (int entry = 1; entry <= 24; ++entry) {
        if (entry % 6 == 0)
            continue; // linkers
        SCOPED_TRACE(entry);
        std::unique_ptr<CFragment> pCopy = NucleotideCopy(entry);
        CNucleotide* pNucleotide = NucleotideOf(*pCopy);
        CCenter* ring[6] = {};
        ASSERT_TRUE(pNucleotide->FindBaseRing(ring));
        for (int k = 0; k < 6; ++k) {
            const int element = ring[k]->AtomicNumber();
            EXPECT_TRUE(element == 6 || element == 7) << ring[k]->m_name;
            // An asterisk marks sugar atoms such as O5*, so none may appear in a base ring. The
            // next check wraps from corner 5 to corner 0, which proves that the six atoms form a
            // closed ring in order.
            EXPECT_EQ(ring[k]->m_name.find('*'), std::string::npos) << ring[k]->m_name;
            EXPECT_TRUE(ring[k]->IsBondedTo(ring[(k + 1) % 6]));
        }
        for (const auto& pAtom : pCopy->m_atoms)
            EXPECT_EQ(pAtom->m_mark, 0) << pAtom->m_name;
        EXPECT_TRUE(CNucleotide::IsRegularHexagon(ring));

        // The next search starts where this one succeeded and finds the same ring.
        const int start = pNucleotide->m_ringStart;
        // m_ringStart is an index into Parents(), not into the fragment's atoms, so a change to
        // the order of the members would make it point at another atom.
        EXPECT_EQ(pNucleotide->Parents()[start], ring[0]);
        CCenter* again[6] = {};
        ASSERT_TRUE(pNucleotide->FindBaseRing(again));
        EXPECT_EQ(pNucleotide->m_ringStart, start);
        EXPECT_TRUE(std::equal(ring, ring + 6, again));

        double direction[3];
        ASSERT_TRUE(pNucleotide->BaseDirection(direction)); // toward O5*
        EXPECT_NEAR(vectorLength3d(direction), 1.0, 1e-12);
    }
}

TEST(NucleotideBaseRing, MarksLeftByAnotherSearchAreClearedFirst)
{
    // 1 is the search's own start mark; the others would stop its walk.
    for (const int mark : {1, 3, -1}) {
        SCOPED_TRACE(mark);
        std::unique_ptr<CFragment> pCopy = NucleotideCopy(1);
        CNucleotide* pNucleotide = NucleotideOf(*pCopy);
        // Marks the whole fragment, not just the residue, so that every atom the search could meet
        // starts out dirty. The check afterwards covers the residue's members only.
        for (const auto& pAtom : pCopy->m_atoms)
            pAtom->m_mark = mark;
        CCenter* ring[6] = {};
        ASSERT_TRUE(pNucleotide->FindBaseRing(ring));
        EXPECT_TRUE(CNucleotide::IsRegularHexagon(ring));
        for (CEntity* pMember : pNucleotide->Parents())
            EXPECT_EQ(pMember->m_mark, 0);
    }
}

TEST(NucleotideBaseRing, AbasicResidueAnswersFalseAndWritesNothing)
{
    // A furanose ring holds an oxygen: no six-membered C/N ring anywhere.
    CFragment fragment;
    const char* names[] = {"C1*", "C2*", "C3*", "C4*", "O4*", "O5*"};
    const int elements[] = {6, 6, 6, 6, 8, 8};
    for (int i = 0; i < 6; ++i)
        fragment.AddNamedAtom(names[i], elements[i], 4, 0, std::cos(i), std::sin(i), 0);
    // Links 0-1, 1-2, 2-3, 3-4 and 4-0 close a five-membered ring through O4*; O5* then hangs on
    // C4* outside it.
    for (int i = 0; i < 5; ++i)
        fragment.AddLinkByIndex(i, (i + 1) % 5, 1);
    fragment.AddLinkByIndex(3, 5, 1);
    CNucleotide* pNucleotide = fragment.AddNucleotide("");
    for (auto& pAtom : fragment.m_atoms)
        pAtom->AddChild(pNucleotide);
    pNucleotide->m_fivePrimeOxygen = fragment.m_atoms[5].get();
    // A value other than zero, so that a failed search which reset or moved the start would show
    // up below.
    pNucleotide->m_ringStart = 4;

    CCenter* sentinel = fragment.m_atoms[0].get();
    // Filled with a real atom and not null, so that even writing nulls into the array on failure
    // would be noticed.
    CCenter* ring[6] = {sentinel, sentinel, sentinel, sentinel, sentinel, sentinel};
    EXPECT_FALSE(pNucleotide->FindBaseRing(ring));
    for (CCenter* pAtom : ring)
        EXPECT_EQ(pAtom, sentinel);
    EXPECT_EQ(pNucleotide->m_ringStart, 4);
    double centre[3] = {5, 5, 5};
    double normal[3] = {6, 6, 6};
    EXPECT_FALSE(pNucleotide->BaseCentreAndNormal(centre, normal));
    EXPECT_FALSE(pNucleotide->BaseCentre(centre));
    EXPECT_FALSE(pNucleotide->BaseNormal(normal));
    // The 5' oxygen is set, so this failure comes from the missing ring and not from a missing
    // atom to point toward.
    EXPECT_FALSE(pNucleotide->BaseDirection(normal));
    EXPECT_EQ(centre[0], 5);
    EXPECT_EQ(normal[0], 6);
    for (const auto& pAtom : fragment.m_atoms)
        EXPECT_EQ(pAtom->m_mark, 0);
}

TEST(NucleotideBaseRing, RegularHexagonOnlyInRingOrder)
{
    CFragment fragment;
    std::vector<CCenter*> corners;
    for (int k = 0; k < 6; ++k) {
        const double angle = k * M_PI / 3;
        corners.push_back(fragment.AddNamedAtom("C", 6, 3, 0, 1.4 * std::cos(angle),
                                                1.4 * std::sin(angle), 0.2));
    }
    CCenter* inOrder[6] = {corners[0], corners[1], corners[2], corners[3], corners[4], corners[5]};
    // Swapping corners 2 and 3 leaves the centre and all six distances from it unchanged, but the
    // step from corner 1 to corner 3 becomes about 2.42 instead of 1.4. The order of the array
    // therefore matters. No links are made, so the test is on geometry alone.
    CCenter* swapped[6] = {corners[0], corners[1], corners[3], corners[2], corners[4], corners[5]};
    EXPECT_TRUE(CNucleotide::IsRegularHexagon(inOrder));
    EXPECT_FALSE(CNucleotide::IsRegularHexagon(swapped));
}

TEST(NucleotideBaseRing, CentreAndNormalTurnWithTheMolecule)
{
    std::unique_ptr<CFragment> pCopy = NucleotideCopy(2);
    CNucleotide* pNucleotide = NucleotideOf(*pCopy);
    double centre[3], normal[3];
    ASSERT_TRUE(pNucleotide->BaseCentreAndNormal(centre, normal));
    EXPECT_NEAR(vectorLength3d(normal), 1.0, 1e-12);
    CCenter* ring[6];
    ASSERT_TRUE(pNucleotide->FindBaseRing(ring));
    double sum[3] = {0, 0, 0};
    for (CCenter* pAtom : ring) {
        double p[3];
        pAtom->GetPosition(p);
        addVector3d(sum, p, sum);
        double offset[3];
        subtractVector3d(p, centre, offset);
        EXPECT_NEAR(dotProduct3d(offset, normal), 0.0, 0.05); // a flat ring
    }
    // The centre is the plain mean of the six ring atoms, so six times the centre must equal their
    // sum.
    const double sixCentres[3] = {6 * centre[0], 6 * centre[1], 6 * centre[2]};
    EXPECT_NEAR(distance3d(sum, sixCentres), 0.0, 1e-9);

    // A quarter turn about z: (x, y, z) -> (-y, x, z).
    for (auto& pAtom : pCopy->m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        const double turned[3] = {-p[1], p[0], p[2]};
        pAtom->SetPosition(turned);
    }
    double turnedCentre[3], turnedNormal[3];
    ASSERT_TRUE(pNucleotide->BaseCentre(turnedCentre));
    ASSERT_TRUE(pNucleotide->BaseNormal(turnedNormal));
    // The normal must turn exactly as the atoms do, sign included. A rotation keeps the sense in
    // which the ring is walked, so a normal that flipped to the other face would fail here.
    EXPECT_NEAR(turnedNormal[0], -normal[1], 1e-9);
    EXPECT_NEAR(turnedNormal[1], normal[0], 1e-9);
    EXPECT_NEAR(turnedNormal[2], normal[2], 1e-9);
    EXPECT_NEAR(turnedCentre[0], -centre[1], 1e-9);
}

TEST(ResidueModel, SetModelCountsTheBondToTheNextResidue)
{
    CDipeptide chain;
    // The return value tells whether anything changed: the first call sets the model and answers
    // true, and repeating it finds nothing to do.
    EXPECT_TRUE(chain.pFirst->SetModel(0x8));
    EXPECT_FALSE(chain.pFirst->SetModel(0x8));
    // Only the peptide bond C1-N2 still differs: the first residue reaches it.
    CLink* pPeptideBond = chain.fragment.FindLink(chain.fragment.m_atoms[3].get(),
                                                  chain.fragment.m_atoms[5].get());
    pPeptideBond->SetModel(0x2);
    EXPECT_TRUE(chain.pFirst->SetModel(0x8));
    // The bond has one end in each residue, yet setting the first residue alone brings it back
    // from 0x2 to 0x8.
    EXPECT_EQ(pPeptideBond->GetModel(), 0x8u);
}
