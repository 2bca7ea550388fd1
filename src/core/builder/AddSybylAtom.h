#pragma once

#include <cstdint>

class CCenter;
class CEntity;
class CFragment;
class CGeometry;
class CMsgStack;

// The builder's one attach operation: copies the template chosen by the first
// applicable selector, in this order: the hetero-group shape with an element
// (both non-zero; the attaching atom takes the element), atom type, group,
// ring, ligand, complex, substituent family, the given fragment, custom entry
// (1 the clipboard), SMILES fragment.  A selector of 0 (or a null fragment)
// is not used.  The copy is placed against the target and merged into the
// geometry under unique names:
// - a free valence (pAttach): the template's attachment bond is laid along
//   the free valence's bond at the estimated bond length and the two free
//   valences are joined; the new bond becomes the selected bond, with its
//   rotating side, snapped to its preferred torsion;
// - a point entity: the attaching atom takes the point's place, the point
//   is deleted;
// - a place (three coordinates): the attaching atom is put there;
// - none: the template keeps its own coordinates.
// Given several targets, the free valence wins, then the point.  The new
// atoms form the current segment.
//
// Answers CHANGE_STRUCTURE, with CHANGE_SELECTED_BOND when the selected bond
// changed; 0 when nothing was added: an attachment atom that is not a free
// valence, a selector outside its list or an empty template, no selector
// at all, a fragment without attachment link.  Empty or unattachable
// custom, clipboard and SMILES templates add a warning.  A template whose
// attachment bond type does not fit the free valence's bond adds nothing
// and answers the flags of the selected bond's change alone.
uint64_t AddSybylAtom(CGeometry& geometry, CCenter* pAttach, CEntity* pPoint, const double* pPlace,
                      int shape, int element, int atomType, int group, int ring, int ligand,
                      int complexCode, int customIndex, int useSmiles, int substituent,
                      const CFragment* pFragment, CMsgStack& messages);
