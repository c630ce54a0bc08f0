#pragma once
// The "selected" accessibility state of a button that stands for the current
// page or choice. Qt's buttons report only "checked", which assistive tools
// read as a toggle; these buttons report "selected" instead.

class QAbstractButton;

namespace scrivla {

// Marks `button` as selectable and sets its selected state, announcing a
// change to assistive tools.
void setAccessibleSelected(QAbstractButton* button, bool selected);
bool accessibleSelected(const QAbstractButton* button);

} // namespace scrivla
