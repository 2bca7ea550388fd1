#include "gui/properties/PropertySuperLevel.h"

void CPropertySuperLevel::Update() {}
