/*
 * Keeps the registrations of all observers in one registry and delivers their notifications
 * through the application's event loop. An AXObserver holds just an id and a weak pointer; its
 * calls are forwarded to the registry entry with that id. post() queues one call per matching
 * observer, and deliver() looks everything up again when that call runs, so a removal in between
 * takes effect. The entries have no lock, so registering, posting and destroying observers belong
 * on the application object's thread, where deliveries run.
 */
#include "AXObserver.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>

namespace scrivla::platform {

namespace {
Q_LOGGING_CATEGORY(accessibilityLog, "scrivla.accessibility")
}

AXObserver::AXObserver(std::weak_ptr<AXObserverRegistry> registry, quint64 id, qint32 processIdentifier)
    : m_registry(std::move(registry)), m_id(id), m_processIdentifier(processIdentifier)
{
}

AXObserver::~AXObserver()
{
    // Observer and registry may be destroyed in either order: with the registry gone there is no
    // entry left to erase.
    if (auto registry = m_registry.lock())
        registry->forget(m_id);
}

AXError AXObserver::addNotification(const AXUIElement& element, const QString& notification)
{
    auto registry = m_registry.lock();
    return registry ? registry->add(m_id, element, notification) : AXError::invalidUIElementObserver;
}

AXError AXObserver::removeNotification(const AXUIElement& element, const QString& notification)
{
    auto registry = m_registry.lock();
    return registry ? registry->remove(m_id, element, notification) : AXError::invalidUIElementObserver;
}

std::shared_ptr<AXObserverRegistry> AXObserverRegistry::create()
{
    // The constructor is private, which rules out make_shared. Shared ownership is required
    // because weak_from_this() supplies the pointers held by observers and queued calls.
    return std::shared_ptr<AXObserverRegistry>(new AXObserverRegistry);
}

std::unique_ptr<AXObserver> AXObserverRegistry::makeObserver(qint32 processIdentifier, AXObserver::Callback callback,
                                                             Admission admission)
{
    // Ids only count up, so a call queued for a destroyed observer cannot reach one made later.
    const quint64 id = m_nextId++;
    m_entries.emplace(id, Entry{processIdentifier, std::make_shared<AXObserver::Callback>(std::move(callback)),
                                std::move(admission), {}});
    return std::unique_ptr<AXObserver>(new AXObserver(weak_from_this(), id, processIdentifier));
}

AXError AXObserverRegistry::add(quint64 id, const AXUIElement& element, const QString& notification)
{
    const auto it = m_entries.find(id);
    if (m_closed || it == m_entries.end())
        return AXError::invalidUIElementObserver;
    Entry& entry = it->second;
    // An observer covers one process. Elements of another would never match in post(), which
    // filters by process id first.
    if (element.isNull() || element.processIdentifier() != entry.processIdentifier)
        return AXError::illegalArgument;
    const Registration registration{element, notification};
    // Duplicates are turned away before the admission is consulted, so it is not asked about a
    // pair already held.
    if (std::ranges::find(entry.registrations, registration) != entry.registrations.end())
        return AXError::notificationAlreadyRegistered;
    if (entry.admission) {
        // The admission may call back into the implementation; keep a copy.
        const Admission admission = entry.admission;
        if (const AXError error = admission(element, notification); error != AXError::success)
            return error;
    }
    // The entry may be gone if the admission destroyed the observer.
    const auto again = m_entries.find(id);
    if (again == m_entries.end())
        return AXError::invalidUIElementObserver;
    again->second.registrations.push_back(registration);
    return AXError::success;
}

AXError AXObserverRegistry::remove(quint64 id, const AXUIElement& element, const QString& notification)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return AXError::invalidUIElementObserver;
    auto& registrations = it->second.registrations;
    const auto found = std::ranges::find(registrations, Registration{element, notification});
    if (found == registrations.end())
        return AXError::notificationNotRegistered;
    registrations.erase(found);
    return AXError::success;
}

void AXObserverRegistry::forget(quint64 id)
{
    m_entries.erase(id);
}

std::size_t AXObserverRegistry::registrationCount() const
{
    std::size_t count = 0;
    for (const auto& [id, entry] : m_entries)
        count += entry.registrations.size();
    return count;
}

void AXObserverRegistry::close()
{
    // Entries stay in the map because their observers still exist and erase them on destruction.
    // Dropping the admissions releases whatever they captured, and the flag stops calls already
    // queued.
    m_closed = true;
    for (auto& [id, entry] : m_entries) {
        entry.registrations.clear();
        entry.admission = nullptr;
    }
}

// An observer registered for both an element and its application gets one call, not two, and the
// callback receives the element the notification is about, even when the application's
// registration matched.
void AXObserverRegistry::post(const AXUIElement& element, const QString& notification, const AXUIElement& application)
{
    if (m_closed)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT(app);
    if (!app)
        return;
    for (const auto& [id, entry] : m_entries) {
        if (entry.processIdentifier != element.processIdentifier())
            continue;
        for (const Registration& registration : entry.registrations) {
            if (registration.notification != notification
                || (registration.element != element && registration.element != application))
                continue;
            // Queued even on the same thread, so no callback can change m_entries while this loop
            // walks it. The lambda owns copies of the registration and element, as the entry may
            // be gone when it runs.
            QMetaObject::invokeMethod(
                app,
                [weak = weak_from_this(), id = id, registration, element]() {
                    if (auto registry = weak.lock())
                        registry->deliver(id, registration, element);
                },
                Qt::QueuedConnection);
            break; // once per observer
        }
    }
}

void AXObserverRegistry::deliver(quint64 id, const Registration& registration, const AXUIElement& element)
{
    const auto it = m_entries.find(id);
    if (m_closed || it == m_entries.end())
        return;
    if (std::ranges::find(it->second.registrations, registration) == it->second.registrations.end())
        return;
    // The callback may destroy its own observer; keep the function alive.
    const std::shared_ptr<AXObserver::Callback> callback = it->second.callback;
    // Exceptions end here because Qt does not support throwing through its event loop. Both
    // arguments belong to the queued call, so they outlive a callback that removes its own
    // registration.
    try {
        (*callback)(element, registration.notification);
    } catch (const std::exception& error) {
        qCWarning(accessibilityLog) << "An Accessibility observer callback threw:" << error.what();
    } catch (...) {
        qCWarning(accessibilityLog) << "An Accessibility observer callback threw.";
    }
}

} // namespace scrivla::platform
