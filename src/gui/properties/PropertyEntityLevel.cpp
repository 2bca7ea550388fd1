#include "gui/properties/PropertyEntityLevel.h"

void CPropertyEntityLevel::Update() {}
