#pragma once
// Tells when a secret store starts running, so that what found none can try
// again without the program being started anew. Main thread only.
//
// This base announces nothing by itself and knows of no store running; a test
// emits `appeared()` for it.

#include <QObject>

namespace scrivla::platform {

class SecretStoreWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Some store holds the secret store's name now, answering or not. Any
    // thread; quick, as the store itself is not asked.
    virtual bool running() const { return false; }

Q_SIGNALS:
    // A secret store has just started answering.
    void appeared();
};

} // namespace scrivla::platform
