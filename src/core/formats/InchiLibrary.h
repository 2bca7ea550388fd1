#pragma once

#include <string>

class CFragment;

// Bridge to the InChI library, loaded at run time by name ("libinchi.dll",
// which the loader maps to the platform's "libinchi.so").  One process-wide
// instance (TheInchiLibrary); once loaded the library stays loaded until the
// process ends.  Without it every identifier is empty and nothing is reported.
class CInchiLibrary
{
public:
    explicit CInchiLibrary(std::string libraryName = "libinchi.dll");
    CInchiLibrary(const CInchiLibrary&) = delete;
    CInchiLibrary& operator=(const CInchiLibrary&) = delete;

    // Loads the library unless a handle is held; answers whether both entry
    // points are there.  A missing library is tried again on the next call.
    bool Load();
    // The identifier without its "InChI=" prefix; the library's message when
    // it gives no identifier; empty for a structure without atoms or without
    // the library.  Sets every atom's serial index to its list position.
    std::string MakeInchi(CFragment& geometry);

private:
    using GetInchiFn = int (*)(void* pInput, void* pOutput);
    using FreeInchiFn = void (*)(void* pOutput);

    std::string m_libraryName;
    GetInchiFn m_pIN_getInchi = nullptr;
    FreeInchiFn m_pIN_freeInchi = nullptr;
    void* m_pLibrary = nullptr;
    bool m_loaded = false;
};

// The process-wide bridge, created empty on first use.
CInchiLibrary& TheInchiLibrary();
