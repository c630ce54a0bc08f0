/*
 * Merges the settings portal on D-Bus, GNOME's GSettings keys and the state of the X11 compositing
 * manager into one set of display settings. A change from any of them ends in refresh(), which
 * gathers all signals anew and emits changed() only if the result differs. Portal answers arrive
 * asynchronously, so each key carries a revision. A new question, a change signal or the portal's
 * departure raises it, and answers to an older revision are discarded.
 */
#include "PortalDisplayPreferences.h"

#include "Platform/X11/XcbConnection.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>

#include <gio/gio.h>
#include <xcb/xcb.h>

namespace scrivla::platform {

namespace {

const QString contrastKey = QStringLiteral("contrast");
const QString reducedMotionKey = QStringLiteral("reduced-motion");

// A portal value as an unsigned number. Read wraps the value in one more
// variant than ReadOne and the change signal.
std::optional<quint32> portalNumber(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    // A value that is no number becomes absent, so that GNOME's key can stand in.
    const quint32 number = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// On X11 a translucent window needs a compositing manager, which owns the
// selection _NET_WM_CM_S<screen>. Other platforms compose windows themselves.
bool screenShowsTranslucentWindows()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t* connection = x11->connection();
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // Takes the screen from DISPLAY only when the dot follows the last colon: ":0.1" gives 1, ":0"
    // gives 0, and in "my.host:0" the dot belongs to the host name, which also gives 0.
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const xcb_atom_t atom = internAtom(connection, name.constData());
    // Without the atom nothing can be asked, and translucency is assumed. A failed owner query
    // below counts the other way, as not composited.
    if (atom == XCB_ATOM_NONE)
        return true;
    // Blocks until the X server replies, on every refresh(). The reply belongs to the caller and
    // is freed below, which is harmless for null.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
    const bool composited = owner && owner->owner != XCB_NONE;
    free(owner);
    return composited;
}

} // namespace

// GNOME's keys through GSettings, read only when their schema is installed
// (GSettings aborts on a missing schema).
struct PortalDisplayPreferences::GnomeSettings {
    // Null when the schema or key is not installed; read() then gives no value. Otherwise each
    // pointer is one reference, released in the destructor.
    GSettings* interface = nullptr;
    GSettings* accessibility = nullptr;
    std::vector<gulong> handlers;

    static GSettings* open(const char* schemaId, const char* key)
    {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return nullptr;
        // TRUE searches the parent sources as well. The schema found is a reference owned here,
        // while the default source is only borrowed.
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
        if (!schema)
            return nullptr;
        // GSettings aborts on a key its schema lacks, too, so the schema's presence alone is not
        // enough.
        const bool hasKey = g_settings_schema_has_key(schema, key);
        g_settings_schema_unref(schema);
        return hasKey ? g_settings_new(schemaId) : nullptr;
    }

    static std::optional<bool> read(GSettings* settings, const char* key)
    {
        if (!settings)
            return std::nullopt;
        return g_settings_get_boolean(settings, key) != FALSE;
    }

    ~GnomeSettings()
    {
        for (GSettings* settings : {interface, accessibility}) {
            if (settings)
                g_object_unref(settings);
        }
    }
};

namespace {

// Defers the refresh to the event loop, so that it runs outside GSettings' own signal. With the
// preferences as context, a call still queued when they are destroyed is discarded.
void gnomeSettingChanged(GSettings*, gchar*, gpointer owner)
{
    auto* preferences = static_cast<PortalDisplayPreferences*>(owner);
    QMetaObject::invokeMethod(preferences, [preferences] { preferences->refresh(); }, Qt::QueuedConnection);
}

} // namespace

PortalDisplayPreferences::PortalDisplayPreferences(QDBusConnection bus, QString service, QObject* parent)
    : DisplayPreferences(parent), m_bus(std::move(bus)), m_service(std::move(service)),
      m_portal(m_service, m_bus,
               QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration),
      m_gnome(std::make_unique<GnomeSettings>())
{
    // Creates both entries up front. askPortal() asks for exactly the keys in this map, and change
    // signals for others are ignored.
    m_portalKeys[contrastKey];
    m_portalKeys[reducedMotionKey];
    m_gnome->interface = GnomeSettings::open("org.gnome.desktop.interface", "enable-animations");
    m_gnome->accessibility = GnomeSettings::open("org.gnome.desktop.a11y.interface", "high-contrast");
    for (GSettings* settings : {m_gnome->interface, m_gnome->accessibility}) {
        // Fires for any key of the schema; refresh() filters out changes that do not matter here.
        if (settings)
            m_gnome->handlers.push_back(g_signal_connect(settings, "changed", G_CALLBACK(gnomeSettingChanged), this));
    }
    if (m_bus.isConnected()) {
        // Subscribed before the first question below, so that a change made while the answer is on
        // its way is not missed.
        m_bus.connect(m_service, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                      SLOT(portalSettingChanged(QDBusMessage)));
        // A portal that starts late, or starts again, is asked anew.
        connect(&m_portal, &QDBusServiceWatcher::serviceRegistered, this, &PortalDisplayPreferences::askPortal);
        // A portal that left publishes nothing: GNOME's keys stand in.
        connect(&m_portal, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            // The raised revision also voids answers of the departed portal that are still on
            // their way.
            for (auto& [key, known] : m_portalKeys)
                known = PortalKey{std::nullopt, known.revision + 1};
            refresh();
        });
    }
    // A compositing manager that starts or stops is noticed when the user
    // comes back to the program.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { refresh(); });
    // Has to follow the GNOME connections: GSettings reports changes only of keys read while a
    // handler was connected, and this is the first read. It also fills in the settings before the
    // portal has answered.
    refresh();
    askPortal();
}

