// Ribbon sections, ribbons, beads and traces drawn headless: vertices caught
// in feedback mode, hits in selection mode, pixels read back.
#include "core/model/ResidueDrawing.h"
#include "core/biopolymers/PDBDictionary.h"
#include "core/builder/FragmentLibrary.h"
#include "core/formats/ReadPDB.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "GLTestContext.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Radians in one degree: multiply before std::cos or std::sin, divide to turn the result of
// std::acos into degrees.
constexpr double kDegree = kPi / 180.0;

// The point d with |cd| = bond, angle bcd and dihedral abcd (degrees).
Vec3 Place(const Vec3& a, const Vec3& b, const Vec3& c, double bond, double angle, double torsion)
{
    // Builds a frame at c: bc runs along the last bond, n stands on the plane of a, b and c, and m
    // lies in that plane on the side of a. With torsion 0, d falls on a's side; with 180 it falls
    // on the opposite side. The points a, b and c must not lie on one line, or the cross product
    // has no direction.
    const Vec3 bc = Unit(c - b);
    const Vec3 n = Unit(Cross(b - a, bc));
    const Vec3 m = Cross(n, bc);
    // The angle is measured at c between b and d, hence the minus sign: 180 degrees gives x =
    // +bond, straight on.
    const double x = -bond * std::cos(angle * kDegree);
    const double y = bond * std::sin(angle * kDegree) * std::cos(torsion * kDegree);
    const double z = bond * std::sin(angle * kDegree) * std::sin(torsion * kDegree);
    return c + x * bc + y * m + z * n;
}

// Adds a named atom and ties it to its residue. The atom is returned so that BuildChain can also
// set the residue's backbone pointers.
CCenter* AddAtom(CFragment& fragment, CPeptide* pResidue, const char* name, int element,
                 const Vec3& p)
{
    CCenter* pAtom = fragment.AddNamedAtom(name, element, 0, 0, p[0], p[1], p[2]);
    pAtom->AddChild(pResidue);
    return pAtom;
}

// A chain of alanine backbones (N, CA, C, O) with the torsions phi and psi,
// bonded from the residue lists, its secondary structure set to `structure`.
std::vector<CPeptide*> BuildChain(CFragment& fragment, int count, double phi, double psi,
                                  int structure)
{
    std::vector<CPeptide*> residues;
    Vec3 n = {0, 0, 0}, ca = {1.458, 0, 0};
    // The first argument stands in for an atom before the chain; it fixes how the chain lies in
    // space and not its shape.
    Vec3 c = Place({0, 1, 0}, n, ca, 1.525, 111.2, -60.0);
    for (int i = 0; i < count; ++i) {
        auto pResidue =
            std::make_unique<CPeptide>("ALA" + std::to_string(i + 1), 1, i + 1, "ALA", 0);
        CPeptide* p = pResidue.get();
        fragment.m_metas.push_back(std::move(pResidue));
        p->m_aminoAcid = CPeptide::AminoAcidCode("ALA");
        p->m_secondaryStructure = structure;
        // The oxygen takes psi + 180 about the bond from CA to C, opposite the next nitrogen,
        // which takes psi. That keeps CA, C, O and the next N in one plane.
        const Vec3 o = Place(n, ca, c, 1.231, 120.5, psi + 180.0);
        // These pointers are set by hand because no reader fills them here. The ribbon code
        // depends on them: a later test clears one and the ribbon stops.
        p->m_nitrogen = AddAtom(fragment, p, "N", 7, n);
        p->m_alphaCarbon = AddAtom(fragment, p, "CA", 6, ca);
        p->m_carbonylCarbon = AddAtom(fragment, p, "C", 6, c);
        p->m_carbonylOxygen = AddAtom(fragment, p, "O", 8, o);
        residues.push_back(p);
        // Each new atom follows from the three before it: psi turns the next N, 180 makes a trans
        // peptide bond, and phi turns the next C. The three are computed before n, ca and c are
        // overwritten, since they still need the old positions.
        const Vec3 nextN = Place(n, ca, c, 1.329, 116.2, psi);
        const Vec3 nextCA = Place(ca, c, nextN, 1.458, 121.7, 180.0);
        const Vec3 nextC = Place(c, nextN, nextCA, 1.525, 111.2, phi);
        n = nextN;
        ca = nextCA;
        c = nextC;
    }
    CPDBDictionary dictionary;
    // Makes the links inside the residues and the 1.329 long C to N links between them, which tie
    // the chain together.
    dictionary.BondResidues(fragment);
    return residues;
}

double Length(const Vec3& v)
{
    return std::sqrt(Dot(v, v));
}

// Fixture with a live GL context. Tests draw through the static helpers and look at the primitives
// that feedback mode returns, so no display is needed.
class ResidueDrawing : public CGLTestContext
{
protected:
    void SetUp() override
    {
        // The base makes the GL context first; only then can m_context be initialized and
        // published through the global pointer that drawing code uses.
        CGLTestContext::SetUp();
        m_context.Initialize();
        g_pCurrentGLContext = &m_context;
        // With lighting off, the colours in feedback are the ones the drawing code sets, which the
        // colour tests compare.
        glDisable(GL_LIGHTING);
    }
    void TearDown() override
    {
        // Cleared before the context goes away, so the global does not outlive m_context, a member
        // of this test.
        g_pCurrentGLContext = nullptr;
        CGLTestContext::TearDown();
    }

    // Returns the polygons in the order they were drawn; some tests rely on that order, for
    // instance to look at the last one.
    static std::vector<CFeedbackPrimitive> Polygons(const std::function<void()>& draw)
    {
        std::vector<CFeedbackPrimitive> polygons;
        for (const auto& p : Feedback(draw))
            if (p.IsPolygon())
                polygons.push_back(p);
        return polygons;
    }
    static int CountLines(const std::function<void()>& draw)
    {
        int lines = 0;
        for (const auto& p : Feedback(draw))
            lines += p.IsLine() ? 1 : 0;
        return lines;
    }

