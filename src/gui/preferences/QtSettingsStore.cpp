#include "gui/preferences/QtSettingsStore.h"

CQtSettingsStore::CQtSettingsStore()
    : m_settings(QStringLiteral("korvell"), QStringLiteral("Quorvat"))
{}

std::optional<std::string> CQtSettingsStore::Value(const std::string& key) const
{
    const QString name = QString::fromStdString(key);
    if (!m_settings.contains(name))
        return std::nullopt;
    return m_settings.value(name).toString().toUtf8().toStdString();
}

void CQtSettingsStore::SetValue(const std::string& key, const std::string& value)
{
    m_settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
}

void CQtSettingsStore::Remove(const std::string& key)
{
    m_settings.remove(QString::fromStdString(key));
}

bool CQtSettingsStore::Sync()
{
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

std::string CQtSettingsStore::FileName() const
{
    return m_settings.fileName().toStdString();
}
