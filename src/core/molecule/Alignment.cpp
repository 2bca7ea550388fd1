#include "core/molecule/Alignment.h"

#include "core/model/Center.h"
#include "core/storage/MatchList.h"
#include "core/storage/MsgStack.h"
#include "core/tools/SymLibrary.h"

#include <mutex>
#include <vector>

namespace {

constexpr const char* kConformerCoordinates = "CONF_COORDS";

struct CMatcherSlot
{
    std::mutex m_mutex;
    CAlignment::Matcher m_matcher;
};

CMatcherSlot& MatcherSlot()
{
    static CMatcherSlot slot;
    return slot;
}

CAlignment::Matcher CurrentMatcher()
{
    CMatcherSlot& slot = MatcherSlot();
    std::lock_guard<std::mutex> lock(slot.m_mutex);
    return slot.m_matcher;
}

} // namespace

CAlignment::CAlignment() = default;

CAlignment::~CAlignment() = default;

void CAlignment::SetMatcher(Matcher matcher)
{
    CMatcherSlot& slot = MatcherSlot();
    std::lock_guard<std::mutex> lock(slot.m_mutex);
    slot.m_matcher = std::move(matcher);
}

bool CAlignment::IsAvailable(CMsgStack& messages)
{
    if (CurrentMatcher())
        return true;
    return CSymLibrary::IsAvailable(messages);
}

int CAlignment::SetMolecule(const CMolecule& molecule, const std::string& label, int selector,
                            int flag)
{
    m_molecule.CopyGeometry(molecule);
    m_molecule.PerceiveAromaticity();
    m_molecule.SetPath(molecule.GetPath());
    int32_t rows = 0;
    int32_t cols = 0;
    if (const std::vector<double>* pValues =
            molecule.m_properties.GetValues(kConformerCoordinates, rows, cols))
        m_molecule.m_properties.SetValues(kConformerCoordinates, rows, cols, pValues->data());
    m_label = label;
    m_markSelector = selector;
    m_flag = flag;
    return 1;
}

void CAlignment::KeepMarkedAtoms(CMolecule& templateMolecule) const
{
    if ((m_mode & kByStructure) == 0)
        return;
    std::vector<CCenter*> unmarked;
    bool anyMarked = false;
    for (const auto& pAtom : templateMolecule.m_geometry.m_atoms) {
        if (pAtom->m_marker != 0)
            anyMarked = true;
        else if (pAtom->m_element > 1)
            unmarked.push_back(pAtom.get());
    }
    if (!anyMarked)
        return;
    for (CCenter* pAtom : unmarked)
        templateMolecule.RemoveAtom(pAtom);
}

bool CAlignment::Run(const CMolecule& templateMolecule, CMatchList& matches, CStream& /*log*/)
{
    m_resultCount = 0;
    const uint32_t mode = m_mode & (kByStructure | kByFeatures);
    if (mode == 0)
        return true;
    const Matcher matcher = CurrentMatcher();
    if (!matcher)
        return false;
    const bool ok = matcher(templateMolecule, m_molecule, mode, matches);
    m_resultCount = static_cast<int32_t>(matches.Count());
    return ok;
}