PortalDisplayPreferences::~PortalDisplayPreferences()
{
    // These handlers hold a plain pointer to this object, and GLib does not remove them when a
    // QObject dies.
    for (GSettings* settings : {m_gnome->interface, m_gnome->accessibility}) {
        if (settings)
            g_signal_handlers_disconnect_by_data(settings, this);
    }
    if (m_bus.isConnected())
        m_bus.disconnect(m_service, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(portalSettingChanged(QDBusMessage)));
}

void PortalDisplayPreferences::askPortal()
{
    if (!m_bus.isConnected())
        return;
    // Raised before asking, so that only the latest question counts: with revision 3 unanswered
    // and 4 asked, the answer to 3 is dropped.
    for (auto& [key, known] : m_portalKeys)
        ask(key, QStringLiteral("ReadOne"), ++known.revision);
}

void PortalDisplayPreferences::ask(const QString& key, const QString& method, int revision)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, portalPath, portalInterface, method);
    call << appearanceGroup << key;
    // Runs after ask() has returned, so it holds its own copies of key and method.
    const auto answered = [this, key, method, revision](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        // Checked here as well as in takeAnswer(), so that an outdated failure does not start a
        // Read.
        if (m_portalKeys[key].revision != revision)
            return;
        const QDBusMessage reply = answer->reply();
        if (reply.type() == QDBusMessage::ReplyMessage) {
            takeAnswer(key, revision,
                       reply.arguments().isEmpty() ? std::nullopt : portalNumber(reply.arguments().constFirst()));
            return;
        }
        // Portals before ReadOne know only Read.
        if (method == u"ReadOne" && reply.errorName() == u"org.freedesktop.DBus.Error.UnknownMethod") {
            // Keeps the revision, as it is the same question in another form; a change signal in
            // between still outdates it. The method is now Read, so this happens once at most.
            ask(key, QStringLiteral("Read"), revision);
            return;
        }
        // The portal does not publish the key: absent. A question that went
        // unanswered (no portal, a hung one) leaves the last answer.
        if (reply.errorName().startsWith(u"org.freedesktop.portal.Error"))
            takeAnswer(key, revision, std::nullopt);
    };
    // Owned by this object, so a pending answer cannot reach it after its destruction.
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, answered);
}

void PortalDisplayPreferences::takeAnswer(const QString& key, int revision, std::optional<quint32> value)
{
    PortalKey& known = m_portalKeys[key];
    if (known.revision != revision)
        return;
    // An absent value replaces the old one too, which lets GNOME's key take over.
    known.value = value;
    refresh();
}

void PortalDisplayPreferences::portalSettingChanged(const QDBusMessage& change)
{
    // (group, key, value)
    const QList<QVariant> arguments = change.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != appearanceGroup)
        return;
    // Looked up with find(), since operator[] would add an entry that askPortal() would then ask
    // for.
    const auto known = m_portalKeys.find(arguments[1].toString());
    if (known == m_portalKeys.end())
        return;
    // Newer than any answer still on its way.
    known->second = PortalKey{portalNumber(arguments[2]), known->second.revision + 1};
    refresh();
}

void PortalDisplayPreferences::refresh()
{
    // Built from the stored portal values and fresh reads, not from what triggered the call, so
    // triggers may come in any order or repeat.
    DesktopDisplaySignals desktop;
    desktop.portalContrast = m_portalKeys[contrastKey].value;
    desktop.portalReducedMotion = m_portalKeys[reducedMotionKey].value;
    desktop.gnomeHighContrast = GnomeSettings::read(m_gnome->accessibility, "high-contrast");
    desktop.gnomeEnableAnimations = GnomeSettings::read(m_gnome->interface, "enable-animations");
    desktop.translucentWindows = screenShowsTranslucentWindows();
    const DisplaySettings settings = resolveDisplaySettings(desktop);
    if (settings == m_settings)
        return;
    // Stored before the signal, because views read the settings again on changed().
    m_settings = settings;
    Q_EMIT changed();
}

} // namespace scrivla::platform
