#pragma once
// The system's own keyboard shortcuts, each as an entry of the form the Mac
// reports its symbolic hot keys in: "kHISymbolicHotKeyEnabled" (Boolean),
// "kHISymbolicHotKeyCode" (macOS virtual key code) and
// "kHISymbolicHotKeyModifiers" (Carbon modifier mask).

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace scrivla::platform {

inline const QString symbolicHotKeyEnabledKey = QStringLiteral("kHISymbolicHotKeyEnabled");
inline const QString symbolicHotKeyCodeKey = QStringLiteral("kHISymbolicHotKeyCode");
inline const QString symbolicHotKeyModifiersKey = QStringLiteral("kHISymbolicHotKeyModifiers");

class SymbolicHotKeys {
public:
    virtual ~SymbolicHotKeys() = default;
    // None when the system's shortcuts cannot be read.
    virtual std::optional<QList<QVariantMap>> copySymbolicHotKeys() const = 0;
};

} // namespace scrivla::platform
