#pragma once

// The names a document's molecules go by: the names the user sees, unique
// without regard to case, and the storage entry names (M0001, ...) under which
// each molecule is saved, with the map from the entries on disk to the entries
// of the next save.  Kept apart from the molecules because both kinds of name
// are handed out many times while a large file is read: counts and hints let a
// new name cost no walk over every molecule.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CMolecule;

class CMoleculeNames
{
public:
    using Molecules = std::vector<std::unique_ptr<CMolecule>>;

    // A molecule joins or leaves the document.
    void Remember(const CMolecule& molecule);
    void Forget(const CMolecule& molecule);
    // The molecules were renamed directly: their names are counted again.
    void NamesChanged(const Molecules& molecules);
    // An empty name gives the first free "M%04d"; a used name gets the first
    // free "[n]" suffix.
    std::string UniqueName(const std::string& name) const;
    // Names compare without regard to the case of ASCII letters.
    static bool SameName(const std::string& a, const std::string& b);

    // Each molecule's entry maps to itself and nothing else.
    void RebuildEntryMap(const Molecules& molecules);
    // The molecules take the entries M0001, M0002, ... in order; the map
    // holds each old entry with its new one.
    void RenumberEntries(Molecules& molecules);
    // The first free entry from the counter on (null: from the last one
    // handed out); the counter moves past it.
    std::string NextEntryName(int* pCounter);
    // The same after a rebuild of the map when it holds anything else, for a
    // molecule still to come.
    std::string NewEntryName(const Molecules& molecules, int* pCounter);
    // The entries of a storage being read: each maps to itself.
    void KeepEntries(const std::vector<std::string>& entries);
    const std::map<std::string, std::string>& EntryMap() const { return m_entryNames; }

private:
    // Upper-cased molecule names with their counts and the lowest default
    // number that may be free; removals and renames reset the hints.  Hashed:
    // every molecule a large file adds asks for its name more than once.
    std::unordered_map<std::string, int> m_upperNames;
    mutable int m_defaultNameHint = 1;
    // Upper-cased wanted names with the lowest "[n]" that may be free, so that
    // many molecules of one name do not each walk every suffix; cleared with
    // the default hint.
    mutable std::unordered_map<std::string, int> m_suffixHints;
    // Old storage entry to new storage entry.
    std::map<std::string, std::string> m_entryNames;
    int m_entryHint = 1;
    // m_entryNames is each molecule's entry mapped to itself and nothing else,
    // so a new entry name needs no rebuild of it.
    bool m_entryMapIsIdentity = true;
    std::string m_pendingEntry; // handed out by NewEntryName, molecule still to come
};