    COpenGLContext m_context;
};

// A flat band from x = -1 to 1 between y = -0.5 and 0.5, tangents along x.
CRibbonSection Band()
{
    // The a-edge lies at y = 0.5 and the b-edge at -0.5. The tangents at the two ends point out of
    // the band in opposite directions, which is the convention a CRibbonSection expects here.
    CRibbonSection s;
    s.a0 = {-1, 0.5, 0};
    s.b0 = {-1, -0.5, 0};
    s.a1 = {1, 0.5, 0};
    s.b1 = {1, -0.5, 0};
    s.ta0 = s.tb0 = {-2, 0, 0};
    s.ta1 = s.tb1 = {2, 0, 0};
    return s;
}

// Turns each polygon into a list of window coordinates in hundredths of a pixel, so 22.4 becomes
// 2240 and tiny float differences vanish. The multiset keeps repeats, so a polygon drawn twice is
// noticed.
std::multiset<std::vector<int>> VertexKeys(const std::vector<CFeedbackPrimitive>& polygons)
{
    std::multiset<std::vector<int>> keys;
    for (const auto& p : polygons) {
        std::vector<int> key;
        for (const auto& v : p.m_vertices) {
            key.push_back(static_cast<int>(std::lround(v.m_x * 100)));
            key.push_back(static_cast<int>(std::lround(v.m_y * 100)));
        }
        keys.insert(key);
    }
    return keys;
}
} // namespace

TEST_F(ResidueDrawing, SectionStepsSplitWithoutGapOrOverlap)
{
    const CRibbonSection s = Band();
    // Steps 0 to 15 cover the section; the two partial calls share step 3 as their border.
    const auto whole = Polygons([&] { CResidue::DrawFlatSegment(s, 0, 15); });
    const auto start = Polygons([&] { CResidue::DrawFlatSegment(s, 0, 3); });
    const auto rest = Polygons([&] { CResidue::DrawFlatSegment(s, 3, 15); });
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(start.size() + rest.size(), whole.size());
    auto parts = VertexKeys(start);
    const auto restKeys = VertexKeys(rest);
    parts.insert(restKeys.begin(), restKeys.end());
    EXPECT_EQ(parts, VertexKeys(whole));
    // The seam lies at u = 0.2, a fifth of the way along.
    float seam = 100.0f;
    // The window centre is 32 and one model unit is 16 pixels. Step 3 of 15 lies at x = -1 + 0.2 *
    // 2 = -0.6, so the seam is expected at window x = 32 - 9.6 = 22.4, and some vertex must come
    // within 0.6 of it.
    for (const auto& p : start)
        for (const auto& v : p.m_vertices)
            seam = std::min(seam, std::fabs(v.m_x - (32.0f + 16.0f * -0.6f)));
    EXPECT_LT(seam, 0.6f);
}

TEST_F(ResidueDrawing, SlabFacesLieHalfTheThicknessEitherSide)
{
    // Seen from the side: model z becomes window -y.
    glRotated(90.0, 1.0, 0.0, 0.0);
    // Cap kind 3 leaves the ends open, so the two faces and the sides between them are all that is
    // drawn.
    const auto polygons = Polygons([] { CResidue::DrawSlabSegment(Band(), 0, 15, 3, 0.2); });
    ASSERT_FALSE(polygons.empty());
    // A thickness of 0.2 puts the faces at 0.1 and -0.1, which become 100 and -100 in thousandths.
    // Rounding merges vertices that differ by float noise.
    std::set<int> levels;
    for (const auto& p : polygons)
        for (const auto& v : p.m_vertices)
            levels.insert(static_cast<int>(std::lround((32.0f - v.m_y) / 16.0f * 1000.0f)));
    EXPECT_EQ(levels, (std::set<int>{-100, 100}));
}

TEST_F(ResidueDrawing, CapKindsCloseTheirEnds)
{
    // Caps are the only polygons whose vertices share one window x.
    auto capEnds = [](int kind) {
        // Collects which ends have a cap: 0 for the start at the left of the window centre, 1 for
        // the far end at the right.
        std::set<int> ends;
        for (const auto& p :
             Polygons([kind] { CResidue::DrawSlabSegment(Band(), 0, 15, kind, 0.2); })) {
            bool flat = true;
            for (const auto& v : p.m_vertices)
                flat = flat && std::fabs(v.m_x - p.m_vertices[0].m_x) < 0.01f;
            if (flat)
                ends.insert(p.m_vertices[0].m_x < 32.0f ? 0 : 1);
        }
        return ends;
    };
    // Kind 0 closes both ends, 1 the start, 2 the far end and 3 neither.
    EXPECT_EQ(capEnds(0), (std::set<int>{0, 1}));
    EXPECT_EQ(capEnds(1), (std::set<int>{0}));
    EXPECT_EQ(capEnds(2), (std::set<int>{1}));
    EXPECT_EQ(capEnds(3), (std::set<int>{}));
}

