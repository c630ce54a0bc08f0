/*
 * Asks polkit over D-Bus whether this connection may perform the configured action, letting it
 * question the user. `authenticate` records an attempt in `m_current`, sends the check and
 * suspends until the reply, which becomes true or a coded exception; it does not return false.
 * `cancel` finds the attempt through `m_current`, marks it and sends its cancellation id to the
 * authority. The attempt is shared, so the waiting coroutine still sees the mark after `cancel`
 * has let go of it.
 */
#include "PolkitOwnerAuthentication.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QMap>
#include <QUuid>
#include <QVariantMap>

#include <limits>

namespace scrivla::platform::polkit {

// The subject of an authorization check: its kind and its details.
struct Subject {
    QString kind;
    QVariantMap details;
};

using Details = QMap<QString, QString>;

// Writes the structure polkit expects, a string followed by a string-to-variant map; the order
// must match the reading operator below.
QDBusArgument& operator<<(QDBusArgument& argument, const Subject& subject)
{
    argument.beginStructure();
    argument << subject.kind << subject.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Subject& subject)
{
    argument.beginStructure();
    argument >> subject.kind >> subject.details;
    argument.endStructure();
    return argument;
}

} // namespace scrivla::platform::polkit

Q_DECLARE_METATYPE(scrivla::platform::polkit::Subject)

namespace scrivla::platform {

namespace {

using polkit::Details;
using polkit::Subject;

const QString authorityService = QStringLiteral("org.freedesktop.PolicyKit1");
const QString authorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString authorityInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
constexpr quint32 allowUserInteraction = 1;
// libdbus waits without end for this timeout: the owner may take their time.
constexpr int noTimeout = std::numeric_limits<int>::max();

void registerTypes()
{
    // The static's initializer runs once per process, so further instances register nothing again.
    static const bool registered = [] {
        qDBusRegisterMetaType<Subject>();
        qDBusRegisterMetaType<Details>();
        return true;
    }();
    (void)registered;
}

[[noreturn]] void cannotEvaluate(const QString& why)
{
    throw OwnerAuthenticationError(OwnerAuthenticationError::notInteractive, why);
}

} // namespace

PolkitOwnerAuthentication::PolkitOwnerAuthentication(QDBusConnection bus, QString actionId)
    : m_bus(std::move(bus)), m_actionId(std::move(actionId))
{
    // Both types must be known to QtDBus before `authenticate` marshals them into its call.
    registerTypes();
}

QCoro::Task<bool> PolkitOwnerAuthentication::authenticate(QString /*reason*/)
{
    // The unique name is the subject of the check, so without one there is nobody to ask about.
    if (!m_bus.isConnected() || m_bus.baseService().isEmpty())
        cannotEvaluate(QStringLiteral("The system bus is not reachable."));
    // Each attempt has a fresh id, so a cancellation names this check and no other. A second call
    // replaces `m_current`, and `cancel` then reaches only the newer one.
    auto attempt = std::make_shared<Attempt>();
    attempt->cancellationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_current = attempt;

    QDBusMessage call =
        QDBusMessage::createMethodCall(authorityService, authorityPath, authorityInterface, QStringLiteral("CheckAuthorization"));
    // The caller's unique bus name: no process id that could be reused.
    const Subject subject{QStringLiteral("system-bus-name"), {{QStringLiteral("name"), m_bus.baseService()}}};
    call << QVariant::fromValue(subject) << m_actionId << QVariant::fromValue(Details()) << allowUserInteraction
         << attempt->cancellationId;
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, noTimeout));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    // Clears only its own attempt. If A waits and B starts, `m_current` is B; when A's reply
    // arrives the comparison fails and B can still be cancelled.
    if (m_current == attempt)
        m_current.reset();

    // Tested before the reply is read, so a cancelled attempt fails even if the authority's
    // approval was already on its way.
    if (attempt->cancelled)
        throw OwnerAuthenticationError(OwnerAuthenticationError::appCancel, QStringLiteral("The unlock was cancelled."));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The authority can also report a cancelled check while this attempt is unmarked; callers
        // get the same code for both.
        if (reply.errorName() == QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled"))
            throw OwnerAuthenticationError(OwnerAuthenticationError::appCancel, reply.errorMessage());
        // No authority, an action that is not installed, or any other
        // failure: it cannot be evaluated, and the caller stays locked.
        cannotEvaluate(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    }
    const QList<QVariant> arguments = reply.arguments();
    // The form is checked before demarshalling: the answer must be exactly one argument that is
    // still a raw D-Bus structure.
    if (arguments.size() != 1 || !arguments.front().canConvert<QDBusArgument>())
        cannotEvaluate(QStringLiteral("The authority gave an answer of another form."));
    bool authorized = false;
    bool challenge = false;
    Details details;
    const QDBusArgument result = arguments.front().value<QDBusArgument>();
    result.beginStructure();
    // Reads two booleans and a string map in wire order. `challenge` is not used further, but must
    // be read to reach the details.
    result >> authorized >> challenge >> details;
    result.endStructure();
    if (authorized)
        co_return true;
    // Dismissal is told apart from a failed authentication by the presence of this key; its value
    // does not matter.
    if (details.contains(QStringLiteral("polkit.dismissed")))
        throw OwnerAuthenticationError(OwnerAuthenticationError::userCancel, QStringLiteral("The dialog was dismissed."));
    throw OwnerAuthenticationError(OwnerAuthenticationError::failed, QStringLiteral("The owner was not authenticated."));
}

void PolkitOwnerAuthentication::cancel()
{
    // Taking the attempt out of `m_current` makes a repeated `cancel` do nothing, as does a call
    // when none is in progress.
    const std::shared_ptr<Attempt> attempt = std::exchange(m_current, nullptr);
    if (!attempt || attempt->cancelled)
        return;
    // Marked before the message goes out, so the outcome does not depend on whether the authority
    // honours the cancellation.
    attempt->cancelled = true;
    QDBusMessage call = QDBusMessage::createMethodCall(authorityService, authorityPath, authorityInterface,
                                                      QStringLiteral("CancelCheckAuthorization"));
    call << attempt->cancellationId;
    // The reply is not awaited; the waiting `authenticate` resumes when its own check is answered.
    m_bus.asyncCall(call);
}

} // namespace scrivla::platform
