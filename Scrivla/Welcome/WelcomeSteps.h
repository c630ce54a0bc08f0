#pragma once
// The content of each welcome step, as the step table builds it. Each is a
// plain widget over the stores it shows, following their changes.

#include "WelcomeStepTable.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace scrivla {

enum class HistoryWindow;

// "Since " and the start of `window` before `now`, in the locale's
// abbreviated date style.
QString welcomeHistorySince(HistoryWindow window, const QDateTime& now, const QLocale& locale, const QTimeZone& zone);

namespace WelcomeStepContent {
QWidget* welcome(const WelcomeStepContext& context, QWidget* parent);
QWidget* voice(const WelcomeStepContext& context, QWidget* parent);
QWidget* history(const WelcomeStepContext& context, QWidget* parent);
QWidget* permissions(const WelcomeStepContext& context, QWidget* parent);
// None without a learning store.
QWidget* learning(const WelcomeStepContext& context, QWidget* parent);
QWidget* tour(const WelcomeStepContext& context, QWidget* parent);
QWidget* allSet(const WelcomeStepContext& context, QWidget* parent);
} // namespace WelcomeStepContent

} // namespace scrivla