TEST_F(ResidueDrawing, PeptideSectionsEndsAndHalfWidths)
{
    // Three residues are enough to see a free start, a section between two neighbours and a free
    // end. In the edge comparison the product of two lengths is near zero as soon as first.a1
    // meets either edge of the middle section; the next test asks for the matching edge.
    struct CCase
    {
        int structure;
        double inner; // half-width between two residues of the structure
    };
    // Helix is widest at 1.5, strand 1.0 and coil 0.5; the free ends taper to 0.4 in all three
    // cases.
    for (const CCase c : {CCase{1, 1.5}, CCase{2, 1.0}, CCase{0, 0.5}}) {
        CFragment fragment;
        const auto chain = BuildChain(fragment, 3, -120.0, 120.0, c.structure);
        CRibbonSection first, middle, last;
        ASSERT_TRUE(chain[0]->RibbonSection(first));
        ASSERT_TRUE(chain[1]->RibbonSection(middle));
        ASSERT_TRUE(chain[2]->RibbonSection(last));
        const Vec3 n = PositionOf(*chain[0]->m_nitrogen);
        const Vec3 ca0 = PositionOf(*chain[0]->m_alphaCarbon);
        // A free end has no neighbour to aim at, so the section starts midway between CA and a
        // point 3.0 beyond N on the line from CA. With N at x = 0 and CA at x = 1.458 that is
        // (1.458 - 3.0) / 2 = -0.771.
        const Vec3 beyondN = n + 3.0 * Unit(n - ca0);
        const Vec3 start = 0.5 * (first.a0 + first.b0);
        EXPECT_LT(Length(start - 0.5 * (ca0 + beyondN)), 1e-9);
        const Vec3 cEnd = PositionOf(*chain[2]->m_carbonylCarbon);
        const Vec3 ca2 = PositionOf(*chain[2]->m_alphaCarbon);
        // The free end at the carbonyl carbon follows the same rule, with C in the place of N.
        const Vec3 beyondC = cEnd + 3.0 * Unit(cEnd - ca2);
        EXPECT_LT(Length(0.5 * (last.a1 + last.b1) - 0.5 * (ca2 + beyondC)), 1e-9);
        EXPECT_NEAR(Length(first.a0 - first.b0) / 2.0, 0.4, 1e-9);
        EXPECT_NEAR(Length(last.a1 - last.b1) / 2.0, 0.4, 1e-9);
        EXPECT_NEAR(Length(middle.a0 - middle.b0) / 2.0, c.inner, 1e-9) << c.structure;
        EXPECT_NEAR(Length(middle.a1 - middle.b1) / 2.0, c.inner, 1e-9) << c.structure;
        // Neighbouring sections meet edge to edge.
        EXPECT_LT(Length(first.a1 - middle.a0) * Length(first.a1 - middle.b0), 1e-9);
    }
}

TEST_F(ResidueDrawing, EachSectionKeepsItsEdgesOnTheirSidesAndJoinsEdgeToEdge)
{
    // Helix, sheet and coil torsions, the strand's carbonyls alternating
    // from residue to residue.
    struct CCase
    {
        const char* what;
        double phi, psi;
        int structure;
    };
    const CCase cases[] = {{"alpha helix", -57.0, -47.0, 1},
                           {"beta strand", -120.0, 120.0, 2},
                           {"extended coil", -150.0, 150.0, 0},
                           {"left-handed turn", 60.0, 40.0, 3},
                           {"polyproline", -75.0, 145.0, 0}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment fragment;
        const auto chain = BuildChain(fragment, 8, c.phi, c.psi, c.structure);
        // One slot per residue, filled before anything is compared, because each section is
        // checked against the one after it.
        std::vector<CRibbonSection> sections(chain.size());
        for (std::size_t i = 0; i < chain.size(); ++i)
            ASSERT_TRUE(chain[i]->RibbonSection(sections[i]));
        for (std::size_t i = 0; i < sections.size(); ++i) {
            SCOPED_TRACE(i);
            const CRibbonSection& s = sections[i];
            // No half twist inside a section: the a-edge stays on its side.
            EXPECT_GT(Dot(s.a0 - s.b0, s.a1 - s.b1), 0.0);
            if (i + 1 < sections.size()) {
                const CRibbonSection& next = sections[i + 1];
                // The a-edge must meet the next a-edge and not the b-edge; swapped edges would
                // cross the ribbon between two residues.
                EXPECT_LT(Length(s.a1 - next.a0), 1e-9);
                EXPECT_LT(Length(s.b1 - next.b0), 1e-9);
            }
        }
    }
}

namespace {
// Compares with == and no tolerance, so a section reached by another route must have identical
// values.
bool SameSection(const CRibbonSection& x, const CRibbonSection& y)
{
    return x.a0 == y.a0 && x.b0 == y.b0 && x.a1 == y.a1 && x.b1 == y.b1 && x.ta0 == y.ta0 &&
           x.tb0 == y.tb0 && x.ta1 == y.ta1 && x.tb1 == y.tb1;
}

// The residues' sections in the given order of the residues.
std::vector<CRibbonSection> Sections(const std::vector<CPeptide*>& chain,
                                     const std::vector<std::size_t>& order)
{
    // Results are stored by residue and not by the order of the requests, so runs in different
    // orders can be compared directly.
    std::vector<CRibbonSection> sections(chain.size());
    for (std::size_t i : order)
        EXPECT_TRUE(chain[i]->RibbonSection(sections[i])) << i;
    return sections;
}

std::vector<std::size_t> Order(std::size_t count, bool backwards)
{
    std::vector<std::size_t> order(count);
    // For a count of 3, backwards gives 2, 1, 0.
    for (std::size_t i = 0; i < count; ++i)
        order[i] = backwards ? count - 1 - i : i;
    return order;
}

// Returns void because the assert macro needs that. When the sizes differ the helper returns
// early, before indexing, and the calling test goes on.
void ExpectSameSections(const std::vector<CRibbonSection>& x, const std::vector<CRibbonSection>& y)
{
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_TRUE(SameSection(x[i], y[i])) << "residue " << i;
}

// Turns a residue's carbonyl oxygen to the other side of its carbon.
void TurnCarbonyl(CPeptide& residue)
{
    const Vec3 c = PositionOf(*residue.m_carbonylCarbon);
    const Vec3 o = PositionOf(*residue.m_carbonylOxygen);
    // Mirrors the oxygen through the carbon: the bond keeps its length but points the other way.
    const Vec3 turned = c - (o - c);
    residue.m_carbonylOxygen->SetPosition(turned.data());
}
} // namespace

