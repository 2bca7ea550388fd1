// The property panel's molecule page, offscreen: one refresh of the shown
// panel on a 79-atom molecule and on a 5,000-atom protein beside the core
// calls the page makes (SMILES, name look-up, CPK area and volume, polar
// area, point group ...) made directly, the goal being within 1.2x; 1,000
// refreshes of the hidden panel beside 1,000 calls of an empty function; and
// one post into a sheet of 500 columns with two registered views beside one
// into a sheet of 5, the goal being within 2x.  A plain main printing times
// and ratios.
#include "BenchPdb.h"
#include "BenchTiming.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/NameLookup.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/common/NameIndexLookup.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/SpreadsheetWidget.h"
#include "gui/properties/PropertyMoleculeLevel.h"
#include "gui/properties/PropertyPanel.h"

#include <QAction>
#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

CQuorDoc& ProteinDocument(CQuorSession& session, int atoms)
{
    CQuorDoc* pDocument = session.NewEmptyDocument();
    CMolecule* pMolecule = pDocument->NewMolecule(-1, "", true);
    std::string xyz;
    CStream pdb;
    (void)pdb.OpenMemory();
    (void)pdb.WriteText(MakeBenchPdb(atoms, xyz));
    pdb.Rewind();
    CMsgStack messages;
    (void)pMolecule->ReadPDB(pdb, 0, messages);
    session.SetCurrent(pDocument);
    return *pDocument;
}

// What the molecule page asks of the core, without the widgets.
void CoreCalls(CQuorDoc& document)
{
    CMolecule& molecule = *document.GetFocus();
    double energy = 0.0;
    double solvation = 0.0;
    (void)molecule.GetEnergy(&energy, 0);
    (void)molecule.GetSolvationEnergy(&solvation);
    if (molecule.NumberOfAtoms() < 80) {
        std::string smiles;
        molecule.GetSmiles(smiles);
        std::string name;
        uint32_t cas = 0;
        double heat = 0.0;
        (void)RegisteredNameLookup()->LookupName(smiles, name, cas);
        (void)RegisteredNameLookup()->LookupHeat(smiles, heat);
    }
    int32_t rows = 0;
    int32_t cols = 0;
    (void)molecule.m_properties.GetValues("DIPOLE_VEC", rows, cols);
    (void)molecule.TestModelBits(0x100, 0);
    (void)molecule.GetMolecularWeight();
    double volume = 0.0;
    double area = 0.0;
    (void)molecule.m_geometry.ComputeCPKVolumeArea(&volume, &area);
    double nitrogen = 0.0;
    double oxygen = 0.0;
    (void)molecule.GetElementArea(7, &nitrogen, true);
    (void)molecule.GetElementArea(8, &oxygen, true);
    std::string group;
    (void)document.GetPointGroup(group);
    (void)molecule.NumberOfConformers();
}

void CompareRefresh(CQuorSession& session, CPropertyPanel& panel, int atoms, int repeats)
{
    CQuorDoc& document = ProteinDocument(session, atoms);
    panel.UpdatePropertyPanel(); // fills the caches both sides share
    const double page = SecondsPerCall(repeats, [&] { panel.UpdatePropertyPanel(); });
    const double core = SecondsPerCall(repeats, [&] { CoreCalls(document); });
    std::printf("refresh, %5d atoms: page %.3f ms, core calls %.3f ms, ratio %.2f (goal <= 1.2)\n",
                atoms, page * 1e3, core * 1e3, page / core);
}

void (*volatile g_pEmpty)() = [] {};

void CompareHiddenRefresh(CPropertyPanel& panel)
{
    panel.hide();
    const double hidden = SecondsPerCall(1000, [&] { panel.UpdatePropertyPanel(); });
    const double empty = SecondsPerCall(1000, [] { g_pEmpty(); });
    std::printf("hidden refresh %.1f ns, empty function %.1f ns, ratio %.1f\n", hidden * 1e9,
                empty * 1e9, hidden / empty);
    panel.show();
}

// The time of one post into a sheet of `columns` columns seen by two views;
// each posted column is taken away again outside the timing, so that every
// post changes the views' column count.
double PostSeconds(CQuorSession& session, int columns)
{
    CQuorDoc& document = ProteinDocument(session, 9);
    for (int i = 0; i < columns; ++i)
        document.m_sheet.m_titles.SetRule("C" + std::to_string(i), "=" + std::to_string(i));
    CSpreadsheetWidget first(&document);
    CSpreadsheetWidget second(&document);
    document.AddSpreadsheetView(&first);
    document.AddSpreadsheetView(&second);
    CPropertyMoleculeLevel page;
    QAction energy("Energy");
    double total = 0.0;
    constexpr int kPosts = 200;
    for (int i = 0; i < kPosts; ++i) {
        const auto start = Clock::now();
        page.triggeredPostButton(&energy);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        // Taken away as a delete in the sheet would, the views told: each
        // post then adds a column to them, as a user's posts do.
        (void)document.m_sheet.m_titles.RemoveAt(document.m_sheet.m_titles.Count() - 1);
        document.ResetSpreadsheetModels();
    }
    return total / kPosts;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    CQuorSession session;
    g_pSession = &session;
    RegisterMoleculeNameLookup();
    {
        CPropertyPanel panel(nullptr);
        panel.show();
        CompareRefresh(session, panel, 79, 200);
        CompareRefresh(session, panel, 5000, 20);
        CompareHiddenRefresh(panel);
    }
    const double small = PostSeconds(session, 5);
    const double large = PostSeconds(session, 500);
    std::printf("post: 5 columns %.1f us, 500 columns %.1f us, ratio %.2f (goal <= 2)\n",
                small * 1e6, large * 1e6, large / small);
    RegisterNameLookup(nullptr);
    g_pSession = nullptr;
    return 0;
}
