#pragma once

// The settings store of the core's preferences, colours and radii on the
// platform's settings (QSettings of the application's organisation and name).
#include "core/storage/SettingsStore.h"

#include <QSettings>

class CQtSettingsStore : public CSettingsStore
{
public:
    std::optional<std::string> Value(const std::string& key) const override;
    void SetValue(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
    [[nodiscard]] bool Sync() override;

private:
    QSettings m_settings;
};
