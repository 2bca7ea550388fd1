#pragma once

#include <cstddef>
#include <string>

enum class ReplaceFileResult
{
    Done,
    CannotCreate, // the new file could not be made or put in the target's place
    CannotWrite   // the bytes could not all be written
};

// Writes the bytes to a new file beside the target and renames it over the
// target, so an existing file is either replaced whole or left as it was.  The
// new file takes an existing target's permission bits; a new target gets the
// process's default ones.  On failure the new file is removed.
[[nodiscard]] ReplaceFileResult ReplaceFileContents(const std::string& path, const void* pData,
                                                    std::size_t size);
