#pragma once
// Shows the simulated Mail: one widget for every window of the model (a
// viewer or a compose window; others have no view), opened and closed with
// it. When Mail comes to the front, its focused window is activated; when the
// model focuses a window, it is raised (and activated while Mail is in
// front). When Scrivla asks for the Accessibility permission (the prompt or
// the privacy pane), a small window lets the person allow or deny it. Main
// thread only; needs a QApplication.

#include "SimulatedMail.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

namespace scrivla::platform {

class SimulatedMailPermissionWindow;
class SimulatedMailWindow;

class SimulatedMailWindows final : public QObject {
    Q_OBJECT

public:
    explicit SimulatedMailWindows(std::shared_ptr<SimulatedMail> mail, QObject* parent = nullptr);
    ~SimulatedMailWindows() override;

    // The widget showing the model's window; null when it has none.
    SimulatedMailWindow* window(SimulatedMail::ElementID element) const;
    // The permission window while it is open.
    SimulatedMailPermissionWindow* permissionWindow() const;

private:
    void open(SimulatedMail::ElementID element);
    void closed(SimulatedMail::ElementID element);
    void followFocus(bool mailCameForward);
    void askPermission(SimulatedMail::PermissionRequest request);

    std::shared_ptr<SimulatedMail> m_mail;
    int m_watch = 0;
    int m_permissionWatch = 0;
    QPointer<SimulatedMailPermissionWindow> m_permission;
    std::map<SimulatedMail::ElementID, QPointer<SimulatedMailWindow>> m_windows;
};

} // namespace scrivla::platform
