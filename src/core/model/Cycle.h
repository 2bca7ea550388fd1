#pragma once

#include "core/model/Meta.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CCenter;
class CLink;
class CStream;

// A ring: a group whose parents are the ring's bonds.
class CCycle : public CMeta
{
public:
    // The caller attaches the bonds (each bond's AddChild with the ring).
    CCycle(std::string name, int32_t pick);
    CCycle(const CCycle&) = default;

    // Draw: the ring polygon (0.7 of the way to the atoms) with two stippled
    // copies when picked; DrawOverlay: the circle of an aromatic ring.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawOverlay(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000320; the bonds' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // The payload of record 0xBD000320: bond references that are not in
    // `links` are skipped; reading stops at the first unreadable reference.
    void Read(CCard& card, const std::vector<std::unique_ptr<CLink>>& links);

    // Every parent has bond type 5 (true without parents).
    bool IsAromatic() const;
    // No parent bond lies in two or more rings.
    bool IsIsolated() const;
    int CountSharedParents(const CCycle& other) const;
    // The sum of both end atoms' ranking values over the parent bonds.
    uint64_t RankSum() const;
    // Appends the parent bonds; false (nothing appended) without parents.
    bool GetLinks(std::vector<CLink*>& links) const;
    // Reorders bonds into a chain whose neighbours share an atom; false when
    // they do not form one chain (the rest appended in order).
    static bool OrderLinks(std::vector<CLink*>& links);
    // The atoms in ring order; false when the bonds form no single cycle
    // (entries may then be null).
    bool GetOrderedAtoms(std::vector<CCenter*>& atoms) const;
    // The mean of the ordered atoms' positions; the origin without parents.
    void GetCenter(double out[3]) const;
    // From the first three bond midpoints; fewer is an internal error.
    void GetNormal(double out[3]) const;
    // A unit vector along a single bond (against a double bond).
    void SetDirectionFromBond(const CLink& link);

    double m_direction[3] = {0.0, 0.0, 0.0};
};
