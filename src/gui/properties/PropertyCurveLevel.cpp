#include "gui/properties/PropertyCurveLevel.h"

void CPropertyCurveLevel::Update() {}
