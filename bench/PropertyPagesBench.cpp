// The style and atom pages, offscreen, on a 5,000-atom molecule: a drag of
// the red slider over its 255 steps with every atom picked beside 255 direct
// calls of CMolecule::SetPickedColor, the goal being within 1.3x; and one
// refresh of the atom page beside the model queries it makes called
// directly, the goal being within 1.2x.  A plain main printing times and
// ratios.
#include "core/model/Center.h"
#include "core/model/ElementData.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PropertyAtomLevel.h"
#include "gui/properties/PropertyEntityLevel.h"

#include "BenchTiming.h"

#include <QApplication>
#include <QSlider>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kAtoms = 5000;

// Carbon atoms on a grid 4 A apart: no bonds, so reading stays quick.
std::string GridXyz(int atoms)
{
    std::string text = std::to_string(atoms) + "\ngrid\n";
    for (int i = 0; i < atoms; ++i)
        text += "C " + std::to_string(4 * (i % 10)) + " " + std::to_string(4 * (i / 10 % 10)) +
                " " + std::to_string(4 * (i / 100)) + "\n";
    return text;
}

CMolecule& GridDocument(CQuorSession& session)
{
    CQuorDoc* pDocument = session.NewEmptyDocument();
    CMolecule* pMolecule = pDocument->NewMolecule(-1, "", true);
    CStream text;
    (void)text.OpenMemory();
    (void)text.WriteText(GridXyz(kAtoms));
    text.Rewind();
    CMsgStack messages;
    (void)pMolecule->ReadXYZ(text, messages);
    session.SetCurrent(pDocument);
    return *pMolecule;
}

void CompareSliderDrag(CMolecule& molecule)
{
    std::vector<CEntity*> atoms;
    for (const auto& pAtom : molecule.m_geometry.m_atoms)
        atoms.push_back(pAtom.get());
    molecule.SetPicks(atoms);
    CPropertyEntityLevel page;
    page.Update();
    QSlider* pRed = page.Slider(0);
    const double drag = SecondsPerCall(1, [&] {
        for (int value = 1; value <= 255; ++value)
            pRed->setValue(value);
        pRed->setValue(0);
    });
    const double direct = SecondsPerCall(1, [&] {
        for (uint32_t value = 1; value <= 255; ++value)
            (void)molecule.SetPickedColor(0xFF000000u | value);
        (void)molecule.SetPickedColor(0xFF000000u);
    });
    std::printf("slider drag, %d picks: page %.2f ms, SetPickedColor %.2f ms, ratio %.2f "
                "(goal <= 1.3)\n",
                kAtoms, drag * 1e3, direct * 1e3, drag / direct);
    molecule.SetPicks({});
}

// What the atom page asks of the model, without the widgets.
void AtomQueries(CQuorDoc& document, const CCenter& atom)
{
    volatile bool locked = document.IsLocked();
    (void)locked;
    volatile int z = atom.AtomicNumber();
    volatile const char* pName = g_colorTable.ElementName(z).c_str();
    (void)pName;
    document.UpdateStereoLabels();
    volatile int massNumber = 0;
    for (int i = 0; i < kIsotopesPerElement && IsotopeTable[z][i] != 0; ++i)
        if (IsotopeTable[z][i] == atom.m_massNumber)
            massNumber = i;
    volatile int testMode = GetPreferences().m_testMode;
    (void)testMode;
    volatile double charges =
        atom.Extras().m_espCharge + atom.Extras().m_mullikenCharge + atom.Extras().m_naturalCharge;
    (void)charges;
}

void CompareAtomRefresh(CQuorDoc& document, CMolecule& molecule)
{
    CCenter& atom = *molecule.m_geometry.m_atoms[kAtoms / 2];
    molecule.SetPicks({&atom});
    CPropertyAtomLevel page;
    // 400 calls: a run long enough that a preemption on a busy machine does
    // not decide the ratio.
    const double refresh = SecondsPerCall(400, [&] { page.Update(); });
    const double direct = SecondsPerCall(400, [&] { AtomQueries(document, atom); });
    std::printf("atom page refresh, %d atoms: page %.3f ms, model queries %.3f ms, ratio %.2f "
                "(goal <= 1.2)\n",
                kAtoms, refresh * 1e3, direct * 1e3, refresh / direct);
    molecule.SetPicks({});
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    CQuorSession session;
    g_pSession = &session;
    CMolecule& molecule = GridDocument(session);
    CompareSliderDrag(molecule);
    CompareAtomRefresh(*CQuorSession::CurrentDocument(), molecule);
    g_pSession = nullptr;
    return 0;
}
