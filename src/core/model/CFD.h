#pragma once

#include "core/model/Meta.h"

#include <cstdint>
#include <memory>
#include <string>

class CCard;
class CStream;

// Feature kind words: bit 31 marks every kind, bit 30 the excluded volume.
constexpr uint32_t kCFDExcludedVolume = 0xC0000000u;
constexpr uint32_t kCFDDirEmpty = 0x80000080u;

// A pharmacophore feature: a kind, a position, a radius and the feature's
// alignment and similarity states.
class CCFD : public CMeta
{
public:
    // pPosition null: at the origin (or the mean of members added later).
    CCFD(std::string name, uint32_t kind, const double* pPosition, int32_t attribute, double radius,
         double secondReal, int32_t alignState, int32_t similarityState);
    CCFD(const CCFD&) = default;

    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000410.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // The same record with the position to record given.
    [[nodiscard]] bool Write(CStream& stream, const double position[3]) const;
    // The payload of record 0xBD000410 into this feature; false (position
    // untouched) when the position is not a finite number.
    [[nodiscard]] bool Read(CCard& card);

    // Selector 0 the align state, 1 the similarity state.
    int32_t GetState(int selector) const;
    std::string AlignStateText() const;
    std::string SimilarityStateText() const;
    // Selected and unselected swap; an excluded volume keeps its marks.
    void ToggleAlignState();
    void ToggleSimilarityState();
    bool IsExcludedVolume() const { return m_kind == kCFDExcludedVolume; }
    // "HB_CENTER|NEG" ...: the names of the kind's types.
    std::string TypeText() const;
    static uint32_t KindFromText(const std::string& text);
    // The colour-table entry of the kind: exact kinds only, "CFD Group" for
    // every other kind.
    const char* ColorEntry() const;
    static const char* ColorEntryOfKind(uint32_t kind);
    // Eleven circles around the point in the current colour.
    static void DrawWireSphere(const double point[3], double radius);

    uint32_t m_kind = 0;
    int32_t m_attribute = -1;
    double m_radius = 1.0;
    double m_secondReal = 0.0;
    int32_t m_similarityState = 5;
    int32_t m_alignState = 5;
    std::string m_label;

protected:
    // The feature sphere, type text and highlight rings at the point, with
    // the colour of the entry (or own colour); names already pushed.
    void DrawFeatureBody(uint32_t drawOptions, uint64_t displayWord, const double point[3],
                         uint32_t color) const;
    void DrawHighlightRing(const double point[3]) const;
};

// Lines of a "|"-separated type text, each centred at the point, stacked
// downwards just in front of a sphere of the radius.
void DrawFeatureTypeText(const std::string& typeText, const double point[3], double radius,
                         bool picked);
// What the sphere of one feature point looks like.
struct CFeatureLook
{
    uint32_t m_kind;
    double m_radius;
    int32_t m_alignState;
    int32_t m_similarityState;
    bool m_picked;
    uint32_t m_color; // packed RGB when not picked
};

// The stippled sphere, its type text (display high bit 0x800000) and its
// highlight rings, inside the caller's selection names (sub-name 1 is loaded
// for the rings).
void DrawFeatureSphere(const CFeatureLook& look, const double point[3],
                       const std::string& typeText, uint32_t drawOptions, uint32_t displayHi);
// The screen-facing ring of radius + 0.12; none for an excluded volume.
void DrawFeatureRing(uint32_t kind, const double point[3], double radius);
// Whether the feature of this kind and similarity state is shown under the
// display word's high half.
bool IsFeatureShown(uint32_t kind, int32_t similarityState, uint32_t displayHi);
