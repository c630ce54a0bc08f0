#pragma once
// Display settings set by hand, for tests and for hosts that publish none.

#include "DisplayPreferences.h"

namespace scrivla::platform {

class InMemoryDisplayPreferences final : public DisplayPreferences {
    Q_OBJECT

public:
    explicit InMemoryDisplayPreferences(DisplaySettings settings = {}, QObject* parent = nullptr);

    DisplaySettings settings() const override { return m_settings; }
    // Emits `changed()` only when a value differs.
    void setSettings(DisplaySettings settings);

private:
    DisplaySettings m_settings;
};

} // namespace scrivla::platform
