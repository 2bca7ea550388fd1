#pragma once

// The export rows of the save: the writer an extension chooses, the messages
// shown and the save's result.
#include <string>

class CQuorDoc;

// Exports the document (which has a focus molecule) by the extension
// (".sdf", ".xyz", ".qventry", ...) to stem + extension, or by ExportFocus to
// the path for any extension without a row.  The save's result for the row.
int ExportByExtension(CQuorDoc& document, const std::string& extension, const std::string& stem,
                      const std::string& path);
