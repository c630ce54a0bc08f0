#pragma once
// Accessibility observers: notifications about elements of one process,
// delivered to a callback on the main thread's event loop.
//
// The contract that keeps callbacks away from freed memory: a notification is
// delivered only while its registration exists at the moment of delivery.
// Removing a registration, or destroying the observer (which removes all of
// them), therefore stops every pending and later delivery for it. An owner
// that holds its observer by value can never be called after it is gone.
//
// Implementations of `Accessibility` keep their observers in an
// `AXObserverRegistry` and post notifications to it.

#include "AXError.h"
#include "AXUIElement.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace scrivla::platform {

class AXObserverRegistry;

class AXObserver {
public:
    using Callback = std::function<void(const AXUIElement& element, const QString& notification)>;

    ~AXObserver();
    AXObserver(const AXObserver&) = delete;
    AXObserver& operator=(const AXObserver&) = delete;

    qint32 processIdentifier() const { return m_processIdentifier; }
    // Registers `notification` for `element` (an element of the observed
    // process). Registered on the application element, a notification is
    // delivered for every element of the process.
    AXError addNotification(const AXUIElement& element, const QString& notification);
    AXError removeNotification(const AXUIElement& element, const QString& notification);

private:
    friend class AXObserverRegistry;
    AXObserver(std::weak_ptr<AXObserverRegistry> registry, quint64 id, qint32 processIdentifier);

    std::weak_ptr<AXObserverRegistry> m_registry;
    quint64 m_id;
    qint32 m_processIdentifier;
};

class AXObserverRegistry : public std::enable_shared_from_this<AXObserverRegistry> {
public:
    // Asked before each registration: `success`, or the error that refuses it.
    using Admission = std::function<AXError(const AXUIElement& element, const QString& notification)>;

    static std::shared_ptr<AXObserverRegistry> create();

    std::unique_ptr<AXObserver> makeObserver(qint32 processIdentifier, AXObserver::Callback callback,
                                             Admission admission);
    // Queues `notification` about `element` for every observer registered for
    // it, or for `application` (the application element of its process).
    void post(const AXUIElement& element, const QString& notification, const AXUIElement& application);
    // The implementation goes away: no registration is accepted and nothing
    // queued is delivered any more.
    void close();
    // Registrations held by live observers (tests check that owners remove theirs).
    std::size_t registrationCount() const;

private:
    friend class AXObserver;
    struct Registration {
        AXUIElement element;
        QString notification;
        bool operator==(const Registration&) const = default;
    };
    struct Entry {
        qint32 processIdentifier;
        std::shared_ptr<AXObserver::Callback> callback;
        Admission admission;
        std::vector<Registration> registrations;
    };

    AXObserverRegistry() = default;
    AXError add(quint64 id, const AXUIElement& element, const QString& notification);
    AXError remove(quint64 id, const AXUIElement& element, const QString& notification);
    void forget(quint64 id);
    void deliver(quint64 id, const Registration& registration, const AXUIElement& element);

    std::map<quint64, Entry> m_entries;
    quint64 m_nextId = 1;
    bool m_closed = false;
};

} // namespace scrivla::platform
