#pragma once

// Results of opening a document's storage (compound file or directory store).
constexpr int OPEN_FAILED = 0;    // missing, unreadable or not a document
constexpr int OPEN_OK = 1;        // open as asked
constexpr int OPEN_READ_ONLY = 4; // exists, but cannot be opened for writing
constexpr int OPEN_LOCKED = 128;  // another process has the document open
constexpr int OPEN_IN_USE = 256;  // the document carries the in-use marker; it stays open
