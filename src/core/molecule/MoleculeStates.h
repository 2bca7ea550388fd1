#pragma once

#include "core/storage/FileHandle.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMolecule;

// What a molecule's save changes in the molecules of a document (storage
// handle, modified words, entry index), kept while the document is written
// into a copy beside it: a save that fails puts every molecule back as it was.
// The constructor releases each molecule's storage, so that every molecule is
// written into the new storage and none into the old.  The molecules must
// outlive this object.
class CMoleculeStates
{
public:
    explicit CMoleculeStates(const std::vector<std::unique_ptr<CMolecule>>& molecules);

    // Gives every molecule its handle of the old storage and its words again.
    void Restore();
    // The molecules hold no handle of the old storage any more.
    void Forget();

private:
    struct CState
    {
        CMolecule* m_pMolecule;
        CFileHandle m_handle;
        uint32_t m_modified;
        uint64_t m_geometry;
        uint64_t m_graphics;
        int32_t m_entryIndex;
    };
    std::vector<CState> m_states;
};
