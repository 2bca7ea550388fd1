#include "core/compute/FragmentClipboard.h"

#include "MemoryStreamBytes.h"
#include "core/model/CFD.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBegin = 0xBD0001D0;

// A chain C1-C2-O1 and an apart N1, at the given offset.
void BuildSource(CGeometry& geometry, double dx, double dy, double dz)
{
    CCenter* pC1 = geometry.AddNamedAtom("C1", 6, 4, 0, dx, dy, dz);
    CCenter* pC2 = geometry.AddNamedAtom("C2", 6, 4, 0, dx + 1.5, dy + 0.3, dz);
    CCenter* pO1 = geometry.AddNamedAtom("O1", 8, 4, 0, dx + 2.1, dy + 1.6, dz - 0.4);
    geometry.AddNamedAtom("N1", 7, 4, 0, dx - 5.0, dy + 4.0, dz + 2.0);
    geometry.AddNamedLink("Bond1", pC1, pC2, 1);
    geometry.AddNamedLink("Bond2", pC2, pO1, 1);
    geometry.RenumberSegments();
}

// Picks the chain: its three atoms and two bonds.
void PickChain(CGeometry& geometry)
{
    for (size_t i = 0; i < 3; ++i)
        geometry.m_stack.Push(geometry.m_atoms[i].get());
    for (const auto& pLink : geometry.m_links)
        geometry.m_stack.Push(pLink.get());
}

std::string Copied(CGeometry& geometry)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_EQ(WritePickedFragment(geometry, stream), 1);
    return MemoryBytes(stream);
}

// Pastes a copied block: the begin record is the caller's, as in the
// clipboard stream.
int Paste(CGeometry& geometry, std::string bytes, CMsgStack& messages)
{
    CStream stream;
    EXPECT_TRUE(stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())));
    CCard card;
    uint32_t id = 0;
    EXPECT_TRUE(card.ReadRecord(&stream, id));
    EXPECT_EQ(id, kBegin);
    return ReadPickedFragment(geometry, stream, messages);
}

std::string Written(CGeometry& geometry)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(geometry.WriteStream(stream));
    return MemoryBytes(stream);
}

void Centroid(const std::vector<CCenter*>& atoms, double out[3])
{
    out[0] = out[1] = out[2] = 0.0;
    for (const CCenter* pAtom : atoms) {
        out[0] += pAtom->GetX() / static_cast<double>(atoms.size());
        out[1] += pAtom->GetY() / static_cast<double>(atoms.size());
        out[2] += pAtom->GetZ() / static_cast<double>(atoms.size());
    }
}

std::vector<CCenter*> AtomsFrom(const CGeometry& geometry, size_t first)
{
    std::vector<CCenter*> atoms;
    for (size_t i = first; i < geometry.m_atoms.size(); ++i)
        atoms.push_back(geometry.m_atoms[i].get());
    return atoms;
}

// The records of the picked part as a copy of the whole geometry gives them:
// the copy takes the picks, loses its unpicked entities by deletion, is
// centred on the origin and written between the markers.
std::string CopiedThroughAWholeCopy(CGeometry& geometry)
{
    CFragment copy;
    copy.Assign(geometry);
    auto takePicks = [](const auto& list) {
        for (const auto& pEntity : list)
            pEntity->m_pCopy->m_pick = pEntity->m_pick;
    };
    takePicks(geometry.m_atoms);
    takePicks(geometry.m_links);
    takePicks(geometry.m_constraints);
    takePicks(geometry.m_points);
    takePicks(geometry.m_planes);
    takePicks(geometry.m_transitions);
    takePicks(geometry.m_metas);
    copy.DeleteUnpicked();
    double centroid[3];
    copy.GetCentroid(centroid);
    const double shift[16] = {
        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -centroid[0], -centroid[1], -centroid[2], 1};
    copy.MoveEntities(shift);
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    CCard card;
    card.BeginRecord(kBegin);
    EXPECT_TRUE(card.WriteRecord(&stream));
    EXPECT_TRUE(copy.WriteStream(stream));
    card.BeginRecord(0xBD0002A0);
    EXPECT_TRUE(card.WriteRecord(&stream));
    return MemoryBytes(stream);
}

