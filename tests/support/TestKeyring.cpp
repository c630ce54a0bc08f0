/*
 * Speaks the Secret Service protocol to a keyring with blocking D-Bus calls. The constructor
 * registers the marshalled types and opens a session, whose path then goes with each secret sent,
 * so it has to succeed before anything else can work. Requests pass through `call()`, which turns
 * an error reply into an exception; `property()` and `defaultCollection()` build on it, and the
 * public methods on those. No state of the keyring is cached: the default collection and its lock
 * are asked for anew each time.
 */
#include "TestKeyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMap>
#include <QVariantMap>

#include <stdexcept>

namespace {

// The protocol's secret: session path, parameters, value and content type. The order of the fields
// is the wire format, so both operators below must keep to it.
struct SecretStruct {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SecretStruct& secret)
{
    // Groups the four fields into one D-Bus struct; without it they would go out as four separate
    // arguments.
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SecretStruct& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

// Lets a QVariant carry the struct. The macro specialises a Qt template, so it stands outside the
// `scrivla::test` namespace.
Q_DECLARE_METATYPE(SecretStruct)

namespace scrivla::test {

namespace {

using StringMap = QMap<QString, QString>;

const QString busName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// An array of object paths arrives as a QDBusArgument still to be read out, not as a ready list.
QList<QDBusObjectPath> paths(const QVariant& value)
{
    QList<QDBusObjectPath> result;
    value.value<QDBusArgument>() >> result;
    return result;
}

} // namespace

// The password has to be the one the session's keyring was created with, or
// `unlockDefaultCollection()` throws.
TestKeyring::TestKeyring() : TestKeyring(QDBusConnection::sessionBus(), QByteArrayLiteral("scrivla-test-keyring")) {}

TestKeyring::TestKeyring(const QDBusConnection& bus, QByteArray password)
    : m_bus(bus), m_password(std::move(password))
{
    // Registration must come before the first message that carries these types, as QtDBus cannot
    // marshal a type it does not know.
    qDBusRegisterMetaType<SecretStruct>();
    qDBusRegisterMetaType<StringMap>();
    // "plain" agrees on no encryption for the session, which is why the secrets built below leave
    // `parameters` empty.
    const QList<QVariant> reply = call(servicePath, serviceInterface, QStringLiteral("OpenSession"),
                                       {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    // The reply holds the algorithm's output first and the session's path second.
    m_session = reply.value(1).value<QDBusObjectPath>();
}

// Blocks until the reply arrives. Anything but a normal reply throws, a missing service or a
// timeout included, with the method and the D-Bus error in the message. The reply's arguments come
// back in the order of the protocol, and callers pick them by index.
QList<QVariant> TestKeyring::call(const QString& path, const QString& interface, const QString& method,
                                  const QList<QVariant>& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(busName, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error(QStringLiteral("Keyring call %1 failed: %2 %3")
                                     .arg(method, reply.errorName(), reply.errorMessage())
                                     .toStdString());
    return reply.arguments();
}

QVariant TestKeyring::property(const QString& path, const QString& interface, const QString& name) const
{
    const QList<QVariant> reply = call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                       {interface, name});
    // `Get` wraps the value in a D-Bus variant, so there are two layers to take off: the argument
    // and the variant inside it.
    return reply.value(0).value<QDBusVariant>().variant();
}

QDBusObjectPath TestKeyring::defaultCollection() const
{
    const QList<QVariant> reply = call(servicePath, serviceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    const QDBusObjectPath path = reply.value(0).value<QDBusObjectPath>();
    // The protocol answers "/" when no collection has the alias; passed on, it would make later
    // calls address the wrong object.
    if (path.path() == QStringLiteral("/"))
        throw std::runtime_error("The test keyring has no default collection");
    return path;
}

bool TestKeyring::isDefaultCollectionLocked() const
{
    return property(defaultCollection().path(), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked"))
        .toBool();
}

void TestKeyring::lockDefaultCollection() const
{
    // `Lock` takes a list of objects, so the one collection is wrapped in a list.
    call(servicePath, serviceInterface, QStringLiteral("Lock"),
         {QVariant::fromValue(QList<QDBusObjectPath>{defaultCollection()})});
}

void TestKeyring::unlockDefaultCollection() const
{
    // The standard Unlock would prompt; the keyring's own interface takes the
    // password the keyring was created with.
    const SecretStruct master{m_session, {}, m_password, QStringLiteral("text/plain")};
    // The password travels as a secret of the session opened in the constructor. This interface
    // belongs to GNOME Keyring, not to the Secret Service standard, so another keyring service
    // would answer with an error.
    call(servicePath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
         QStringLiteral("UnlockWithMasterPassword"),
         {QVariant::fromValue(defaultCollection()), QVariant::fromValue(master)});
}

// Matches items that have both attributes with these values; further attributes on an item, such
// as the schema that `addItem()` sets, do not keep it out.
QList<TestKeyring::Item> TestKeyring::items(const QString& service, const QString& account) const
{
    const StringMap attributes{{QStringLiteral("service"), service}, {QStringLiteral("account"), account}};
    const QList<QVariant> reply = call(servicePath, serviceInterface, QStringLiteral("SearchItems"),
                                       {QVariant::fromValue(attributes)});
    QList<Item> result;
    // The reply is two lists, unlocked items and then locked ones. Walking both finds items in
    // either state: one unlocked and one locked match give two entries, in that order.
    for (const QVariant& list : reply) {
        for (const QDBusObjectPath& path : paths(list)) {
            // One more call per item, since the search returns paths alone.
            const QString label =
                property(path.path(), QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Label")).toString();
            result.append({path.path(), label});
        }
    }
    return result;
}

QString TestKeyring::addItem(const QString& service, const QString& account, const QByteArray& secret,
                             const QString& label) const
{
    // Filed under the schema of the program's own items, so its searches see it.
    const StringMap attributes{{QStringLiteral("service"), service},
                               {QStringLiteral("account"), account},
                               {QStringLiteral("xdg:schema"), QStringLiteral("com.corvane.mac.GenericPassword")}};
    // Property names carry their interface in front, as the protocol asks. The attributes go in as
    // a string map, which relies on the registration in the constructor.
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), label},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)},
    };
    const SecretStruct value{m_session, {}, secret, QStringLiteral("application/octet-stream")};
    // The final `false` means do not replace: adding the same service and account twice leaves two
    // items, and `items()` then returns both.
    const QList<QVariant> reply = call(defaultCollection().path(), QStringLiteral("org.freedesktop.Secret.Collection"),
                                       QStringLiteral("CreateItem"),
                                       {properties, QVariant::fromValue(value), false});
    // The new item's path is the first value of the reply.
    return reply.value(0).value<QDBusObjectPath>().path();
}

} // namespace scrivla::test
