#include "gui/properties/PropertyHetLevel.h"

void CPropertyHetLevel::Update() {}