// Every atom's own coordinates, bit for bit, in list order.
std::vector<double> OwnPositions(const CGeometry& geometry)
{
    std::vector<double> positions;
    for (const auto& pAtom : geometry.m_atoms) {
        double p[3];
        pAtom->GetOwnPosition(p);
        positions.insert(positions.end(), p, p + 3);
    }
    return positions;
}

// Picks every atom and every bond.
void PickAtomsAndBonds(CGeometry& geometry)
{
    for (const auto& pAtom : geometry.m_atoms)
        geometry.m_stack.Push(pAtom.get());
    for (const auto& pLink : geometry.m_links)
        geometry.m_stack.Push(pLink.get());
}

void PickAtoms(CGeometry& geometry, std::initializer_list<size_t> atoms)
{
    for (size_t i : atoms)
        geometry.m_stack.Push(geometry.m_atoms[i].get());
}

void PickLinks(CGeometry& geometry, std::initializer_list<size_t> links)
{
    for (size_t i : links)
        geometry.m_stack.Push(geometry.m_links[i].get());
}

struct CPickCase
{
    const char* name;
    // Adds to the chain of BuildSource (atoms C1 C2 O1 N1, bonds C1-C2 C2-O1)
    // and picks.
    std::function<void(CGeometry&)> arrange;
};

} // namespace

