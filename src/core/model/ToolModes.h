/*
 * Gives names to single bits of a 64-bit mask, so that modes can be joined with | and tested with
 * &. A new mode needs a bit that no other constant here uses.
 */
#pragma once

#include <cstdint>

// The molecule's tool-mode word: one bit per tool of the 3-D view.  The
// pick dispatch, the prompts and the drawing choose their behaviour by it.
using ToolMode = uint64_t;

constexpr ToolMode MODE_DATABASES = 0x10;
constexpr ToolMode MODE_ENERGY = 0x20;
constexpr ToolMode MODE_MINIMIZE = 0x40;
constexpr ToolMode MODE_DISTANCE = 0x80;
constexpr ToolMode MODE_ANGLE = 0x100;
constexpr ToolMode MODE_DIHEDRAL = 0x200;
constexpr ToolMode MODE_CONSTRAIN_DISTANCE = 0x400;
constexpr ToolMode MODE_CONSTRAIN_ANGLE = 0x800;
constexpr ToolMode MODE_CONSTRAIN_DIHEDRAL = 0x1000;
constexpr ToolMode MODE_DEFINE_POINT = 0x2000;
constexpr ToolMode MODE_DEFINE_PLANE = 0x4000;
constexpr ToolMode MODE_DIPOLE = 0x8000;
constexpr ToolMode MODE_ATOM_CHARGE = 0x10000;
constexpr ToolMode MODE_FREEZE = 0x20000;
constexpr ToolMode MODE_DEFINE_LIGAND_POINT = 0x80000;
constexpr ToolMode MODE_ALIGN = 0x100000;
constexpr ToolMode MODE_CONFORMER = 0x200000;
constexpr ToolMode MODE_SIMILARITY = 0x400000;
constexpr ToolMode MODE_REACTION = 0x800000;
constexpr ToolMode MODE_VIEW = 0x1000000;
constexpr ToolMode MODE_ADD = 0x2000000;
constexpr ToolMode MODE_DELETE = 0x4000000;
constexpr ToolMode MODE_BOND = 0x8000000;
constexpr ToolMode MODE_BREAK = 0x10000000;
constexpr ToolMode MODE_LIGANDS = 0x40000000;
// The hexadecimal literal is unsigned, so widening it to 64 bits sets bit 31 alone and does not
// spread a sign into the upper half.
constexpr ToolMode MODE_TAUTOMERS = 0x80000000;
// Bit 32 needs the ULL suffix: shifting a 32-bit 1 by 32 would be undefined.
constexpr ToolMode MODE_DEFINE_CFD = 0x1ULL << 32;
