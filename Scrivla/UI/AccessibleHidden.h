#pragma once
// Keeps a decorative widget (a separator, a moving border, a symbol that
// repeats its neighbour's text) and everything inside it out of what
// assistive tools read: it is presented as invisible and without children.

class QWidget;

namespace scrivla {

void setAccessibilityHidden(QWidget* widget);
bool isAccessibilityHidden(const QWidget* widget);

} // namespace scrivla
