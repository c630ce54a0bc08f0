#pragma once
// Emptying a layout whose widgets are drawn again from a store: each widget
// is hidden at once and deleted later, since one of them may be the sender
// of the change being handled.

class QLayout;
class QWidget;

namespace scrivla {

// Takes every item out of `layout`; its widgets, except `keep`, go.
void discardLayoutContents(QLayout* layout, const QWidget* keep = nullptr);

} // namespace scrivla
