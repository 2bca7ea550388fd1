#pragma once

// The few operations of the File commands that belong to the tool modes and
// to import, reached through one place until those come with their own names.
#include "core/model/ToolModes.h"

#include <string>

class CMainWindow;
class CQuorDoc;

// Sets the tool of the current document's focus molecule (nothing without
// one); the Add tool also shows the builder panel.
void SelectTool(CMainWindow& window, ToolMode mode);
// Hides the builder panel when it is shown.
void HideBuilder(CMainWindow& window);
// Appends the molecules of the document at the path to the document; false
// when nothing could be appended (the user has been told).
[[nodiscard]] bool AppendDocumentMolecules(CQuorDoc& document, const std::string& path);
