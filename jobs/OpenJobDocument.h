#pragma once

// How a job program opens the document it writes its results into.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class CFileHandle;

// Long enough to outlast the front end's passing looks at the document (its
// in-use check every few seconds opens it for writing for a moment), short
// enough that a document kept open by another program ends the job soon.
constexpr std::chrono::milliseconds kJobDocumentOpenPatience{10000};

// Opens `path` for writing into `document` and returns the open's result.
// Only a document another process has open (OPEN_LOCKED) is tried again,
// with `pause` between tries, until `patience` has passed; a missing,
// damaged or read-only document is answered at once.  `pause` defaults to a
// short sleep.
int32_t OpenJobDocument(CFileHandle& document, const std::string& path,
                        std::chrono::milliseconds patience = kJobDocumentOpenPatience,
                        const std::function<void()>& pause = {});
