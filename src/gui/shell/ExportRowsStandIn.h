#pragma once

// STAND-IN: the export rows of the save whose writers are not built yet (the
// molecule-list and single-molecule exports and the screen images).  The
// export dispatch replaces this file; SaveDocument keeps its call.
#include <string>

class CQuorDoc;

// Exports the document by the extension (".sdf", ".xyz", ".png", ...): the
// save's result for that row.  The stand-in writes nothing, tells the user
// "Unable to export molecule." and answers 0.
int ExportByExtension(CQuorDoc& document, const std::string& extension, const std::string& stem,
                      const std::string& path);
