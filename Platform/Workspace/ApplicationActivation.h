#pragma once
// The program becoming the active application (one of its windows taking the
// focus), for code that reacts to the user coming back to it, and resigning
// it (the user went to another program). Main thread only.
//
// The base class only announces; `GuiApplicationActivation` follows the
// running QGuiApplication. Tests announce by hand.

#include <QObject>

namespace scrivla::platform {

class ApplicationActivation : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void announceActivation() { Q_EMIT didBecomeActive(); }
    void announceResignation() { Q_EMIT didResignActive(); }

Q_SIGNALS:
    void didBecomeActive();
    void didResignActive();
};

} // namespace scrivla::platform
