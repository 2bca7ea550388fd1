// The 3-D view as a user meets it: large molecules opened from files fit the
// view, a click on an atom's centre picks the atom, and labels stay readable
// in a picture exported on white.
#include "../window/MainWindowFixture.h"
#include "core/model/Center.h"
#include "core/model/DrawLabels.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"
#include "gui/view/GLWorkspace.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kBallAndSpoke = 0x8;
constexpr uint32_t kStyleBits = 0x0F40003F;
constexpr uint32_t kLabelsShown = 0x80;

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
}

std::string PdbAtom(int serial, const char* name, int residue, const double p[3],
                    const char* element)
{
    char line[96];
    std::snprintf(line, sizeof line,
                  "ATOM  %5d %-4s GLY A%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n", serial,
                  name, residue, p[0], p[1], p[2], element);
    return line;
}

// A small protein of our own: forty glycines wound on a helix, 160 atoms, so
// that it opens in the residue display.
std::string SmallProteinPdb()
{
    struct CBackboneAtom
    {
        const char* name;
        const char* element;
        double radial, turn, rise; // about the helix axis
    };
    const CBackboneAtom kAtoms[] = {{" N  ", " N", 1.55, 0.00, 0.00},
                                    {" CA ", " C", 2.30, 0.45, 0.40},
                                    {" C  ", " C", 1.65, 0.95, 0.95},
                                    {" O  ", " O", 2.40, 1.20, 2.00}};
    std::string text = "HEADER    TEST PROTEIN\n";
    int serial = 1;
    for (int r = 0; r < 40; ++r) {
        const double base = r * 100.0 * kPi / 180.0;
        for (const CBackboneAtom& atom : kAtoms) {
            const double angle = base + atom.turn;
            const double p[3] = {atom.radial * std::cos(angle), atom.radial * std::sin(angle),
                                 1.5 * r + atom.rise};
            text += PdbAtom(serial++, atom.name, r + 1, p, atom.element);
        }
    }
    return text + "END\n";
}

// A carbon chain of 2,000 atoms coiled in three dimensions: bonds of 1.54,
// angles of 112 degrees and torsions from a fixed pseudo-random sequence.
std::string CoiledChainXyz()
{
    constexpr int kAtoms = 2000;
    constexpr double kBond = 1.54;
    constexpr double kAngle = 112.0 * kPi / 180.0;
    const double torsions[] = {180.0, 60.0, 180.0, -60.0, 180.0, 180.0, 60.0, -60.0, 180.0};
    std::vector<std::array<double, 3>> p = {{0, 0, 0}, {kBond, 0, 0}, {kBond * 1.37, kBond, 0}};
    const auto sub = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    const auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    };
    const auto unit = [](std::array<double, 3> a) {
        const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        return std::array<double, 3>{a[0] / n, a[1] / n, a[2] / n};
    };
    unsigned seed = 12345;
    while (p.size() < kAtoms) {
        seed = seed * 1103515245u + 12345u;
        const double torsion = torsions[(seed >> 16) % std::size(torsions)] * kPi / 180.0;
        const auto& a = p[p.size() - 3];
        const auto& b = p[p.size() - 2];
        const auto& c = p[p.size() - 1];
        const auto bc = unit(sub(c, b));
        const auto n = unit(cross(sub(b, a), bc));
        const auto m = cross(n, bc);
        const double d[3] = {-kBond * std::cos(kAngle),
                             kBond * std::sin(kAngle) * std::cos(torsion),
                             kBond * std::sin(kAngle) * std::sin(torsion)};
        std::array<double, 3> next{};
        for (int k = 0; k < 3; ++k)
            next[k] = c[k] + bc[k] * d[0] + m[k] * d[1] + n[k] * d[2];
        p.push_back(next);
    }
    std::string text = std::to_string(kAtoms) + "\ncoiled chain\n";
    char line[96];
    for (const auto& q : p) {
        std::snprintf(line, sizeof line, "C %.4f %.4f %.4f\n", q[0], q[1], q[2]);
        text += line;
    }
    return text;
}

