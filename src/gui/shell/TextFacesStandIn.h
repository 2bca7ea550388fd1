#pragma once

// Creates the two text faces of the 3-D views (g_pTextFace, g_pTextFace2) from
// the font file at point size 28 and 100 dpi.  A stand-in until the text
// rendering layer provides the faces.
#include <string>

void CreateTextFaces(const std::string& fontPath);
