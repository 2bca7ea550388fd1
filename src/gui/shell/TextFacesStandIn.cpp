#include "gui/shell/TextFacesStandIn.h"

void CreateTextFaces(const std::string& /*fontPath*/)
{
    // The text rendering layer replaces this stand-in with the real faces.
}
