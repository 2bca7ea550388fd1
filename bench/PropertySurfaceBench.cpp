// The surface page, offscreen: one refresh of the page for a picked
// potential-mapped surface of 200,000 triangles beside the graphics getters it
// asks called directly, the goal being within 1.2x; and its "Reset" with the
// document's global-surfaces switch on over 50 molecules holding a surface of
// that name beside CGraphics::SetPropertyRange called directly on each of the
// 50, the goal being within 1.5x.  A plain main printing times and ratios.
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/surfaces/IsoSurface.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PropertySurfaceLevel.h"

#include "BenchTiming.h"
#include "OffscreenSession.h"
#include "SurfaceMeshes.h"

#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kName = "Potential1";
constexpr const char* kRequest = "SURFACE=DENSITY PROPERTY=POTENTIAL";
constexpr int kMolecules = 50;

CMolecule& AddWater(CQuorDoc& document)
{
    CMolecule* pMolecule = document.NewMolecule(-1, "", true);
    CStream text;
    (void)text.OpenMemory();
    (void)text.WriteText("3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n");
    text.Rewind();
    CMsgStack messages;
    (void)pMolecule->ReadXYZ(text, messages);
    return *pMolecule;
}

// A shown sphere of 2 x bands x sectors triangles coloured by a potential
// that runs with z, scaled so that each molecule has a range of its own.
CIsoSurface& AddPotentialSurface(CMolecule& molecule, int bands, int sectors, float scale)
{
    auto pSurface = std::make_unique<CIsoSurface>(kName);
    SetFirstMesh(*pSurface, SphereMesh(2.0, bands, sectors));
    const size_t count = pSurface->m_posMesh.size() / 6;
    pSurface->m_potential.resize(count);
    for (size_t i = 0; i < count; ++i)
        pSurface->m_potential[i] = scale * pSurface->m_posMesh[6 * i + 2];
    pSurface->m_request = kRequest;
    pSurface->m_status = kGraphicCompleted;
    pSurface->m_dataSource = kDataInMemory;
    pSurface->m_display = true;
    pSurface->m_property = 1;
    pSurface->m_showAccessible = true;
    pSurface->SetPropertyRange(nullptr, nullptr);
    return static_cast<CIsoSurface&>(*molecule.m_graphics.Add(std::move(pSurface)));
}

// What the page's refresh asks of the graphics, without the widgets.
void SurfaceQueries(CQuorDoc& document, CMolecule& molecule)
{
    CGraphics& graphics = molecule.m_graphics;
    const std::string name = molecule.LastPicked()->m_name;
    volatile bool global = document.m_globalSurf != 0;
    (void)global;
    volatile bool potential = graphics.Find(name)->GetPropertyType() == "POTENTIAL";
    (void)potential;
    float low = 0.0f;
    float high = 0.0f;
    volatile int property = graphics.GetProperty(name);
    if (graphics.IsDisplayed(name))
        (void)graphics.GetPropertyRange(name, &low, &high);
    volatile double value = graphics.GetPickedValue(name);
    double polarArea = 0.0;
    (void)graphics.GetPolarArea(name, &polarArea);
    double area = 0.0;
    double volume = 0.0;
    bool truncated = false;
    (void)graphics.GetAreaVolume(name, &area, &volume, &truncated);
    volatile int style = graphics.GetStyle(name);
    double isoValue = 0.0;
    (void)graphics.GetIsoValue(name, &isoValue);
    volatile bool potentialType = graphics.GetSurfaceType(name) == "POTENTIAL";
    volatile int status = graphics.GetRequestStatus(name);
    volatile bool orbital = graphics.IsOrbitalSurface(name);
    double accessibleArea = 0.0;
    (void)graphics.GetAccessibleArea(name, &accessibleArea);
    (void)property, (void)value, (void)style, (void)potentialType, (void)status, (void)orbital;
}

bool CompareRefresh(CQuorSession& session)
{
    CQuorDoc* pDocument = session.NewEmptyDocument();
    session.SetCurrent(pDocument);
    CMolecule& molecule = AddWater(*pDocument);
    // 250 bands of 400 sectors: 200,000 triangles.
    CIsoSurface& surface = AddPotentialSurface(molecule, 250, 400, 10.0f);
    molecule.SetPicks({&surface});
    CPropertySurfaceLevel page;
    page.Update(); // the area and the accessible mask are measured once and kept
    if (!page.m_pPolarAreaLabel->text().startsWith("P-Area")) {
        std::printf("broken: the page did not show the picked surface\n");
        return false;
    }
    const double refresh = SecondsPerCall(20, [&] { page.Update(); });
    const double direct = SecondsPerCall(20, [&] { SurfaceQueries(*pDocument, molecule); });
    std::printf("surface page refresh, 200000 triangles: page %.3f ms, getters %.3f ms, "
                "ratio %.2f (goal <= 1.2)\n",
                refresh * 1e3, direct * 1e3, refresh / direct);
    molecule.SetPicks({});
    return true;
}

// Whether every molecule's surface shows the same range, as a reset under the
// global-surfaces switch leaves them; says so when not.
bool SharesOneRange(const std::vector<CMolecule*>& molecules)
{
    float low = 0.0f;
    float high = 0.0f;
    (void)molecules.front()->m_graphics.GetPropertyRange(kName, &low, &high);
    for (CMolecule* pMolecule : molecules) {
        float molLow = 0.0f;
        float molHigh = 0.0f;
        (void)pMolecule->m_graphics.GetPropertyRange(kName, &molLow, &molHigh);
        if (molLow != low || molHigh != high) {
            std::printf("broken: the Reset left the molecules' ranges apart\n");
            return false;
        }
    }
    return true;
}

bool CompareReset(CQuorSession& session)
{
    CQuorDoc* pDocument = session.NewEmptyDocument();
    session.SetCurrent(pDocument);
    pDocument->m_globalSurf = 1;
    std::vector<CMolecule*> molecules;
    // 100 bands of 100 sectors: 20,000 triangles on each molecule.
    for (int i = 0; i < kMolecules; ++i) {
        CMolecule& molecule = AddWater(*pDocument);
        AddPotentialSurface(molecule, 100, 100, 1.0f + static_cast<float>(i));
        molecules.push_back(&molecule);
    }
    CMolecule& focus = *pDocument->GetFocus();
    focus.SetPicks({focus.m_graphics.Find(kName)});
    CPropertySurfaceLevel page;
    page.Update();
    const double reset = SecondsPerCall(5, [&] { page.m_pResetButton->click(); });
    if (!SharesOneRange(molecules))
        return false;
    const double direct = SecondsPerCall(5, [&] {
        for (CMolecule* pMolecule : molecules)
            pMolecule->m_graphics.SetPropertyRange(kName, nullptr, nullptr);
    });
    std::printf("surface page Reset, %d molecules of 20000 triangles: page %.3f ms, "
                "SetPropertyRange x %d %.3f ms, ratio %.2f (goal <= 1.5)\n",
                kMolecules, reset * 1e3, kMolecules, direct * 1e3, reset / direct);
    focus.SetPicks({});
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    COffscreenSession offscreen(argc, argv);
    return CompareRefresh(offscreen.Session()) && CompareReset(offscreen.Session()) ? 0 : 1;
}
