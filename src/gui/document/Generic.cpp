#include "gui/document/Generic.h"

#include "platform/Library.h"

CGeneric g_importPlugin;

namespace {

template <typename Function> Function FindEntryPoint(void* pLibrary, const char* name)
{
    return reinterpret_cast<Function>(FindLibrarySymbol(pLibrary, name));
}

} // namespace

CGeneric::CGeneric(const std::string& libraryName)
{
    m_pLibrary = LoadDynamicLibrary(libraryName);
    if (m_pLibrary == nullptr)
        return;
    m_pRead = FindEntryPoint<ReadFunction>(m_pLibrary, "GenericRead");
    m_pType = FindEntryPoint<TypeFunction>(m_pLibrary, "GenericType");
    m_pOpen = FindEntryPoint<OpenFunction>(m_pLibrary, "GenericOpen");
    m_pClose = FindEntryPoint<CloseFunction>(m_pLibrary, "GenericClose");
    // A library without all four could be asked to read a file it cannot
    // close; it is not used at all.
    if (m_pRead == nullptr || m_pType == nullptr || m_pOpen == nullptr || m_pClose == nullptr) {
        m_pRead = nullptr;
        m_pType = nullptr;
        m_pOpen = nullptr;
        m_pClose = nullptr;
    }
}

bool CGeneric::IsLoaded() const
{
    return m_pLibrary != nullptr && m_pRead != nullptr;
}

int CGeneric::Type(const std::string& path) const
{
    return IsLoaded() ? m_pType(path.c_str()) : 0;
}

int CGeneric::Open(const std::string& path) const
{
    return IsLoaded() ? m_pOpen(path.c_str()) : 0;
}

int CGeneric::Read(int handle, char* pData, int dataSize, char* pName, int nameSize) const
{
    return IsLoaded() ? m_pRead(handle, pData, dataSize, pName, nameSize) : 0;
}

void CGeneric::Close(int handle) const
{
    if (IsLoaded())
        m_pClose(handle);
}
