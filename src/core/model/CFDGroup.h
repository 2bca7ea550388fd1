#pragma once

#include "core/model/CFD.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CCenter;
class CCFDList;
class CFragment;
class CStream;

// A pharmacophore feature group: a feature whose members (parents) are atoms
// or rings and whose label names the functional group.  Its feature points
// are computed from the members each time they are asked for.
class CCFDGroup : public CCFD
{
public:
    CCFDGroup(std::string name, uint32_t kind, std::string label, int32_t attribute);
    CCFDGroup(const CCFDGroup&) = default;

    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000441; the members' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // The payload of record 0xBD000441: atom references resolve against
    // `atoms`, ring references against `metas` (rings only); a reference of
    // any other code ends the record, one out of range is skipped.
    // False when an unknown reference code stopped the reading.
    bool Read(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms,
              const std::vector<std::unique_ptr<CMeta>>& metas);

    // The atom members and the atoms of the ring members, in member order.
    int MemberAtoms(std::vector<CCenter*>& atoms) const;
    // One lone nitrogen of two aromatic bonds is labelled "Aromatic Nitrogen".
    void CheckAromaticNitrogen();
    void SetSuppressed(bool suppressed) { m_suppressed = suppressed; }
    int VariantCount() const;
    static int LabelVariantCount(const std::string& label);

    // Appends the feature points of the group's label (none when suppressed).
    void ExportFeatures(CCFDList& list);

    int32_t m_variantCount = 1;
    bool m_singleVariant = false;
    bool m_suppressed = false;

    // The rules of the feature points; each appends nothing when no member
    // qualifies.  A rule with a default kind first gives it to a group of
    // kind 0.
    void AddRecord(CCFDList& list, uint32_t kind, const double point[3], double radius) const;
    void AdoptDefaultKind(uint32_t kind);
    void CentroidFeature(CCFDList& list);
    void PAcidFeature(CCFDList& list);
    void FirstNitrogenFeature(CCFDList& list);
    void AliphaticAmineFeature(CCFDList& list);
    void TertiaryAmineFeatures(CCFDList& list);
    void ImineNitrogenFeature(CCFDList& list);
    void AmidineFeature(CCFDList& list);
    void HeavyAtomFeature(CCFDList& list);
    void AmineFeature(CCFDList& list);
    void AcceptorFeature(CCFDList& list);
    void TetrahedralAcceptorFeature(CCFDList& list);
    void AromaticNitrogenFeatures(CCFDList& list);
    void HydrophobeFeature(CCFDList& list);

private:
    void DrawMembership() const;
    void DrawAsFeature(uint32_t drawOptions, uint64_t displayWord);
    std::vector<CCenter*> AtomMembers() const;
};

// The product of the variant counts of the fragment's feature groups; 1
// without any.
int CountCFDVariants(const CFragment& fragment);

// Lone-pair and direction points around an atom, `distance` away; false when
// the count and the neighbour count have no placement.
bool PlaceTetrahedralPoints(const CCenter& atom, int count, double distance,
                            std::vector<std::array<double, 3>>& points);
bool PlaceTrigonalPoints(const CCenter& atom, int count, double distance,
                         std::vector<std::array<double, 3>>& points);
