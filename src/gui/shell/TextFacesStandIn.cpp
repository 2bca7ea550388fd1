#include "gui/shell/TextFacesStandIn.h"

void CreateTextFaces()
{
    // The text rendering layer replaces this stand-in with the real faces.
}