// Widget pixel (y downward) of a point of the molecule as the last frame drew
// it: the scene's model-view, then the projection the view stored.
QPointF Project(const CGLWorkspace& view, const CMolecule& molecule, const double point[3])
{
    double m[16];
    molecule.GetViewMatrix(m);
    double eye[4];
    for (int i = 0; i < 3; ++i)
        eye[i] = view.m_viewScale *
                 (m[i] * point[0] + m[4 + i] * point[1] + m[8 + i] * point[2] + m[12 + i]);
    eye[2] -= 28.0;
    eye[3] = 1.0;
    const double* proj = g_pCurrentGLContext->m_projection;
    double clip[4];
    for (int i = 0; i < 4; ++i)
        clip[i] = proj[i] * eye[0] + proj[4 + i] * eye[1] + proj[8 + i] * eye[2] + proj[12 + i];
    const double x = (clip[0] / clip[3] + 1.0) / 2.0 * view.width();
    const double y = (clip[1] / clip[3] + 1.0) / 2.0 * view.height();
    return {x, view.height() - y};
}

int CountPixelsUnlike(const QImage& image, uint32_t packed)
{
    const QColor colour(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() != colour.rgb())
                ++count;
    return count;
}

double Luma(const QColor& c)
{
    return (0.3 * c.red() + 0.59 * c.green() + 0.11 * c.blue()) / 255.0;
}

// The main window on screen, with the program's support files (the font of
// the view's labels).
class CSceneTest : public CMainWindowFixture
{
protected:
    CSceneTest() : CMainWindowFixture(QUORVAT_SUPPORT_DIR) {}

    void SetUp() override
    {
        Window().resize(640, 480);
        Window().show();
        QApplication::processEvents();
        m_pView = Window().GLWorkspace();
    }

    QImage Frame() { return m_pView->grabFramebuffer(); }

    CGLWorkspace* m_pView = nullptr;
    CTempDir m_files;
};

// ---- the fit of a molecule opened from a file ----

struct CFitCase
{
    const char* file;
    std::string (*text)();
    int minimumAtoms;
};

std::string LongSmiles()
{
    // 1,000 carbons with their hydrogens: 3,002 atoms.
    return std::string(1000, 'C') + " long alkane\n";
}

class CFitTest : public CSceneTest, public ::testing::WithParamInterface<CFitCase>
{};

TEST_P(CFitTest, AnOpenedMoleculeLiesWhollyInsideTheViewAndFillsIt)
{
    const CFitCase& c = GetParam();
    const std::string path = m_files.Path() + "/" + c.file;
    WriteText(path, c.text());
    ASSERT_TRUE(g_pSession->OpenFile(path));
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    ASSERT_NE(pDocument, nullptr);
    CMolecule* pMolecule = pDocument->GetFocus();
    ASSERT_NE(pMolecule, nullptr);
    ASSERT_GE(pMolecule->NumberOfAtoms(), c.minimumAtoms);

    const QImage frame = Frame();
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (const auto& pAtom : pMolecule->m_geometry.m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        const QPointF at = Project(*m_pView, *pMolecule, p);
        left = std::min(left, at.x());
        right = std::max(right, at.x());
        top = std::min(top, at.y());
        bottom = std::max(bottom, at.y());
    }
    const QRectF box(QPointF(left, top), QPointF(right, bottom));
    const QRectF viewport(0, 0, m_pView->width(), m_pView->height());
    EXPECT_TRUE(viewport.contains(box)) << "atoms span " << box.left() << ".." << box.right()
                                        << " x " << box.top() << ".." << box.bottom();
    const double smaller = std::min(viewport.width(), viewport.height());
    EXPECT_GE(std::max(box.width(), box.height()), smaller / 3.0);
    EXPECT_GT(CountPixelsUnlike(frame, g_colorTable.m_entries[CColorTable::kBackground].m_color),
              100);
}

