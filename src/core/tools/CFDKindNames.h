#pragma once

#include <array>

// Names of the pharmacophore kind bits: entry i names bit i of a kind mask.
extern const std::array<const char*, 21> g_cfdKindNames;
