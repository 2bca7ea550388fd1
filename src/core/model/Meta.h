#pragma once

#include "core/model/Entity.h"

#include <memory>
#include <string>

class CStream;

// Base of every entity that groups others: rings, pharmacophore features,
// hydrogen bonds, attachment points and residues.  The members are the
// group's parents, so a group sits at their mean and is deleted with any of
// them.  A fragment keeps its groups in one list and drives them only through
// the operations below.
class CMeta : public CEntity
{
public:
    CMeta(std::string name, int32_t pick);
    CMeta(const CMeta&) = default;

    // Draws the group's name beside it unless its effective style is hidden.
    virtual void DrawLabel(uint32_t drawOptions, uint64_t displayWord);
    // A second, blended drawing pass; nothing in the base.
    virtual void DrawOverlay(uint32_t drawOptions, uint64_t displayWord);
    // A new copy made by the concrete class's copy constructor.
    virtual std::unique_ptr<CMeta> Clone() const = 0;
    // Writes the group as one record.
    [[nodiscard]] virtual bool Write(CStream& stream) const = 0;
    // The chain number (0..26) of a residue; 0 for every other group.
    virtual int ChainNumber() const { return 0; }

    // Whether a label would be drawn for this display word (not hidden).
    bool IsLabelShown(uint64_t displayWord) const;
};
