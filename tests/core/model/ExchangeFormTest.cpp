// The Kekule form in which delocalised groups are handed to other programs.
#include "core/model/ExchangeForm.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int kAromatic = CLink::kAromatic;

// A centre atom with terminal atoms of the elements on aromatic bonds and
// a methyl carbon on a single bond; the terminal atoms in order.
std::vector<CCenter*> DelocalisedGroup(CFragment& fragment, int centreElement,
                                       const std::vector<int>& terminal)
{
    // The centre is the first atom added to the fragment; the test relies on this when it takes
    // m_atoms.front() as the centre.
    CCenter* pCentre = fragment.AddAtom(centreElement, 3, 0, 0.0, 0.0, 0.0);
    fragment.AddLink(pCentre, fragment.AddAtom(6, 4, 0, -1.5, 0.0, 0.0), CLink::kSingle);
    std::vector<CCenter*> atoms;
    for (size_t i = 0; i < terminal.size(); ++i) {
        atoms.push_back(fragment.AddAtom(terminal[i], 3, 0, 1.0, static_cast<double>(i), 0.0));
        fragment.AddLink(pCentre, atoms.back(), kAromatic);
    }
    return atoms;
}

// A regular ring of aromatic carbons; with a metal, bound to it through a
// ligand centre standing on the ring's atoms.
std::vector<CCenter*> AromaticRing(CFragment& fragment, int size, CCenter* pMetal, double z)
{
    std::vector<CCenter*> ring;
    for (int i = 0; i < size; ++i) {
        const double angle = 2.0 * M_PI * i / size;
        ring.push_back(fragment.AddAtom(6, 3, 0, 1.2 * std::cos(angle), 1.2 * std::sin(angle), z));
    }
    // The remainder joins the last atom back to the first, for five atoms index 4 to index 0.
    for (int i = 0; i < size; ++i)
        fragment.AddLink(ring[static_cast<size_t>(i)], ring[static_cast<size_t>((i + 1) % size)],
                         kAromatic);
    if (pMetal != nullptr) {
        // The ligand centre has element 0 and gets the ring atoms as its parents. It is the
        // centre, not the ring atoms, that is bonded to the metal, so the ionic form must be found
        // by going from the metal through the centre to the ring.
        CCenter* pCentre = fragment.AddAtom(0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, z);
        for (CCenter* pAtom : ring)
            pAtom->AddChild(pCentre);
        fragment.AddLink(pMetal, pCentre, CLink::kSingle);
    }
    return ring;
}

int Charge(const CExchangeForm& form, const CCenter& atom)
{
    // The form answers no value for an atom whose charge it does not set. This helper treats that
    // as zero; the last test looks at the difference itself.
    return form.Charge(atom).value_or(0);
}

} // namespace

