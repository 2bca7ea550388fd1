#pragma once

#include "core/surfaces/Surface.h"

#include <string>

// An iso-surface of a computed volume (orbital, density, potential map).
// So far it carries only what the graphics list stores: its name.
class CIsoSurface : public CSurface
{
public:
    explicit CIsoSurface(std::string name);
};
