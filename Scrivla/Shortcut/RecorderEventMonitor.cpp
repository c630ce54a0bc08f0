#include "RecorderEventMonitor.h"

#include "Platform/Keyboard/MacKeyCodes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QThread>

namespace scrivla {

namespace {

// The modifier a modifier key holds; none for other keys.
std::optional<ShortcutModifiers> modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return ShortcutModifiers::ofKeys(Qt::ControlModifier);
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return ShortcutModifiers::ofKeys(Qt::AltModifier);
    case Qt::Key_Shift:
        return ShortcutModifiers::ofKeys(Qt::ShiftModifier);
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return ShortcutModifiers::ofKeys(Qt::MetaModifier);
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return ShortcutModifiers(); // a flag the recorder does not keep
    default:
        return std::nullopt;
    }
}

class EventFilter final : public QObject, public InstalledRecorderMonitor {
public:
    explicit EventFilter(RecorderEventMonitor::Handler handler) : m_handler(std::move(handler))
    {
        qApp->installEventFilter(this);
    }
    ~EventFilter() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        // Qt hands each key event to the window, then to its widget: the
        // widget's delivery is the one that counts.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        Q_ASSERT(QThread::currentThread() == thread());
        const auto translated = ApplicationKeyEventMonitor::translate(*static_cast<QKeyEvent*>(event), widget);
        return translated && m_handler(*translated);
    }

private:
    RecorderEventMonitor::Handler m_handler;
};

} // namespace

std::optional<RecorderKeyEvent> ApplicationKeyEventMonitor::translate(const QKeyEvent& event, QWidget* receiver)
{
    RecorderKeyEvent result;
    result.window = receiver ? receiver->window() : nullptr;
    result.modifiers = ShortcutModifiers::ofKeys(event.modifiers());
    result.isRepeat = event.isAutoRepeat();
    const auto code = platform::macKeyCodeForXKeyCode(event.nativeScanCode());
    // A key without a Mac code can form no valid shortcut.
    result.keyCode = code ? *code : 0xFFFF;
    const bool press = event.type() != QEvent::KeyRelease;
    if (const auto modifier = modifierOfKey(event.key())) {
        // X reports the state before the event: add what went down, drop
        // what came up.
        result.kind = RecorderKeyEvent::Kind::flagsChanged;
        if (press)
            result.modifiers.insert(*modifier);
        else
            result.modifiers.remove(*modifier);
        return result;
    }
    if (!press)
        return std::nullopt;
    const int key = event.key();
    if (key > 0 && key < 0x01000000 && QChar::isPrint(char32_t(key))) {
        const char32_t scalar = char32_t(key);
        result.characters = QString::fromUcs4(&scalar, 1).toLower();
    }
    return result;
}

std::unique_ptr<InstalledRecorderMonitor> ApplicationKeyEventMonitor::install(Handler handler)
{
    if (!qApp)
        return nullptr;
    return std::make_unique<EventFilter>(std::move(handler));
}

} // namespace scrivla
