/*
 * Builds a private desktop in three stages, where a later stage needs what an earlier one left
 * behind: the X server yields a display name, the bus starts with that display in its environment
 * and yields an address, and the keyring daemon starts with both. A stage that fails leaves its
 * reason in the error text and ends the chain. Afterwards the bus connection tells who owns the
 * Secret Service's name, while looking at a prompt or answering it opens a short X connection of
 * its own. Teardown runs the other way, clients before servers.
 */
#include "DesktopKeyring.h"

#include "Platform/Keyboard/MacKeyCodes.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/XTestKeyboard.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QUuid>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace scrivla::test {

namespace {

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");
// Safety limits for programs starting on a busy machine, not expected times.
constexpr auto startLimit = std::chrono::seconds(30);

// xcb hands replies over as malloc'ed memory that the caller gives back with free(), so the
// default deleter would not match. A null reply is fine: unique_ptr skips the deleter then.
template <typename T>
struct Freed {
    void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, Freed<T>>;

// The first line a starting program writes, once it has written it.
std::optional<QString> firstLine(QProcess& process)
{
    std::optional<QString> line;
    // The wait ends at a whole line, at the program's end or at the limit. Callers test for no
    // line and for an empty one, since a bare newline gives a string that is present but empty.
    waitUntil(
        [&] {
            // Reading comes before the look at the process state, so a line written just before
            // the program ended still counts. canReadLine() wants the newline, so half a display
            // number is not taken for a whole one.
            if (process.canReadLine())
                line = QString::fromUtf8(process.readLine()).trimmed();
            return line || process.state() == QProcess::NotRunning;
        },
        startLimit);
    return line;
}

// Where each lower-case letter is on a US keyboard, as a macOS key code.
constexpr std::array<std::pair<char, quint32>, 26> letterKeys = {{
    {'a', 0},  {'b', 11}, {'c', 8},  {'d', 2},  {'e', 14}, {'f', 3},  {'g', 5},  {'h', 4},  {'i', 34},
    {'j', 38}, {'k', 40}, {'l', 37}, {'m', 46}, {'n', 45}, {'o', 31}, {'p', 35}, {'q', 12}, {'r', 15},
    {'s', 1},  {'t', 17}, {'u', 32}, {'v', 9},  {'w', 13}, {'x', 7},  {'y', 16}, {'z', 6},
}};
constexpr quint32 returnKey = 36;

struct ShownWindow {
    xcb_window_t window = 0;
    QString title;
};

// The server's viewable top-level windows with a title: without a window
// manager, a program's windows are the root's own children.
std::optional<ShownWindow> shownWindow(xcb_connection_t* connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return std::nullopt;
    // This points into the memory of `tree`, which has to stay alive for the whole loop.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr));
        // A window can go between the tree query and this one; its reply is then null and the
        // window is passed over like an unmapped one.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // The length is counted in units of four bytes, so up to 4096 bytes of title are read.
        const Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr));
        // The tree lists children from the bottom of the stack up, so of two titled windows the
        // lower one is returned.
        if (name && xcb_get_property_value_length(name.get()) > 0)
            return ShownWindow{children[i],
                               QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                                 xcb_get_property_value_length(name.get()))};
    }
    return std::nullopt;
}

} // namespace

DesktopKeyring::DesktopKeyring()
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The && chain stops at the first stage that returns false, so `m_error` keeps that stage's
    // reason and later programs are not started.
    startServer() && startBus() && startDaemon();
}

DesktopKeyring::~DesktopKeyring()
{
    // The keyring was made on this connection and goes before it.
    m_keyring.reset();
    if (m_connection) {
        // The handle is only a reference to a connection Qt keeps under its name. Resetting it
        // closes nothing, so the name is copied first and then used to drop Qt's own reference.
        const QString name = m_connection->name();
        m_connection.reset();
        QDBusConnection::disconnectFromBus(name);
    }
    // The daemon first, then the bus, whose services end with it and with
    // the server.
    for (QProcess* process : {&m_daemon, &m_bus, &m_server}) {
        // A stage that was not reached, or whose program has already ended, has nothing to stop.
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        // Ten seconds to end in good order, then a kill. The second wait lets the process finish
        // before its QProcess is destroyed.
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

bool DesktopKeyring::startServer()
{
    // The server writes its display's number once it accepts clients. It
    // stays as it is when its last client goes (a reset meanwhile turns
    // clients away).
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1024x768x24")});
    const std::optional<QString> number = firstLine(m_server);
    if (!number || number->isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        return false;
    }
    // The server prints a bare number: 7 becomes the display name ":7".
    m_display = QLatin1Char(':') + *number;
    return true;
}

bool DesktopKeyring::startBus()
{
    const QString home = m_folder.filePath(QStringLiteral("home"));
    const QString runtime = m_folder.filePath(QStringLiteral("run"));
    // The keyring's files and the bus's socket land under the temporary folder, away from the
    // user's own. A runtime directory has to be open to its owner alone, hence the explicit
    // permissions.
    for (const QString& folder : {home, runtime}) {
        if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                         | QFileDevice::ExeOwner)) {
            m_error = QStringLiteral("cannot make ") + folder;
            return false;
        }
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited address would lead the programs to the session the tests run in, and an
    // inherited Wayland display would draw their windows there.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The prompter is a GTK program: no accessibility bus or settings
    // service of its own to start.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    // Services the bus starts (the keyring's prompter) take its environment.
    m_bus.setProcessEnvironment(environment);
    // Without forking, the QProcess stays the daemon itself, so its state and its end can be
    // followed. The bus picks a socket name in the runtime folder, which is why the address must
    // be read back from its output.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--address=unix:tmpdir=") + runtime,
                                                QStringLiteral("--print-address=1")});
    const std::optional<QString> address = firstLine(m_bus);
    if (!address || address->isEmpty()) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(m_bus.readAllStandardError());
        return false;
    }
    m_busAddress = *address;
    // Qt returns the existing connection when a name is already taken; the random part keeps two
    // keyrings in one process apart.
    m_connection = QDBusConnection::connectToBus(
        m_busAddress, QStringLiteral("desktop-keyring-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!m_connection->isConnected()) {
        m_error = QStringLiteral("cannot connect to the private bus: ") + m_connection->lastError().message();
        return false;
    }
    // The address is known only now, so the daemon gets the bus's environment with this one entry
    // added.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    m_daemon.setProcessEnvironment(environment);
    return true;
}

