#pragma once

// STAND-IN: the document operations the save panel needs before the save and
// export dispatch exists.  Each keeps the name and contract the dispatch will
// have; the dispatch replaces this file and its callers keep their calls.
#include <functional>
#include <string>

class CQuorDoc;

// Set while the question before closing saves a document: the save panel then
// runs for that question and clears the flag when it ends.
extern int g_saveFromPrompt;

// Writes the document to the path (its own path when empty): 1 on success, 0
// on failure, 4 when its storage is read-only.  The stand-in writes nothing:
// it reports the write as failed ("Write failed: " and the path) and returns 0,
// unless a test has installed its own function.
int SaveDocument(CQuorDoc& document, const std::string& path, bool submit);
using SaveDocumentFunction = std::function<int(CQuorDoc&, const std::string&, bool)>;
// Replaces the stand-in's behaviour (tests); an empty function restores it.
void SetSaveDocumentStandIn(SaveDocumentFunction function);

// The name offered for the document; the stand-in offers its name.
std::string SuggestedName(const CQuorDoc& document);

// Copies the document's storage (closed by the caller) to the target before
// the document is saved there: whatever is at the target goes first; a target
// without a document extension gets nothing.  False when the copy failed.
[[nodiscard]] bool CopyStorageTo(CQuorDoc& document, const std::string& sourcePath,
                                 const std::string& targetPath);
