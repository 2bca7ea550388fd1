// Which bonds between two lower-case atoms of the program's dialect must show
// their order.  Such bonds are written bare, and the reader settles their
// orders again from the atoms alone: an atom that already has its double (or
// aromatic) bond, or needs none, takes single bonds on the rest; an atom that
// still needs one and has one bare bond left takes it as double.  Where that
// settling stops short (a cage or ring of trigonal atoms, none of which forces
// a bond) or would settle a bond to another order than it has, the reader
// could only guess, and a wrong guess leaves radicals.  Those bonds are
// written with their order, which every later step of the settling then
// builds on: first the single bonds left open ("-"), which leaves each atom
// its one bare double bond, and only then double bonds that are still open,
// since "=" at a ring atom makes the reader count its double bond twice when
// it gives the atom its hydrogens.  The same steps from any atom order reach
// the same set of bonds, so the text stays canonical.

#include "core/smiles/SmilesWriter.h"

#include "core/model/Link.h"

#include <vector>

namespace {

bool IsPiBond(int type)
{
    return type == CLink::kDouble || type == CLink::kAromatic;
}

} // namespace

bool CSmilesWriter::IsBareLowerCaseBond(const CLink& link, int x, int y) const
{
    return (link.m_bondType == CLink::kSingle || link.m_bondType == CLink::kDouble) &&
           m_work[x].writtenAromatic && m_work[y].writtenAromatic;
}

bool CSmilesWriter::HasBareLowerCaseBond() const
{
    for (size_t a = 0; a < m_atoms.size(); ++a)
        if (m_work[a].writtenAromatic)
            for (const auto& [b, pLink] : m_work[a].bonded)
                if (IsBareLowerCaseBond(*pLink, static_cast<int>(a), b))
                    return true;
    return false;
}

void CSmilesWriter::MarkUnsettledBondOrders()
{
    if (m_dialect != SmilesDialect::Program || !HasBareLowerCaseBond())
        return;
    const size_t count = m_atoms.size();
    std::vector<int> openBonds(count, 0);
    std::vector<char> hasPi(count, 0);   // a double or aromatic bond the reader knows
    std::vector<char> needsPi(count, 0); // has one in the structure
    std::vector<char> open(m_bondWork.size(), 0);
    std::vector<int> queue;
    for (size_t a = 0; a < count; ++a) {
        for (const auto& [b, pLink] : m_work[a].bonded) {
            if (IsPiBond(pLink->m_bondType))
                needsPi[a] = 1;
            if (IsBareLowerCaseBond(*pLink, static_cast<int>(a), b)) {
                ++openBonds[a];
                open[pLink->m_serial] = 1;
            } else if (IsPiBond(pLink->m_bondType)) {
                hasPi[a] = 1;
            }
        }
        if (openBonds[a] != 0)
            queue.push_back(static_cast<int>(a));
    }
    // Settles one bond as the reader would (showing its order where the
    // reader would settle it otherwise) and wakes both ends.
    auto settle = [&](int a, int b, CLink& link, int settledType) {
        open[link.m_serial] = 0;
        if (link.m_bondType != settledType)
            Work(&link).showOrder = true;
        for (const int end : {a, b}) {
            --openBonds[end];
            if (link.m_bondType == CLink::kDouble)
                hasPi[end] = 1;
            queue.push_back(end);
        }
    };
    auto propagate = [&]() {
        while (!queue.empty()) {
            const int a = queue.back();
            queue.pop_back();
            const bool done = hasPi[a] || !needsPi[a];
            if (openBonds[a] == 0 || (!done && openBonds[a] != 1))
                continue;
            for (const auto& [b, pLink] : m_work[a].bonded)
                if (open[pLink->m_serial])
                    settle(a, b, *pLink, done ? CLink::kSingle : CLink::kDouble);
        }
    };
    auto showOpen = [&](int type) {
        bool shown = false;
        for (size_t a = 0; a < count; ++a)
            for (const auto& [b, pLink] : m_work[a].bonded)
                if (open[pLink->m_serial] && pLink->m_bondType == type) {
                    Work(pLink).showOrder = true;
                    settle(static_cast<int>(a), b, *pLink, type);
                    shown = true;
                }
        return shown;
    };
    do {
        propagate();
    } while (showOpen(CLink::kSingle) || showOpen(CLink::kDouble));
}
