#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class CFragment;

// The number of functional-group masks the pattern matcher expects.
constexpr std::size_t kFunctionalGroupMaskCount = 138;

// The functional-group masks the pattern matcher reads, indices 0 to 137,
// filled by the builder's template library at start-up: each mask's atoms carry segment number 1 and
// its attachment points are free valences.  An empty fragment (or null)
// matches nothing.  Used from the user-interface thread only.
std::vector<std::unique_ptr<CFragment>>& FunctionalGroupMasks();
