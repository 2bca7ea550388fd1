#include "core/model/LigandCentre.h"

#include "core/model/Center.h"
#include "core/model/ElementData.h"
#include "core/model/Link.h"
#include "core/storage/EntityClass.h"

#include <cmath>

namespace {

// The pair table's metal-carbon lengths are those of sp3 carbon; the atoms
// of a pi ligand are sp2 (or sp), whose covalent radius is 0.03 A smaller
// (Cordero et al., Dalton Trans. (2008) 2832: 0.76 and 0.73 A).
constexpr double kPiAtomShortening = 0.03;

} // namespace

double LengthToLigandCentre(const CCenter& atom, const CCenter& centre)
{
    double c[3];
    centre.GetPosition(c);
    double radius = 0.0;
    double bond = 0.0;
    int count = 0;
    for (const CEntity* pParent : centre.Parents()) {
        if (!pParent->IsClass(QV_ATOM))
            continue;
        const auto& member = static_cast<const CCenter&>(*pParent);
        double p[3];
        member.GetPosition(p);
        radius += std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) +
                            (p[2] - c[2]) * (p[2] - c[2]));
        bond += EstimateBondLength(atom.m_element, atom.m_hybrid, member.m_element, member.m_hybrid,
                                   CLink::kSingle) -
                kPiAtomShortening;
        ++count;
    }
    if (count == 0)
        return 0.0;
    radius /= count;
    bond /= count;
    return bond > radius ? std::sqrt(bond * bond - radius * radius) : 0.0;
}
