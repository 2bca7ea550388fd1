#include "gui/properties/PropertyPlotLevel.h"

void CPropertyPlotLevel::Update() {}
