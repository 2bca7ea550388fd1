#include "gui/properties/PropertyConstraintLevel.h"

void CPropertyConstraintLevel::Update() {}
