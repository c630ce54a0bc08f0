#pragma once
// Whether the machine has a usable network path. The last known state is
// absent until the host first reports one; every later report arrives through
// `changed` on the main thread. Main thread only.

#include <QObject>

#include <optional>

namespace scrivla::platform {

class NetworkPath : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // True: a path is satisfied; absent: nothing reported yet.
    virtual std::optional<bool> online() const = 0;

Q_SIGNALS:
    void changed(bool online);
};

} // namespace scrivla::platform
