#pragma once
// The quick reply panel's window: a frameless floating tool window with a
// translucent background (the reply view paints its rounded glass), kept
// above other windows, never deleted on close and reused for every quick
// reply. Dragging its background moves it. While another window of the
// program itself has the focus (the settings window the panel sent the user
// to, the welcome), the panel stays shown but no longer above: that window
// comes in front of it. Main thread only.

#include <QWidget>

namespace scrivla {

class MailReplyWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 440;
    static constexpr int minimumHeight = 180;
    static constexpr qreal cornerRadius = 20;

    explicit MailReplyWindow(QWidget* parent = nullptr);

    // The content widget fills the window.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // The window-modal sheet shown over the window (a dialog of its content),
    // if any.
    QWidget* attachedSheet() const;
    // Whether the window is kept above others now.
    bool keptAbove() const;

Q_SIGNALS:
    // The window is closing, whatever closed it.
    void closing();
    // The window moved to another screen.
    void screenChanged();
    // The window became the active one.
    void activated();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Follows the window that took the focus.
    void focusMoved(QWindow* focus);
    void keepAbove(bool above);

    QWidget* m_content = nullptr;
    bool m_screenTracked = false;
};

} // namespace scrivla
