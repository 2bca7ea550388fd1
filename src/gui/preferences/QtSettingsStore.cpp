/*
 * Maps the core's string keys and values onto QSettings, converting between UTF-8 and QString at
 * the boundary. Writes stay pending in the QSettings object until Sync, which is where a failed
 * write becomes known.
 */
#include "gui/preferences/QtSettingsStore.h"

CQtSettingsStore::CQtSettingsStore()
    : m_settings(QStringLiteral("korvell"), QStringLiteral("Quorvat"))
{}

std::optional<std::string> CQtSettingsStore::Value(const std::string& key) const
{
    const QVariant value = m_settings.value(QString::fromStdString(key));
    // An invalid variant means the key is absent; a key stored with empty text still yields a
    // string.
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toStdString();
}

void CQtSettingsStore::SetValue(const std::string& key, const std::string& value)
{
    // A value written again unchanged would make the next sync rewrite the
    // whole file; every save writes every preference.
    const QString name = QString::fromStdString(key);
    const QString text = QString::fromStdString(value);
    const QVariant stored = m_settings.value(name);
    if (stored.isValid() && stored.toString() == text)
        return;
    m_settings.setValue(name, text);
}

void CQtSettingsStore::Remove(const std::string& key)
{
    m_settings.remove(QString::fromStdString(key));
}

bool CQtSettingsStore::Sync()
{
    m_settings.sync();
    // The status is asked after the sync, since before it pending writes have not been tried.
    return m_settings.status() == QSettings::NoError;
}

std::string CQtSettingsStore::FileName() const
{
    return m_settings.fileName().toStdString();
}
