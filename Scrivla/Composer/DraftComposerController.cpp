/*
 * Builds the composer's top-level window, sizes and centres it without showing it, and handles its
 * closing. The nested window class passes each close event to the controller, which cancels the
 * composition and then calls the owner's callback. The content is added later through
 * setContent(), once.
 */
#include "DraftComposerController.h"

#include "Scrivla/UI/GlassAppearance.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace scrivla {

ComposerWindowSizes composerWindowSizes(std::optional<QRect> available)
{
    const QSize visible = available ? available->size() : QSize(1024, 768);
    // Width and height are limited separately. An available area of 800 × 600 gives a minimum of
    // 520 × 480 and a content size of 600 × 568; at 1440 × 900 both keep their full sizes.
    return {
        QSize(std::min(visible.width() - 32, 520), std::min(visible.height() - 32, 480)),
        QSize(std::min(visible.width() - 32, 600), std::min(visible.height() - 32, 610)),
    };
}

// Closing hides the window (Qt's default without delete-on-close) and runs
// the controller's close handling.
class DraftComposerController::Window final : public QWidget {
public:
    explicit Window(DraftComposerController& controller) : m_controller(controller) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        m_controller.windowWillClose();
    }

private:
    DraftComposerController& m_controller;
};

DraftComposerController::DraftComposerController(std::unique_ptr<DraftComposerModel> model,
                                                 std::unique_ptr<NewEmailComposerModel> composition, QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_composition(std::move(composition))
{
    assertMainThread();
    // The composition must work over this very model, not an equal one, as the two are handed out
    // side by side.
    Q_ASSERT(m_model && m_composition && &m_composition->composer() == m_model.get());
    m_window = std::make_unique<Window>(*this);
    m_window->setWindowTitle(windowTitle);
    styleGlassWindow(m_window.get());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QScreen* screen = QGuiApplication::primaryScreen();
    const ComposerWindowSizes sizes =
        composerWindowSizes(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt);
    m_window->setMinimumSize(sizes.minimum);
    m_window->resize(sizes.content);
    if (screen) {
        QRect frame(QPoint(), sizes.content);
        // Centres on the available area, whose origin need not be 0, 0. An area of 1440 × 900 at
        // the origin puts a 600 × 610 window at 420, 145.
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
}

DraftComposerController::~DraftComposerController() = default;

void DraftComposerController::setContent(QWidget* content)
{
    Q_ASSERT(!m_content);
    m_content = content;
    m_window->layout()->addWidget(content);
}

void DraftComposerController::windowWillClose()
{
    assertMainThread();
    m_composition->cancel();
    // The owner may release this controller here: only after it returns.
    if (m_onClose) {
        // Calls a copy, so the callable stays alive while it runs even if it replaces m_onClose
        // through setOnClose().
        const std::function<void()> callback = m_onClose;
        callback();
    }
}

} // namespace scrivla
