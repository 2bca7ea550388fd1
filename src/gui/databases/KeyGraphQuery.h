#pragma once

// A substructure query made ready for matching against the key graphs of an
// index (CKeyGraph), answering as CFragment::MatchQuery without arrows does:
// the query's walked atoms (those reached from its first atom that is no
// free valence, free valences skipped) go to distinct graph atoms of the same
// element and bond profile, and two walked atoms are bonded, by bonds of one
// type, exactly when their graph atoms are.  Atoms hanging on one bond
// (hydrogens, carbonyl oxygens) are not searched one by one: the atom they
// hang on needs enough free graph atoms of their kind on its graph atom.
// Before any search, the graph must hold atoms enough of each element and
// bond profile whose numbers of neighbours of one bond fall within what the
// query's atoms of that kind allow (their leaves at least, their bonds less
// their other walked neighbours at most).  Queries of more than one part, or with what a key graph
// leaves out, are not usable here and go through CFragment::MatchQuery.
#include <cstddef>
#include <cstdint>
#include <vector>

class CFragment;
class CKeyGraph;

class CKeyGraphQuery
{
public:
    // Reads the query as it stands.
    explicit CKeyGraphQuery(const CFragment& query);

    // Whether HeldBy answers for this query.
    bool IsUsable() const { return m_usable; }
    // The walked atoms placed one by one (those not hanging on one bond).
    size_t PlacedAtoms() const { return m_atoms.size(); }

    // Whether the graph holds the query; the state is the caller's, one per
    // thread, so that one query serves several threads at once.
    class CState;
    bool HeldBy(const CKeyGraph& graph, CState& state) const;

    class CState
    {
        friend class CKeyGraphQuery;
        std::vector<int> m_queryAtOf;    // per graph atom: the query atom placed there, or -1
        std::vector<size_t> m_graphAtOf; // per placed query atom
        std::vector<size_t> m_ends;      // per graph atom of one kind: its end neighbours
        std::vector<char> m_taken;
    };

private:
    // Atoms of one kind on one bond that a placed atom must carry.
    struct CLeaves
    {
        int m_element = 0;
        uint32_t m_profile = 0;
        int m_count = 0;
    };
    // A walked atom of two bonds or more (or the first), in walk order.
    struct CAtom
    {
        int m_element = 0;
        uint32_t m_profile = 0;
        int m_parent = -1;    // the earlier atom it is reached from (-1 for the first)
        int m_parentType = 0; // the bond type to it
        // The bonds to earlier atoms (the parent's included): atom, type.
        std::vector<std::pair<int, int>> m_earlierBonds;
        std::vector<CLeaves> m_leaves;
        // The end neighbours its graph atom may have.
        size_t m_fewestEnds = 0;
        size_t m_mostEnds = 0;
    };
    // The placed atoms of one element and profile, as ranges of end
    // neighbours, the narrowest top first.
    struct CKind
    {
        int m_element = 0;
        uint32_t m_profile = 0;
        std::vector<std::pair<size_t, size_t>> m_ranges; // fewest, most
    };

    void GatherKinds();
    bool KindsFit(const CKeyGraph& graph, CState& state) const;
    bool Place(size_t k, const CKeyGraph& graph, CState& state) const;
    bool BondsAgree(size_t k, size_t graphAtom, const CKeyGraph& graph,
                    const CState& state) const;
    bool LeavesFit(size_t k, size_t graphAtom, const CKeyGraph& graph, const CState& state) const;

    bool m_usable = false;
    std::vector<CAtom> m_atoms;
    std::vector<CKind> m_kinds;
};