// Whichever way the picked part is written, the records are those of a copy
// of the whole geometry that lost its unpicked entities, and the geometry
// copied from is left as it was, its atom order and coordinates included.
TEST(FragmentClipboard, PickedRecordsAreThoseOfACopyThatLostTheRest)
{
    const std::vector<CPickCase> cases = {
        {"nothing picked", [](CGeometry&) {}},
        {"all picked",
         [](CGeometry& g) {
             PickAtoms(g, {0, 1, 2, 3});
             PickLinks(g, {0, 1});
         }},
        {"one of two molecules", [](CGeometry& g) { PickChain(g); }},
        {"apart atom only", [](CGeometry& g) { PickAtoms(g, {3}); }},
        {"picked atoms keep their free valences",
         [](CGeometry& g) {
             CCenter* pFree = g.AddNamedAtom("Fv1", 0, 1, 1, 0.2, -1.0, 0.4);
             g.AddNamedLink("Bond9", g.m_atoms[0].get(), pFree, 1);
             PickAtoms(g, {0, 1, 2});
             PickLinks(g, {0, 1});
         }},
        {"a picked bond keeps a free valence listed first",
         [](CGeometry& g) {
             auto pFree = std::make_unique<CCenter>("Fv2", 0, 1, 0, 0, 0, 1, -1, 0.5, 2.0, -1.0);
             CCenter* pView = pFree.get();
             g.m_atoms.insert(g.m_atoms.begin(), std::move(pFree));
             g.AddNamedLink("Bond8", g.m_atoms[3].get(), pView, 1);
             PickAtoms(g, {1, 2, 3});
             PickLinks(g, {0, 1, 2});
         }},
        {"folds set on the picked part only",
         [](CGeometry& g) {
             for (size_t i = 0; i < 3; ++i)
                 g.m_atoms[i]->m_fold = 0;
             g.m_links[0]->SetFold(0);
             g.m_links[1]->SetFold(4);
             PickChain(g);
         }},
        {"a bond to an unpicked atom is cut",
         [](CGeometry& g) {
             PickAtoms(g, {0, 1});
             PickLinks(g, {0});
         }},
        {"an unpicked bond between picked atoms",
         [](CGeometry& g) {
             PickAtoms(g, {0, 1, 2});
             PickLinks(g, {1});
         }},
        {"centroid atom before an ordinary one, colours and folds",
         [](CGeometry& g) {
             auto pCentroid = std::make_unique<CCenter>("X1", 0, 7, 0, 0, 0, 0, -1, 0.0, 0.0, 0.0);
             g.m_atoms[0]->AddChild(pCentroid.get());
             g.m_atoms[2]->AddChild(pCentroid.get());
             CCenter* pCentroidView = pCentroid.get();
             g.m_atoms.insert(g.m_atoms.begin() + 1, std::move(pCentroid));
             g.m_atoms[2]->SetColor(0x11223344);
             g.m_atoms[2]->m_fold = 3;
             g.m_links[1]->SetFold(2);
             // A bond names the centroid by its place among the atoms.
             g.AddNamedLink("Bond7", pCentroidView, g.m_atoms[4].get(), 1);
             PickAtoms(g, {0, 1, 2, 3, 4});
             PickLinks(g, {0, 1, 2});
         }},
        {"a residue over picked atoms",
         [](CGeometry& g) {
             CPeptide* pPeptide = g.AddPeptide("ALA");
             g.m_atoms[0]->AddChild(pPeptide);
             g.m_atoms[1]->AddChild(pPeptide);
             pPeptide->m_alphaCarbon = g.m_atoms[0].get();
             PickChain(g);
         }},
        {"a residue over picked and unpicked atoms",
         [](CGeometry& g) {
             CPeptide* pPeptide = g.AddPeptide("GLY");
             g.m_atoms[0]->AddChild(pPeptide);
             g.m_atoms[3]->AddChild(pPeptide);
             PickChain(g);
         }},
        {"a picked constraint, a hydrogen bond and a feature",
         [](CGeometry& g) {
             CCenter* pC1 = g.m_atoms[0].get();
             CCenter* pO1 = g.m_atoms[2].get();
             g.m_constraints.push_back(std::make_unique<CConstraint>(
                 "Con1", pC1, pO1, nullptr, nullptr, 2.5, 10.0, 0.0, 0, 0, 0, 0));
             g.AddHydrogenBond(pC1, pO1);
             g.m_saveHydrogenBonds = true;
             const double at[3] = {4.0, -2.0, 7.5};
             g.m_metas.push_back(std::make_unique<CCFD>("cfd1", 0x4, at, 2, 1.5, 0.25, 1, 2));
             g.m_hasFeatures = true;
             PickChain(g);
             g.m_stack.Push(g.m_constraints[0].get());
         }},
        // Positions taken from parents are written as the moved parents give them.
        {"a feature placed on picked atoms",
         [](CGeometry& g) {
             const double at[3] = {-3.0, 8.5, 0.125};
             g.m_metas.push_back(std::make_unique<CCFD>("cfd2", 0x4, at, 2, 1.5, 0.25, 1, 2));
             g.m_atoms[0]->AddChild(g.m_metas.back().get());
             g.m_atoms[2]->AddChild(g.m_metas.back().get());
             g.m_hasFeatures = true;
             PickChain(g);
         }},
        {"an ordinary atom placed on picked atoms",
         [](CGeometry& g) {
             auto pPlaced = std::make_unique<CCenter>("X2", 6, 4, 0, 0, 0, 0, -1, 9.0, 9.0, 9.0);
             g.m_atoms[1]->AddChild(pPlaced.get());
             g.m_atoms[2]->AddChild(pPlaced.get());
             g.m_atoms.insert(g.m_atoms.begin(), std::move(pPlaced));
             PickAtoms(g, {0, 1, 2, 3});
             PickLinks(g, {0, 1});
         }},
        {"coordinates of every sign and a zero",
         [](CGeometry& g) {
             const double zero[3] = {-0.0, 0.0, -0.0};
             g.m_atoms[1]->SetPosition(zero);
             const double far[3] = {-1.0e6, 3.0e-9, 123456.789};
             g.m_atoms[3]->SetPosition(far);
             PickAtoms(g, {0, 1, 2, 3});
             PickLinks(g, {0, 1});
         }},
        {"an unpicked constraint between picked atoms",
         [](CGeometry& g) {
             g.m_constraints.push_back(
                 std::make_unique<CConstraint>("Con2", g.m_atoms[0].get(), g.m_atoms[1].get(),
                                               nullptr, nullptr, 1.5, 10.0, 0.0, 0, 0, 0, 0));
             PickChain(g);
         }},
    };
    for (const CPickCase& pickCase : cases) {
        SCOPED_TRACE(pickCase.name);
        // Built twice: the twin gives the expected records and what the
        // geometry must still be after the copy.
        CGeometry geometry;
        CGeometry twin;
        for (CGeometry* pGeometry : {&geometry, &twin}) {
            BuildSource(*pGeometry, 3.25, -1.5, 0.75);
            pickCase.arrange(*pGeometry);
        }
        const std::vector<double> positions = OwnPositions(geometry);
        const std::string expected = CopiedThroughAWholeCopy(twin);
        EXPECT_EQ(Copied(geometry), expected);
        EXPECT_EQ(OwnPositions(geometry), positions);
        // The next copy finds the geometry as the first did.
        EXPECT_EQ(Copied(geometry), expected);
        EXPECT_EQ(Written(geometry), Written(twin));
    }
}