bool DesktopKeyring::startDaemon()
{
    // The password on standard input makes the login keyring, the default
    // collection, and unlocks it.
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_daemon.waitForStarted()) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    // Closing the channel marks the end of the password; no newline is sent, and the pending bytes
    // are still written first.
    m_daemon.write(password);
    m_daemon.closeWriteChannel();
    // The owner must be the very process started here; another one holding the name does not
    // count. A daemon that dies ends the wait early, and the second check turns that into a
    // failure.
    if (!waitUntil([this] { return serviceOwnerPid() == daemonPid() || !daemonRuns(); }, startLimit)
        || !daemonRuns()) {
        m_error = QStringLiteral("gnome-keyring-daemon did not take the Secret Service's name: ") + messages();
        return false;
    }
    // Made last, so `keyring()` may be called only when `error()` is empty.
    m_keyring = std::make_unique<TestKeyring>(*m_connection, password);
    return true;
}

// Reading drains both channels: a second call returns just what was written since the first, the
// daemon's part before the bus's.
QString DesktopKeyring::messages()
{
    return QString::fromLocal8Bit(m_daemon.readAllStandardError() + m_bus.readAllStandardError());
}

std::optional<qint64> DesktopKeyring::serviceOwnerPid() const
{
    if (!m_connection)
        return std::nullopt;
    QDBusConnectionInterface* bus = m_connection->interface();
    if (!bus->isServiceRegistered(secretServiceName))
        return std::nullopt;
    // The owner may leave the bus between the two calls; the invalid reply then also means no
    // owner.
    const QDBusReply<uint> pid = bus->servicePid(secretServiceName);
    if (!pid.isValid())
        return std::nullopt;
    return qint64(pid.value());
}

std::optional<QString> DesktopKeyring::shownPrompt() const
{
    // xcb_connect() returns an object even on failure, with an error set, so the disconnect below
    // is due on both paths.
    xcb_connection_t* connection = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    std::optional<QString> title;
    if (!xcb_connection_has_error(connection)) {
        if (const std::optional<ShownWindow> shown = shownWindow(connection))
            title = shown->title;
    }
    xcb_disconnect(connection);
    return title;
}

// Wait for `shownPrompt()` first: with no window shown the pointer stays where it is, but the keys
// are typed all the same.
void DesktopKeyring::answerPromptWithPassword() const
{
    xcb_connection_t* connection = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    if (!xcb_connection_has_error(connection)) {
        // With no window manager the keys go where the pointer is, until the
        // prompt holds the keyboard itself.
        if (const std::optional<ShownWindow> shown = shownWindow(connection)) {
            const Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, shown->window), nullptr));
            if (geometry) {
                const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
                // The window's parent is the root, so its position is already in root coordinates.
                // A window at x 312 that is 400 wide puts the pointer at 312 + 200 = 512.
                xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                                    qint16(geometry->x + geometry->width / 2),
                                    qint16(geometry->y + geometry->height / 2), 0);
                // The reply itself is of no interest. Waiting for it proves the server has handled
                // the motion sent before it, so the pointer is in place before the first key.
                std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            }
        }
    }
    xcb_disconnect(connection);

    // The server starts with a US layout: each letter is typed by its key.
    XTestKeyboard keyboard(m_display);
    const auto type = [&keyboard](quint32 macKeyCode) {
        const quint32 code = *platform::xKeyCodeForMacKeyCode(macKeyCode);
        keyboard.press(code);
        keyboard.release(code);
    };
    // The lookup relies on the password holding lower-case letters only. "sesame" gives the Mac
    // codes 1, 14, 1, 0, 46, 14, and Return follows as 36.
    for (const char letter : password)
        type(std::find_if(letterKeys.begin(), letterKeys.end(), [letter](const auto& key) {
                 return key.first == letter;
             })->second);
    type(returnKey);
}

} // namespace scrivla::test
