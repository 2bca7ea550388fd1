#include "gui/properties/PropertyBondLevel.h"

void CPropertyBondLevel::Update() {}
