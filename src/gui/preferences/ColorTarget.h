#pragma once

// Which colour-table entry the colour editor edits for a class of object:
// the picked entity (when there is one) refines the choice by its element,
// surface part, curve, feature kind or residue, and the molecule's display
// word decides between the spoke and the background for a bond and how a
// residue is coloured.
#include <cstdint>

class CColorEntry;
class CEntity;

struct CColorTarget
{
    CColorEntry* m_pEntry = nullptr; // never null: the main background at worst
    uint64_t m_class = 0;            // the class the edit applies to
};

// classWord: the 64-bit entity class; pEntity: the picked entity of that
// class, or null, in which case the kinds that need one (atoms, surfaces,
// curves, features, residues) edit the main background.
CColorTarget ChooseColorTarget(uint64_t classWord, const CEntity* pEntity, uint64_t displayWord);