INSTANTIATE_TEST_SUITE_P(LargeMolecules, CFitTest,
                         ::testing::Values(CFitCase{"protein.pdb", SmallProteinPdb, 160},
                                           CFitCase{"chain.xyz", CoiledChainXyz, 2000},
                                           CFitCase{"alkane.smi", LongSmiles, 3000}),
                         [](const ::testing::TestParamInfo<CFitCase>& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

TEST_F(CSceneTest, AProteinOpensWithItsAtomsShown)
{
    const std::string path = m_files.Path() + "/protein.pdb";
    WriteText(path, SmallProteinPdb());
    ASSERT_TRUE(g_pSession->OpenFile(path));
    const CMolecule* pMolecule = CQuorSession::CurrentDocument()->GetFocus();
    ASSERT_FALSE(pMolecule->m_geometry.m_metas.empty()); // read with its residues
    EXPECT_NE(pMolecule->m_geometry.m_displayModel & kStyleBits, 0x20u);
    // Every atom of the chain is drawn: none hides behind a ribbon that
    // does not exist.
    const QImage frame = Frame();
    int shown = 0;
    for (const auto& pAtom : pMolecule->m_geometry.m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        const QPoint at = Project(*m_pView, *pMolecule, p).toPoint();
        const uint32_t background = g_colorTable.m_entries[CColorTable::kBackground].m_color;
        const QColor colour(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF);
        if (frame.rect().contains(at) && frame.pixelColor(at).rgb() != colour.rgb())
            ++shown;
    }
    EXPECT_GE(shown, 150);
}

TEST(FitViewScale, ShrinksLargeScenesOnlyAndKeepsThemInsideTheProjection)
{
    EXPECT_EQ(FitViewScale(0.0, false), 1.0);
    EXPECT_EQ(FitViewScale(3.0, false), 1.0);
    EXPECT_DOUBLE_EQ(FitViewScale(70.0, false), 0.1);
    // In perspective the scene's sphere stays inside the 12.5-degree cone.
    const double scale = FitViewScale(100.0, true);
    EXPECT_LE(100.0 * scale / 28.0, std::sin(0.21816615649305557) + 1e-12);
    EXPECT_GT(100.0 * scale / 28.0, 0.99 * std::sin(0.21816615649305557));
}

// ---- picks in ball and spoke ----

// Heavy atoms only: a chain whose bonds run steeply towards the viewer, yet
// with no sphere over another atom's centre.  At the view scale of the test a
// click on the middle carbon meets the bond to the front carbon nearer than
// the sphere's front.
const char* const kTiltedXyz = "3\ntilted\n"
                               "C 0.00 0.00 0.00\n"
                               "C 0.50 0.00 1.50\n"
                               "N -0.55 -0.25 -1.40\n";

TEST_F(CSceneTest, AClickOnAnAtomsCentrePicksThatAtom)
{
    CQuorDoc* pDocument = XyzDocument({kTiltedXyz});
    CMolecule* pMolecule = pDocument->GetFocus();
    pMolecule->m_geometry.ClearOptions(kStyleBits, 0);
    pMolecule->m_geometry.SetOptions(kBallAndSpoke, 0);
    ASSERT_EQ(pMolecule->m_geometry.m_links.size(), pMolecule->m_geometry.m_atoms.size() - 1);
    m_pView->m_viewScale = 4.0;
    (void)Frame();
    for (const auto& pAtom : pMolecule->m_geometry.m_atoms) {
        SCOPED_TRACE(pAtom->GetName());
        double p[3];
        pAtom->GetPosition(p);
        const QPoint at = Project(*m_pView, *pMolecule, p).toPoint();
        m_pView->Pick(0x1, at, false);
        ASSERT_EQ(pMolecule->m_geometry.m_stack.Count(), 1);
        EXPECT_EQ(pMolecule->m_geometry.m_stack.Entity(1), pAtom.get());
        pMolecule->m_geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    }
    // A bond is still picked at its middle.
    const CLink& bond = *pMolecule->m_geometry.m_links.front();
    double a[3], b[3];
    bond.AtomA()->GetPosition(a);
    bond.AtomB()->GetPosition(b);
    const double middle[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    m_pView->Pick(0x1, Project(*m_pView, *pMolecule, middle).toPoint(), false);
    ASSERT_EQ(pMolecule->m_geometry.m_stack.Count(), 1);
    EXPECT_EQ(pMolecule->m_geometry.m_stack.Entity(1), &bond);
}

// ---- labels against the picture's background ----

TEST(LabelColor, TheLabelEntryUnlessItIsLostOnTheBackground)
{
    CColorEntry& label = g_colorTable.m_entries[CColorTable::kLabel];
    CColorEntry& background = g_colorTable.m_entries[CColorTable::kBackground];
    const uint32_t savedLabel = label.m_color;
    const uint32_t savedBackground = background.m_color;
    struct Case
    {
        uint32_t label, background, drawn;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0xFF888815, 0xFFFFFFFF}, // white on the default teal
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}, // white on white: black
        {0xFF00FFFF, 0xFFFFFFFF, 0xFF000000}, // yellow on white: black
        {0xFF000000, 0xFF101010, 0xFFFFFFFF}, // black on near black: white
        {0xFF0000FF, 0xFFFFFFFF, 0xFF0000FF}, // red on white stays red
        {0xFF202020, 0xFFFFFFFF, 0xFF202020}, // dark grey on white stays
    };
    for (const Case& c : cases) {
        label.m_color = c.label;
        background.m_color = c.background;
        EXPECT_EQ(g_colorTable.LabelColor(), c.drawn)
            << std::hex << c.label << " on " << c.background;
    }
    label.m_color = savedLabel;
    background.m_color = savedBackground;
}

// The pixels that differ between two pictures of one size.
std::vector<QColor> ChangedPixels(const QImage& before, const QImage& after)
{
    std::vector<QColor> changed;
    if (before.size() != after.size())
        return changed;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed.push_back(after.pixelColor(x, y));
    return changed;
}

TEST_F(CSceneTest, LabelsContrastWithTheBackgroundOfThePictureBeingMade)
{
    CQuorDoc* pDocument = XyzDocument({kTiltedXyz});
    CMolecule* pMolecule = pDocument->GetFocus();
    m_pView->m_viewScale = 3.0;
    // The same rectangle for every capture, so that they line up.
    m_pView->m_rubberBand =
        QRect(QPoint(4, 4), QPoint(m_pView->width() - 5, m_pView->height() - 5));
    const QImage plainPicture = m_pView->GetHighRezImage(2);
    const QImage plainScreen = Frame();
    pMolecule->m_geometry.SetOptions(kLabelsShown | kLabelAtomName, 0);
    const QImage labelledPicture = m_pView->GetHighRezImage(2);
    const QImage labelledScreen = Frame();

    // On the white picture the labels are dark.
    const std::vector<QColor> onPicture = ChangedPixels(plainPicture, labelledPicture);
    const auto dark = std::count_if(onPicture.begin(), onPicture.end(),
                                    [](const QColor& c) { return Luma(c) < 0.4; });
    EXPECT_GT(dark, 20) << onPicture.size() << " pixels changed";
    // On the screen's teal they keep the label colour, white.
    const std::vector<QColor> onScreen = ChangedPixels(plainScreen, labelledScreen);
    const auto light = std::count_if(onScreen.begin(), onScreen.end(),
                                     [](const QColor& c) { return Luma(c) > 0.8; });
    EXPECT_GT(light, 20) << onScreen.size() << " pixels changed";
}

} // namespace
