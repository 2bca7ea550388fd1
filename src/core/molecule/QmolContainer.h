#pragma once

#include <string>

class CMolecule;
class CStream;

// The molecule text container ".qmol": a 256-byte directory line, then
// framed sections (calculation input, view state, archive, property input
// and archive, cell rules, surfaces and their data, outputs).  Text blocks
// and surface data read from a container keep byte ranges of the file, so
// the file must stay in place while the molecule lives.

// Reads a whole container into a freshly created molecule.  0 when
// everything was read, 400 when the last step found its section absent
// (a job program's file without MOLSTATE), else the first hard error code.
// A corrupt directory leaves the molecule untouched.
[[nodiscard]] int GetFromQmol(CMolecule& molecule, CStream& file, const std::string& path);

// Writes "<directory>/<entry name>.qmol" through a temporary file beside it
// and a rename.  1 on success; 0 when no temporary file could be made; 4
// when the target is not writable; 128 when another holds it locked; EINVAL
// for an entry name that is no plain file name; else a system error number.
// References of the molecule into the old file are moved to the new one.
[[nodiscard]] int WriteQmolFile(CMolecule& molecule, const std::string& directory);
