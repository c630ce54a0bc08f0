#pragma once
// The program's own open windows (settings, welcome, composer, reply panel),
// least to most recently opened or focused, so that reopening the program
// brings the last one used forward. Windows are held weakly: one destroyed
// without closing is dropped at the next pass over the list.
//
// A tracked window's close forgets it and its activation moves it to the end;
// untracked windows (alerts, the popover) never change the list. A Linux
// desktop lists a program in its taskbar exactly while it has windows, so
// there is no activation policy to switch here. Main thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace scrivla {

class DockPresence final : public QObject {
    Q_OBJECT

public:
    explicit DockPresence(QObject* parent = nullptr);

    // Whoever shows a program window; nothing for null.
    void track(QWidget* window);
    // Whoever orders a window out without closing it; also a tracked
    // window's close. Nothing for null.
    void forget(QWidget* window);
    // Moves `window` to the end (adding it when missing).
    void remember(QWidget* window);
    // Shows, restores, raises and activates the most recent window; false
    // when there is none.
    bool bringForward();

    // The live windows, most recent last.
    std::vector<QWidget*> windows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void removeDeadAnd(const QWidget* window);
    bool contains(const QWidget* window) const;

    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace scrivla
