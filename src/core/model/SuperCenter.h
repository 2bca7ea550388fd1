#pragma once

#include "core/model/Meta.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CCenter;
class CFragment;
class CMsgStack;
class CStream;

// A substituent attachment point: a group on one atom (its only parent)
// holding the substituent fragments that may replace that atom, each owned
// here.
class CSuperCenter : public CMeta
{
public:
    // Nested attachment points deeper than this are not read.
    static constexpr int kMaxNesting = 32;

    CSuperCenter(std::string name, std::string label, int32_t pick);
    // Deep copy: each substituent is copied with CFragment::Assign.
    CSuperCenter(const CSuperCenter& other);
    ~CSuperCenter() override;

    // The marked atom: the first parent when it is an atom, else null.
    CCenter* Atom() const;
    // Substituent `index`, -1 the chosen one; null outside the set (so null
    // for the choice none).
    CFragment* GetSubstituent(int index) const;
    int GetCurrent() const { return m_current; }
    int Count() const { return static_cast<int>(m_substituents.size()); }
    // Chooses substituent `index`; anything outside the set chooses none (-1).
    void SetCurrent(int index);
    // Appends a copy of the fragment with its free-valence link moved to the
    // front; answers the new index, or -2 (nothing added) when the fragment
    // has no free-valence link.
    int AddSubstituent(const CFragment& fragment);
    // Removes substituent `index`, keeping the choice on the same substituent
    // where it can; removing the chosen one chooses the one before it.
    void RemoveSubstituent(int index);
    void DeleteSubstituents();
    // A marked hydrogen becomes a free valence again: the point took its place.
    void Delete(CreatedEntities& created) override;

    // The marker tile along the atom's first bond: 0.7 x 0.7 x 1.2 Angstrom
    // centred 0.5 beyond a marked hydrogen, a smaller one on a heavy atom;
    // the name on its sides when the point has a label.  Nothing without an
    // atom or with the hidden style.  Selection names: the class word, then
    // the point's handle.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    // The name is drawn on the tile, not beside it.
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000340, each substituent as a complete nested fragment
    // stream; the attachment atom's serial index must be set.  A point that
    // does not mark exactly one atom writes nothing.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // The payload of record 0xBD000340 (the card just read it).  The
    // attachment atom (code 1) receives the point as a child; without a
    // readable attachment reference nothing more is read.  A substituent
    // whose length does not lie inside the record ends the substituents with
    // a warning; the messages of the nested reads are dropped.  `nesting`
    // counts the attachment points around this record.  A label that is not
    // UTF-8 is read as Latin-1.  The choice starts at the first substituent.
    [[nodiscard]] static std::unique_ptr<CSuperCenter>
    ReadRecord(CCard& card, const EntityResolver& resolve, CMsgStack& messages, int nesting);

    std::string m_label;
    std::vector<std::unique_ptr<CFragment>> m_substituents; // null: writes nothing

private:
    int m_current = 0; // chosen substituent, -1 none; not stored
};
