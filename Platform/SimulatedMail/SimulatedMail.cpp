/*
 * Simulates Mail's process, windows, menus, pasteboard and keyboard on top of an
 * InMemoryWorkspace. launch() starts the process and fills m_nodes, the tree of elements by id, in
 * which windows, menu items and message rows are nodes; quit() empties it again. Calls that change
 * text, focus or windows store the new state first and then report it, through post() to
 * accessibility observers and through changed() to registered watchers. m_windowOrder holds the
 * open windows front to back, and typing, pastes and menu actions find their target through
 * m_focusedWindow and that window's lastFocused element. Mail must be running before a window is
 * opened.
 */
#include "SimulatedMail.h"

#include "Platform/Accessibility/AXNames.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "SimulatedMailModel.h"

#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace scrivla::platform {

const QString SimulatedMail::bundleIdentifier = MailAX::bundleIdentifier;

namespace {

const QUrl mailURL = QUrl(QStringLiteral("file:///System/Applications/Mail.app"));
// The system settings' URL scheme.
const QString settingsScheme = QStringLiteral("x-apple.systempreferences");

// A subject that already starts with the prefix, in whatever case, is returned as it is: "re:
// Lunch" stays, while "Lunch" becomes "Re: Lunch". Replying to a reply therefore does not pile up
// prefixes.
QString prefixed(const QString& prefix, const QString& subject)
{
    if (subject.startsWith(prefix, Qt::CaseInsensitive))
        return subject;
    return prefix + QLatin1Char(' ') + subject;
}

// Empty lines get a bare ">" without a trailing space, so "a", an empty line and "b" become "> a",
// ">" and "> b". An empty body still splits into one empty line and gives ">".
QString quoted(const QString& body)
{
    QStringList lines = body.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line;
    return lines.join(QLatin1Char('\n'));
}

QString displayList(const std::vector<SimulatedMail::Address>& addresses)
{
    QStringList shown;
    for (const auto& address : addresses)
        shown << address.display();
    return shown.join(QStringLiteral(", "));
}

// Splits at commas and drops blank parts, so "one, ,two" gives two addresses. The name stays empty
// because the text is not parsed any further; whatever stands between two commas becomes the
// address.
std::vector<SimulatedMail::Address> mailtoAddresses(const QString& list)
{
    std::vector<SimulatedMail::Address> addresses;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString address = part.trimmed(); !address.isEmpty())
            addresses.push_back({QString(), address});
    return addresses;
}

} // namespace

// With a name the address follows in angle brackets; without one it stands alone, so no empty name
// or brackets are shown.
QString SimulatedMail::Address::display() const
{
    if (name.isEmpty())
        return address;
    return name + QStringLiteral(" <") + address + QLatin1Char('>');
}

// Goes to the sender alone. The body starts with two line breaks, which leave room for the answer
// above the quoted text.
SimulatedMail::ComposeSetup SimulatedMail::ComposeSetup::reply(const Message& message, const Address& account)
{
    ComposeSetup setup;
    setup.from = account;
    setup.to = {message.from};
    setup.subject = prefixed(QStringLiteral("Re:"), message.subject);
    setup.body = AXAttributedText(QStringLiteral("\n\nOn ") + message.date + QStringLiteral(", ")
                                 + message.from.display() + QStringLiteral(" wrote:\n\n") + quoted(message.body));
    setup.focus = ComposeField::body;
    return setup;
}

// Builds on reply(), so the sender comes first in To, followed by the other recipients of the
// message. The account is left out by comparing addresses without regard to case.
SimulatedMail::ComposeSetup SimulatedMail::ComposeSetup::replyAll(const Message& message, const Address& account)
{
    ComposeSetup setup = reply(message, account);
    const auto notAccount = [&](const Address& address) {
        return address.address.compare(account.address, Qt::CaseInsensitive) != 0;
    };
    // The search in setup.to keeps a recipient from appearing twice, for instance a sender who
    // also wrote to themselves. It compares whole Address values, where notAccount looks at the
    // address text alone.
    for (const Address& address : message.to)
        if (notAccount(address) && std::ranges::find(setup.to, address) == setup.to.end())
            setup.to.push_back(address);
    for (const Address& address : message.cc)
        if (notAccount(address))
            setup.cc.push_back(address);
    return setup;
}

// The original text follows unquoted under a small header block. To stays empty and takes the
// focus, since a forwarded message has no recipient yet.
SimulatedMail::ComposeSetup SimulatedMail::ComposeSetup::forward(const Message& message, const Address& account)
{
    ComposeSetup setup;
    setup.from = account;
    setup.subject = prefixed(QStringLiteral("Fwd:"), message.subject);
    setup.body = AXAttributedText(QStringLiteral("\n\nBegin forwarded message:\n\nFrom: ") + message.from.display()
                                 + QStringLiteral("\nSubject: ") + message.subject + QStringLiteral("\nDate: ")
                                 + message.date + QStringLiteral("\nTo: ") + displayList(message.to)
                                 + QStringLiteral("\n\n") + message.body);
    setup.focus = ComposeField::to;
    return setup;
}

// The callbacks registered here capture this, so the destructor has to take them back from the
// workspace. m_context is the receiver for signal connections, Qt timers and queued key events; Qt
// drops what is pending for it once it is destroyed.
SimulatedMail::SimulatedMail(std::shared_ptr<InMemoryWorkspace> workspace)
    : m_workspace(std::move(workspace)), m_observers(AXObserverRegistry::create()),
      m_context(std::make_unique<QObject>())
{
    setInstalled(true);
    m_workspace->setURLHandler(QStringLiteral("mailto"), [this](const QUrl& url) { return openMailto(url); });
    m_workspace->setURLHandler(settingsScheme, [this](const QUrl& url) {
        m_settingsPanes.push_back(url);
        // Only the panes a person answers here open the window; the others
        // (screen recording, notifications) are recorded.
        const QString pane = url.query();
        if (pane == QStringLiteral("Privacy_Accessibility"))
            permissionRequested(PermissionRequest::settingsPane);
        else if (pane == QStringLiteral("Privacy_Automation"))
            permissionRequested(PermissionRequest::automationSettingsPane);
        return true;
    });
    QObject::connect(m_workspace.get(), &InMemoryWorkspace::frontmostChanged, m_context.get(),
                     [this](qint32 previous, qint32 current) {
                         // m_pid is 0 while Mail does not run, and a change to or from process 0
                         // must not be taken for Mail. quit() clears m_pid before it terminates
                         // the process, so a change reported from there is ignored as well.
                         if (m_pid == 0 || previous == current)
                             return;
                         if (current == m_pid) {
                             post(applicationElementID, AXNotification::applicationActivated);
                             changed(applicationElementID, Change::focus);
                         }
                         else if (previous == m_pid)
                             post(applicationElementID, AXNotification::applicationDeactivated);
                     });
}

// The timers go first, because m_timers may be a clock from outside that is not bound to m_context
// and whose callbacks hold this. cancelTimer() does not touch m_readTimers, so the loop can walk
// the map and clear it afterwards.
SimulatedMail::~SimulatedMail()
{
    for (const auto& [window, timer] : m_readTimers)
        cancelTimer(timer);
    m_readTimers.clear();
    // Calls still waiting for the person end unanswered.
    answerAutomationPrompt(std::nullopt);
    m_observers->close();
    // The observers are closed by now, but watchers still registered hear of each window that
    // quit() closes.
    quit();
    m_workspace->removeURLHandler(QStringLiteral("mailto"));
    m_workspace->removeURLHandler(settingsScheme);
    m_workspace->uninstall(bundleIdentifier);
    // Calls still waiting on other threads end as with a Mail that does not
    // run; what they had queued goes with the context.
    m_gone.request_stop();
}

// --- Process ---------------------------------------------------------------------

qint32 SimulatedMail::launch(bool activate)
{
    // A Mail that already runs keeps its windows and its process identifier; a second launch can
    // do no more than activate it.
    if (!isRunning()) {
        // The workspace assigns the process identifier, hence the 0 passed in. The process starts
        // inactive and is activated at the end, when its element tree exists. m_pid has to be set
        // before buildMenuBar(), because create() asserts that Mail runs.
        m_pid = m_workspace
                    ->launch(RunningApplication{0, bundleIdentifier, QStringLiteral("Mail"), m_bundleVersion, mailURL,
                                                QDateTime::currentDateTimeUtc()},
                             false)
                    .processIdentifier;
        // The application has the fixed id applicationElementID, so it is put into m_nodes
        // directly instead of through create(), which hands out the next free id. It must be there
        // before the menu bar, which is inserted as its child.
        Node application;
        application.kind = Kind::application;
        application.role = AXRole::application;
        application.attributes.insert_or_assign(AXAttribute::title, AXValue(QStringLiteral("Mail")));
        application.id = applicationElementID;
        m_nodes.emplace(applicationElementID, std::make_unique<Node>(std::move(application)));
        buildMenuBar();
    }
    if (activate)
        this->activate();
    return m_pid;
}

