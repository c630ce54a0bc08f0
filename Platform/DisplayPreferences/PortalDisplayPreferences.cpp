#include "PortalDisplayPreferences.h"

#include "Platform/X11/XcbConnection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>

#include <gio/gio.h>
#include <xcb/xcb.h>

namespace scrivla::platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");

// One portal key as an unsigned number; absent when the portal or the key is
// missing. Newer portals answer ReadOne; older ones only Read, which wraps
// the value in one more variant.
std::optional<quint32> readPortalNumber(const QString& key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, method);
        call << appearanceGroup << key;
        const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        QVariant value = reply.arguments().constFirst();
        while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        bool ok = false;
        const quint32 number = value.toUInt(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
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
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const xcb_atom_t atom = internAtom(connection, name.constData());
    if (atom == XCB_ATOM_NONE)
        return true;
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
    GSettings* interface = nullptr;
    GSettings* accessibility = nullptr;
    std::vector<gulong> handlers;

    static GSettings* open(const char* schemaId, const char* key)
    {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
        if (!schema)
            return nullptr;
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

void gnomeSettingChanged(GSettings*, gchar*, gpointer owner)
{
    auto* preferences = static_cast<PortalDisplayPreferences*>(owner);
    QMetaObject::invokeMethod(preferences, [preferences] { preferences->refresh(); }, Qt::QueuedConnection);
}

} // namespace

PortalDisplayPreferences::PortalDisplayPreferences(QObject* parent)
    : DisplayPreferences(parent), m_gnome(std::make_unique<GnomeSettings>())
{
    m_gnome->interface = GnomeSettings::open("org.gnome.desktop.interface", "enable-animations");
    m_gnome->accessibility = GnomeSettings::open("org.gnome.desktop.a11y.interface", "high-contrast");
    for (GSettings* settings : {m_gnome->interface, m_gnome->accessibility}) {
        if (settings)
            m_gnome->handlers.push_back(g_signal_connect(settings, "changed", G_CALLBACK(gnomeSettingChanged), this));
    }
    QDBusConnection::sessionBus().connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"),
                                          this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    // A compositing manager that starts or stops is noticed when the user
    // comes back to the program.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { refresh(); });
    refresh();
}

PortalDisplayPreferences::~PortalDisplayPreferences()
{
    for (GSettings* settings : {m_gnome->interface, m_gnome->accessibility}) {
        if (settings)
            g_signal_handlers_disconnect_by_data(settings, this);
    }
}

void PortalDisplayPreferences::portalSettingChanged(const QString&, const QString&, const QDBusVariant&)
{
    refresh();
}

void PortalDisplayPreferences::refresh()
{
    DesktopDisplaySignals desktop;
    desktop.portalContrast = readPortalNumber(QStringLiteral("contrast"));
    desktop.portalReducedMotion = readPortalNumber(QStringLiteral("reduced-motion"));
    desktop.gnomeHighContrast = GnomeSettings::read(m_gnome->accessibility, "high-contrast");
    desktop.gnomeEnableAnimations = GnomeSettings::read(m_gnome->interface, "enable-animations");
    desktop.translucentWindows = screenShowsTranslucentWindows();
    const DisplaySettings settings = resolveDisplaySettings(desktop);
    if (settings == m_settings)
        return;
    m_settings = settings;
    Q_EMIT changed();
}

} // namespace scrivla::platform
