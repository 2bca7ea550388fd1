#pragma once

#include "core/storage/FileHandle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMolecule;
class CMsgStack;

// The molecules of a document other than the one being edited (a library
// searched for similar molecules, or one molecule fetched from it by name).
// The list owns its molecules and the document handle it opened; the
// molecules' storage handles share that document and are released before it
// closes.
class CMolList
{
public:
    CMolList() = default;
    // Clear, then Close.
    ~CMolList();
    CMolList(const CMolList&) = delete;
    CMolList& operator=(const CMolList&) = delete;

    // Opens the document (an open mode of CFileHandle::Open).  False for an
    // empty path, a list already open or any result but OPEN_OK; after
    // OPEN_IN_USE the document stays open until Close.
    [[nodiscard]] bool Open(const std::string& path, const std::string& mode);
    // Loads every molecule entry in listing order; an entry that cannot be
    // opened is skipped and a molecule's own load problems go to the messages.
    // False when the document is not open or has no molecule list.
    [[nodiscard]] bool LoadAll(CMsgStack& messages);
    // Loads the molecule entries in listing order one at a time, each held
    // only while `visit` runs (true: go on), told whether it loaded whole;
    // an entry that cannot be opened is skipped.  False when the document is not open or has no molecule
    // list, or the list handle is already open.
    [[nodiscard]] bool LoadEach(CMsgStack& messages, const std::function<bool(CMolecule&, bool)>& visit);
    // Loads the entry whose molecule name equals `name` (any case) into the
    // caller's molecule.  False when the document is not open, the list
    // handle is already open (a compound document after LoadAll), no entry
    // matches, or the entry's load failed (its messages and one naming the
    // entry on the list); the molecule is then reset.
    [[nodiscard]] bool LoadMolecule(const std::string& name, CMolecule& molecule,
                                    CMsgStack& messages);
    // Writes every molecule into its entry, removing the entries of molecules
    // no longer in the list; true when every molecule was saved.  The list is
    // written into a copy of the document beside it, which takes the
    // document's place only when everything was written: after a failure the
    // document on disk and the molecules are as they were.  False for a
    // document opened read-only.
    [[nodiscard]] bool Save(CMsgStack& messages);
    // Deletes the molecules and lets the list handle go.
    void Clear();
    // Releases the molecules' storage and closes the document; the molecules stay.
    void Close();

    int Count() const { return static_cast<int>(m_molecules.size()); }
    CMolecule* GetMolecule(int index) const;
    // Takes the molecule; its entry is its name (the constructor's second argument).
    void Append(std::unique_ptr<CMolecule> pMolecule);
    // Deletes the molecule at the index; its entry goes at the next Save.
    void Remove(int index);

private:
    // Opens the molecule list and hands each entry that opens, by name, in
    // listing order (true: go on); false without a list.
    bool ForEachEntry(const std::function<bool(const std::string&, CFileHandle&)>& visit);
    // Writes each molecule into its entry (`entries`, in list order) of the
    // document whose root is `document`; the compound form's "Molecules" is
    // opened on `list`.
    bool SaveInto(CFileHandle& document, CFileHandle& list,
                  const std::vector<std::string>& entries, CMsgStack& messages);
    // After the copy took the document's place: the handles reach the new
    // document (`temp` is the copy's root, `list` its molecule list).
    void TakeOver(CFileHandle& temp, CFileHandle& list, const std::vector<std::string>& entries);

    std::vector<std::unique_ptr<CMolecule>> m_molecules;
    std::string m_path; // the document's, from Open
    CFileHandle m_documentHandle;
    CFileHandle m_listHandle;
};
