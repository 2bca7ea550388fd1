#pragma once

// The screen-image rows of the export by extension: the 3-D view's picture
// as a Windows bitmap, JPEG or PNG file.
#include <string>

class CQuorDoc;

// ".bmp", ".jpg" or ".png" in any letter case.
bool IsScreenImageExtension(const std::string& extension);

// Writes the view's picture to stem + the extension and shows the outcome:
// "Screen image written to " and the file, or the capture's messages, or
// "Attempt to export <document name> failed." when nothing could be rendered
// or written (an older file is then kept).  A bitmap is the view's frame
// buffer as shown; JPEG (quality JPEGQuality2) and PNG are captures at four
// times the view's size, trimmed and filtered down.  Answers 1, the export's
// result code, also for a failure it reported.
int ExportScreenImage(const CQuorDoc& document, const std::string& stem,
                      const std::string& extension);
