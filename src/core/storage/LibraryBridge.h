#pragma once

#include <string>

class CMsgStack;

// The common part of every bridge to a run-time computation library: the
// library loaded by its Windows-style name, its entry points resolved one by
// one, and the answer whether it can be used.  A bridge is in one of three
// states, fixed once its entry points are resolved: available (loaded and
// complete), missing (not loaded) or out of date (loaded, an entry point
// missing).  The library is never unloaded.
class CLibraryBridge
{
public:
    enum class State
    {
        Available = 0,
        Missing = 1,
        OutOfDate = 2,
    };

    // The two availability messages name the library as the user knows it
    // ("File: KVBr.dll is missing."); the source file tags them.
    CLibraryBridge(const std::string& libraryName, std::string missingMessage,
                   std::string outOfDateMessage, std::string sourceFile);
    CLibraryBridge(const CLibraryBridge&) = delete;
    CLibraryBridge& operator=(const CLibraryBridge&) = delete;

    // Looks the entry point up by its exported name.  Without the library
    // the pointer stays null; a symbol the library lacks leaves it null and
    // marks the bridge out of date.
    template <typename Fn> void Resolve(const char* symbol, Fn& pEntry)
    {
        pEntry = reinterpret_cast<Fn>(FindSymbol(symbol));
    }

    // True when available; otherwise one failure message (the missing or the
    // out-of-date one) goes on the list.
    bool IsAvailable(CMsgStack& messages) const;
    State GetState() const;
    bool IsLoaded() const { return m_pLibrary != nullptr; }
    // The system's handle (for a lookup the bridge does not resolve itself).
    void* Handle() const { return m_pLibrary; }

private:
    void* FindSymbol(const char* symbol);

    void* m_pLibrary = nullptr;
    bool m_outOfDate = false;
    std::string m_missingMessage;
    std::string m_outOfDateMessage;
    std::string m_sourceFile;
};
