/*
 * Hands a fragment's atoms and bonds to the conformer library and copies the label it answers for
 * each atom back into the fragment. A session sized by the atom and bond counts is opened first
 * and lasts until the labels have been read.
 */
#include "core/tools/StereoLabels.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/tools/ConformerLibrary.h"

#include <new>
#include <vector>

namespace {

void SendStructure(const CFragment& fragment, CConformerLibrary& library)
{
    // Bonds name their ends by m_serial, so the serials must equal the SetAtom positions before
    // any bond is sent.
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        CCenter& atom = *fragment.m_atoms[i];
        atom.m_serial = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        const CCenter& atom = *fragment.m_atoms[i];
        double xyz[3];
        atom.GetPosition(xyz);
        // Element and mass number share one integer: carbon-13 goes as 6 * 256 + 13 = 1549.
        library.SetAtom(static_cast<int>(i), atom.m_element * 256 + atom.m_massNumber,
                        atom.m_frozen, xyz[0], xyz[1], xyz[2]);
    }
    for (size_t i = 0; i < fragment.m_links.size(); ++i) {
        const CLink& link = *fragment.m_links[i];
        library.SetBond(static_cast<int>(i), link.AtomA()->m_serial, link.AtomB()->m_serial,
                        link.m_bondType);
    }
}

void TakeLabels(CFragment& fragment, CConformerLibrary& library)
{
    std::vector<int> labels;
    try {
        labels.assign(fragment.m_atoms.size(), 0);
    } catch (const std::bad_alloc&) {
        return; // the labels stay as they were
    }
    // GetRS gets a bare pointer without a length, so the vector must already hold one slot per
    // atom.
    library.GetRS(labels.data());
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        fragment.m_atoms[i]->m_stereoCenter = labels[i];
}

} // namespace

bool AssignRSLabels(CFragment& fragment)
{
    return AssignRSLabels(fragment, CConformerLibrary::Instance());
}

bool AssignRSLabels(CFragment& fragment, CConformerLibrary& library)
{
    // Tested before the library is asked for, so 201 atoms give zeros and true even without it.
    if (static_cast<int>(fragment.m_atoms.size()) > kMaxStereoLabelAtoms) {
        for (auto& pAtom : fragment.m_atoms)
            pAtom->m_stereoCenter = 0;
        return true;
    }
    // Every canonical text asks: without the library the answer costs no message.
    if (!library.IsAvailable())
        return false;
    CConformerSession session(library, static_cast<int>(fragment.m_atoms.size()),
                              static_cast<int>(fragment.m_links.size()), 0);
    if (!session.Created())
        return true; // the labels stay as they were
    SendStructure(fragment, library);
    TakeLabels(fragment, library);
    return true;
}
