/*
 * Turns an atom into a variable position by moving the attachment point out of a private copy of
 * the family's template. The checks all come before the first change to the geometry, so an answer
 * of 0 leaves it untouched. The geometry's group list owns the point at the end, while the rest of
 * the copy dies with the call.
 */
#include "core/builder/SubstituentDoubleClick.h"

#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/SuperCenter.h"

#include <algorithm>

namespace {

// The families whose substituents are single atoms of different types.
constexpr int kFirstAtomTypeFamily = 10;
constexpr int kLastAtomTypeFamily = 12;

bool CarriesPoint(const CCenter& atom)
{
    const auto& children = atom.Children();
    return std::any_of(children.begin(), children.end(),
                       [](const CEntity* pChild) { return pChild->IsClass(QV_SUPERCENTER); });
}

} // namespace

uint64_t AddSubstituentPoint(CGeometry& geometry, CCenter* pAtom, const CFragmentLibrary& library)
{
    const int family = library.m_substituentFamily;
    // The null test must come first, since CarriesPoint dereferences the atom. The family is also
    // the index into m_substituents, so a library without loaded families is refused by the size
    // test.
    if (!pAtom || family < kFirstAtomTypeFamily || family > kLastAtomTypeFamily ||
        static_cast<size_t>(family) >= library.m_substituents.size() || CarriesPoint(*pAtom))
        return 0;
    CFragment copy;
    copy.Assign(*library.m_substituents[static_cast<size_t>(family)]);
    if (copy.m_metas.empty() || !copy.m_metas.front()->IsClass(QV_SUPERCENTER))
        return 0;
    auto* pTemplatePoint = static_cast<CSuperCenter*>(copy.m_metas.front().get());
    CCenter* pTemplateAtom = pTemplatePoint->Atom();
    if (!pTemplateAtom)
        return 0;
    // Cut on both sides while both objects still exist; the template atom is destroyed with the
    // copy and would leave the point a dangling parent.
    pTemplatePoint->RemoveParent(pTemplateAtom);
    pTemplateAtom->RemoveChild(pTemplatePoint);
    std::unique_ptr<CMeta> pPoint = std::move(copy.m_metas.front());
    copy.m_metas.clear();

    pPoint->m_name = geometry.NewEntityName(
        0, 0x800, 0, static_cast<CSuperCenter*>(pPoint.get())->m_label);
    // The atom gets the raw pointer before the next line moves ownership away and empties pPoint.
    pAtom->AddChild(pPoint.get());
    geometry.m_metas.push_back(std::move(pPoint));
    // A saved entity was added: the document must ask before it closes.
    geometry.SetModified(static_cast<uint32_t>(kChangeGroupEntities), 0);
    return kChangeGroupEntities;
}
