#include "gui/properties/PropertySurfaceLevel.h"

void CPropertySurfaceLevel::Update() {}
