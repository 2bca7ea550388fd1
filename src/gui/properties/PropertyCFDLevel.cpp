#include "gui/properties/PropertyCFDLevel.h"

void CPropertyCFDLevel::Update() {}
