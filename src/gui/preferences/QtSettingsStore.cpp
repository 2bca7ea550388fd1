#include "gui/preferences/QtSettingsStore.h"

std::optional<std::string> CQtSettingsStore::Value(const std::string& key) const
{
    const QString name = QString::fromStdString(key);
    if (!m_settings.contains(name))
        return std::nullopt;
    return m_settings.value(name).toString().toUtf8().toStdString();
}

void CQtSettingsStore::SetValue(const std::string& key, const std::string& value)
{
    m_settings.setValue(QString::fromStdString(key), QString::fromUtf8(value.c_str()));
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
