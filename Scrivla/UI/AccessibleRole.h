#pragma once
// The role assistive tools read for a widget whose Qt class reports another
// one: a container of chips presented as a group, a line presented as an
// alert. Name and description stay the widget's own.

#include <QAccessible>

class QWidget;

namespace scrivla {

void setAccessibleRole(QWidget* widget, QAccessible::Role role);

} // namespace scrivla
