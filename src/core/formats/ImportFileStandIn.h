#pragma once

// Least form of reading a foreign chemistry file into one molecule, until the
// import code's full reader dispatch replaces it.
#include <string>

class CMolecule;
class CMsgStack;

// Detects the file's type by content and reads it into the molecule: 1 on
// success, 0 with "Unable to open" or "Unknown file type" in messages.  The
// title is the file's own title, empty when it has none.
int ImportFile(CMolecule& molecule, const std::string& path, std::string& title,
               CMsgStack& messages);