// A copy pasted onto its own molecule renames every atom: each takes the
// first number of its element free at that point, on from the last one
// given, past the numbers the molecule already uses.
TEST(FragmentClipboard, PastedAtomsTakeTheNextFreeNumbersOfTheirElement)
{
    CGeometry geometry;
    const int used[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 20};
    CCenter* pPrevious = nullptr;
    for (int number : used) {
        CCenter* pAtom =
            geometry.AddNamedAtom("C" + std::to_string(number), 6, 4, 0, 1.5 * number, 0, 0);
        if (pPrevious)
            geometry.AddLink(pPrevious, pAtom, 1);
        pPrevious = pAtom;
    }
    PickAtomsAndBonds(geometry);
    const std::string copied = Copied(geometry);
    CMsgStack messages;
    ASSERT_EQ(Paste(geometry, copied, messages), 1);
    std::vector<std::string> pasted;
    for (const CCenter* pAtom : AtomsFrom(geometry, std::size(used)))
        pasted.push_back(pAtom->m_name);
    const std::vector<std::string> expected = {"C4",  "C12", "C14", "C15", "C16", "C17",
                                               "C18", "C19", "C21", "C22", "C23", "C24"};
    EXPECT_EQ(pasted, expected);
}

// Every naming rule a paste meets, on one fragment pasted twice into a
// molecule whose names it partly repeats: own names kept when free (case
// folded), a repeated name numbered on from its class counter, the longest
// name kept whole and a longer one cut, residue atoms looked up under their
// residue, bonds, constraints and points.  The names are those the paste
// gave when each entity was named on its own, one after another.
TEST(FragmentClipboard, PastedNamesFollowEveryNamingRule)
{
    const std::string longName(CGeometry::kMaxNameLength, 'Q');
    const std::string longer = longName.substr(3) + "RRRRRRRRR";
    auto build = [&longName, &longer](CGeometry& g, const std::vector<const char*>& names) {
        CCenter* pPrevious = nullptr;
        double x = 0.0;
        for (const char* name : names) {
            const std::string text = std::string(name) == "long"     ? longName
                                     : std::string(name) == "longer" ? longer
                                                                     : name;
            const int element = text[0] == 'N' || text[0] == 'n' ? 7 : 6;
            CCenter* pAtom = g.AddNamedAtom(text, element, 4, 0, x, 0.4 * x, 0);
            x += 1.5;
            if (pPrevious)
                g.AddLink(pPrevious, pAtom, 1);
            pPrevious = pAtom;
        }
    };
    CGeometry source;
    build(source, {"C1", "c2", "C", "N", "n", "long", "longer", "O7", "CA", "CB", "C2"});
    CPeptide* pPeptide = source.AddPeptide("ALA");
    for (size_t i : {8, 9})
        source.m_atoms[i]->AddChild(pPeptide);
    pPeptide->m_alphaCarbon = source.m_atoms[8].get();
    source.m_links[2]->m_name = "bond1";
    source.m_constraints.push_back(
        std::make_unique<CConstraint>("Con1", source.m_atoms[0].get(), source.m_atoms[3].get(),
                                      nullptr, nullptr, 2.5, 10.0, 0.0, 0, 0, 0, 0));
    source.m_points.push_back(std::make_unique<CPseudoCenter>("Point1", 0));
    source.RenumberSegments();
    PickAtomsAndBonds(source);
    source.m_stack.Push(source.m_constraints[0].get());
    source.m_stack.Push(source.m_points[0].get());
    const std::string copied = Copied(source);

    CGeometry target;
    build(target, {"C2", "N1", "n2", "CA", "long", "C5"});
    CMsgStack messages;
    for (int paste = 0; paste < 2; ++paste)
        ASSERT_EQ(Paste(target, copied, messages), 1);
    std::vector<std::string> names;
    auto collect = [&names](const auto& list) {
        for (const auto& pEntity : list)
            names.push_back(pEntity->m_name.size() > 20 ? pEntity->m_name.substr(90)
                                                        : pEntity->m_name);
    };
    collect(target.m_atoms);
    collect(target.m_links);
    collect(target.m_constraints);
    collect(target.m_points);
    collect(target.m_metas);
    std::vector<std::string> expected = {
        // the molecule's own atoms, then each paste's
        "C2", "N1", "n2", "CA", "QQQQQQQQQ", "C5",                                   //
        "C1", "C3", "C", "N", "N3", "C4", "QQQQQQRRR", "O7", "CA", "CB", "C6",      //
        "C7", "C8", "C9", "N4", "N5", "C10", "C11", "C12", "CA", "CB", "C13"};
    for (int bond = 0; bond <= 24; ++bond)
        expected.push_back("Bond" + std::to_string(bond));
    for (const char* name : {"Con1", "Con2", "Point1", "Point2", "ALA1", "ALA2"})
        expected.push_back(name);
    EXPECT_EQ(names, expected);
}

