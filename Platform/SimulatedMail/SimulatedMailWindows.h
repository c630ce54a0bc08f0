#pragma once
// Shows the simulated Mail: one widget for every window of the model (a
// viewer or a compose window; others have no view), opened and closed with
// it. When Mail comes to the front, its focused window is activated; when the
// model focuses a window, it is raised (and activated while Mail is in
// front). Main thread only; needs a QApplication.

#include "SimulatedMail.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

namespace scrivla::platform {

class SimulatedMailWindow;

class SimulatedMailWindows final : public QObject {
    Q_OBJECT

public:
    explicit SimulatedMailWindows(std::shared_ptr<SimulatedMail> mail, QObject* parent = nullptr);
    ~SimulatedMailWindows() override;

    // The widget showing the model's window; null when it has none.
    SimulatedMailWindow* window(SimulatedMail::ElementID element) const;

private:
    void open(SimulatedMail::ElementID element);
    void closed(SimulatedMail::ElementID element);
    void followFocus(bool mailCameForward);

    std::shared_ptr<SimulatedMail> m_mail;
    int m_watch = 0;
    std::map<SimulatedMail::ElementID, QPointer<SimulatedMailWindow>> m_windows;
};

} // namespace scrivla::platform
