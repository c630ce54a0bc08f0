/*
 * Holds settings given by the program and stores them before announcing a change, so that a slot
 * reading them on changed() gets the new values.
 */
#include "InMemoryDisplayPreferences.h"

namespace scrivla::platform {

InMemoryDisplayPreferences::InMemoryDisplayPreferences(DisplaySettings settings, QObject* parent)
    : DisplayPreferences(parent), m_settings(settings)
{
}

void InMemoryDisplayPreferences::setSettings(DisplaySettings settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    Q_EMIT changed();
}

} // namespace scrivla::platform
