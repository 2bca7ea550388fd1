#pragma once

// Saving a document: into its storage when the path names a document, else
// by the writer its extension chooses.
#include <string>

class CQuorDoc;

// Set while the question before closing saves a document: the save panel then
// runs for that question and clears the flag when it ends.
extern int g_saveFromPrompt;

// Writes the document to the path (its own path when empty).  1 on success;
// 0 on failure and 4 when its storage is read-only (the user has been told
// "Write failed: " and the path); -128 when the save panel was cancelled.
// With submit a successful save posts the launch event to the main window.
int SaveDocument(CQuorDoc& document, const std::string& path, bool submit);
