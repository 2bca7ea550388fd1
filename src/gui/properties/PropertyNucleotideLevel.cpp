#include "gui/properties/PropertyNucleotideLevel.h"

void CPropertyNucleotideLevel::Update() {}
