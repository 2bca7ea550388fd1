#pragma once

// The one operation of the File commands that belongs to import, reached
// through one place until import comes with its own name.
#include <string>

class CQuorDoc;

// Appends the molecules of the document at the path to the document; false
// when nothing could be appended (the user has been told).
[[nodiscard]] bool AppendDocumentMolecules(CQuorDoc& document, const std::string& path);
