#pragma once

// The settings store of the core's preferences, colours and radii on the
// platform's settings: the program's own store (organisation "korvell",
// application "Quorvat"), apart from the application's default store, which
// keeps window geometry only.  One object per load or save; its destructor
// flushes what was written.
#include "core/storage/SettingsStore.h"

#include <QSettings>

class CQtSettingsStore : public CSettingsStore
{
public:
    CQtSettingsStore();

    std::optional<std::string> Value(const std::string& key) const override;
    void SetValue(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
    [[nodiscard]] bool Sync() override;

    // The file behind the store, UTF-8, for messages.
    std::string FileName() const;

private:
    QSettings m_settings;
};
