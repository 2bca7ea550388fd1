// Molecule lists generated from the focus molecule: its fold conformers, its
// tautomers and the pharmacophores of its selected ligands, each in a new
// document.
#include "gui/window/MainWindow.h"

#include "core/model/ChangeBits.h"
#include "core/model/Fragment.h"
#include "core/model/Meta.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/tools/TautomerEnumerator.h"
#include "gui/databases/PharmaProgressDialog.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A list longer than this would take too long to build and to look at.
constexpr int kMaxListMolecules = 200;

std::string GeneratedName(int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "M%04d", number);
    return name;
}

void ShowListLimit()
{
    CMsgBox box;
    box.ShowMessage(kMsgLimit, "Number of molecules limited to 200.", "", 0);
}

// A generated list moves, models and calculates as a whole.
void TurnListSwitchesOn(CQuorDoc& document)
{
    document.m_coupled = 1;
    document.m_globalCalc = 1;
    document.m_globalSurf = 1;
    document.m_globalModel = 1;
}

// The new molecule's structure counts as changed and everything it holds
// hears of it; its view centres on it.
void AnnounceStructure(CMolecule& molecule)
{
    molecule.m_modified |= static_cast<uint32_t>(CHANGE_STRUCTURE);
    const uint64_t modified = molecule.GetModified();
    molecule.Changed(static_cast<uint32_t>(modified), static_cast<uint32_t>(modified >> 32));
    molecule.UpdateView();
}

std::unique_ptr<CMolecule> NewListMolecule(int number)
{
    const std::string name = GeneratedName(number);
    return std::make_unique<CMolecule>(name, name);
}

// The document the lists go into, current in the session; null without a
// session.
CQuorDoc* NewListDocument()
{
    if (g_pSession == nullptr)
        return nullptr;
    CQuorDoc* pDocument = g_pSession->NewDocument();
    TurnListSwitchesOn(*pDocument);
    return pDocument;
}

} // namespace

void CMainWindow::GenerateConformerList()
{
    CQuorDoc* pSourceDocument = CQuorSession::CurrentDocument();
    CMolecule* pSourceFocus = pSourceDocument != nullptr ? pSourceDocument->GetFocus() : nullptr;
    if (pSourceFocus == nullptr)
        return;
    // View closes a document whose only molecule is empty: the list is made
    // from a copy taken before.
    CMolecule source(pSourceFocus->m_name, pSourceFocus->m_name);
    source.CopyGeometry(*pSourceFocus);
    ViewTriggered();
    CQuorDoc* pDocument = NewListDocument();
    if (pDocument == nullptr)
        return;
    CMolecule* pFirst = pDocument->GetFocus();
    pFirst->SetFragment(source.m_geometry);
    int count = source.NumberOfFolds();
    if (count > kMaxListMolecules) {
        ShowListLimit();
        count = kMaxListMolecules;
    }
    for (int i = 1; i < count; ++i) {
        std::unique_ptr<CMolecule> pNext = NewListMolecule(i + 1);
        pFirst->StepFold();
        pNext->SetFragment(pFirst->m_geometry);
        CMolecule* pAdded = pDocument->AppendMolecule(std::move(pNext));
        pDocument->SetFocusMolecule(pAdded, false);
        SetToolMode(MODE_VIEW);
        AnnounceStructure(*pAdded);
    }
    pFirst->SetFragment(source.m_geometry);
    pFirst->SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
    UpdateMenus();
}

void CMainWindow::GenerateTautomerList()
{
    // The list belongs to the focus molecule as it is now, and holds each
    // compound that stepping reaches in either direction once.
    CTautomerEnumerator& enumerator = TautomerEnumerator();
    CQuorDoc* pSourceDocument = CQuorSession::CurrentDocument();
    if (CMolecule* pSource = pSourceDocument ? pSourceDocument->GetFocus() : nullptr)
        enumerator.Follow(pSource->m_geometry);
    std::vector<std::unique_ptr<CFragment>> tautomers;
    // A molecule with many movable hydrogens has millions of tautomers.
    const bool complete =
        enumerator.CollectTautomers(tautomers, static_cast<size_t>(kMaxListMolecules));
    ViewTriggered();
    CQuorDoc* pDocument = NewListDocument();
    if (pDocument == nullptr)
        return;
    CMolecule* pFirst = pDocument->GetFocus();
    if (!tautomers.empty())
        pFirst->m_geometry.SetFragment(*tautomers.front());
    pFirst->UpdateView();
    for (size_t k = 1; k < tautomers.size(); ++k) {
        std::unique_ptr<CMolecule> pNext = NewListMolecule(static_cast<int>(k) + 1);
        pNext->m_geometry.SetFragment(*tautomers[k]);
        CMolecule* pAdded = pDocument->AppendMolecule(std::move(pNext));
        pDocument->SetFocusMolecule(pAdded, true);
        AnnounceStructure(*pAdded);
    }
    if (!complete && !enumerator.TooManySites())
        ShowListLimit();
    UpdateMenus();
}

void CMainWindow::ExtractLigandPharmacophores()
{
    CQuorDoc* pSourceDocument = CQuorSession::CurrentDocument();
    CMolecule* pSource = pSourceDocument != nullptr ? pSourceDocument->GetFocus() : nullptr;
    if (pSource == nullptr || g_pSession == nullptr)
        return;
    std::vector<int> ligands;
    for (int i = 0; i < pSource->NumberOfMetas(); ++i) {
        const CMeta* pMeta = pSource->GetMeta(i);
        if (pMeta != nullptr && pMeta->IsClass(QV_HET) && pMeta->m_pick != 0)
            ligands.push_back(i);
    }
    std::sort(ligands.begin(), ligands.end());
    // The extraction reads the source molecule: a copy outlives View.
    CMolecule source(pSource->m_name, pSource->m_name);
    source.CopyGeometry(*pSource);
    ViewTriggered();
    auto pDocument = std::make_unique<CQuorDoc>();
    {
        CPharmaProgressDialog dialog(pDocument.get(), &source, ligands, this);
        dialog.RunToEnd();
    }
    if (pDocument->MoleculeCount() == 0)
        return;
    pDocument->m_name = g_pSession->UntitledName("");
    CQuorDoc* pAdded = g_pSession->Append(std::move(pDocument));
    pAdded->SetFocusIndex(0);
    pAdded->UpdateWindowTitle(false);
    pAdded->UpdateMainWindow();
}
