#pragma once

#include "core/storage/SSFile.h"

#include <string>
#include <vector>

class CFileHandle;

// The molecule entries of a document in listing order, handed out one name at
// a time.  A compound document opened read-only is walked as it goes, so a
// large library needs no list of its names; any other document is listed
// when opened (OpenExistingMoleculeList), since one open for writing may
// change while its entries are visited.
class CMoleculeEntries
{
public:
    // The handle the entries lie under, as OpenExistingMoleculeList gives it
    // (listHandle is the caller's to detach); null without a molecule list
    // or when it cannot be read.
    CFileHandle* Open(CFileHandle& document, CFileHandle& listHandle);
    // The next entry's name; false after the last one.
    bool Next(std::string& name);

private:
    std::vector<std::string> m_names; // listed form
    size_t m_next = 0;
    CSSFile* m_pFile = nullptr; // walked form
    CSSFile::CStorageWalk m_walk;
};
