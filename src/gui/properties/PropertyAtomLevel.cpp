#include "gui/properties/PropertyAtomLevel.h"

void CPropertyAtomLevel::Update() {}
