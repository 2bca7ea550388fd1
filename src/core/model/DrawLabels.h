#pragma once

#include "core/model/Entity.h"

#include <cstdint>
#include <string>

class CCenter;
class CGeometry;

// Option-word bits of the label kinds (low word unless named High).
constexpr uint32_t kLabelAtomName = 0x8000;
constexpr uint32_t kLabelResidueNameHigh = 0x800;
constexpr uint32_t kLabelMassNumber = 0x2000;
constexpr uint32_t kLabelHybrid = 0x800000;
constexpr uint32_t kLabelFormalChargeHigh = 0x2000;
constexpr uint32_t kLabelInvariantsHigh = 0x4000;
constexpr uint32_t kLabelChirality = 0x200000;
constexpr uint32_t kLabelElement = 0x200;
constexpr uint32_t kLabelShiftHigh = 0x40000;
constexpr uint32_t kLabelAreaHigh = 0x100000;
constexpr uint32_t kLabelAreaProductHigh = 0x200000;
constexpr uint32_t kLabelMulliken = 0x400;
constexpr uint32_t kLabelElectrostatic = 0x800;
constexpr uint32_t kLabelNatural = 0x1000;
constexpr uint32_t kLabelBonds = 0x10000;
constexpr uint32_t kLabelConstraints = 0x20000;
constexpr uint32_t kLabelPoints = 0x40000;
constexpr uint32_t kLabelPlanes = 0x80000;
constexpr uint32_t kLabelTransitions = 0x100000;
constexpr uint32_t kLabelFeaturesHigh = 0x2000000;

// The atom label kinds in drawing order, each with its option bit.
enum class AtomLabelKind
{
    Name,
    ResidueName,
    MassNumber,
    Hybrid,
    FormalCharge,
    Invariants,
    Chirality,
    Element,
    Shift,
    Area,
    AreaProduct,
    Mulliken,
    Electrostatic,
    Natural
};

// The text of one label kind for an atom.  False when the kind gives that
// atom no label at all (the area product of hydrogen and dummy atoms).
bool AtomLabelText(const CCenter& atom, AtomLabelKind kind, std::string& text);

// Draws the label passes the geometry's option word asks for, each under the
// class names (0x1000000, 0) with each entity's selection handle: the atom
// kinds in table order, then bonds and hydrogen bonds, points, planes, reaction
// arrows, constraints and pharmacophore features, each pass only when the
// display word shows its entities.  Texts go through the rendering context's
// DrawLabelUpperRight.  The area kinds compute the atoms' accessible areas
// first (CGeometry::ComputeCPKVolumeArea, which keeps its result).
void DrawLabels(CGeometry& geometry, uint32_t displayFlags, ModelMask mask);
