#pragma once

#include "core/records/Binary.h"

#include <cstdint>

// The 64-bit change word that every edit reports and the molecule collects:
// it decides which results are dropped and which streams the next save
// rewrites.
constexpr uint64_t CHANGE_STRUCTURE = 0x1;
constexpr uint64_t CHANGE_MASS = 0x4;
constexpr uint64_t CHANGE_FROZEN = 0x10;
constexpr uint64_t CHANGE_DISPLAY = 0x20;
constexpr uint64_t CHANGE_PATH = 0x40;
constexpr uint64_t CHANGE_LABEL = 0x200;
constexpr uint64_t CHANGE_SELECTION = 0x400; // only the selection changed: redraw
constexpr uint64_t CHANGE_SELECTED_BOND = 0x4000;
// A residue's secondary structure changed: ribbons and traces are redrawn.
constexpr uint64_t CHANGE_SECONDARY_STRUCTURE = 0x8000;
constexpr uint64_t CHANGE_RESULTS = 0x20000;
constexpr uint64_t CHANGE_MATCHES = 0x40000;
// A print or extra-property option of the calculation: modified, results kept.
constexpr uint64_t CHANGE_CALC_OPTIONS = 0x100000;
// A bond's stereo marker or direction changed: modified, results kept.
constexpr uint64_t CHANGE_STEREO = 0x200000;
constexpr uint64_t CHANGE_PROPERTIES = 0x800000;
constexpr uint64_t CHANGE_ARCHIVE = 0x10000000;
constexpr uint64_t CHANGE_OUTPUT = 0x20000000;
constexpr uint64_t CHANGE_OUTPUT2 = 0x40000000;
constexpr uint64_t CHANGE_EMBEDDED = 0x80000000;

static_assert(CHANGE_EMBEDDED == CBinary::kChangeEmbedded,
              "embedded files report their changes with the molecule's bit");
