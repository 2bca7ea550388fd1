#pragma once

// Documents made by the shell tests: both storage forms, molecules read from
// small XYZ texts, and a process that holds a document the way another
// program instance would.
#include "../../core/storage/DocumentTestSupport.h"
#include "XyzText.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <vector>

enum class DocumentForm
{
    Compound,
    Directory
};

inline const char* FormExtension(DocumentForm form)
{
    return form == DocumentForm::Compound ? ".quorvat" : ".quordir";
}

inline const char* FormName(const ::testing::TestParamInfo<DocumentForm>& info)
{
    return info.param == DocumentForm::Compound ? "Compound" : "Directory";
}

// Water at the origin, the smallest molecule with a real structure.
inline const char* const kWaterXyz = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

// One molecule entry to write: its entry name, the XYZ text of its structure
// (empty: an entry without a structure, which cannot be read) and its view
// translation.
struct CEntryFixture
{
    std::string m_entry;
    std::string m_xyz = kWaterXyz;
    double m_translation[3] = {0, 0, 0};
};

inline void WriteEntry(CFileHandle& list, const CEntryFixture& entry)
{
    CFileHandle child;
    ASSERT_TRUE(child.OpenOrCreateChild(entry.m_entry, &list));
    ASSERT_TRUE(child.WriteMarkerFile());
    CMolecule molecule(entry.m_entry, entry.m_entry);
    if (!entry.m_xyz.empty()) {
        ReadXyz(molecule, entry.m_xyz);
        ASSERT_TRUE(molecule.m_geometry.Write(&child, entry.m_entry));
    }
    molecule.m_translation = {entry.m_translation[0], entry.m_translation[1],
                              entry.m_translation[2]};
    CStream stream;
    ASSERT_TRUE(stream.Open("Molecule", "w", &child));
    ASSERT_TRUE(molecule.WriteStream(stream));
    stream.Close();
    child.Detach();
}

// Writes a document of the form at path with the entries; an optional
// "_inuse" marker.
inline void WriteDocument(const std::string& path, DocumentForm form,
                          const std::vector<CEntryFixture>& entries, bool inUse = false)
{
    CFileHandle document;
    ASSERT_EQ(document.Open(path, "w+", form == DocumentForm::Directory), OPEN_OK);
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
    ASSERT_NE(pList, nullptr);
    for (const CEntryFixture& entry : entries)
        WriteEntry(*pList, entry);
    listHandle.Detach();
    if (inUse) {
        CStream marker;
        ASSERT_TRUE(marker.Open("_inuse", "w", &document));
        ASSERT_TRUE(marker.WriteText("Molecule Submitted\n"));
    }
    document.Close();
}

// One stream of a stored document's molecule entry: its bytes are read,
// then `change` gives the bytes written in their place.
template <typename Change>
inline void ChangeEntryStream(const std::string& path, const std::string& entry,
                              const std::string& name, Change change)
{
    CFileHandle document;
    ASSERT_EQ(document.Open(path, "r+", false), OPEN_OK);
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenExistingMoleculeList(listHandle, names);
    ASSERT_NE(pList, nullptr);
    CFileHandle child;
    ASSERT_TRUE(child.OpenExistingChild(entry, pList));
    std::string bytes;
    {
        CStream in;
        ASSERT_TRUE(in.Open(name, "r", &child));
        bytes.resize(static_cast<size_t>(std::max(in.GetSize(), 0)));
        bytes.resize(in.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    bytes = change(bytes);
    {
        CStream out;
        ASSERT_TRUE(out.Open(name, "w", &child));
        ASSERT_TRUE(out.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    child.Detach();
    listHandle.Detach();
    document.Close();
}

// The offsets at which the records of a record stream begin.
inline std::vector<size_t> RecordStarts(const std::string& bytes)
{
    std::vector<size_t> starts;
    for (size_t offset = 0; offset + 8 <= bytes.size();) {
        starts.push_back(offset);
        uint32_t length = 0;
        for (int i = 3; i >= 0; --i)
            length = (length << 8) | static_cast<unsigned char>(bytes[offset + 4 + i]);
        if (length < 8)
            break;
        offset += length;
    }
    return starts;
}

// Another program instance that holds the document open, until the guard
// goes: a "_locked" file naming it (directory form) or a read lock on the
// whole file (compound form: that instance opened it read-only, so this one
// can still read it).
class CDocumentHolder
{
public:
    CDocumentHolder(const std::string& path, DocumentForm form)
    {
        int ready[2] = {-1, -1};
        int release[2] = {-1, -1};
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only plain system calls between fork and exit.
            ::close(ready[0]);
            ::close(release[1]);
            if (form == DocumentForm::Compound) {
                const int fd = ::open(path.c_str(), O_RDONLY);
                struct flock lock = {};
                lock.l_type = F_RDLCK;
                lock.l_whence = SEEK_SET;
                if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0)
                    ::_exit(1);
            }
            char byte = 1;
            (void)::write(ready[1], &byte, 1);
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_releaseEnd = release[1];
        char byte = 0;
        m_holding = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (m_holding && form == DocumentForm::Directory)
            WriteFileText(path + "/_locked", "@ " + std::to_string(m_pid) + "\n");
    }
    ~CDocumentHolder()
    {
        if (m_releaseEnd >= 0)
            ::close(m_releaseEnd);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    CDocumentHolder(const CDocumentHolder&) = delete;
    CDocumentHolder& operator=(const CDocumentHolder&) = delete;

    bool Holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    int m_releaseEnd = -1;
    bool m_holding = false;
};