// Runs of one label (a copied chain whose atoms are all "C", whose bonds all
// carry one name) are numbered one by one: numbers already taken in any case
// are passed, numbers cross a digit count, a run broken by another label and
// taken up again goes on where it stopped, and unlabelled atoms take their
// element's next number.  Captured from the naming before it handled runs at
// once.
TEST(FragmentClipboard, RunsOfOneLabelAreNumberedOneByOne)
{
    struct CAtomLabel
    {
        const char* label;
        int element;
    };
    auto build = [](CGeometry& g, const std::vector<CAtomLabel>& atoms, const char* bondName) {
        CCenter* pPrevious = nullptr;
        double x = 0.0;
        for (const CAtomLabel& atom : atoms) {
            CCenter* pAtom = g.AddNamedAtom(atom.label, atom.element, 4, 0, x, 0.3 * x, 0);
            x += 1.5;
            if (pPrevious) {
                CLink* pLink = g.AddLink(pPrevious, pAtom, 1);
                if (bondName)
                    pLink->m_name = bondName;
            }
            pPrevious = pAtom;
        }
        g.RenumberSegments();
    };
    std::vector<CAtomLabel> atoms(14, CAtomLabel{"C", 6});
    for (const CAtomLabel& more : std::vector<CAtomLabel>{{"c", 6},
                                                          {"c", 6},
                                                          {"N", 7},
                                                          {"N", 7},
                                                          {"N", 7},
                                                          {"", 6},
                                                          {"", 7},
                                                          {"C", 6},
                                                          {"C", 6},
                                                          {"O", 8},
                                                          {"o", 8}})
        atoms.push_back(more);
    CGeometry source;
    build(source, atoms, "Bond1");
    PickAtomsAndBonds(source);
    const std::string copied = Copied(source);

    CGeometry target;
    build(target, {{"C", 6}, {"C3", 6}, {"c4", 6}, {"C12", 6}, {"N", 7}, {"n1", 7}}, nullptr);
    CMsgStack messages;
    for (int paste = 0; paste < 2; ++paste)
        ASSERT_EQ(Paste(target, copied, messages), 1);
    std::vector<std::string> names;
    for (const auto& pAtom : target.m_atoms)
        names.push_back(pAtom->m_name);
    for (const auto& pLink : target.m_links)
        names.push_back(pLink->m_name);
    // The molecule's own atoms, then each paste's.
    std::vector<std::string> expected = SplitString("C C3 c4 C12 N n1 "
                                                    "C1 C2 C5 C6 C7 C8 C9 C10 C11 C13 C14 C15 C16 "
                                                    "C17 C18 C19 N2 N3 N4 C20 N5 C21 C22 O O1 "
                                                    "C23 C24 C25 C26 C27 C28 C29 C30 C31 C32 C33 "
                                                    "C34 C35 C36 C37 C38 N6 N7 N8 C39 N9 C40 C41 "
                                                    "O2 O3",
                                                    " ");
    // The molecule's bonds keep Bond0 to Bond4; every pasted "Bond1" is numbered on.
    for (int bond = 0; bond <= 52; ++bond)
        expected.push_back("Bond" + std::to_string(bond));
    EXPECT_EQ(names, expected);
}