// Everything is reset before the first watcher is called, so a watcher that looks at Mail finds it
// stopped and the closed windows gone. m_nextID keeps counting, so ids from this run do not name
// other elements after a relaunch. A mark-read timer still pending finds no window and does
// nothing.
void SimulatedMail::quit()
{
    if (!isRunning())
        return;
    const qint32 pid = m_pid;
    // The process identifier and the window list are copied because both members are cleared
    // before they are needed again below.
    const std::vector<ElementID> windows = m_windowOrder;
    m_pid = 0;
    m_nodes.clear();
    m_windowOrder.clear();
    m_focusedWindow = 0;
    m_menuBar = 0;
    m_heldPastes.clear();
    for (const ElementID window : windows)
        changed(window, Change::windowClosed);
    m_workspace->terminate(pid);
}

qint32 SimulatedMail::relaunch(bool activate)
{
    quit();
    return launch(activate);
}

void SimulatedMail::activate()
{
    if (isRunning())
        m_workspace->activate(m_pid);
}

// The process identifier is compared instead of the bundle identifier, so it is this very process
// that has to be in front.
bool SimulatedMail::isFrontmost() const
{
    const auto frontmost = m_workspace->frontmostApplication();
    return isRunning() && frontmost && frontmost->processIdentifier == m_pid;
}

// Installing again hands the workspace the new version. A process that already runs is not
// restarted and was launched with the earlier one.
void SimulatedMail::setBundleVersion(std::optional<QString> version)
{
    m_bundleVersion = std::move(version);
    setInstalled(m_installed);
}

// Uninstalling does not quit a running Mail; it makes the workspace forget the application, and
// openMailto() then refuses URLs. The callbacks given to the workspace capture this, which is why
// the destructor uninstalls.
void SimulatedMail::setInstalled(bool installed)
{
    m_installed = installed;
    if (!installed) {
        m_workspace->uninstall(bundleIdentifier);
        return;
    }
    m_workspace->install(InMemoryWorkspace::InstalledApplication{
        bundleIdentifier, QStringLiteral("Mail"), m_bundleVersion, mailURL,
        [this](OpenConfiguration configuration) -> std::optional<RunningApplication> {
            // The flag is tested before launch(), so opening Mail through the workspace fails even
            // while it runs. openMailto() looks at the flag only when Mail has to be started, and
            // a direct call of launch() ignores it.
            if (m_launchFails)
                return std::nullopt;
            launch(configuration.activates);
            return m_workspace->runningApplication(m_pid);
        },
        [this](const QUrl& url) { return openMailto(url); }});
}

void SimulatedMail::setLaunchFails(bool fails)
{
    m_launchFails = fails;
}

// --- Model helpers ------------------------------------------------------------------

