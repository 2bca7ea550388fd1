#include "gui/properties/PropertyPeptideLevel.h"

void CPropertyPeptideLevel::Update() {}
