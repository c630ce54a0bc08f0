#pragma once
// Tells when a secret store starts running, so that what found none can try
// again without the program being started anew. Main thread only.
//
// This base announces nothing by itself; a test emits `appeared()` for it.

#include <QObject>

namespace scrivla::platform {

class SecretStoreWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // A secret store has just started answering.
    void appeared();
};

} // namespace scrivla::platform
