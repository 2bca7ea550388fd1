#pragma once

// Custom fragment documents written by the tests with the program's own
// document writer: every molecule a small carbon with hydrogens, some of them
// free valences, in either storage form.
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One molecule entry.  freeValences counts the carbon's hydrogens that are
// free valences; with freeValenceFirst the first bond leads to one of them,
// otherwise they come after the plain hydrogens.  Without a "Molecule"
// stream the entry carries no name and no index.
struct CCustomMolecule
{
    std::string m_entry;
    std::string m_name;
    int m_index = -1;
    int m_freeValences = 1;
    bool m_freeValenceFirst = false;
    bool m_moleculeStream = true;
};

// A carbon at the origin with four hydrogens, their bonds in atom order.
inline void BuildMethyl(CFragment& fragment, int freeValences, bool freeValenceFirst)
{
    const double directions[4][3] = {{1.09, 0, 0}, {-0.36, 1.03, 0}, {-0.36, -0.51, 0.89},
                                     {-0.36, -0.51, -0.89}};
    fragment.AddAtom(6, 4, 0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        const bool free = freeValenceFirst ? i < freeValences : i >= 4 - freeValences;
        fragment.AddAtom(1, 1, free ? 1 : 0, directions[i][0], directions[i][1],
                         directions[i][2]);
    }
    for (int i = 1; i <= 4; ++i)
        fragment.AddLinkByIndex(0, i, 1);
}

inline void WriteCustomEntry(CFileHandle& list, const CCustomMolecule& entry)
{
    CFileHandle child;
    ASSERT_TRUE(child.OpenOrCreateChild(entry.m_entry, &list));
    ASSERT_TRUE(child.WriteMarkerFile());
    CMolecule molecule(entry.m_name, entry.m_name);
    BuildMethyl(molecule.m_geometry, entry.m_freeValences, entry.m_freeValenceFirst);
    ASSERT_TRUE(molecule.m_geometry.Write(&child, entry.m_entry));
    if (entry.m_moleculeStream) {
        molecule.m_entryIndex = entry.m_index;
        CStream stream;
        ASSERT_TRUE(stream.Open("Molecule", "w", &child));
        ASSERT_TRUE(molecule.WriteStream(stream));
        stream.Close();
    }
    child.Detach();
}

// The document at path (".quordir": the directory form) with the entries.
inline void WriteCustomDocument(const std::string& path,
                                const std::vector<CCustomMolecule>& molecules)
{
    const bool directory = path.size() > 8 && path.substr(path.size() - 8) == ".quordir";
    CFileHandle document;
    ASSERT_EQ(document.Open(path, "w+", directory), OPEN_OK);
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
    ASSERT_NE(pList, nullptr);
    for (const CCustomMolecule& molecule : molecules)
        WriteCustomEntry(*pList, molecule);
    listHandle.Detach();
    document.Close();
}
