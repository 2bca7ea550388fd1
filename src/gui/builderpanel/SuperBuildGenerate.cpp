// The substituent page's list generation: every combination of a template's
// attachment points as a molecule of its own.
#include "core/builder/SuperBuildEnumerator.h"
#include "core/formula/FormulaEvaluator.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "gui/builderpanel/SuperBuild.h"
#include "gui/builderpanel/SuperGenerateListDialog.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/NameDatabase.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QApplication>
#include <QProgressDialog>

#include <cassert>
#include <memory>

namespace {

const char* const kTemplateRule = "Template";

// The progress dialog goes to the installed answerer, which may cancel it,
// instead of showing.
void ShowProgress(QProgressDialog& progress)
{
    if (CModalAnswerer* pAnswerer = GetModalAnswerer())
        pAnswerer->Answer(progress);
    else
        progress.show();
}

// A new untitled document with the document defaults; null when none was made.
CQuorDoc* NewTargetDocument()
{
    if (g_pSession == nullptr)
        return nullptr;
    CQuorDoc* pDocument = g_pSession->NewDocument();
    if (pDocument == nullptr)
        return nullptr;
    pDocument->m_globalModel = 1;
    pDocument->m_globalCalc = 1;
    pDocument->m_globalSurf = 1;
    pDocument->m_coupled = 1;
    return pDocument;
}

// Storage entry names "M0001" upwards for the molecules without one.
void NameEntries(CQuorDoc& document)
{
    document.RebuildEntryMap();
    int counter = 1;
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        CMolecule* pMolecule = document.GetMolecule(i);
        if (pMolecule->m_name.empty())
            pMolecule->m_name = document.NextEntryName(&counter);
    }
}

void ShowNoSubstituents()
{
    CMsgBox messages;
    messages.Add(0, "No Substituents", "", 0);
    messages.Display();
}

} // namespace

void CSuperBuild::GenerateMolecule(CQuorDoc& document, const CMolecule& templateMolecule,
                                   const std::string& formula, uint32_t combination)
{
    auto pNew = std::make_unique<CMolecule>(std::string(), std::string());
    assert(pNew != nullptr && "pNewMolecule != NULL");
    pNew->SetFragment(templateMolecule.m_geometry);
    pNew->m_rules = templateMolecule.m_rules;

    const CSuperBuildEnumerator enumerator;
    (void)enumerator.SelectCombination(combination, pNew->m_geometry);
    // The points still carry their choices while the name is evaluated.
    std::string name;
    CFormulaEvaluator evaluator;
    (void)evaluator.EvaluateForMolecule(*pNew, 1, kTemplateRule, formula, name);
    enumerator.Expand(pNew->m_geometry);

    if ((GetPreferences().m_substituentOptions & kSubstituentDatabaseNames) != 0) {
        std::string smiles;
        std::string known;
        uint32_t cas = 0;
        (void)pNew->GetSmiles(smiles);
        if (!smiles.empty() && MoleculeNameIndex().LookupName(smiles, known, cas) && !known.empty())
            name = known;
    }
    // Named before it joins the document, which files it under that name
    // (a later rename would leave the document's name set behind).
    pNew->SetPath(document.UniqueMoleculeName(name));
    pNew->m_modified |= 1;
    CMolecule* pMolecule = document.AppendMolecule(std::move(pNew));
    document.SetFocusMolecule(pMolecule, true);
    pMolecule->Changed(1, 0);
    pMolecule->UpdateView();
}

void CSuperBuild::generateListClicked()
{
    CQuorDoc* pCurrent = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pCurrent ? pCurrent->GetFocus() : nullptr;
    if (pFocus == nullptr)
        return;
    CMolecule scratch{std::string(), std::string()};
    scratch.SetFragment(pFocus->m_geometry);
    if (CSuperBuildEnumerator::Points(scratch.m_geometry).empty()) {
        ShowNoSubstituents();
        return;
    }
    CDocumentWindow* pMainWindow = CQuorSession::MainWindow();
    if (m_pGenerateDialog == nullptr) {
        // Without a main window the page keeps the dialog itself.
        m_pGenerateDialog =
            new CSuperGenerateListDialog(pMainWindow ? static_cast<QWidget*>(pMainWindow) : this);
    }
    m_pGenerateDialog->Prepare(&scratch);
    const int answer = RunModal(*m_pGenerateDialog);
    m_pGenerateDialog->m_pTemplate = nullptr; // the scratch template ends here
    if (answer != QDialog::Accepted)
        return;
    if (pMainWindow)
        pMainWindow->ViewTriggered();

    const char* pRule = scratch.m_rules.FindRule(kTemplateRule);
    if (pRule == nullptr)
        return;
    const std::string formula = pRule;
    const uint32_t options = GetPreferences().m_substituentOptions;
    const CSuperBuildEnumerator enumerator((options & kSubstituentNulls) != 0);
    const int combinations = enumerator.CountCombinations(scratch.m_geometry);
    if (combinations <= 0)
        return;

    const bool newDocument = (options & kSubstituentNewDocument) != 0;
    CQuorDoc* pTarget = newDocument ? NewTargetDocument() : pCurrent;
    if (pTarget == nullptr)
        return;
    const int first = newDocument ? 0 : pTarget->MoleculeCount();

    QProgressDialog progress(QString(), tr("Cancel"), 0, combinations, pMainWindow);
    progress.setWindowModality(Qt::WindowModal);
    ShowProgress(progress);
    for (int index = 0; index < combinations; ++index) {
        progress.setValue(index);
        QApplication::processEvents();
        if (progress.wasCanceled())
            break;
        GenerateMolecule(*pTarget, scratch, formula, static_cast<uint32_t>(index));
    }
    progress.setValue(combinations);

    if (newDocument)
        pTarget->DeleteMolecule(0, false);
    if (pTarget->MoleculeCount() >= 2) {
        pTarget->SetFocusIndex(0);
        pTarget->RemoveDuplicateMolecules(first);
    }
    NameEntries(*pTarget);
}