SimulatedMail::Node* SimulatedMail::find(ElementID id)
{
    const auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

const SimulatedMail::Node* SimulatedMail::find(ElementID id) const
{
    const auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

// For ids that are known to exist. The assertion is compiled out of release builds, so use find()
// wherever the element may have gone.
SimulatedMail::Node& SimulatedMail::node(ElementID id)
{
    Node* found = find(id);
    Q_ASSERT_X(found, "SimulatedMail", "no such element");
    return *found;
}

const SimulatedMail::Node& SimulatedMail::node(ElementID id) const
{
    const Node* found = find(id);
    Q_ASSERT_X(found, "SimulatedMail", "no such element");
    return *found;
}

// Gives the node its id, stores it and lists it with its parent, without reporting anything. The
// index is clamped to the number of children: with three children, index 1 inserts after the
// first, while index 7 or no index appends.
SimulatedMail::ElementID SimulatedMail::create(ElementID parent, Node record, std::optional<std::size_t> index)
{
    Q_ASSERT_X(isRunning(), "SimulatedMail", "Mail does not run");
    const ElementID id = m_nextID++;
    record.id = id;
    record.parent = parent;
    // Nodes are held by pointer, so a Node reference taken earlier stays valid while the map
    // grows.
    m_nodes.emplace(id, std::make_unique<Node>(std::move(record)));
    if (Node* owner = find(parent)) {
        auto& children = owner->children;
        const std::size_t at = std::min(index.value_or(children.size()), children.size());
        children.insert(children.begin() + qsizetype(at), id);
    }
    return id;
}

// Walks up from the element itself, so a window yields its own id. The application and the menus
// have no window above them and yield 0, as does an id that no longer exists.
SimulatedMail::ElementID SimulatedMail::windowOf(ElementID id) const
{
    for (const Node* current = find(id); current; current = find(current->parent))
        if (current->kind == Kind::window)
            return current->id;
    return 0;
}

// Does not check that the element exists, so that post() can still name one that was just removed.
// element() is the variant that checks.
AXUIElement SimulatedMail::handle(ElementID id, float timeout) const
{
    return AXUIElement(m_pid, id, timeout);
}

// Elements outside a window, such as the application, pass the window check because windowOf()
// gives 0. So do elements already erased from m_nodes, which lets removeElement() announce a
// destroyed element after it is gone.
void SimulatedMail::post(ElementID element, const QString& notification)
{
    if (!isRunning())
        return;
    // A window being built announces itself once, when it opens.
    const ElementID window = windowOf(element);
    if (window && std::ranges::find(m_windowOrder, window) == m_windowOrder.end())
        return;
    m_observers->post(handle(element, 0), notification, handle(applicationElementID, 0));
}

// Empty lines are skipped, so an index into the result counts lines with text: "a", an empty line
// and "b" give two entries, with "b" at index 1.
std::vector<QString> SimulatedMail::lines(const Node& textNode) const
{
    std::vector<QString> result;
    for (const QString& line : textNode.text.string().split(QLatin1Char('\n')))
        if (!line.isEmpty())
            result.push_back(line);
    return result;
}

// Creates line elements on demand and reuses them afterwards, so a line keeps its id between
// calls. If one exists and index 3 is asked for, three more are made. Nothing is removed here when
// the text gets shorter; the elements go when removeElement() takes the body.
SimulatedMail::ElementID SimulatedMail::lineNode(ElementID body, std::size_t index)
{
    // This reference survives the insertions into m_nodes below because the map holds pointers to
    // nodes.
    Node& owner = node(body);
    while (owner.lineElements.size() <= index) {
        Node line;
        line.kind = Kind::line;
        line.role = AXRole::staticText;
        line.lineOf = body;
        line.lineIndex = owner.lineElements.size();
        // Lines are not children of record: they follow the text.
        const ElementID id = m_nextID++;
        line.id = id;
        line.parent = body;
        m_nodes.emplace(id, std::make_unique<Node>(std::move(line)));
        owner.lineElements.push_back(id);
    }
    return owner.lineElements[index];
}

// --- Elements ----------------------------------------------------------------------

SimulatedMail::ElementSetup& SimulatedMail::ElementSetup::withSubrole(QString value)
{
    subrole = std::move(value);
    return *this;
}

SimulatedMail::ElementSetup& SimulatedMail::ElementSetup::withIdentifier(QString value)
{
    identifier = std::move(value);
    return *this;
}

SimulatedMail::ElementSetup& SimulatedMail::ElementSetup::withTitle(QString value)
{
    title = std::move(value);
    return *this;
}

SimulatedMail::ElementSetup& SimulatedMail::ElementSetup::withDescription(QString value)
{
    description = std::move(value);
    return *this;
}

SimulatedMail::ElementSetup& SimulatedMail::ElementSetup::withHelp(QString value)
{
    help = std::move(value);
    return *this;
}

// Ignored by addElement() when a text is set too, since a text element keeps its content in
// Node::text.
SimulatedMail::ElementSetup& SimulatedMail::ElementSetup::withValue(AXValue plain)
{
    value = std::move(plain);
    return *this;
}

// Setting a text, even an empty one, is what makes addElement() create a text element that can
// hold a selection and be edited.
SimulatedMail::ElementSetup& SimulatedMail::ElementSetup::withText(QString value)
{
    text = std::move(value);
    return *this;
}

// Has an effect only together with withText(); addElement() copies the flag for text elements
// alone.
SimulatedMail::ElementSetup& SimulatedMail::ElementSetup::readOnly()
{
    editable = false;
    return *this;
}

SimulatedMail::ElementSetup& SimulatedMail::ElementSetup::withAttribute(const QString& attribute, AXValue value)
{
    attributes.insert_or_assign(attribute, std::move(value));
    return *this;
}

SimulatedMail::ElementSetup& SimulatedMail::ElementSetup::withAction(QString action)
{
    actions.insert(std::move(action));
    return *this;
}

// Turns the setup into a node and hands it to create(). The new element is not reported to
// observers or watchers.
SimulatedMail::ElementID SimulatedMail::addElement(ElementID parent, const ElementSetup& setup,
                                                   std::optional<std::size_t> index)
{
    Node record;
    record.kind = setup.text ? Kind::text : Kind::plain;
    record.role = setup.role;
    record.subrole = setup.subrole;
    // An empty string leaves the attribute out altogether, so a reader finds it missing instead of
    // finding an empty value.
    const std::pair<QString, const QString*> named[] = {{AXAttribute::identifier, &setup.identifier},
                                                        {AXAttribute::title, &setup.title},
                                                        {AXAttribute::description, &setup.description},
                                                        {AXAttribute::help, &setup.help}};
    for (const auto& [attribute, text] : named)
        if (!text->isEmpty())
            record.attributes.insert_or_assign(attribute, AXValue(*text));
    if (setup.value && !setup.text)
        record.attributes.insert_or_assign(AXAttribute::value, *setup.value);
    // Applied last, so an attribute given by name through withAttribute() wins over the title,
    // help or value set above.
    for (const auto& [attribute, value] : setup.attributes)
        record.attributes.insert_or_assign(attribute, value);
    if (setup.text) {
        record.text = AXAttributedText(*setup.text);
        record.editable = setup.editable;
    }
    record.actions = setup.actions;
    return create(parent, std::move(record), index);
}

// Removes the element with everything below it in three stages: collect the ids, clean up each
// place that refers to them, then erase and report. Unknown ids and the application itself are
// ignored; the application goes only with quit().
void SimulatedMail::removeElement(ElementID element)
{
    Node* target = find(element);
    if (!target || element == applicationElementID)
        return;
    // Walks the subtree with an explicit stack. Line elements are gathered separately because they
    // are not listed among the children of their text.
    std::vector<ElementID> removed;
    std::vector<ElementID> pending{element};
    while (!pending.empty()) {
        const ElementID id = pending.back();
        pending.pop_back();
        const Node& current = node(id);
        removed.push_back(id);
        pending.insert(pending.end(), current.children.begin(), current.children.end());
        pending.insert(pending.end(), current.lineElements.begin(), current.lineElements.end());
    }
    // Has to happen before the erasing below, since target points at a node that is about to be
    // destroyed.
    if (Node* owner = find(target->parent))
        std::erase(owner->children, element);
    const bool wasFocusedWindow = std::ranges::find(removed, m_focusedWindow) != removed.end();
    const std::set<ElementID> gone(removed.begin(), removed.end());
    std::vector<ElementID> closedWindows;
    for (const ElementID window : m_windowOrder)
        if (gone.contains(window))
            closedWindows.push_back(window);
    // Closed windows leave the order before the next loop, which calls node() and would otherwise
    // be asked about windows that are going away.
    std::erase_if(m_windowOrder, [&](ElementID window) { return gone.contains(window); });
    // A remaining window, for example one that had the focus in a sheet just removed, must not
    // keep pointing at an element that is gone.
    for (const ElementID window : m_windowOrder)
        if (gone.contains(node(window).lastFocused))
            node(window).lastFocused = 0;
    for (const ElementID id : removed)
        m_nodes.erase(id);
    // Sent after the whole subtree is erased, so an observer that reacts by looking around sees
    // the finished tree. The notification still carries the id of the removed element.
    for (const ElementID id : removed)
        post(id, AXNotification::uiElementDestroyed);
    for (const ElementID window : closedWindows)
        changed(window, Change::windowClosed);
    // The focus passes to the frontmost window that can take it, or watchers learn that no window
    // has it.
    if (wasFocusedWindow) {
        m_focusedWindow = 0;
        focusNext();
    }
}

// Line elements do not count, although find() resolves them: they stand for stretches of a text
// and are not children of anything.
bool SimulatedMail::exists(ElementID element) const
{
    const Node* found = find(element);
    return found && found->kind != Kind::line;
}

std::vector<SimulatedMail::ElementID> SimulatedMail::children(ElementID element) const
{
    const Node* found = find(element);
    return found ? found->children : std::vector<ElementID>{};
}

SimulatedMail::ElementID SimulatedMail::parent(ElementID element) const
{
    const Node* found = find(element);
    return found ? found->parent : 0;
}

// Gives a null element when Mail does not run or the id is unknown, so callers do not get a handle
// to something that is gone.
AXUIElement SimulatedMail::element(ElementID id) const
{
    if (!isRunning() || !find(id))
        return {};
    return handle(id, 0);
}

// The reverse of element(). A handle from another process, or one whose element has been removed,
// gives 0. The process is compared first because the token means something only within this Mail.
SimulatedMail::ElementID SimulatedMail::elementID(const AXUIElement& element) const
{
    if (element.isNull() || element.processIdentifier() != m_pid || !isRunning() || !find(element.token()))
        return 0;
    return element.token();
}

// Stores the value silently; neither observers nor watchers hear of it. Callers that need that
// report the change themselves, as refreshViewer() does at its end.
void SimulatedMail::setAttribute(ElementID element, const QString& attribute, const AXValue& value)
{
    node(element).attributes.insert_or_assign(attribute, value);
}

// --- Focus -------------------------------------------------------------------------

SimulatedMail::ElementID SimulatedMail::focusedElement() const
{
    // The focus is remembered per window, so going back to a window restores the element that had
    // it. The second lookup covers a window in which nothing has been focused.
    const Node* window = find(m_focusedWindow);
    return window && find(window->lastFocused) ? window->lastFocused : 0;
}

// Brings the window to the front, restores it if it was minimized or off screen, and gives it the
// focus. Observers are told of the focus only if it moved; watchers are told on each call, because
// the stacking order may have changed alone.
void SimulatedMail::focusWindow(ElementID window)
{
    Node& record = node(window);
    Q_ASSERT(record.kind == Kind::window);
    // Erasing first keeps the window from being listed twice. It must be in m_windowOrder before
    // the notifications below, since post() drops those of a window that is not listed.
    std::erase(m_windowOrder, window);
    m_windowOrder.insert(m_windowOrder.begin(), window);
    if (record.minimized) {
        record.minimized = false;
        post(window, AXNotification::windowDeminiaturized);
    }
    record.offScreen = false;
    if (m_focusedWindow != window) {
        m_focusedWindow = window;
        post(window, AXNotification::focusedWindowChanged);
        post(window, AXNotification::mainWindowChanged);
        if (record.lastFocused)
            post(record.lastFocused, AXNotification::focusedUIElementChanged);
    }
    changed(window, Change::focus);
}

// Chosen from front to back, leaving out the window that is losing the focus as well as minimized
// and off-screen ones.
void SimulatedMail::focusNext()
{
    for (const ElementID window : m_windowOrder) {
        const Node& record = node(window);
        if (window != m_focusedWindow && !record.minimized && !record.offScreen) {
            // focusWindow() reorders the list this loop walks, so the loop has to end right after
            // it.
            focusWindow(window);
            return;
        }
    }
    // Nothing is left to focus; element 0 tells watchers that the focus is gone.
    m_focusedWindow = 0;
    changed(0, Change::focus);
}

// Also brings the window to the front if another one has the focus, so exactly one of the two
// branches below reports the element to observers when it changed.
void SimulatedMail::focus(ElementID element)
{
    const ElementID window = windowOf(element);
    Q_ASSERT_X(window, "SimulatedMail", "only elements of windows take the focus");
    Node& record = node(window);
    const bool changed = record.lastFocused != element;
    // Stored before focusWindow() runs, because that method announces lastFocused as the newly
    // focused element.
    record.lastFocused = element;
    if (m_focusedWindow != window)
        focusWindow(window);
    else if (changed)
        post(element, AXNotification::focusedUIElementChanged);
    this->changed(element, Change::focus);
}

// --- Windows -------------------------------------------------------------------------

SimulatedMail::ElementID SimulatedMail::addRecipientField(ElementID parent, const QString& identifier,
                                                          const QString& title,
                                                          const std::vector<Address>& recipients)
{
    // The field's own text stays empty: the recipients are its children, one static text each, and
    // typing would go into the text.
    const ElementID id = addElement(parent,
        ElementSetup(AXRole::textField).withIdentifier(identifier).withTitle(title).withText(QString()));
    // The visible value is the name, or the address when there is none, and the address is
    // repeated as help. recipients() reads both back, so the two methods have to change together.
    for (const Address& recipient : recipients)
        addElement(id, ElementSetup(AXRole::staticText)
                           .withValue(AXValue(recipient.name.isEmpty() ? recipient.address : recipient.name))
                           .withHelp(recipient.address));
    return id;
}

// Builds the whole window while it is missing from m_windowOrder, so post() stays silent about its
// parts, then lists it, announces it and focuses it. The ids of the elements built are returned
// and also kept on the window node for composeWindow().
SimulatedMail::ComposeWindow SimulatedMail::openCompose(const ComposeSetup& setup)
{
    Q_ASSERT_X(isRunning(), "SimulatedMail", "Mail does not run");
    ComposeWindow result;
    Node window;
    window.kind = Kind::window;
    window.role = AXRole::window;
    window.subrole = AXSubrole::standardWindow;
    window.windowKind = WindowKind::compose;
    window.attributes.insert_or_assign(
        AXAttribute::title, AXValue(setup.subject.isEmpty() ? QStringLiteral("New Message") : setup.subject));
    // Moves each new window down and to the right by 24 points per window already open, starting
    // again after ten. With three open the offset is 72 and the frame starts at 272, 192; with ten
    // open it is 0 again.
    const double offset = 24.0 * double(m_windowOrder.size() % 10);
    window.frame = AXRect{{200 + offset, 120 + offset}, {760, 620}};
    window.actions = {AXAction::raise};
    result.window = create(applicationElementID, std::move(window));

    const ElementID toolbar = addElement(result.window, ElementSetup(AXRole::toolbar));
    addElement(toolbar,
        ElementSetup(AXRole::button)
            .withTitle(QStringLiteral("Send"))
            .withAction(AXAction::press));
    const ElementID split = addElement(result.window, ElementSetup(AXRole::splitGroup));
    result.header = addElement(split, ElementSetup(AXRole::group));
    // Nests further groups around the fields, and header ends up as the innermost one: with two
    // extra levels it is the third group below the split group.
    for (int level = 0; level < setup.extraGroupLevels; ++level)
        result.header = addElement(result.header, ElementSetup(AXRole::group));

    result.to = addRecipientField(result.header, MailAX::toField, QStringLiteral("To:"), setup.to);
    // A field that is not shown is not created, and its recipients in the setup then reach no
    // element. This is why openMailto() switches Bcc on when a URL carries it.
    if (setup.showCc)
        result.cc = addRecipientField(result.header, MailAX::ccField, QStringLiteral("Cc:"), setup.cc);
    if (setup.showBcc)
        result.bcc =
            addRecipientField(result.header, MailAX::bccField, QStringLiteral("Bcc:"), setup.bcc);
    if (setup.showReplyTo)
        result.replyTo = addRecipientField(result.header, MailAX::replyToField,
                                           QStringLiteral("Reply To:"), setup.replyTo);
    result.subject = addElement(result.header,
        ElementSetup(AXRole::textField)
            .withIdentifier(MailAX::subjectField)
            .withTitle(QStringLiteral("Subject:"))
            .withText(setup.subject));
    // Puts the caret at the end of the subject. It is written directly instead of through
    // setSelection(), which would tell watchers about a window they have not heard of yet.
    node(result.subject).selection = AXRange{setup.subject.size(), 0};

    result.from = addElement(result.header,
        ElementSetup(AXRole::popUpButton)
            .withIdentifier(MailAX::fromPopup)
            .withValue(AXValue(setup.from.display()))
            .withHelp(setup.from.address)
            .withAction(AXAction::press));
    // The popup's menu has a single entry, the current account, so there is nothing else to
    // choose; the signature popup below is built the same way.
    const ElementID accounts = addElement(result.from, ElementSetup(AXRole::menu));
    addElement(accounts, ElementSetup(AXRole::menuItem).withTitle(setup.from.display()));
    result.signature = addElement(result.header,
        ElementSetup(AXRole::popUpButton)
            .withIdentifier(MailAX::signaturePopup)
            .withValue(AXValue(setup.signature))
            .withAction(AXAction::press));
    const ElementID signatures = addElement(result.signature, ElementSetup(AXRole::menu));
    addElement(signatures, ElementSetup(AXRole::menuItem).withTitle(setup.signature));

    const ElementID scroll = addElement(split, ElementSetup(AXRole::scrollArea));
    result.body = addElement(scroll, ElementSetup(AXRole::webArea).withText(QString()));
    Node& body = node(result.body);
    // The element is created with an empty plain text to make it a text element, since
    // ElementSetup carries plain strings only. The attributed body goes in here.
    body.text = setup.body;
    // The location is clamped first and the length then to what remains: in a body of 10
    // characters, a selection at 8 with length 5 becomes 8 with length 2.
    const qint64 location = std::clamp<qint64>(setup.selection.location, 0, body.text.length());
    body.selection = AXRange{location, std::clamp<qint64>(setup.selection.length, 0, body.text.length() - location)};

    if (setup.focus) {
        const ElementID focused = [&] {
            switch (*setup.focus) {
            case ComposeField::to: return result.to;
            case ComposeField::cc: return result.cc;
            case ComposeField::bcc: return result.bcc;
            case ComposeField::replyTo: return result.replyTo;
            case ComposeField::subject: return result.subject;
            case ComposeField::body: return result.body;
            }
            return ElementID(0);
        }();
        // Set directly instead of through focus(), which would bring the window forward before it
        // has been announced. focusWindow() below reports this element.
        node(result.window).lastFocused = focused;
    }
    node(result.window).compose = result;
    // Listing comes before the announcement, because post() holds back notifications of unlisted
    // windows. Being added at the back does not last: focusWindow() moves the window to the front.
    m_windowOrder.push_back(result.window);
    post(result.window, AXNotification::windowCreated);
    changed(result.window, Change::windowOpened);
    focusWindow(result.window);
    return result;
}

// Shows a mailbox as a table of rows beside the selected message. An unknown mailbox is accepted
// and gives a window with an empty title and no rows.
SimulatedMail::ViewerWindow SimulatedMail::openViewer(const ViewerSetup& setup)
{
    Q_ASSERT_X(isRunning(), "SimulatedMail", "Mail does not run");
    Node window;
    window.kind = Kind::window;
    window.role = AXRole::window;
    window.subrole = AXSubrole::standardWindow;
    window.windowKind = WindowKind::viewer;
    const auto mailbox = m_mailboxes.find(setup.mailbox);
    window.attributes.insert_or_assign(AXAttribute::title,
                                       AXValue(mailbox == m_mailboxes.end() ? QString() : mailbox->second.name));
    window.frame = AXRect{{80, 60}, {1200, 800}};
    window.actions = {AXAction::raise};
    const ElementID id = create(applicationElementID, std::move(window));

    Viewer viewer;
    viewer.mailbox = setup.mailbox;
    if (const auto filed = m_mailboxMessages.find(setup.mailbox); filed != m_mailboxMessages.end())
        viewer.listed = filed->second;
    // Messages that are not in this mailbox are dropped, so the selection is a subset of the rows
    // shown.
    for (const MessageID message : setup.selection)
        if (std::ranges::find(viewer.listed, message) != viewer.listed.end())
            viewer.selection.push_back(message);
    const ElementID split = addElement(id, ElementSetup(AXRole::splitGroup));
    const ElementID listScroll = addElement(split, ElementSetup(AXRole::scrollArea));
    viewer.table = addElement(listScroll, ElementSetup(AXRole::table));
    addRows(viewer);
    const ElementID contentScroll = addElement(split, ElementSetup(AXRole::scrollArea));
    const ElementID header = addElement(contentScroll, ElementSetup(AXRole::group));
    viewer.fromLine = addElement(header, ElementSetup(AXRole::staticText));
    viewer.subjectLine = addElement(header, ElementSetup(AXRole::staticText));
    viewer.dateLine = addElement(header, ElementSetup(AXRole::staticText));
    viewer.body = addElement(contentScroll, ElementSetup(AXRole::webArea).withText(QString()).readOnly());
    // Taken before the viewer is moved into its node, after which the local one must not be read.
    const ViewerWindow result{id, viewer.table, viewer.body};
    // refreshViewer() and soleSelection() work on the node, so the record has to be in place
    // before they are called.
    node(id).viewer = std::move(viewer);
    node(id).lastFocused = result.messageList;
    // Starts the mark-read delay for a message selected from the beginning, just as a later
    // selection would.
    selectionChanged(id);
    // Fills the header lines and the body. Watchers hear of the text and the viewer here, before
    // Change::windowOpened, because only post() holds back windows that are not listed yet.
    refreshViewer(id);

    m_windowOrder.push_back(id);
    post(id, AXNotification::windowCreated);
    changed(id, Change::windowOpened);
    focusWindow(id);
    return result;
}

// Brings the rows, header lines and body in line with the viewer's record, and is to be called
// after the selection or the listed messages change. Row i belongs to listed[i]: if messages 7 and
// 9 are listed and 9 is selected, row 0 becomes unselected and row 1 selected.
void SimulatedMail::refreshViewer(ElementID window)
{
    Viewer& viewer = *node(window).viewer;
    for (std::size_t index = 0; index < viewer.rows.size(); ++index)
        setAttribute(viewer.rows[index], AXAttribute::selected,
                     AXValue(std::ranges::find(viewer.selection, viewer.listed[index]) != viewer.selection.end()));
    // Mail shows a message only when it is selected alone.
    const FiledMessage* filed = soleSelection(window);
    const Message* message = filed ? &filed->message : nullptr;
    setAttribute(viewer.fromLine, AXAttribute::value,
                 AXValue(message ? QStringLiteral("From: ") + message->from.display() : QString()));
    setAttribute(viewer.subjectLine, AXAttribute::value,
                 AXValue(message ? QStringLiteral("Subject: ") + message->subject : QString()));
    setAttribute(viewer.dateLine, AXAttribute::value,
                 AXValue(message ? QStringLiteral("Date: ") + message->date : QString()));
    // Goes through setTextNode(), so observers get a value change each time the viewer is
    // refreshed, even if the same message is still shown.
    setTextNode(node(viewer.body), AXAttributedText(message ? message->body : QString()), AXRange{});
    changed(window, Change::viewer);
}

void SimulatedMail::addRows(Viewer& viewer)
{
    for (const MessageID listed : viewer.listed)
        addRow(viewer, listed);
}

// Appends to rows but not to listed; the caller adds to both in the same order, since they are
// matched by index. A message that is not in m_messages makes at() throw.
void SimulatedMail::addRow(Viewer& viewer, MessageID listed)
{
    const Message& message = m_messages.at(listed).message;
    const ElementID row = addElement(viewer.table, ElementSetup(AXRole::row));
    addElement(row, ElementSetup(AXRole::staticText).withValue(AXValue(message.from.display())));
    addElement(row, ElementSetup(AXRole::staticText).withValue(AXValue(message.subject)));
    viewer.rows.push_back(row);
}

// Replaces the mailbox inside an open viewer, which keeps its window, table and body elements.
// Only the rows are built anew.
void SimulatedMail::showMailbox(ElementID window, MailboxID mailbox)
{
    const std::vector<ElementID> rows = node(window).viewer->rows;
    for (const ElementID row : rows)
        removeElement(row);
    Viewer& viewer = *node(window).viewer;
    // removeElement() takes the rows out of the tree but not out of this list, so it is emptied by
    // hand before addRows() fills it again.
    viewer.rows.clear();
    viewer.selection.clear();
    viewer.mailbox = mailbox;
    const auto filed = m_mailboxMessages.find(mailbox);
    viewer.listed = filed == m_mailboxMessages.end() ? std::vector<MessageID>{} : filed->second;
    addRows(viewer);
    const auto shown = m_mailboxes.find(mailbox);
    setAttribute(window, AXAttribute::title,
                 AXValue(shown == m_mailboxes.end() ? QString() : shown->second.name));
    // With the selection now empty, this cancels the mark-read timer of the message shown before.
    selectionChanged(window);
    refreshViewer(window);
}

std::optional<SimulatedMail::ComposeWindow> SimulatedMail::composeWindow(ElementID window) const
{
    const Node* record = find(window);
    return record ? record->compose : std::nullopt;
}

// Put together from the viewer's record on each call. Compose windows and unknown ids give no
// value.
std::optional<SimulatedMail::ViewerWindow> SimulatedMail::viewerWindow(ElementID window) const
{
    const Node* record = find(window);
    if (!record || !record->viewer)
        return std::nullopt;
    return ViewerWindow{window, record->viewer->table, record->viewer->body};
}

SimulatedMail::MailboxID SimulatedMail::viewerMailbox(ElementID viewer) const
{
    const Node* record = find(viewer);
    return record && record->viewer ? record->viewer->mailbox : 0;
}

std::vector<SimulatedMail::MessageID> SimulatedMail::listedMessages(ElementID viewer) const
{
    const Node* record = find(viewer);
    return record && record->viewer ? record->viewer->listed : std::vector<MessageID>{};
}

AXRect SimulatedMail::frame(ElementID window) const
{
    return node(window).frame;
}

bool SimulatedMail::isMinimized(ElementID window) const
{
    return node(window).minimized;
}

bool SimulatedMail::isOffScreen(ElementID window) const
{
    return node(window).offScreen;
}

// Messages not listed in this viewer are dropped without an error. Selecting the same messages
// again leaves a running mark-read timer alone, so the delay does not start over, but the viewer
// is refreshed either way.
void SimulatedMail::selectMessages(ElementID viewer, const std::vector<MessageID>& selection)
{
    Viewer& record = *node(viewer).viewer;
    const std::vector<MessageID> before = std::exchange(record.selection, {});
    for (const MessageID message : selection)
        if (std::ranges::find(record.listed, message) != record.listed.end())
            record.selection.push_back(message);
    if (record.selection != before)
        selectionChanged(viewer);
    refreshViewer(viewer);
}

// Starts the delay after which an unread message, selected alone, becomes read. The timer of the
// previous selection is cancelled first, so a window has at most one.
void SimulatedMail::selectionChanged(ElementID window)
{
    cancelMarkRead(window);
    const FiledMessage* shown = soleSelection(window);
    if (!shown || shown->message.read)
        return;
    const MessageID id = shown->message.id;
    // The callback keeps the window's and the message's ids instead of pointers, because either
    // may be gone when it runs.
    m_readTimers[window] = startTimer(markReadDelay, [this, window, id] {
        // The timer has fired, so its entry goes before anything else happens; otherwise a later
        // cancelMarkRead() would try to cancel a timer that is over.
        m_readTimers.erase(window);
        // A closed window or a selection that moved on finds nothing here.
        if (const FiledMessage* still = soleSelection(window); still && still->message.id == id)
            setMessageRead(id, true);
    });
}

void SimulatedMail::cancelMarkRead(ElementID window)
{
    if (const auto pending = m_readTimers.find(window); pending != m_readTimers.end()) {
        cancelTimer(pending->second);
        m_readTimers.erase(pending);
    }
}

// Uses the clock from m_timers if one is set, otherwise Qt. The id returned has to go to
// cancelTimer().
quint64 SimulatedMail::startTimer(std::chrono::nanoseconds delay, std::function<void()> callback)
{
    if (m_timers.start)
        return m_timers.start(delay, std::move(callback));
    const quint64 id = m_nextTimer++;
    // This set is what makes a Qt timer cancellable: the single shot cannot be stopped, but it
    // does nothing once its id has been erased.
    m_qtTimers.insert(id);
    // The delay is rounded up to whole milliseconds, 1.2 to 2 for example, so the callback does
    // not run early. With m_context as receiver, Qt drops the shot when this object goes.
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(delay), m_context.get(),
                       [this, id, callback = std::move(callback)] {
                           if (m_qtTimers.erase(id) > 0)
                               callback();
                       });
    return id;
}

// Has to reach the same clock that started the timer, so m_timers needs both start and cancel or
// neither. Erasing an id that has already fired does nothing.
void SimulatedMail::cancelTimer(quint64 id)
{
    if (m_timers.cancel)
        m_timers.cancel(id);
    else
        m_qtTimers.erase(id);
}

std::vector<SimulatedMail::MessageID> SimulatedMail::selectedMessages(ElementID viewer) const
{
    const Node* window = find(viewer);
    if (!window || !window->viewer)
        return {};
    return window->viewer->selection;
}

// Gives the message only when exactly one is selected in a viewer; none, several, or a window
// without a viewer give null. The pointer leads into m_messages, so copy the message before doing
// anything that may remove it.
const SimulatedMail::FiledMessage* SimulatedMail::soleSelection(ElementID window) const
{
    const Node* record = find(window);
    if (!record || !record->viewer || record->viewer->selection.size() != 1)
        return nullptr;
    const auto filed = m_messages.find(record->viewer->selection.front());
    return filed == m_messages.end() ? nullptr : &filed->second;
}

void SimulatedMail::closeWindow(ElementID window)
{
    Q_ASSERT(node(window).kind == Kind::window);
    removeElement(window);
}

// A minimized window stays in m_windowOrder. If it had the focus, the next window gets it, and the
// flag is set by then so that focusNext() passes over it. Restoring a window here does not focus
// it, unlike focusWindow().
void SimulatedMail::setMinimized(ElementID window, bool minimized)
{
    Node& record = node(window);
    if (record.minimized == minimized)
        return;
    record.minimized = minimized;
    post(window, minimized ? AXNotification::windowMiniaturized : AXNotification::windowDeminiaturized);
    changed(window, Change::windowState);
    if (minimized && m_focusedWindow == window)
        focusNext();
}

// Works like setMinimized() but sends no accessibility notification; only watchers hear of it.
void SimulatedMail::setOffScreen(ElementID window, bool offScreen)
{
    Node& record = node(window);
    if (record.offScreen == offScreen)
        return;
    record.offScreen = offScreen;
    changed(window, Change::windowState);
    if (offScreen && m_focusedWindow == window)
        focusNext();
}

// Takes any element, not just windows. Watchers are told, observers are not.
void SimulatedMail::setFrame(ElementID element, AXRect frame)
{
    Node& record = node(element);
    if (record.frame == frame)
        return;
    record.frame = frame;
    changed(element, Change::frame);
}

// Both kinds of watcher draw their tokens from one counter, so a token passed to the wrong unwatch
// method matches nothing there.
int SimulatedMail::watch(ChangeWatcher watcher)
{
    const int token = m_nextWatcher++;
    m_watchers.emplace(token, std::move(watcher));
    return token;
}

void SimulatedMail::unwatch(int token)
{
    m_watchers.erase(token);
}

int SimulatedMail::watchPermissionRequests(PermissionWatcher watcher)
{
    const int token = m_nextWatcher++;
    m_permissionWatchers.emplace(token, std::move(watcher));
    return token;
}

void SimulatedMail::unwatchPermissionRequests(int token)
{
    m_permissionWatchers.erase(token);
}

// Calls copies of the watchers, so they may register or remove others meanwhile. Unlike in
// changed(), one that is removed during the round is still called.
void SimulatedMail::permissionRequested(PermissionRequest request)
{
    std::vector<PermissionWatcher> watchers;
    for (const auto& [token, watcher] : m_permissionWatchers)
        watchers.push_back(watcher);
    for (const PermissionWatcher& watcher : watchers)
        watcher(request);
}

void SimulatedMail::changed(ElementID element, Change change)
{
    // A watcher may add or remove watchers while it runs.
    std::vector<int> tokens;
    for (const auto& [token, watcher] : m_watchers)
        tokens.push_back(token);
    // Each token is looked up again just before its call: a watcher removed during the round is
    // skipped, and one added during it waits for the next change.
    for (const int token : tokens)
        if (const auto it = m_watchers.find(token); it != m_watchers.end()) {
            // The copy keeps the function alive if the watcher removes itself while it runs.
            const ChangeWatcher watcher = it->second;
            watcher(element, change);
        }
}

SimulatedMail::ElementID SimulatedMail::addSheet(ElementID window)
{
    Q_ASSERT(node(window).kind == Kind::window);
    const ElementID sheet = addElement(window, ElementSetup(AXRole::sheet));
    addElement(sheet,
        ElementSetup(AXRole::button).withTitle(QStringLiteral("OK")).withAction(AXAction::press));
    return sheet;
}

// The frontmost window comes first. Minimized and off-screen windows are included.
std::vector<SimulatedMail::ElementID> SimulatedMail::windows() const
{
    return m_windowOrder;
}

// --- Text --------------------------------------------------------------------------

void SimulatedMail::setTextNode(Node& textNode, AXAttributedText text, std::optional<AXRange> selection)
{
    // Text changes end up here, whether typed, pasted or set, so text, selection and reports stay
    // in step. Text and selection are both stored before the first notification, so an observer
    // does not see a selection that belongs to the old text.
    Q_ASSERT(textNode.kind == Kind::text);
    const AXRange before = textNode.selection;
    textNode.text = std::move(text);
    // Without a selection the caret goes to the end. One that is given is clamped to the new text:
    // in a text of 5 characters, location 3 with length 10 becomes 3 with length 2.
    AXRange next = selection.value_or(AXRange{textNode.text.length(), 0});
    next.location = std::clamp<qint64>(next.location, 0, textNode.text.length());
    next.length = std::clamp<qint64>(next.length, 0, textNode.text.length() - next.location);
    textNode.selection = next;
    post(textNode.id, AXNotification::valueChanged);
    // The value change above is sent even for an equal text; the selection is reported only if it
    // moved.
    if (next != before)
        post(textNode.id, AXNotification::selectedTextChanged);
    changed(textNode.id, Change::text);
}

// Stores the range as it is, so callers pass one that lies within the text. An unchanged selection
// is not reported.
void SimulatedMail::changeSelection(Node& textNode, AXRange selection)
{
    if (textNode.selection == selection)
        return;
    textNode.selection = selection;
    post(textNode.id, AXNotification::selectedTextChanged);
    changed(textNode.id, Change::selection);
}

void SimulatedMail::setText(ElementID element, const QString& text)
{
    setTextNode(node(element), AXAttributedText(text), std::nullopt);
}

void SimulatedMail::setAttributedText(ElementID element, const AXAttributedText& text)
{
    setTextNode(node(element), text, std::nullopt);
}

QString SimulatedMail::text(ElementID element) const
{
    return node(element).text.string();
}

AXAttributedText SimulatedMail::attributedText(ElementID element) const
{
    return node(element).text;
}

// A range beyond the text is cut to fit instead of being refused.
void SimulatedMail::setSelection(ElementID element, AXRange selection)
{
    Node& textNode = node(element);
    selection.location = std::clamp<qint64>(selection.location, 0, textNode.text.length());
    selection.length = std::clamp<qint64>(selection.length, 0, textNode.text.length() - selection.location);
    changeSelection(textNode, selection);
}

AXRange SimulatedMail::selection(ElementID element) const
{
    return node(element).selection;
}

// The edit behind typing, cutting and pasting. With "Hello world" and "world" selected, location 6
// and length 5, inserting "Qt" gives "Hello Qt" with the caret at 8. It does not ask whether the
// element is editable; typeText() and the menu conditions do that.
void SimulatedMail::replaceSelection(ElementID element, const QString& inserted)
{
    Node& textNode = node(element);
    const AXRange selection = textNode.selection;
    AXAttributedText text = textNode.text;
    // New text takes the attributes of the character before the caret.
    const auto attributes =
        text.attributesAt(selection.location > 0 ? selection.location - 1 : selection.location + selection.length);
    // The attributes had to be read before this line, as their position counts in the old text. At
    // the very start there is no character before the caret, so they come from the one after the
    // selection.
    text.remove(selection.location, selection.length);
    text.insert(selection.location, AXAttributedText(inserted, attributes));
    setTextNode(textNode, std::move(text), AXRange{selection.location + inserted.size(), 0});
}

// Replaces a given range instead of the current selection. The range counts in the old text and
// the selection in the new one, where setTextNode() clamps it.
void SimulatedMail::editText(ElementID element, AXRange range, const QString& inserted, AXRange selection)
{
    Node& textNode = node(element);
    AXAttributedText text = textNode.text;
    range.location = std::clamp<qint64>(range.location, 0, text.length());
    range.length = std::clamp<qint64>(range.length, 0, text.length() - range.location);
    // New text takes the attributes of the character before it.
    const auto attributes = text.attributesAt(range.location > 0 ? range.location - 1 : range.location + range.length);
    text.remove(range.location, range.length);
    text.insert(range.location, AXAttributedText(inserted, attributes));
    setTextNode(textNode, std::move(text), selection);
}

// The reverse of addRecipientField(). That method shows the address as the value when there is no
// name, so a value equal to the address is read back as an empty name.
std::vector<SimulatedMail::Address> SimulatedMail::recipients(ElementID field) const
{
    std::vector<Address> result;
    for (const ElementID token : children(field)) {
        const Node& record = node(token);
        const auto value = record.attributes.find(AXAttribute::value);
        const auto help = record.attributes.find(AXAttribute::help);
        const QString address = help == record.attributes.end() ? QString() : help->second.text().value_or(QString());
        QString name = value == record.attributes.end() ? QString() : value->second.text().value_or(QString());
        if (name == address)
            name.clear();
        result.push_back({name, address});
    }
    return result;
}

// Reads stored attributes alone. The content of a text element lives in Node::text and is reached
// through text().
std::optional<AXValue> SimulatedMail::plainAttribute(ElementID element, const QString& attribute) const
{
    const Node* record = find(element);
    if (!record)
        return std::nullopt;
    const auto it = record->attributes.find(attribute);
    if (it == record->attributes.end())
        return std::nullopt;
    return it->second;
}

// Does nothing when no text has the focus or the focused one is read-only, such as the body of a
// viewer.
void SimulatedMail::typeText(const QString& typed)
{
    if (Node* textNode = focusedTextNode(); textNode && textNode->editable)
        replaceSelection(textNode->id, typed);
}

// Returns read-only texts too, because selecting and copying work there. focusedTextIsEditable()
// is the stricter test.
SimulatedMail::Node* SimulatedMail::focusedTextNode()
{
    Node* focused = find(focusedElement());
    return focused && focused->kind == Kind::text ? focused : nullptr;
}

bool SimulatedMail::focusedTextIsEditable() const
{
    const Node* focused = find(focusedElement());
    return focused && focused->kind == Kind::text && focused->editable;
}

// Sets a fault on the value, the character count and both range queries. The text itself is kept,
// so text() still returns it, and the faults last until clearFaults().
void SimulatedMail::presentTextOnlyAsVisibleLines(ElementID element)
{
    Q_ASSERT(node(element).kind == Kind::text);
    setFault(element, AXAttribute::value, {.error = AXError::noValue});
    setFault(element, AXAttribute::numberOfCharacters, {.error = AXError::attributeUnsupported});
    setFault(element, AXParameterizedAttribute::stringForRange, {.error = AXError::parameterizedAttributeUnsupported});
    setFault(element, AXParameterizedAttribute::attributedStringForRange,
             {.error = AXError::parameterizedAttributeUnsupported});
}

// --- Menus ---------------------------------------------------------------------------

namespace {

// The key equivalents of Mail's standard menu items; the same at every launch.
struct StandardMenuKey {
    const char16_t* title;
    const char16_t* character;
    int modifiers;
};

// addStandardItem() looks its items up here by title, so a new standard item needs a row first. An
// empty character means the item has no key equivalent.
constexpr StandardMenuKey standardMenuKeys[] = {
    {u"New Message", u"N", 0},
    {u"Close Window", u"W", 0},
    {u"Cut", u"X", 0},
    {u"Copy", u"C", 0},
    {u"Paste", u"V", 0},
    {u"Paste and Match Style", u"V", menuItemModifierOption | menuItemModifierShift},
    {u"Select All", u"A", 0},
    {u"Get New Mail", u"N", menuItemModifierShift},
    {u"Reply", u"R", 0},
    {u"Reply All", u"R", menuItemModifierShift},
    {u"Forward", u"F", menuItemModifierShift},
    {u"Mark as Unread", u"U", menuItemModifierShift},
    {u"Flag", u"", 0},
    {u"Minimize", u"M", 0},
};

} // namespace

// Called by launch() once the application element exists. The conditions are evaluated when an
// item is asked for, not here, so they follow the focus and the selection of that moment. The
// actions use what their conditions check without testing it again.
void SimulatedMail::buildMenuBar()
{
    Node bar;
    bar.role = AXRole::menuBar;
    m_menuBar = create(applicationElementID, std::move(bar));

    const ElementID file = addMenu(QStringLiteral("File"));
    // The empty condition leaves the item enabled whatever has the focus.
    addStandardItem(file, QStringLiteral("New Message"), {},
                    [this] { openCompose(ComposeSetup{}); });
    addStandardItem(
        file, QStringLiteral("Close Window"), [this] { return m_focusedWindow != 0; },
        [this] { closeWindow(m_focusedWindow); });

    const ElementID edit = addMenu(QStringLiteral("Edit"));
    const auto hasSelection = [this] {
        const Node* focused = find(focusedElement());
        return focused && focused->kind == Kind::text && focused->selection.length > 0;
    };
    addStandardItem(
        edit, QStringLiteral("Cut"),
        [this, hasSelection] { return hasSelection() && focusedTextIsEditable(); },
        [this] {
            Node* focused = focusedTextNode();
            // The text is written to the pasteboard before the replacement below removes it and
            // collapses the selection.
            if (m_pasteboard.writeText)
                m_pasteboard.writeText(
                    focused->text.string().mid(focused->selection.location, focused->selection.length));
            replaceSelection(focused->id, QString());
        });
    addStandardItem(edit, QStringLiteral("Copy"), hasSelection, [this] {
        const Node* focused = focusedTextNode();
        if (m_pasteboard.writeText)
            m_pasteboard.writeText(focused->text.string().mid(focused->selection.location, focused->selection.length));
    });
    const auto canPaste = [this] { return focusedTextIsEditable(); };
    addStandardItem(edit, QStringLiteral("Paste"), canPaste, [this] { paste(); });
    // Both paste commands do the same, since a paste carries plain text and replaceSelection()
    // gives it the attributes of its surroundings.
    addStandardItem(edit, QStringLiteral("Paste and Match Style"), canPaste, [this] { paste(); });
    addStandardItem(
        edit, QStringLiteral("Select All"), [this] { return focusedTextNode() != nullptr; },
        [this] {
            // Needs a focused text but not an editable one, so a message in a viewer can be
            // selected as well.
            Node* focused = focusedTextNode();
            changeSelection(*focused, AXRange{0, focused->text.length()});
        });

    const ElementID mailbox = addMenu(QStringLiteral("Mailbox"));
    addStandardItem(mailbox, QStringLiteral("Get New Mail"), {},
                    [this] { getNewMail(); });

    const ElementID message = addMenu(QStringLiteral("Message"));
    const auto viewerSelection = [this] { return soleSelection(m_focusedWindow) != nullptr; };
    // Makes the action for Reply, Reply All and Forward from the matching ComposeSetup function,
    // so the three differ in that function alone.
    const auto respond = [this](ComposeSetup (*make)(const Message&, const Address&)) {
        return [this, make] {
            // A copy, because openCompose() moves the focus to the new window and runs watchers,
            // and the message must not depend on what they change.
            const FiledMessage filed = *soleSelection(m_focusedWindow);
            openCompose(make(filed.message, replyingAddress(filed.mailbox)));
        };
    };
    addStandardItem(message, QStringLiteral("Reply"), viewerSelection,
                    respond(&ComposeSetup::reply));
    addStandardItem(message, QStringLiteral("Reply All"),
                    viewerSelection, respond(&ComposeSetup::replyAll));
    addStandardItem(message, QStringLiteral("Forward"), viewerSelection,
                    respond(&ComposeSetup::forward));
    const auto anySelected = [this] { return !selectedMessages(m_focusedWindow).empty(); };
    addStandardItem(message, QStringLiteral("Mark as Unread"),
                    anySelected, [this] {
                        // Marked unread while shown, it stays unread.
                        cancelMarkRead(m_focusedWindow);
                        // The loop runs over a copy of the selection, which selectedMessages()
                        // returns by value.
                        for (const MessageID id : selectedMessages(m_focusedWindow))
                            setMessageRead(id, false);
                    });
    addStandardItem(message, QStringLiteral("Flag"), anySelected, [this] {
        const std::vector<MessageID> selection = selectedMessages(m_focusedWindow);
        // Decided once before the loop, which changes the very flags it looks at. One flagged and
        // one unflagged message both become flagged; two flagged ones both lose the flag.
        const bool allFlagged = std::ranges::all_of(
            selection, [this](MessageID id) { return m_messages.at(id).message.flagged; });
        for (const MessageID id : selection)
            setMessageFlagged(id, !allFlagged);
    });

    const ElementID window = addMenu(QStringLiteral("Window"));
    addStandardItem(
        window, QStringLiteral("Minimize"), [this] { return m_focusedWindow != 0; },
        [this] { setMinimized(m_focusedWindow, true); });
}

// A menu consists of two elements, the title in the bar and the menu below it. The id of the inner
// one is returned, since that is where items are added.
SimulatedMail::ElementID SimulatedMail::addMenu(const QString& title)
{
    Node barItem;
    barItem.role = AXRole::menuBarItem;
    barItem.attributes.insert_or_assign(AXAttribute::title, AXValue(title));
    const ElementID item = create(m_menuBar, std::move(barItem));
    Node menuNode;
    menuNode.role = AXRole::menu;
    menuNode.attributes.insert_or_assign(AXAttribute::title, AXValue(title));
    return create(item, std::move(menuNode));
}

// Finds the title in the bar but returns the menu below it, as addMenu() does; 0 if there is none
// or Mail does not run.
SimulatedMail::ElementID SimulatedMail::menu(const QString& title) const
{
    for (const ElementID item : children(m_menuBar)) {
        const auto titled = node(item).attributes.find(AXAttribute::title);
        if (titled != node(item).attributes.end() && titled->second.text() == title && !children(item).empty())
            return children(item).front();
    }
    return 0;
}

// Takes the key equivalent from standardMenuKeys, so the items in the tree agree with what
// menuKeyEquivalents() reports while Mail does not run.
SimulatedMail::ElementID SimulatedMail::addStandardItem(ElementID menu, const QString& title,
                                                        std::function<bool()> enabled, std::function<void()> action)
{
    const auto key = std::ranges::find_if(standardMenuKeys, [&](const StandardMenuKey& row) { return title == row.title; });
    Q_ASSERT(key != std::end(standardMenuKeys));
    const ElementID item = addMenuItem(menu, title, QString::fromUtf16(key->character), key->modifiers, std::move(action));
    node(item).menuItem->enabledWhen = std::move(enabled);
    return item;
}

// An item added directly has no condition and is enabled unless setMenuItemEnabled() says
// otherwise.
SimulatedMail::ElementID SimulatedMail::addMenuItem(ElementID menu, const QString& title,
                                                    const QString& commandCharacter, int modifiers,
                                                    std::function<void()> action)
{
    Node item;
    item.kind = Kind::menuItem;
    item.role = AXRole::menuItem;
    item.attributes.insert_or_assign(AXAttribute::title, AXValue(title));
    item.actions = {AXAction::press};
    item.menuItem = MenuItem{commandCharacter, modifiers, {}, std::nullopt, std::move(action)};
    return create(menu, std::move(item));
}

// Searches all menus and returns the first match in menu order, or 0. Without a running Mail the
// bar's id is 0, which finds nothing.
SimulatedMail::ElementID SimulatedMail::menuItem(const QString& title) const
{
    std::vector<ElementID> pending{m_menuBar};
    while (!pending.empty()) {
        const ElementID id = pending.back();
        pending.pop_back();
        const Node* current = find(id);
        if (!current)
            continue;
        const auto titled = current->attributes.find(AXAttribute::title);
        if (current->kind == Kind::menuItem && titled != current->attributes.end() && titled->second.text() == title)
            return id;
        // Pushed in reverse so that the first child is taken from the stack first.
        pending.insert(pending.end(), current->children.rbegin(), current->children.rend());
    }
    return 0;
}

// A value overrides the item's own condition; no value hands the decision back to it.
void SimulatedMail::setMenuItemEnabled(ElementID item, std::optional<bool> enabled)
{
    node(item).menuItem->forced = enabled;
}

std::vector<SimulatedMail::ElementID> SimulatedMail::menuItems(ElementID menu) const
{
    std::vector<ElementID> items;
    for (const ElementID child : children(menu))
        if (node(child).kind == Kind::menuItem)
            items.push_back(child);
    return items;
}

std::vector<std::pair<QString, SimulatedMail::ElementID>> SimulatedMail::menus() const
{
    std::vector<std::pair<QString, ElementID>> result;
    for (const ElementID item : children(m_menuBar)) {
        const auto titled = node(item).attributes.find(AXAttribute::title);
        if (titled != node(item).attributes.end() && !children(item).empty())
            result.emplace_back(titled->second.text().value_or(QString()), children(item).front());
    }
    return result;
}

bool SimulatedMail::isMenuItemEnabled(ElementID item) const
{
    const Node* record = find(item);
    return record && record->kind == Kind::menuItem && menuItemEnabled(*record);
}

// Returns false without running the action if Mail does not run, the id is no menu item or the
// item is disabled.
bool SimulatedMail::pressMenuItem(ElementID item)
{
    if (!isRunning() || !isMenuItemEnabled(item))
        return false;
    press(node(item));
    return true;
}

SimulatedMail::MenuItemInfo SimulatedMail::menuItemInfo(ElementID item) const
{
    const Node& record = node(item);
    const auto titled = record.attributes.find(AXAttribute::title);
    return MenuItemInfo{titled == record.attributes.end() ? QString() : titled->second.text().value_or(QString()),
                        record.menuItem->commandCharacter, record.menuItem->modifiers};
}

// A running Mail is asked for the items in its tree, including those added by addMenuItem().
// Before launch there is no tree, so the fixed table answers. Items without a key are left out in
// both cases.
std::vector<MenuKeyEquivalent> SimulatedMail::menuKeyEquivalents() const
{
    std::vector<MenuKeyEquivalent> result;
    if (!isRunning()) {
        for (const StandardMenuKey& key : standardMenuKeys)
            if (*key.character)
                result.push_back({QString::fromUtf16(key.character), key.modifiers});
        return result;
    }
    for (const auto& [title, menu] : menus())
        for (const ElementID item : menuItems(menu))
            if (const MenuItem& menuItem = *node(item).menuItem; !menuItem.commandCharacter.isEmpty())
                result.push_back({menuItem.commandCharacter, menuItem.modifiers});
    return result;
}

// A forced state comes first, then the item's condition; an item with neither is enabled.
bool SimulatedMail::menuItemEnabled(const Node& item) const
{
    const MenuItem& menuItem = *item.menuItem;
    if (menuItem.forced)
        return *menuItem.forced;
    return !menuItem.enabledWhen || menuItem.enabledWhen();
}

// Does not ask whether the item is enabled; pressMenuItem() does so before it calls this.
void SimulatedMail::press(Node& item)
{
    // The action may change the tree; run a copy.
    const std::function<void()> action = item.menuItem->action;
    if (action)
        action();
}

// Each function holds its own share of the board, which therefore lives as long as this access
// does. Text is read from the board's first item as UTF-8, and a board without plain text gives no
// value.
SimulatedMail::PasteboardAccess SimulatedMail::PasteboardAccess::of(std::shared_ptr<Pasteboard> board)
{
    return PasteboardAccess{[board]() -> std::optional<QString> {
                                const auto bytes = board->data(0, plainTextPasteboardType);
                                if (!bytes)
                                    return std::nullopt;
                                return QString::fromUtf8(*bytes);
                            },
                            [board](const QString& text) { board->setString(text); },
                            [board] { return board->prepareRead(); }};
}

// Applies to each paste until it is set again; the element matters for PasteFault::elsewhere
// alone.
void SimulatedMail::setPasteFault(PasteFault fault, ElementID elsewhere)
{
    m_pasteFault = fault;
    m_pasteElsewhere = elsewhere;
}

// Text that can be read at once lands before this returns. Otherwise prepareRead() is awaited and
// the text lands later, in whatever text has the focus by then.
void SimulatedMail::paste()
{
    // Counts the command itself, including those whose text is dropped, held or never arrives.
    ++m_pasteCommands;
    if (const std::optional<QString> text = m_pasteboard.readText ? m_pasteboard.readText() : std::nullopt) {
        landPaste(*text);
        return;
    }
    if (!m_pasteboard.prepareRead)
        return;
    // Another program's clipboard arrives later, as it does in Mail.
    [](SimulatedMail& mail, QPointer<QObject> alive) -> QCoro::Task<void> {
        // The lambda captures nothing and takes its data as parameters, because a coroutine copies
        // its parameters into its own frame while captures would vanish with the temporary lambda.
        auto preparing = mail.m_pasteboard.prepareRead();
        co_await std::move(preparing);
        // m_context goes with this object, so an empty pointer means that mail must no longer be
        // touched.
        if (!alive)
            co_return;
        if (const std::optional<QString> text = mail.m_pasteboard.readText())
            mail.landPaste(*text);
    }(*this, m_context.get());
}

void SimulatedMail::landPaste(const QString& text)
{
    const Node* target = focusedTextNode();
    // Without a focused text the paste is lost under each setting, even when it was meant to land
    // elsewhere.
    if (!target)
        return;
    switch (m_pasteFault) {
    case PasteFault::none:
        replaceSelection(target->id, text);
        return;
    case PasteFault::dropped:
        return;
    case PasteFault::held:
        // The element is remembered now, so the text goes there later even if the focus has moved
        // on.
        m_heldPastes.push_back(HeldPaste{target->id, text});
        return;
    case PasteFault::elsewhere:
        if (find(m_pasteElsewhere))
            replaceSelection(m_pasteElsewhere, text);
        return;
    }
}

// Inserts the held texts in the order they were pasted, each at the selection its element has now.
// The list is emptied first, so a paste held meanwhile waits for the next call. Texts whose
// element is gone are dropped, and m_pasteFault is not consulted again.
void SimulatedMail::landHeldPastes()
{
    const std::vector<HeldPaste> held = std::exchange(m_heldPastes, {});
    for (const HeldPaste& paste : held)
        if (const Node* target = find(paste.element); target && target->kind == Kind::text)
            replaceSelection(paste.element, paste.text);
}

// --- Keyboard and mailto --------------------------------------------------------------------

void SimulatedMail::postKeyEvent(const KeyEvent& event)
{
    if (!isRunning())
        return;
    // Recorded before the next test, so events that Mail ignores are still listed as received.
    m_receivedKeyEvents.push_back(event);
    if (m_ignoresKeyEvents)
        return;
    // Queued, so the caller returns before the event takes effect, as with real key events. The
    // event runs on the thread of m_context and is dropped if that is destroyed first.
    QMetaObject::invokeMethod(m_context.get(), [this, event] { applyKeyEvent(event); }, Qt::QueuedConnection);
}

// False means that the event could not be created. One for another process, or for a Mail that
// does not run, is discarded and still reported as posted.
bool SimulatedMail::postKeyEvent(qint32 processIdentifier, const KeyEvent& event)
{
    if (m_keyEventCreationFails)
        return false;
    if (isRunning() && processIdentifier == m_pid)
        postKeyEvent(event);
    return true;
}

void SimulatedMail::applyKeyEvent(const KeyEvent& event)
{
    // Checked again because Mail may have quit while the event was queued. Only the key press
    // acts; its release does nothing.
    if (!isRunning() || !event.keyDown)
        return;
    const KeyModifiers commandAlone{.command = true};
    // Command with the up arrow moves the caret to the start of the focused text. The modifiers
    // must match exactly, so the same key with Shift held as well has no effect.
    if (event.virtualKeyCode == upArrowKeyCode && event.modifiers == commandAlone)
        if (Node* focused = focusedTextNode())
            changeSelection(*focused, AXRange{0, 0});
}

// Opens a compose window from the URL, starting Mail first if needed. Returns false, with nothing
// opened, if Mail is not installed, the scheme is another one or the launch is set to fail.
bool SimulatedMail::openMailto(const QUrl& url)
{
    if (!m_installed || url.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) != 0)
        return false;
    if (!isRunning()) {
        if (m_launchFails)
            return false;
        // Started inactive; the call of activate() at the end brings Mail forward when the new
        // window is there.
        launch(false);
    }
    ComposeSetup setup;
    setup.to = mailtoAddresses(url.path(QUrl::FullyDecoded));
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Field names are matched without regard to case, and unknown ones are skipped. A repeated
        // subject, body, cc or bcc replaces the earlier one, while to adds to the recipients from
        // the path.
        const QString name = key.toLower();
        if (name == QStringLiteral("subject"))
            setup.subject = value;
        else if (name == QStringLiteral("body"))
            setup.body = AXAttributedText(value);
        else if (name == QStringLiteral("cc"))
            setup.cc = mailtoAddresses(value);
        else if (name == QStringLiteral("bcc")) {
            setup.bcc = mailtoAddresses(value);
            setup.showBcc = true;
        } else if (name == QStringLiteral("to")) {
            const auto more = mailtoAddresses(value);
            setup.to.insert(setup.to.end(), more.begin(), more.end());
        }
    }
    // With a recipient known, writing can start in the body; otherwise the recipient is asked for
    // first.
    setup.focus = setup.to.empty() ? ComposeField::to : ComposeField::body;
    openCompose(setup);
    activate();
    return true;
}

// --- Faults ---------------------------------------------------------------------------------

void SimulatedMail::setFault(ElementID element, const QString& name, Fault fault)
{
    // One fault is kept per element and name; setting another replaces it.
    m_faults.insert_or_assign(std::pair{element, name}, std::move(fault));
}

void SimulatedMail::setMailWideFault(std::optional<Fault> fault)
{
    m_mailWideFault = std::move(fault);
}

// Clears the faults for elements, for Mail as a whole and for scripts. The paste fault and the
// launch failure have their own setters and stay as they are.
void SimulatedMail::clearFaults()
{
    m_faults.clear();
    m_mailWideFault.reset();
    m_scriptFaults.clear();
}

void SimulatedMail::setPreference(const QString& key, const QVariant& value)
{
    // The set of preferences does not exist until the first one is stored, so having none differs
    // from having an empty set.
    if (!m_preferences)
        m_preferences.emplace();
    m_preferences->insert(key, value);
}

} // namespace scrivla::platform
