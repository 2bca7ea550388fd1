#include "core/tools/ModeState.h"

#include "core/model/Geometry.h"
#include "core/model/ToolModes.h"

void ResetModeState(CGeometry& geometry, uint64_t mode)
{
    if (mode == MODE_VIEW) {
        geometry.SetSelectedLink(nullptr);
        geometry.m_rotatingSide.clear();
    }
}