TEST_F(ResidueDrawing, ARibbonPassGivesEachSectionTheSideTheWalkFromTheChainStartGives)
{
    // Long chains, so that the sides far along follow from many turns, and
    // a chain closed on itself, whose walk goes round back to its start.
    struct CCase
    {
        const char* what;
        int residues;
        double phi, psi;
        bool closed;
    };
    const CCase cases[] = {{"beta strand", 80, -120.0, 120.0, false},
                           {"alpha helix", 80, -57.0, -47.0, false},
                           {"polyproline", 80, -75.0, 145.0, false},
                           {"cyclic strand", 12, -120.0, 120.0, true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment fragment;
        const auto chain = BuildChain(fragment, c.residues, c.phi, c.psi, 2);
        // Links the last C to the first N whatever their distance, since the walk along the chain
        // follows links.
        if (c.closed)
            fragment.AddNamedLink("", chain.back()->m_carbonylCarbon, chain.front()->m_nitrogen, 1);
        // Computed outside a pass, these sections are the reference for the others.
        const auto walked = Sections(chain, Order(chain.size(), false));
        for (const bool backwards : {false, true}) {
            // The pass lives for one round of the loop, so the backward round starts without any
            // sides kept from the forward one. Going backwards asks for the last residue first,
            // whose side depends on the whole chain before it.
            const CRibbonPass pass(fragment.m_metas);
            ExpectSameSections(Sections(chain, Order(chain.size(), backwards)), walked);
            // Asked again inside the pass, the kept sides give the same.
            ExpectSameSections(Sections(chain, Order(chain.size(), !backwards)), walked);
        }
    }
}

TEST_F(ResidueDrawing, AfterARibbonPassTheSectionsFollowTheModelAsItIsThen)
{
    // Turning the first carbonyl flips the side of every residue after it;
    // a twin chain that never saw a pass tells what the sections must be.
    CFragment fragment, twin;
    // Two chains built from the same numbers, so any difference later comes from the turned
    // carbonyl or from sides that were kept too long.
    const auto chain = BuildChain(fragment, 30, -120.0, 120.0, 2);
    const auto twinChain = BuildChain(twin, 30, -120.0, 120.0, 2);
    const auto order = Order(chain.size(), false);
    std::vector<CRibbonSection> before;
    {
        // The inner scope ends the pass before the model changes; sides kept in a pass hold for
        // the model as it was when they were found.
        const CRibbonPass pass(fragment.m_metas);
        before = Sections(chain, order);
    }
    TurnCarbonyl(*chain.front());
    TurnCarbonyl(*twinChain.front());
    const auto expected = Sections(twinChain, order);
    // Shows that the turn really reaches the last residue; without this the comparisons after it
    // could succeed on an unchanged chain.
    EXPECT_FALSE(SameSection(expected.back(), before.back()));
    ExpectSameSections(Sections(chain, order), expected);
    // A second pass over the same residues must work from the turned carbonyl, not from what the
    // first pass kept.
    const CRibbonPass pass(fragment.m_metas);
    ExpectSameSections(Sections(chain, order), expected);
}

TEST_F(ResidueDrawing, RibbonsDrawnInAPassAreThoseDrawnOutsideIt)
{
    // Vertex for vertex and in order, so that an edge taken on the wrong
    // side shows; drawn forwards and backwards, with helix and strand parts.
    CFragment fragment;
    // Residues 4 to 7 become helix between two strand parts, so sections of different width meet
    // inside the drawn chain.
    const auto chain = BuildChain(fragment, 12, -120.0, 120.0, 2);
    for (std::size_t i = 4; i < 8; ++i)
        chain[i]->m_secondaryStructure = 1;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view is widened to hold the long chain, because feedback mode returns nothing for what
    // is clipped away.
    glOrtho(-10, 50, -30, 30, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    const auto vertices = [&](const std::vector<std::size_t>& order) {
        // Holds one flat list of x, y and z per polygon, in drawing order, so the comparison also
        // fails when vertices are swapped within a polygon.
        std::vector<std::vector<float>> drawn;
        for (const auto& p : Polygons([&] {
                 for (std::size_t i : order)
                     chain[i]->Draw(0, MODEL_RIBBONS);
             })) {
            drawn.emplace_back();
            for (const auto& v : p.m_vertices)
                drawn.back().insert(drawn.back().end(), {v.m_x, v.m_y, v.m_z});
        }
        return drawn;
    };
    for (const bool backwards : {false, true}) {
        const auto order = Order(chain.size(), backwards);
        // Must be taken before the pass below begins.
        const auto outside = vertices(order);
        // Guards against comparing two empty or nearly empty drawings.
        ASSERT_GT(outside.size(), chain.size());
        const CRibbonPass pass(fragment.m_metas);
        EXPECT_EQ(vertices(order), outside) << (backwards ? "backwards" : "forwards");
        EXPECT_EQ(vertices(order), outside) << "again in the same pass";
    }
}

TEST_F(ResidueDrawing, ANeighbourWithoutItsCarbonylOxygenStopsTheRibbon)
{
    CFragment fragment;
    const auto chain = BuildChain(fragment, 3, -120.0, 120.0, 0);
    // The middle residue needs the oxygen of the one after it for its section and now gets none,
    // though its own atoms are complete. The first residue, whose neighbour is intact, still
    // draws.
    chain[2]->m_carbonylOxygen = nullptr;
    CRibbonSection section;
    EXPECT_FALSE(chain[1]->RibbonSection(section));
    EXPECT_TRUE(Polygons([&] { chain[1]->Draw(0, MODEL_RIBBONS); }).empty());
    EXPECT_FALSE(Polygons([&] { chain[0]->Draw(0, MODEL_RIBBONS); }).empty());
}

TEST_F(ResidueDrawing, FreeValenceEndPiecesTakeTheirColourAndSubNames)
{
    CFragment fragment;
    const auto chain = BuildChain(fragment, 1, -120.0, 120.0, 0);
    CPeptide& peptide = *chain[0];
    const Vec3 n = PositionOf(*peptide.m_nitrogen);
    // A hydrogen 1.0 from the nitrogen that is not made part of the residue; the link in the next
    // line is what makes it the free valence.
    CCenter* pValence = fragment.AddNamedAtom("H", 1, 1, 1, n[0] - 1.0, n[1], n[2]);
    fragment.AddNamedLink("", peptide.m_nitrogen, pValence, 1);
    ASSERT_EQ(peptide.NValence(), pValence);
    ASSERT_EQ(peptide.CValence(), nullptr);
    glOrtho(-3, 3, -3, 3, -10, 10);
    glTranslated(-1.0, 0.0, 0.0);
    // These are references into the global colour table, so writing them changes the colours for
    // later tests too. The saved values are put back at the end.
    uint32_t& valence = g_colorTable.m_entries[CColorTable::kValence].m_color;
    uint32_t& ribbon = g_colorTable.m_entries[CColorTable::kRibbon].m_color;
    const uint32_t savedValence = valence, savedRibbon = ribbon;
    valence = 0xFF00FF00; // green (bytes red, green, blue, alpha)
    ribbon = 0xFF0000FF;  // red
    // Collects the distinct colours of the polygons, taken from the first vertex and scaled back
    // from 0..1 to bytes.
    auto colours = [&](uint32_t pass) {
        std::set<std::array<int, 3>> found;
        for (const auto& p : Polygons([&] { peptide.Draw(pass, MODEL_RIBBONS); }))
            found.insert({static_cast<int>(p.m_vertices[0].m_rgba[0] * 255 + 0.5f),
                          static_cast<int>(p.m_vertices[0].m_rgba[1] * 255 + 0.5f),
                          static_cast<int>(p.m_vertices[0].m_rgba[2] * 255 + 0.5f)});
        return found;
    };
    // Outside the current fragment's pass the end piece is white; in that pass it takes the
    // valence colour, here green. The rest of the ribbon is red in both.
    EXPECT_EQ(colours(0), (std::set<std::array<int, 3>>{{255, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(colours(PASS_CURRENT_FRAGMENT),
              (std::set<std::array<int, 3>>{{255, 0, 0}, {0, 255, 0}}));

    std::set<std::vector<GLuint>> names;
    GLint depth = -1;
    for (const auto& hit : Select([&] {
             peptide.Draw(0, MODEL_RIBBONS);
             // Read while selection mode is still on, right after Draw, so a name left on the
             // stack would show as a depth above 0.
             glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
         }))
        names.insert(hit.m_names);
    EXPECT_EQ(depth, 0);
    const GLuint handle = peptide.SelectionHandle();
    // The class is a 64-bit value and a GL name has 32 bits, so it goes on the stack as a low and
    // a high half, followed by the residue's handle and a sub-name.
    const auto classLow = static_cast<GLuint>(QV_PEPTIDE);
    const auto classHigh = static_cast<GLuint>(QV_PEPTIDE >> 32);
    // Sub-name 1 marks the piece at the nitrogen end and 0 the ribbon itself. Sub-name 2 belongs
    // to the carbonyl end, which has no free valence yet.
    EXPECT_TRUE(names.count({classLow, classHigh, handle, 1}) == 1);
    EXPECT_TRUE(names.count({classLow, classHigh, handle, 0}) == 1);
    EXPECT_EQ(names.count({classLow, classHigh, handle, 2}), 0u);

    // A free valence on the carbonyl carbon gives the carboxyl piece its name.
    const Vec3 c = PositionOf(*peptide.m_carbonylCarbon);
    CCenter* pEnd = fragment.AddNamedAtom("H", 1, 1, 1, c[0] + 1.0, c[1], c[2]);
    fragment.AddNamedLink("", peptide.m_carbonylCarbon, pEnd, 1);
    // Old hits are removed, so the name looked for below can only come from the new drawing.
    names.clear();
    for (const auto& hit : Select([&] { peptide.Draw(0, MODEL_RIBBONS); }))
        names.insert(hit.m_names);
    EXPECT_EQ(names.count({classLow, classHigh, handle, 2}), 1u);
    valence = savedValence;
    ribbon = savedRibbon;
}

TEST_F(ResidueDrawing, StylePrecedenceNameStackAndLighting)
{
    CFragment fragment;
    const auto chain = BuildChain(fragment, 3, -120.0, 120.0, 0);
    CPeptide& middle = *chain[1];
    glOrtho(-4, 4, -4, 4, -10, 10);
    glTranslated(-3.0, 0.0, 0.0);
    struct CCase
    {
        uint64_t display;
        bool polygons;
        bool lines;
    };
    // Ribbons win over beads and beads over lines: with all three set, polygons appear and no
    // lines. With no style nothing is drawn.
    const CCase cases[] = {
        {MODEL_RIBBONS, true, false},
        {MODEL_RIBBONS | MODEL_BEADS | MODEL_LINES, true, false},
        {MODEL_BEADS | MODEL_LINES, true, false},
        {MODEL_LINES, false, true},
        {0, false, false},
    };
    for (const CCase& c : cases) {
        EXPECT_EQ(!Polygons([&] { middle.Draw(0, c.display); }).empty(), c.polygons) << c.display;
        EXPECT_EQ(CountLines([&] { middle.Draw(0, c.display); }) > 0, c.lines) << c.display;
        // Turned on so that the check below can see whether Draw leaves lighting as it found it;
        // it goes off again before the next case.
        glEnable(GL_LIGHTING);
        GLint depth = -1;
        Select([&] {
            // Draw must also leave the name stack empty when the style draws nothing, as in the
            // last case.
            middle.Draw(0, c.display);
            glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
        });
        EXPECT_EQ(depth, 0) << c.display;
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << c.display;
        glDisable(GL_LIGHTING);
    }
    // The first residue of a chain draws no trace.
    EXPECT_EQ(CountLines([&] { chain[0]->Draw(0, MODEL_LINES); }), 0);
    // A peptide's trace covers the stretch from the residue before it, in 15 line segments, so the
    // last residue of the chain has one and the first has none.
    EXPECT_EQ(CountLines([&] { chain[2]->Draw(0, MODEL_LINES); }), 15);
}

TEST_F(ResidueDrawing, ColourRule)
{
    // Chain 3 and structure 2 are the indices of the colours expected from the chain and structure
    // tables.
    CPeptide peptide("ALA1", 3, 1, "ALA", 0);
    peptide.m_aminoAcid = CPeptide::AminoAcidCode("ALA");
    peptide.m_secondaryStructure = 2;
    const uint32_t type = 0xFF123456;
    struct CCase
    {
        uint32_t own;
        uint64_t display;
        uint32_t expected;
    };
    const auto& table = g_colorTable;
    // A non-zero colour of its own wins over the flags. After it come the residue type, the
    // secondary structure and the chain; without any of these flags, or with monochrome, the
    // general ribbon colour is used.
    const CCase cases[] = {
        {0, MODEL_BY_RESIDUE | MODEL_BY_STRAND, type},
        {0, MODEL_BY_SECONDARY | MODEL_BY_STRAND, table.m_structureColors[2].m_color},
        {0, MODEL_BY_STRAND, table.m_chainColors[3].m_color},
        {0, MODEL_MONOCHROME, table.m_entries[CColorTable::kRibbon].m_color},
        {0, 0, table.m_entries[CColorTable::kRibbon].m_color},
        {0xFF0000FF, MODEL_BY_RESIDUE | MODEL_BY_SECONDARY, 0xFF0000FF},
    };
    for (const CCase& c : cases) {
        peptide.SetColor(c.own);
        EXPECT_EQ(ResidueColor(peptide, c.display, type), c.expected) << c.display;
    }
}

TEST_F(ResidueDrawing, AHelixCoversABandAroundItsAxis)
{
    CFragment fragment;
    const auto chain = BuildChain(fragment, 40, -57.0, -47.0, 1);
    // Centre the helix: its mean alpha-carbon position and axis direction.
    Vec3 mean = {0, 0, 0};
    // Adds each alpha carbon with weight 1/40, which gives the mean without a separate division.
    for (CPeptide* p : chain)
        mean = mean + (1.0 / chain.size()) * PositionOf(*p->m_alphaCarbon);
    // The direction from the first to the last alpha carbon is close to the axis, since 40
    // residues make the helix far longer than it is wide.
    const Vec3 axis =
        Unit(PositionOf(*chain.back()->m_alphaCarbon) - PositionOf(*chain.front()->m_alphaCarbon));
    // Look along y at the helix laid along x, 60 angstrom across.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-32, 32, -32, 32, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    const Vec3 x = {1, 0, 0};
    // The cross product is the line to turn about and the angle between the two vectors the amount
    // that lays the axis along x.
    const Vec3 turn = Cross(axis, x);
    // Rounding can push the dot product of two unit vectors slightly past 1, where std::acos would
    // return NaN.
    const double angle = std::acos(std::clamp(Dot(axis, x), -1.0, 1.0)) / kDegree;
    // An axis already along x gives a zero cross product, which is no line to rotate about.
    if (Length(turn) > 1e-9)
        glRotated(angle, turn[0], turn[1], turn[2]);
    // GL applies the last matrix call first, so the helix is moved to the origin before it is
    // turned.
    glTranslated(-mean[0], -mean[1], -mean[2]);
    Clear();
    glEnable(GL_DEPTH_TEST);
    for (CPeptide* p : chain)
        p->Draw(0, MODEL_RIBBONS);
    glDisable(GL_DEPTH_TEST);
    int inside = 0, outside = 0;
    std::set<int> columns;
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px) {
            const auto rgba = Pixel(px, py);
            // A black pixel is background; the test counts the others.
            if (rgba[0] + rgba[1] + rgba[2] == 0)
                continue;
            // Distinct columns measure how far the helix reaches along the window, regardless of
            // how thick it is there.
            columns.insert(px);
            (std::abs(py - kSize / 2) <= 6 ? inside : outside)++;
        }
    // 40 residues at 1.5 angstrom rise span 58 angstrom of the 64 across, a
    // band a few angstrom wide about the axis.
    EXPECT_GT(columns.size(), 50u);
    // Asks for about three filled pixels per column on average, at one pixel per angstrom; fewer
    // than a tenth as many may lie more than six pixels from the axis.
    EXPECT_GT(inside, kSize * 3);
    EXPECT_LT(outside, inside / 10);
}

namespace {
// A strand of nucleotides with only P, O5* and O3*: no base ring.
std::vector<CNucleotide*> BaselessStrand(CFragment& fragment, int count)
{
    std::vector<CNucleotide*> strand;
    for (int k = 0; k < count; ++k) {
        auto pResidue =
            std::make_unique<CNucleotide>("C" + std::to_string(k + 1), 1, k + 1, "C", 0);
        CNucleotide* p = pResidue.get();
        fragment.m_metas.push_back(std::move(pResidue));
        // Residues start at x = -5, -1, 3 and so on. Each O3* lies at x + 3 and the next P at x +
        // 4, so they are 1.0 apart, close enough for BondResidues to join them.
        const double x = 4.0 * k - 5.0;
        auto add = [&](const char* name, int element, double ax, double ay) {
            CCenter* pAtom = fragment.AddNamedAtom(name, element, 0, 0, ax, ay, 0.0);
            pAtom->AddChild(p);
            return pAtom;
        };
        // The drawing code uses these pointers, which are set here because no reader has filled
        // them.
        p->m_phosphorus = add("P", 15, x, 0.0);
        p->m_fivePrimeOxygen = add("O5*", 8, x + 1.0, 1.0);
        p->m_threePrimeOxygen = add("O3*", 8, x + 3.0, 0.0);
        strand.push_back(p);
    }
    CPDBDictionary dictionary;
    // The links from O3* to the next P are what NextResidue and PreviousResidue need to find the
    // neighbours.
    dictionary.BondResidues(fragment);
    return strand;
}

void ReadDnaFixture(CFragment& fragment)
{
    CStream stream;
    // In a helper the assert leaves just the helper. The caller then holds an empty fragment, and
    // its own check of the residue count stops the test.
    ASSERT_TRUE(stream.OpenFile(std::string(QUORVAT_TEST_DATA_DIR) + "/pdb/dna_fragment.pdb", "r"));
    CPDBDictionary dictionary;
    CMsgStack messages;
    ReadPDB(dictionary, stream, 1, fragment, messages);
}

std::vector<CNucleotide*> NucleotidesOf(const CFragment& fragment)
{
    std::vector<CNucleotide*> nucleotides;
    // m_metas can hold other kinds of objects, so the class is checked before the static_cast.
    for (const auto& pMeta : fragment.m_metas)
        if (pMeta->IsClass(QV_NUCLEOTIDE))
            nucleotides.push_back(static_cast<CNucleotide*>(pMeta.get()));
    return nucleotides;
}
} // namespace

TEST_F(ResidueDrawing, ANucleotideWithoutABaseRingDrawsBeadAndTraceButNoRibbon)
{
    CFragment fragment;
    const auto strand = BaselessStrand(fragment, 3);
    ASSERT_EQ(strand[1]->NextResidue(), strand[2]);
    ASSERT_EQ(strand[1]->PreviousResidue(), strand[0]);
    glOrtho(-8, 8, -8, 8, -10, 10);
    EXPECT_TRUE(Polygons([&] { strand[1]->Draw(0, MODEL_RIBBONS); }).empty());
    EXPECT_FALSE(Polygons([&] { strand[1]->Draw(0, MODEL_BEADS); }).empty());
    // A nucleotide's trace runs towards the next one, in 15 segments. That is the other way round
    // from peptides, where the first residue and not the last goes without.
    EXPECT_EQ(CountLines([&] { strand[1]->Draw(0, MODEL_LINES); }), 15);
    // The last nucleotide of a strand draws no trace.
    EXPECT_EQ(CountLines([&] { strand[2]->Draw(0, MODEL_LINES); }), 0);
    double tangent[3];
    ASSERT_TRUE(strand[1]->TraceTangent(tangent));
    EXPECT_NEAR(tangent[0], 6.0, 1e-9);
    CFragment single;
    const auto alone = BaselessStrand(single, 1);
    // With no neighbour there is no direction: the call returns false and still overwrites the
    // array, which held 6.0 from the call before, with zero.
    EXPECT_FALSE(alone[0]->TraceTangent(tangent));
    EXPECT_EQ(tangent[0], 0.0);
}

TEST_F(ResidueDrawing, NucleotideRibbonsNamesRungsAndHighlight)
{
    CFragment fragment;
    ReadDnaFixture(fragment);
    const auto nucleotides = NucleotidesOf(fragment);
    // Also catches a fixture that could not be read; the loop below would otherwise run zero times
    // and succeed.
    ASSERT_EQ(nucleotides.size(), 8u);
    glOrtho(-40, 40, -40, 40, -40, 40);
    for (CNucleotide* p : nucleotides) {
        const auto plain = Polygons([&] { p->Draw(0, MODEL_RIBBONS); });
        EXPECT_FALSE(plain.empty()) << p->m_name;
        const auto rungs = Polygons([&] { p->Draw(0, MODEL_RIBBONS | MODEL_BASE_RUNGS); });
        // The base rungs come in addition to the ribbon, so the polygon count must grow.
        EXPECT_GT(rungs.size(), plain.size()) << p->m_name;
        GLint depth = -1;
        std::set<std::vector<GLuint>> names;
        for (const auto& hit : Select([&] {
                 p->Draw(0, MODEL_RIBBONS);
                 glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
             }))
            names.insert(hit.m_names);
        EXPECT_EQ(depth, 0);
        // The names are class low, class high and handle. There is no sub-name as on a peptide,
        // and the set comparison allows no other hit.
        const std::vector<GLuint> expected = {static_cast<GLuint>(QV_NUCLEOTIDE),
                                              static_cast<GLuint>(QV_NUCLEOTIDE >> 32),
                                              p->SelectionHandle()};
        EXPECT_EQ(names, (std::set<std::vector<GLuint>>{expected})) << p->m_name;
    }
    CNucleotide& first = *nucleotides[0];
    const std::size_t plain = Polygons([&] { first.Draw(0, MODEL_RIBBONS); }).size();
    // The pick mark makes Draw add a highlight after the ribbon; it is cleared at once so that
    // nothing later sees it.
    first.m_pick = 1;
    const auto picked = Polygons([&] { first.Draw(0, MODEL_RIBBONS); });
    first.m_pick = 0;
    EXPECT_GT(picked.size(), plain);
    const uint32_t pick = g_colorTable.m_entries[CColorTable::kPickColor].m_color;
    // The highlight comes last, so the last polygon carries the pick colour. Red is the lowest
    // byte of the stored colour and green the next one.
    const auto& last = picked.back().m_vertices[0].m_rgba;
    EXPECT_EQ(static_cast<uint32_t>(last[0] * 255 + 0.5f), pick & 0xFF);
    EXPECT_EQ(static_cast<uint32_t>(last[1] * 255 + 0.5f), (pick >> 8) & 0xFF);
}

TEST_F(ResidueDrawing, APickedPeptideRibbonIsCoveredByAWiderStippledSlab)
{
    CFragment fragment;
    const auto chain = BuildChain(fragment, 3, -120.0, 120.0, 0);
    glOrtho(-4, 4, -4, 4, -10, 10);
    glTranslated(-3.0, 0.0, 0.0);
    CPeptide& middle = *chain[1];
    const std::size_t plain = Polygons([&] { middle.Draw(0, MODEL_RIBBONS); }).size();
    middle.m_pick = 1;
    const std::size_t picked = Polygons([&] { middle.Draw(0, MODEL_RIBBONS); }).size();
    // The cover has as many polygons as the ribbon itself, so the count doubles exactly.
    EXPECT_EQ(picked, 2 * plain);
    // Lighting is on before this draw so that the checks can tell that the highlight restores it
    // and switches the stipple pattern off again.
    glEnable(GL_LIGHTING);
    middle.Draw(0, MODEL_RIBBONS);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // A picked bead or trace is drawn in the pick colour.
    const uint32_t pick = g_colorTable.m_entries[CColorTable::kPickColor].m_color;
    // Off again, since lit colours would not equal the pick colour.
    glDisable(GL_LIGHTING);
    for (const auto& p : Feedback([&] { middle.Draw(0, MODEL_LINES); }))
        EXPECT_EQ(static_cast<uint32_t>(p.m_vertices[0].m_rgba[0] * 255 + 0.5f), pick & 0xFF);
    middle.m_pick = 0;
}

TEST_F(ResidueDrawing, ABDnaDuplexFromTheTemplatesCoversItsAxis)
{
    // Twelve pairs placed as the builder places them: residue j of a strand
    // turned by -36 j degrees about z and moved -3.38 j along z, the partner
    // strand from the complementary template turned half a turn about x.
    const auto& templates = CFragmentLibrary::Instance().m_nucleotideTemplates;
    constexpr int kBHelix = 6;
    // Bases are numbered from 1, so entry 0 of partner is unused. Partner maps 1 to 3 and 2 to 4
    // and back, which pairs A with T and G with C.
    const int bases[12] = {1, 2, 3, 4, 1, 1, 2, 3, 4, 4, 2, 3}; // A G T C
    const int partner[5] = {0, 3, 4, 1, 2};
    std::vector<std::unique_ptr<CFragment>> residues;
    for (int j = 0; j < 12; ++j) {
        for (int strand = 0; strand < 2; ++strand) {
            const int base = strand == 0 ? bases[j] : partner[bases[j]];
            auto pCopy = std::make_unique<CFragment>();
            // Works on a copy because the templates belong to the shared library. The key is the
            // base number plus 6, so the four bases use templates 7 to 10.
            pCopy->Assign(*templates.at(base + kBHelix));
            if (strand == 1) {
                // Turns y and z around. It comes before the screw step, so both strands then move
                // the same way along z; flipped afterwards, the partner would run off towards
                // positive z.
                const double flip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
                pCopy->Transform(flip);
            }
            // Ten steps of 36 degrees make one full turn, so residue 10 lies above residue 0 along
            // the axis.
            const double angle = -36.0 * j * kDegree;
            const double c = std::cos(angle), sn = std::sin(angle);
            // The last four numbers are the translation: the matrix is stored column by column.
            // Residue 11 ends up at z = -3.38 * 11 = -37.18.
            const double screw[16] = {c, sn, 0, 0, -sn, c, 0, 0, 0, 0, 1, 0, 0, 0, -3.38 * j, 1};
            pCopy->Transform(screw);
            residues.push_back(std::move(pCopy));
        }
    }
    // The axis (z) runs across the window.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-32, 32, -32, 32, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glRotated(90.0, 0.0, 1.0, 0.0); // looking along x: model z across, y up
    // Residues run from z = 0 down to -37.18; adding 3.38 * 5.5 = 18.59 puts the middle of the
    // duplex at the window centre.
    glTranslated(0.0, 0.0, 3.38 * 5.5);
    Clear();
    glEnable(GL_DEPTH_TEST);
    int drawn = 0;
    for (const auto& pFragment : residues)
        for (CNucleotide* p : NucleotidesOf(*pFragment)) {
            p->Draw(0, MODEL_RIBBONS | MODEL_BASE_RUNGS);
            ++drawn;
        }
    glDisable(GL_DEPTH_TEST);
    // Twelve pairs of two: each template must contribute exactly one nucleotide.
    EXPECT_EQ(drawn, 24);
    // The band of eleven pixels either side of the centre row matches the half width of the
    // duplex; pixels beyond it count as outside.
    int inside = 0, outside = 0;
    std::set<int> columns;
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px) {
            const auto rgba = Pixel(px, py);
            if (rgba[0] + rgba[1] + rgba[2] == 0)
                continue;
            columns.insert(px);
            (std::abs(py - kSize / 2) <= 11 ? inside : outside)++;
        }
    // About 40 angstrom of helix, 20 across; the residues are not joined, so
    // each draws its own short section and its rung.
    EXPECT_GT(columns.size(), 30u);
    EXPECT_GT(inside, 60);
    EXPECT_LT(outside, inside / 10);
}
