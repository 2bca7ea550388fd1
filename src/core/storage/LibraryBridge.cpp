/*
 * Loads a run-time library in the constructor and looks up its entry points by name. FindSymbol
 * records a failed lookup, GetState derives the state from the library pointer and that record,
 * and IsAvailable turns an unusable state into a message. Ask for the state only after the last
 * Resolve.
 */
#include "core/storage/LibraryBridge.h"

#include "core/storage/MsgStack.h"
#include "platform/Library.h"

CLibraryBridge::CLibraryBridge(const std::string& libraryName, std::string missingMessage,
                               std::string outOfDateMessage, std::string sourceFile)
    : m_pLibrary(LoadDynamicLibrary(libraryName)), m_missingMessage(std::move(missingMessage)),
      m_outOfDateMessage(std::move(outOfDateMessage)), m_sourceFile(std::move(sourceFile))
{
}

void* CLibraryBridge::FindSymbol(const char* symbol)
{
    if (m_pLibrary == nullptr)
        return nullptr;
    void* pEntry = FindLibrarySymbol(m_pLibrary, symbol);
    // The flag is never cleared, so one absent symbol decides the state even if later lookups
    // succeed.
    if (pEntry == nullptr)
        m_outOfDate = true;
    return pEntry;
}

CLibraryBridge::State CLibraryBridge::GetState() const
{
    if (m_pLibrary == nullptr)
        return State::Missing;
    return m_outOfDate ? State::OutOfDate : State::Available;
}

bool CLibraryBridge::IsAvailable(CMsgStack& messages) const
{
    switch (GetState()) {
    case State::Missing:
        messages.Add(kMsgFailure, m_missingMessage, m_sourceFile, __LINE__);
        return false;
    case State::OutOfDate:
        messages.Add(kMsgFailure, m_outOfDateMessage, m_sourceFile, __LINE__);
        return false;
    case State::Available:
        break;
    }
    return true;
}
