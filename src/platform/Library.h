#pragma once

#include <string>

// Loading the computation libraries, which the program names by Windows-style
// file names ("VUZar.dll").  The handle is the system's (dlopen); it stays
// loaded for the rest of the run.

// Loads the library, trying in this order and returning the first that loads:
//   1. the name as given;
//   and, only when the name is longer than 5 characters and ends in ".dll" in
//   any letter case, with that ending removed (VUZar):
//   2. "VUZar.so";
//   3. "libVUZar.so";
//   4. GetBundlePath() + "/Contents/Frameworks/libVUZar.so".
// Names without a '/' are searched for in the system's library path, never in
// the current directory.  Null when none loads: the library is missing.
void* LoadDynamicLibrary(const std::string& name);

// The address of a symbol of a loaded library; null when the handle is null,
// the symbol is missing or the loader reports an error.
void* FindLibrarySymbol(void* library, const char* symbol);
