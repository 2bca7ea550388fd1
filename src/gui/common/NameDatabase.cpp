#include "gui/common/NameDatabase.h"

#include "gui/common/DocumentWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {
std::vector<std::string> SplitDirectoryList(const std::string& list)
{
    std::vector<std::string> directories;
    std::string current;
    for (char c : list) {
        if (c == '|') {
            if (!current.empty())
                directories.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        directories.push_back(current);
    return directories;
}

void PostIndexEvent(QObject* pReceiver)
{
    if (pReceiver != nullptr)
        QCoreApplication::postEvent(pReceiver,
                                    new QEvent(static_cast<QEvent::Type>(kNameIndexEventType)));
}
} // namespace

CNameDatabase::~CNameDatabase()
{
    Shutdown();
}

void CNameDatabase::StartLoading(const std::string& directoryList)
{
    Shutdown();
    m_directories = SplitDirectoryList(directoryList);
    m_stop = false;
    m_loading = true;
    QObject* pReceiver = CDocumentWindow::Current();
    m_loader = std::thread(&CNameDatabase::Load, this, m_directories, pReceiver);
}

void CNameDatabase::Load(std::vector<std::string> directories, QObject* pReceiver)
{
    PostIndexEvent(pReceiver);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }
    for (const std::string& directory : directories) {
        if (m_stop)
            break;
        // TODO: read the directory's index files once the database formats exist.
        (void)directory;
    }
    m_loading = false;
    PostIndexEvent(pReceiver);
}

void CNameDatabase::Shutdown()
{
    m_stop = true;
    if (m_loader.joinable())
        m_loader.join();
    m_loading = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

const CNameEntry* CNameDatabase::FindEntry(const std::string& smiles, std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(smiles);
    if (it == m_entries.end())
        return nullptr;
    name = it->second.m_name;
    return &it->second;
}

void CNameDatabase::AddEntry(const std::string& smiles, CNameEntry entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[smiles] = std::move(entry);
}

size_t CNameDatabase::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

CNameDatabase& MoleculeNameIndex()
{
    static CNameDatabase index;
    return index;
}

CNameDatabase& ReactionNameIndex()
{
    static CNameDatabase index;
    return index;
}
