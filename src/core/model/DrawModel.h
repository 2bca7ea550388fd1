#pragma once

#include "core/model/Entity.h"
#include "core/model/ToolModes.h"

#include <cstdint>
#include <string>

class CFragment;
class CGeometry;

// Display flags handed to every entity drawing beside the option word.
constexpr uint32_t kDisplayHighlight = 0x1;
constexpr uint32_t kDisplaySelecting = 0x2; // GL_SELECT render mode
constexpr uint32_t kDisplayCurrentSegment = kDrawCurrentSegment;
constexpr uint32_t kDisplayBuilder = kDrawFreeValences;
constexpr uint32_t kDisplaySplitTubes = kDrawTypedStripes;
// Alignment circles of set 0 (Align mode, bit 2 of "Align") and of set 1
// (Similarity mode, bit 2 of "Similarity").
constexpr uint32_t kDisplayAlignSet0 = 0x20;
constexpr uint32_t kDisplayAlignSet1 = 0x80;

// A model of so many atoms that a frame of it costs a software renderer a
// good part of a second: its spheres are drawn one step coarser, and the
// steps of a computation that moves it are shown only as often as the view
// can draw them in a tenth of the time.
constexpr int kManyAtoms = 5000;
bool IsManyAtomModel(const CFragment& fragment);

// Draws one molecule's model into the current rendering context: the style
// the tool mode allows, the "No Structure" placeholder of an empty model, the
// entity lists in a fixed order under their selection names, and the dipole
// arrow.  The caller has pushed the molecule's names and view.  An invalid
// style is replaced by ball and wire in the option word and nothing is drawn
// in that call.  The caption goes under the placeholder; the dipole may be
// null.
void DrawModel(CGeometry& geometry, bool highlight, ToolMode mode, const std::string& caption,
               const double* dipole);

// The walkers, each with the display flags and the option word; each returns
// at once when its option bit is off.
void DrawAtoms(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
void DrawBonds(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
void DrawConstraints(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
void DrawPoints(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
void DrawPlanes(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
void DrawTransitions(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
// Perceives the hydrogen bonds first when the fragment has none saved.
void DrawHydrogenBonds(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
void DrawRings(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
void DrawSuperCenters(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
// Perceives the features first when the fragment has none, or deletes them
// every frame in a model of 200 atoms or more.
void DrawFeatures(CGeometry& geometry, uint32_t displayFlags, ModelMask mask);
void DrawResidues(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
void DrawResidueLabels(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
// The free valence of the first bond, pickable, in a null structure.
void DrawNullStructureMarker(CFragment& fragment, uint32_t displayFlags, ModelMask mask);

// A four-sector disk at the model origin with "No Structure" and the caption
// under it; only for a model without atoms and groups.
void DrawNoStructure(CFragment& fragment, const std::string& caption, double textSize);
// An arrow of fixed length 2 along the dipole with a plus sign at its tail;
// a zero dipole draws only the plus sign.
void DrawDipole(const double dipole[3]);

// The fold markers of Conformer mode: collars on bonds and circles on atoms.
void DrawConformerMarkers(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
// The overlay pass of the groups (aromatic circles) in the line style.
void DrawMetaOverlays(CFragment& fragment, uint32_t displayFlags, ModelMask mask);
