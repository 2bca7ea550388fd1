#pragma once

// The bridge to the import plug-in, an outside library that recognises and
// reads chemistry files the program itself does not know and hands each
// molecule over as calculation-input text.  One program-wide instance
// (g_importPlugin) loads the library once, at start-up; the library then
// stays loaded until the process ends.  Without the library, or with one that
// lacks an entry point, the bridge is inert: every call answers 0 and nothing
// of the library is ever called.
#include <string>

class CGeneric
{
public:
    // Loads the library by its Windows-style name through the platform's
    // loader; a missing library is silent.
    explicit CGeneric(const std::string& libraryName = "ZODaz.dll");
    CGeneric(const CGeneric&) = delete;
    CGeneric& operator=(const CGeneric&) = delete;

    // The library loaded and has all four entry points.
    bool IsLoaded() const;
    // Non-zero when the plug-in reads the file.
    int Type(const std::string& path) const;
    // A handle, or 0 when the plug-in cannot open the file.
    int Open(const std::string& path) const;
    // > 0: bytes of the current molecule's text in pData; 0: the molecule is
    // complete (or, after nothing, the file is); < 0: an error whose text is in
    // pData.  The title of the molecule goes to pName.
    int Read(int handle, char* pData, int dataSize, char* pName, int nameSize) const;
    void Close(int handle) const;

private:
    using ReadFunction = int (*)(int, char*, int, char*, int);
    using TypeFunction = int (*)(const char*);
    using OpenFunction = int (*)(const char*);
    using CloseFunction = void (*)(int);

    ReadFunction m_pRead = nullptr;
    TypeFunction m_pType = nullptr;
    OpenFunction m_pOpen = nullptr;
    CloseFunction m_pClose = nullptr;
    void* m_pLibrary = nullptr;
};

// The program's import plug-in bridge, built during static initialisation.
extern CGeneric g_importPlugin;
