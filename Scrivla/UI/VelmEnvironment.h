#pragma once
// Values a window hands down to every widget inside it, the way the views'
// environment works: a widget reads the value of its nearest ancestor (itself
// included) that sets one. Read them when drawing, so a widget moved into
// another window follows that window.

#include "Platform/DisplayPreferences/DisplayPreferences.h"

#include <QWidget>

namespace scrivla {

// The platform's control sizes; small and mini are the compact ones.
enum class ControlSize { mini, small, regular, large, extraLarge };

bool isCompact(ControlSize size);

// Flat, non-glass controls for a whole subtree (the menu-bar popover, the
// settings window and its sheets). False where no ancestor sets it.
struct VelmChromeKey {
    static void set(QWidget* widget, bool chrome);
    static bool value(const QWidget* widget);
};

// The control size of a subtree; regular where no ancestor sets it.
struct VelmControlSize {
    static void set(QWidget* widget, ControlSize size);
    static ControlSize value(const QWidget* widget);
};

// The accessibility display settings of a subtree. Setting them repaints the
// subtree on every change. All off where no ancestor sets them.
struct VelmDisplay {
    static void set(QWidget* widget, platform::DisplayPreferences* preferences);
    static platform::DisplaySettings settings(const QWidget* widget);
    // The source itself, to follow its changes; null where none is set.
    static platform::DisplayPreferences* preferences(const QWidget* widget);
};

} // namespace scrivla
