// Requests the document hands to its focus molecule: the status record, texts,
// calculation settings, fragment deletion, new surfaces and the point group.
#include "gui/document/QuorDoc.h"

#include "core/model/StatusMessage.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/tools/SymLibrary.h"
#include "platform/Assert.h"

// The mode is always filled in; without a focus molecule the prompt part of the record stays as
// the caller passed it.
void CQuorDoc::GetStatus(CStatusMessage& status) const
{
    status.m_mode = GetMode();
    if (m_pFocus != nullptr)
        m_pFocus->GetPrompt(status);
    // Comes after GetPrompt, so nothing the molecule writes into the record can undo these two
    // bytes.
    if (m_readOnly != 0) {
        // The record's read-only and disabled bytes: nothing may be edited.
        status.m_readOnly = 1;
        status.m_lockDisabled = 1;
    }
}

// A focus molecule is a precondition here, whereas the other requests test for one and answer with
// a default.
void CQuorDoc::GetCalculations(CCalculations& out) const
{
    if (m_pFocus == nullptr)
        FailAssertion(__FILE__, __LINE__, "GetFocus() != NULL");
    m_pFocus->GetCalculations(out);
}

int CQuorDoc::DeleteFragments(const std::array<int, 104>& counts)
{
    return m_pFocus != nullptr ? m_pFocus->DeleteFragmentsBelowFormula(counts) : 0;
}

const char* CQuorDoc::GetText(const std::string& name)
{
    if (m_pFocus == nullptr)
        return nullptr;
    // The molecule works on a copy, so the caller's name stays unchanged whatever the call does to
    // its argument.
    std::string section = name;
    return m_pFocus->GetSectionText(section);
}

std::string CQuorDoc::AddSurface(const std::string& request)
{
    // With the global switch off only the focus molecule gets the surface, under a name its own
    // graphics choose and with no centre passed.
    if (m_globalSurf == 0) {
        if (m_pFocus == nullptr)
            return {};
        const std::string name = m_pFocus->m_graphics.NewSurfaceName(QV_SURFACE);
        m_pFocus->AddGraphic(request, name, nullptr);
        return name;
    }
    std::string name;
    // One name has to be free in every molecule, because all of them get the surface under it. If
    // one molecule holds Surface1 and another Surface2, both numbers are passed over and Surface3
    // is used.
    for (int number = 1;; ++number) {
        name = "Surface" + std::to_string(number);
        bool taken = false;
        for (const auto& pMolecule : m_molecules)
            taken = taken || pMolecule->m_graphics.Find(name) != nullptr;
        if (!taken)
            break;
    }
    double centre[3] = {0, 0, 0};
    GetCentroid(centre);
    for (const auto& pMolecule : m_molecules)
        pMolecule->AddGraphic(request, name, centre);
    return name;
}

bool CQuorDoc::GetPointGroup(std::string& out) const
{
    // Cleared before the focus test, so a false return never leaves an old symbol in the caller's
    // string.
    out.clear();
    if (m_pFocus == nullptr)
        return false;
    // The library's complaints are not the user's concern here.
    CMsgStack unshown;
    out = CSymLibrary::Instance().PointGroup(m_pFocus->m_geometry, unshown);
    return true;
}
