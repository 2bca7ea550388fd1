#pragma once

// Stand-in for the text rendering layer's CreateTextFaces (gui/shell/TextFace.h),
// which makes g_pTextFace and g_pTextFace2 from the view's font at 28 points
// and 100 dpi.  Same signature, so that taking the real one means removing
// this file pair and including TextFace.h instead.
void CreateTextFaces();
