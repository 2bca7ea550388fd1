#pragma once

// The export rows of the save: a document with a focus molecule written to a
// foreign file chosen by the extension of the target.
#include <string>

class CQuorDoc;

// Exports the document by the extension (".sdf", ".xyz", ...; any case) and
// shows what became of it: the writer's own messages, a success message, or
// "Attempt to export <document> failed." when a writer's result says so.  The
// save's result for the row: 1, or 0 when a molecule could not be exported
// by the focus molecule's writer.
int ExportByExtension(CQuorDoc& document, const std::string& extension, const std::string& stem,
                      const std::string& path);
