#include "core/smiles/SmilesReader.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/structure/DrawnStereo.h"
#include "core/tools/StereoLabels.h"

#include <vector>

// The placement builds from the connection table alone; a ring-fusion centre
// cannot be given its configuration afterwards by inverting it on its own.
// So the drawing's wedges become configuration marks, and the molecule is
// placed as a text with those marks is: ring systems whose centres came out
// the wrong way round are laid again with the centres as constraints.
void CSmilesReader::ConvertDrawing(CFragment& fragment)
{
    ResetFields();
    m_marksFromDrawing = true;
    for (const auto& pAtom : fragment.m_atoms)
        if (!pAtom->IsCentroid())
            pAtom->m_hybrid = 0;
    PerceiveRings(fragment);
    AssignHybrids(fragment);
    AssignHybrids(fragment);
    AssignWedgeDepths(fragment);
    CDrawnStereo drawn;
    drawn.Take(fragment);
    AddHydrogens(fragment);
    PlaceFragment(fragment);
    AddHydrogens(fragment);
    MarkDrawnCentres(drawn);
    KeepTetrahedralMarks(fragment, true);
    drawn.RestoreDoubleBonds(fragment);
    SetRingSubstituents(fragment);
    TurnCrowdedSegments(fragment);
    RelaxPlacement(fragment);
    ReportMisplacedStereo(fragment);
    // The marks hold in this bond order only; a later placement of the
    // molecule starts from its coordinates.
    for (const CTetrahedralMark& mark : m_tetrahedralMarks)
        mark.pAtom->m_chirality = 0;
    AssignRSLabels(fragment);
    fragment.UpdateLinks();
    SeparateSegments(fragment);
}

// A centre of four bonds reads its neighbours in bond order; one of three
// (a sulfoxide, a phosphine) has its lone pair second, as a text's mark
// does.  "@" is a negative volume in that order.
void CSmilesReader::MarkDrawnCentres(const CDrawnStereo& drawn)
{
    for (CCenter* pAtom : drawn.Centres()) {
        std::vector<CLink*> links;
        pAtom->GetLinks(links);
        std::vector<const CCenter*> order;
        for (const CLink* pLink : links)
            order.push_back(pLink->OtherAtom(pAtom));
        if (order.size() == 3)
            order.insert(order.begin() + 1, nullptr);
        const int sense = drawn.DrawnSense(*pAtom, order);
        if (sense == 0)
            continue;
        pAtom->m_chirality = sense < 0 ? 1 : 2;
        CTetrahedralMark mark;
        mark.pAtom = pAtom;
        mark.textBonds = links.size();
        m_tetrahedralMarks.push_back(mark);
    }
}