TEST(CExchangeForm, ATerminalGroupTakesOneDoubleBondAndItsCharges)
{
    // Terminal atoms are counted from 0 in the order in which they were added. What is expected
    // for them follows from doubleBonded alone: that atom is neutral and the others carry -1.
    struct Case
    {
        const char* what;
        int centre;
        std::vector<int> terminal;
        int chargedBefore; // the terminal atom the model charged -1; -1 for none
        int doubleBonded;  // the terminal atom written double
        int centreCharge;
    };
    // Without a charge in the model the first terminal atom is written double. A charge on the
    // second agrees with that, while one on the first moves the double bond to the second, so the
    // charged atom keeps its charge. In the nitro group the nitrogen has a single, a double and
    // another single bond and gets +1, which balances the oxygen's -1.
    const Case cases[] = {
        {"a carboxylate", 6, {8, 8}, -1, 0, 0},
        {"a carboxylate charged on its second oxygen", 6, {8, 8}, 1, 0, 0},
        {"a carboxylate charged on its first oxygen", 6, {8, 8}, 0, 1, 0},
        {"a nitro group", 7, {8, 8}, -1, 0, 1},
        {"a phosphate", 15, {8, 8}, -1, 0, 0},
        {"a thiocarboxylate", 6, {8, 16}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment fragment;
        const std::vector<CCenter*> atoms = DelocalisedGroup(fragment, c.centre, c.terminal);
        if (c.chargedBefore >= 0)
            atoms[static_cast<size_t>(c.chargedBefore)]->m_formalCharge = CFraction(-1);
        // The form is worked out from the fragment as it stands, so the charge has to be set
        // before this line.
        const CExchangeForm form(fragment);
        const CCenter& centre = *fragment.m_atoms.front();
        for (size_t i = 0; i < atoms.size(); ++i) {
            const bool isDouble = static_cast<int>(i) == c.doubleBonded;
            EXPECT_EQ(form.BondType(*centre.FindLinkTo(atoms[i])),
                      isDouble ? CLink::kDouble : CLink::kSingle)
                << i;
            EXPECT_EQ(Charge(form, *atoms[i]), isDouble ? 0 : -1) << i;
            // Both terminal atoms share the charge, including the one written double and neutral,
            // since either could have carried it. The centre does not, even when it is charged
            // itself.
            EXPECT_TRUE(form.SharesCharge(*atoms[i]));
        }
        EXPECT_EQ(Charge(form, centre), c.centreCharge);
        EXPECT_FALSE(form.SharesCharge(centre));
        // The model itself is left as it was.
        for (CCenter* pAtom : atoms)
            EXPECT_EQ(centre.FindLinkTo(pAtom)->m_bondType, kAromatic);
    }
}

// Each five-membered ring takes one negative charge and the iron carries +2 to balance the two, so
// the sum over the complex is zero. The rings lie on either side of the iron, each with its own
// ligand centre.
TEST(CExchangeForm, ASandwichRingIsWrittenAsAnAnionOnItsMetalCation)
{
    CFragment fragment;
    CCenter* pIron = fragment.AddAtom(26, 2, 0, 0.0, 0.0, 0.0);
    const std::vector<std::vector<CCenter*>> rings = {AromaticRing(fragment, 5, pIron, 1.66),
                                                      AromaticRing(fragment, 5, pIron, -1.66)};
    const CExchangeForm form(fragment);
    EXPECT_EQ(Charge(form, *pIron), 2);
    for (const std::vector<CCenter*>& ring : rings) {
        int charge = 0;
        int doubles = 0;
        for (size_t i = 0; i < ring.size(); ++i) {
            charge += Charge(form, *ring[i]);
            // Sums the orders of the bonds within the ring, where single counts 1 and double 2. An
            // atom with one double bond reaches 3, the charged one with two single bonds 2.
            int order = 0;
            for (size_t j = 0; j < ring.size(); ++j)
                if (const CLink* pLink = ring[i]->FindLinkTo(ring[j]))
                    order += form.BondType(*pLink);
            // Four carbons with one double bond, the charged one with none.
            EXPECT_EQ(order, Charge(form, *ring[i]) == -1 ? 2 : 3) << i;
            doubles += order == 3 ? 1 : 0;
        }
        EXPECT_EQ(charge, -1);
        // This counts atoms, not bonds: four carbons with a double bond stand for two double bonds
        // in the ring.
        EXPECT_EQ(doubles, 4);
    }
}

// The ionic form needs both a ligand centre and a metal bonded to it. Rings of five and six, free
// or on a centre held by a carbon, miss at least one of these and keep their aromatic bonds.
TEST(CExchangeForm, OtherAromaticRingsAndUnboundCentresStayAsTheyAre)
{
    for (const int size : {5, 6}) {
        for (const bool withCentre : {false, true}) {
            SCOPED_TRACE(::testing::Message() << size << (withCentre ? " on a ligand centre" : ""));
            CFragment fragment;
            // A ligand centre bonded to a carbon, not a metal: no ionic form.
            CCenter* pCarbon = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 3.0);
            const std::vector<CCenter*> ring =
                AromaticRing(fragment, size, withCentre ? pCarbon : nullptr, 0.0);
            const CExchangeForm form(fragment);
            for (size_t i = 0; i < ring.size(); ++i) {
                // The form must hold no entry at all for these atoms. A charge of zero would be an
                // entry and fail the check.
                EXPECT_FALSE(form.Charge(*ring[i]).has_value());
                // The remainder picks the next atom around the ring, so the closing bond is
                // covered too.
                EXPECT_EQ(form.BondType(*ring[i]->FindLinkTo(ring[(i + 1) % ring.size()])),
                          kAromatic);
            }
        }
    }
}