// An atom of a residue is looked up under its residue, even right after a
// plain atom of the same label was refused and numbered.
TEST(FragmentClipboard, AResidueAtomKeepsALabelAPlainAtomLost)
{
    CGeometry source;
    CCenter* pPlain = source.AddNamedAtom("CA", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pResidue = source.AddNamedAtom("CA", 6, 4, 0, 1.5, 0.0, 0.0);
    CCenter* pNext = source.AddNamedAtom("CB", 6, 4, 0, 3.0, 0.4, 0.0);
    source.AddLink(pPlain, pResidue, 1);
    source.AddLink(pResidue, pNext, 1);
    CPeptide* pPeptide = source.AddPeptide("ALA");
    pResidue->AddChild(pPeptide);
    pNext->AddChild(pPeptide);
    pPeptide->m_alphaCarbon = pResidue;
    source.RenumberSegments();
    PickAtomsAndBonds(source);
    const std::string copied = Copied(source);

    CGeometry target;
    target.AddNamedAtom("CA", 6, 4, 0, 0.0, 0.0, 0.0);
    CMsgStack messages;
    ASSERT_EQ(Paste(target, copied, messages), 1);
    std::vector<std::string> names;
    for (const auto& pAtom : target.m_atoms)
        names.push_back(pAtom->m_name);
    EXPECT_EQ(names, SplitString("CA C1 CA CB", " "));
}

// A large part pastes whole: every atom and bond in order, with its name,
// its bond type and length; atoms deleted from it leave a molecule that
// takes a further paste.
TEST(FragmentClipboard, ALargePasteKeepsEveryAtomAndBond)
{
    constexpr int kAtoms = 2000;
    CGeometry source;
    CCenter* pPrevious = nullptr;
    for (int i = 0; i < kAtoms; ++i) {
        CCenter* pAtom = source.AddNamedAtom("N" + std::to_string(i + 1), 7, 4, 0, 1.3 * i,
                                             (i % 2) * 0.8, (i % 3) * 0.2);
        if (pPrevious)
            source.AddLink(pPrevious, pAtom, 1 + i % 2);
        pPrevious = pAtom;
    }
    source.RenumberSegments();
    PickAtomsAndBonds(source);
    const std::string copied = Copied(source);

    CGeometry target;
    CMsgStack messages;
    ASSERT_EQ(Paste(target, copied, messages), 1);
    ASSERT_EQ(target.m_atoms.size(), source.m_atoms.size());
    ASSERT_EQ(target.m_links.size(), source.m_links.size());
    const double shift = target.m_atoms[0]->GetX() - source.m_atoms[0]->GetX();
    for (size_t i = 0; i < source.m_atoms.size(); ++i) {
        EXPECT_EQ(target.m_atoms[i]->m_name, source.m_atoms[i]->m_name);
        EXPECT_NEAR(target.m_atoms[i]->GetX() - source.m_atoms[i]->GetX(), shift, 1e-6);
    }
    for (size_t i = 0; i < source.m_links.size(); ++i) {
        const CLink& pasted = *target.m_links[i];
        EXPECT_EQ(pasted.m_name, source.m_links[i]->m_name);
        EXPECT_EQ(pasted.m_bondType, source.m_links[i]->m_bondType);
        EXPECT_EQ(pasted.AtomA(), target.m_atoms[i].get());
        EXPECT_EQ(pasted.AtomB(), target.m_atoms[i + 1].get());
        EXPECT_NEAR(pasted.m_length, source.m_links[i]->m_length, 1e-9);
    }
    EXPECT_EQ(target.m_numberOfSegments, 1);

    for (size_t i = 0; i < 10; ++i)
        RemoveAtom(target, target.m_atoms[2 * i].get());
    const size_t before = target.m_atoms.size();
    ASSERT_EQ(Paste(target, copied, messages), 1);
    EXPECT_EQ(target.m_atoms.size(), before + source.m_atoms.size());
    EXPECT_TRUE(messages.Records().empty());
}

TEST(FragmentClipboard, NothingPickedWritesTheMarkersAroundAnEmptyFragment)
{
    CGeometry geometry;
    BuildSource(geometry, 0, 0, 0);
    CFragment empty;
    CStream records;
    ASSERT_TRUE(records.OpenMemory());
    ASSERT_TRUE(empty.WriteStream(records));
    const std::string begin("\xD0\x01\x00\xBD\x08\x00\x00\x00", 8);
    const std::string end("\xA0\x02\x00\xBD\x08\x00\x00\x00", 8);
    EXPECT_EQ(Copied(geometry), begin + MemoryBytes(records) + end);
}

TEST(FragmentClipboard, APasteIsCentredOnOneAngstromAlongEachAxisWhereverTheCopyWas)
{
    std::vector<std::string> copies;
    for (double offset : {0.0, 37.5}) {
        CGeometry source;
        BuildSource(source, offset, -offset, 2 * offset);
        PickChain(source);
        copies.push_back(Copied(source));
    }

    CGeometry target;
    BuildSource(target, 3, 3, 3);
    CMsgStack messages;
    ASSERT_EQ(Paste(target, copies[0], messages), 1);
    const std::vector<CCenter*> first = AtomsFrom(target, 4);
    ASSERT_EQ(first.size(), 3u);
    double centre[3];
    Centroid(first, centre);
    for (double c : centre)
        EXPECT_NEAR(c, 1.0, 1e-9);

    // A second paste lands on the first.
    ASSERT_EQ(Paste(target, copies[1], messages), 1);
    const std::vector<CCenter*> second = AtomsFrom(target, 7);
    ASSERT_EQ(second.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(second[i]->GetX(), first[i]->GetX(), 1e-9);
        EXPECT_NEAR(second[i]->GetY(), first[i]->GetY(), 1e-9);
        EXPECT_NEAR(second[i]->GetZ(), first[i]->GetZ(), 1e-9);
    }
    EXPECT_EQ(target.m_links.size(), 6u);
    EXPECT_TRUE(messages.Records().empty());
}

TEST(FragmentClipboard, PastedNamesNeverRepeatNamesOfTheGeometry)
{
    CGeometry geometry;
    BuildSource(geometry, 0, 0, 0);
    PickChain(geometry);
    const std::string copied = Copied(geometry);
    CMsgStack messages;
    for (int paste = 0; paste < 2; ++paste) {
        std::set<std::string> before;
        for (const auto& pAtom : geometry.m_atoms)
            before.insert(pAtom->m_name);
        for (const auto& pLink : geometry.m_links)
            before.insert(pLink->m_name);
        const size_t atoms = geometry.m_atoms.size();
        const size_t links = geometry.m_links.size();
        ASSERT_EQ(Paste(geometry, copied, messages), 1);
        for (size_t i = atoms; i < geometry.m_atoms.size(); ++i)
            EXPECT_EQ(before.count(geometry.m_atoms[i]->m_name), 0u) << geometry.m_atoms[i]->m_name;
        for (size_t i = links; i < geometry.m_links.size(); ++i)
            EXPECT_EQ(before.count(geometry.m_links[i]->m_name), 0u) << geometry.m_links[i]->m_name;
    }
    std::set<std::string> all;
    for (const auto& pAtom : geometry.m_atoms)
        all.insert(pAtom->m_name);
    EXPECT_EQ(all.size(), geometry.m_atoms.size());
}

// Pasting keeps the geometry's name set from one paste to the next; the
// result must be that of a set filled afresh for each paste, written byte
// for byte the same, and every bond's length and frame must be those its
// atoms give (the pasted part is moved without refreshing them on the way).
TEST(FragmentClipboard, RepeatedPastesMatchPastesIntoAFreshNameSet)
{
    CGeometry source;
    BuildSource(source, 2.0, -1.0, 0.5);
    PickChain(source);
    const std::string copied = Copied(source);
    CGeometry kept;
    CGeometry fresh;
    BuildSource(kept, 0, 0, 0);
    BuildSource(fresh, 0, 0, 0);
    CMsgStack messages;
    for (int paste = 0; paste < 3; ++paste) {
        SCOPED_TRACE(paste);
        fresh.m_usedNames.clear();
        ASSERT_EQ(Paste(kept, copied, messages), 1);
        ASSERT_EQ(Paste(fresh, copied, messages), 1);
        EXPECT_TRUE(kept.NameSetIsCurrent());
        EXPECT_EQ(Written(kept), Written(fresh));
    }
    for (const auto& pLink : kept.m_links) {
        const double length = pLink->m_length;
        const std::array<double, 16> frame = pLink->Frame();
        pLink->UpdateFrame();
        EXPECT_EQ(pLink->m_length, length) << pLink->m_name;
        EXPECT_EQ(pLink->Frame(), frame) << pLink->m_name;
    }
}

TEST(FragmentClipboard, ThePastedPartBecomesTheCurrentSegment)
{
    CGeometry source;
    BuildSource(source, 0, 0, 0);
    PickChain(source);
    const std::string copied = Copied(source);
    CMsgStack messages;

    CGeometry empty;
    ASSERT_EQ(Paste(empty, copied, messages), 1);
    EXPECT_EQ(empty.m_numberOfSegments, 1);
    EXPECT_EQ(empty.m_currentSegment, 1);

    // Beside two segments the paste is the third, and current.
    ASSERT_EQ(Paste(source, copied, messages), 1);
    EXPECT_EQ(source.m_numberOfSegments, 3);
    EXPECT_EQ(source.m_currentSegment, source.m_atoms[4]->m_segment);
    EXPECT_EQ(source.m_currentSegment, 3);
}

TEST(FragmentClipboard, ADamagedStreamIsReportedAndMergesNothing)
{
    CGeometry source;
    BuildSource(source, 0, 0, 0);
    PickChain(source);
    const std::string copied = Copied(source);

    CGeometry target;
    BuildSource(target, 5, 0, 0);
    const std::string before = Written(target);
    // The last record before the end marker loses its last three bytes.
    CMsgStack messages;
    EXPECT_EQ(Paste(target, copied.substr(0, copied.size() - 11), messages), 0);
    ASSERT_FALSE(messages.Records().empty());
    EXPECT_EQ(messages.Records().back().m_text, "Fragment stream is corrupted.");
    EXPECT_EQ(Written(target), before);
}
