#pragma once

#include <cstdint>

// Class words of the model's entities (EntityClass): one bit per class in a
// 64-bit word.  Single-class tests compare the whole word; filters test
// intersection.  "High" classes sit in the upper 32 bits.
constexpr uint64_t kEntityClassHigh = 32;

// Low word.
constexpr uint64_t QV_BOND = 0x1;
constexpr uint64_t QV_ATOM = 0x4;
constexpr uint64_t QV_SURFACE = 0x8;
constexpr uint64_t QV_SLICE = 0x10;
constexpr uint64_t QV_SURFACEMASK = 0x18; // surfaces and slices
constexpr uint64_t QV_POINT = 0x20;
constexpr uint64_t QV_DISTANCE_CONSTRAINT = 0x80;
constexpr uint64_t QV_ANGLE_CONSTRAINT = 0x100;
constexpr uint64_t QV_DIHEDRAL_CONSTRAINT = 0x200;
constexpr uint64_t QV_CURVE = 0x800;
constexpr uint64_t QV_DYNAMIC_DISTANCE = 0x1000;
constexpr uint64_t QV_DYNAMIC_ANGLE = 0x2000;
constexpr uint64_t QV_DYNAMIC_DIHEDRAL = 0x4000;
constexpr uint64_t QV_PLOT = 0x8000;
constexpr uint64_t QV_PLANE = 0x10000;
constexpr uint64_t QV_VOLUME = 0x100000;
constexpr uint64_t QV_TRANSITION = 0x200000;
constexpr uint64_t QV_CFDGROUP = 0x800000;
constexpr uint64_t QV_RING = 0x4000000;
constexpr uint64_t QV_PEPTIDE = 0x8000000;
constexpr uint64_t QV_META = 0x10000000;

// High word.
constexpr uint64_t QV_RESIDUE = 0x2ULL << kEntityClassHigh;
constexpr uint64_t QV_NOE = 0x10ULL << kEntityClassHigh;
constexpr uint64_t QV_REGRESSION = 0x40ULL << kEntityClassHigh;
constexpr uint64_t QV_CYCLE = 0x100ULL << kEntityClassHigh;
constexpr uint64_t QV_HBOND = 0x200ULL << kEntityClassHigh;
constexpr uint64_t QV_NUCLEOTIDE = 0x400ULL << kEntityClassHigh;
constexpr uint64_t QV_SUPERCENTER = 0x800ULL << kEntityClassHigh;
constexpr uint64_t QV_CFD = 0x1000ULL << kEntityClassHigh;
constexpr uint64_t QV_HET = 0x2000ULL << kEntityClassHigh;
