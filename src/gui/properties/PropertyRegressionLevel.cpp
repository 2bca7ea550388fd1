#include "gui/properties/PropertyRegressionLevel.h"

void CPropertyRegressionLevel::Update() {}
