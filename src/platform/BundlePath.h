#pragma once

#include <string>

// The directory that holds the program's support files, in the place of an
// application bundle: callers append "/Contents/Frameworks" (computation
// libraries), "/Contents/SharedSupport" (parameter files, job programs) or
// "/Contents/Resources/Databases".  The rule, first match wins:
//   1. the environment variable QUORVAT_SUPPORT_DIR, when set and not empty;
//   2. "<directory of the executable>/support", when that is a directory
//      (the build tree, and a self-contained install);
//   3. "<directory of the executable>/../share/quorvat" (an install under a
//      prefix: <prefix>/bin/quorvat and <prefix>/share/quorvat).
// The result is UTF-8 (bytes as the file system has them), of any length,
// without a trailing separator; empty when the executable cannot be located
// and the variable is not set.
std::string GetBundlePath();
