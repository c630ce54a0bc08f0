#pragma once
// The welcome window: one top-level window around the welcome view, 880 × 650
// and fixed, minimizable and closable, the desktop's own title bar, on the
// near-black ground. It is centred on the primary screen only when created
// and only hidden when closed, so a later showing finds it where the user
// left it, on the stored step.
//
// It owns the animation state of the line waves: moving exactly while the
// window is visible, not minimized, exposed and the program active; a
// minimize or a close stops them at once. Main thread only.

#include "WelcomeStepTable.h"

#include <QWidget>

namespace scrivla::platform {
class ApplicationActivation;
class Workspace;
} // namespace scrivla::platform

namespace scrivla {

class DockPresence;
class OnboardingAnimationState;
class WelcomeCoordinator;
class WelcomeView;

class WelcomeWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize contentSize{880, 650};
    static inline const QString title = QStringLiteral("Welcome to Scrivla");

    // Everything given outlives the window.
    WelcomeWindow(WelcomeCoordinator& coordinator, WelcomeServices services,
                  platform::ApplicationActivation& activation, DockPresence& dockPresence,
                  WelcomeStepTable steps = WelcomeStepTable::standard(), QWidget* parent = nullptr);
    ~WelcomeWindow() override;

    OnboardingAnimationState& animation() const { return *m_animation; }
    WelcomeView* view() const { return m_view; }
    bool programActive() const { return m_programActive; }

    // Brings the window to the user: tracked as an open window, the program
    // activated, the window shown and raised; the focus is cleared only when
    // it was not visible before.
    void present();
    // Recomputes whether the waves may move; written every time.
    void updateAnimation();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void watchWindowHandle();

    OnboardingAnimationState* m_animation;
    WelcomeView* m_view;
    platform::Workspace& m_workspace;
    DockPresence& m_dockPresence;
    bool m_programActive;
};

} // namespace scrivla
