#pragma once
// An in-process model of Apple Mail: its process, windows, compose fields,
// body editor and menus, reached through the Accessibility interface it
// implements and the workspace it runs in. On Linux it stands in for Mail;
// tests drive it to reproduce what the program meets in Mail.
//
// Process. Mail is installed in the workspace given at construction
// ("com.apple.mail"); `launch` starts it with a new process id, `quit` ends it
// (its windows go with it), `relaunch` does both. `activate` brings it to the
// front through the workspace; every activation change posts
// "AXApplicationActivated" / "AXApplicationDeactivated". Elements of an ended
// process answer `cannotComplete`; elements removed from a running Mail answer
// `invalidUIElement`.
//
// Elements. Every element has an `ElementID` (never reused; the application
// element is `applicationElementID`) and, while Mail runs, an Accessibility
// handle `element(id)` whose token is that id. A handle read through another
// keeps the other's messaging time-out. Text elements (fields, the
// body, any element made with `ElementSetup::text`) hold attributed text, a
// selection and compute "AXValue", "AXNumberOfCharacters",
// "AXSelectedTextRange", "AXSelectedText", "AXStringForRange",
// "AXAttributedStringForRange" and the text-marker family from them.
//
// Windows. `openCompose` builds a compose window like Mail's:
//   AXWindow
//   ├─ AXToolbar (AXButton "Send")
//   └─ AXSplitGroup
//      ├─ AXGroup (the header; `extraGroupLevels` more groups around the fields)
//      │  ├─ AXTextField "Mail.toField"  title "To:"  recipient tokens
//      │  ├─ AXTextField "Mail.ccField"  title "Cc:"      (when shown)
//      │  ├─ AXTextField "Mail.bccField" title "Bcc:"     (when shown)
//      │  ├─ AXTextField "Mail.replyToField" "Reply To:" (when shown)
//      │  ├─ AXTextField "Mail.subjectField" (text element)
//      │  ├─ AXPopUpButton "popup_from" (value: the account, help: its address)
//      │  └─ AXPopUpButton "popup_signature"
//      └─ AXScrollArea
//         └─ AXWebArea (the body: a text element whose children are one
//            AXStaticText per non-empty line, unless elements were added to it)
// A recipient token is an AXStaticText with the name as value and the
// address as help. `ComposeSetup::reply/replyAll/forward` fill a setup the way
// Mail fills those windows. `openViewer` builds a message viewer window for
// one mailbox (its message list, and the text of the one selected message in
// a read-only web area). Opening a window posts "AXWindowCreated" and focuses
// it.
//
// Mail's data. Accounts, mailboxes and messages are plain records that stay
// across relaunches, as Mail keeps them on disk; each message has Mail's
// numeric id. Messages held back as incoming arrive with Get New Mail. A
// message selected alone in a viewer is marked read a moment later.
//
// Scripting. Scripts sent to Mail are answered from the windows and the data
// above by what their request asks (`MailScriptKind`); the source is only
// recorded (`receivedScripts`). Mail answers on the main loop: a script run
// from another thread waits for it there, as an Apple event waits for Mail.
// A script launches Mail when it does not run. The Automation consent is
// allowed, denied or not yet asked (`setAutomationConsent`): denied refuses
// every script with -1743; while not yet asked, a script or a permission
// check that may prompt asks the person through the permission watchers and
// waits for the answer (with no one watching, a script fails with -1743 and
// the check answers -1744 at once, and the consent stays not yet asked).
// `setScriptFault` makes Mail fail, answer
// something else, or take time (past the script's Apple-event time-out it
// fails with -1712, and the test clock moves by that time-out).
//
// Changes made here or through Accessibility post the notifications Mail
// would, delivered on the main loop to registered observers:
// "AXValueChanged", "AXSelectedTextChanged", "AXFocusedUIElementChanged",
// "AXFocusedWindowChanged", "AXMainWindowChanged", "AXWindowCreated",
// "AXUIElementDestroyed", "AXWindowMiniaturized", "AXWindowDeminiaturized".
//
// Menus. The menu bar holds Mail's usual items with their shortcuts (the
// command character in upper case, as Mail reports it): File ▸ New Message ⌘N,
// Close Window ⌘W; Edit ▸ Cut ⌘X, Copy ⌘C, Paste ⌘V, Paste and Match Style
// ⌥⇧⌘V, Select All ⌘A; Mailbox ▸ Get New Mail ⇧⌘N; Message ▸ Reply ⌘R,
// Reply All ⇧⌘R, Forward ⇧⌘F, Mark as Unread ⇧⌘U, Flag (flags the selected
// messages, or unflags them when all are flagged); Window ▸ Minimize ⌘M. They
// are enabled when Mail would enable them and work through "AXPress": Paste
// inserts the pasteboard's text at the caret of the focused text element,
// replacing the selection. `setMenuItemEnabled` forces an item's state;
// `addMenu`/`addMenuItem` add more.
//
// Faults. `setFault` makes the messages about one name (an attribute, a
// parameterized attribute, an action or a notification) to one element — or
// every message to it, or to any element of Mail — fail with an error, take
// time, answer another value, accept writes without applying them, or apply a
// write whose answer then fails. Mail
// taking longer than the handle's messaging time-out answers
// `cannotComplete`. Time taken is reported to the blocking hook, so a test
// clock can move as if the caller had waited. `setPasteFault` drops a paste,
// holds it until `landHeldPastes`, or sends it to another element.
//
// Keyboard events posted to Mail's process go to `postKeyEvent`; `mailto`
// links opened through the workspace open a compose window.
//
// tests/support/SimulatedMailWorld.h wires one up with a test clock and an
// in-memory pasteboard. Main thread only, except `run`.

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/HotKeys/MailMenuKeys.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Scripting/Scripting.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace scrivla::platform {

class InMemoryWorkspace;

class SimulatedMail final : public Accessibility, public Scripting, public Keyboard, public MailMenuKeys {
public:
    using ElementID = quint64; // 0: none
    // Mail's numeric id of a message, as its scripting gives it.
    using MessageID = qint32;
    using MailboxID = quint64; // 0: none
    static constexpr ElementID applicationElementID = 1;

    static const QString bundleIdentifier; // "com.apple.mail"
    // The time-out of a handle that has none of its own.
    static constexpr std::chrono::milliseconds systemMessagingTimeout{6000};

    struct Address {
        QString name;
        QString address;
        // "Name <address>", or the address alone.
        QString display() const;
        bool operator==(const Address&) const = default;
    };

    struct Message {
        Address from;
        std::vector<Address> to;
        std::vector<Address> cc;
        QString subject;
        // As Mail writes it in attribution lines, e.g. "12 May 2026 at 09:30".
        QString date;
        QString body;
        // Mail's id; 0 until the message is filed (`addMessage`).
        MessageID id = 0;
        // "date sent" as scripts read it; absent: Mail gives none.
        std::optional<QDateTime> dateSent{};
        bool deleted = false;
        // The Message-ID header ("message id" to scripts); empty: none.
        QString messageIDHeader{};
        // The header block ("all headers"); empty: one is built from the
        // fields (From, To, Cc, Subject, Date, Message-ID, In-Reply-To,
        // References).
        QString headers{};
        // "date received" as scripts read it; absent: Mail gives none.
        std::optional<QDateTime> dateReceived{};
        // Mail's flags.
        bool read = false;
        bool flagged = false;
        bool replied = false;
        bool junk = false;
        // The threading headers of a built header block; empty: none.
        QString inReplyTo{};
        QString references{};
        // Further lines of a built header block ("List-Id: …"), after the others.
        QStringList extraHeaders{};
        // The header block scripts read.
        QString headerBlock() const;
        // A date as Mail writes it in attribution lines and `date`.
        static QString dateText(const QDateTime& date);
        // The local date and time a `date` text names; absent for another text.
        static std::optional<QDateTime> fromDateText(const QString& text);
        bool operator==(const Message&) const = default;
    };

    struct Account {
        // Mail's id of the account (a UUID).
        QString id;
        QString name;
        // The account's owner, who answers its mail.
        Address user{QStringLiteral("Ann Example"), QStringLiteral("ann@example.com")};
        // The account's e-mail addresses, as scripts list them; empty: the
        // user's address alone.
        std::vector<QString> emailAddresses{};
        // Disabled accounts are not listed to scripts.
        bool enabled = true;
        bool operator==(const Account&) const = default;
    };

    struct Mailbox {
        QString name = QStringLiteral("Inbox");
        // The id of the account holding it; empty for a mailbox "On My Mac",
        // which belongs to no account.
        QString accountID;
        // The mailbox holding it; 0: at the account's top level.
        MailboxID parent = 0;
        bool operator==(const Mailbox&) const = default;
    };

    enum class ComposeField { to, cc, bcc, replyTo, subject, body };

    struct ComposeSetup {
        Address from{QStringLiteral("Ann Example"), QStringLiteral("ann@example.com")};
        std::vector<Address> to;
        std::vector<Address> cc;
        std::vector<Address> bcc;
        std::vector<Address> replyTo;
        QString subject;
        QString signature = QStringLiteral("None");
        AXAttributedText body;
        AXRange selection;
        bool showCc = true;
        bool showBcc = false;
        bool showReplyTo = false;
        // Groups wrapped around the header fields beyond Mail's own one.
        int extraGroupLevels = 0;
        // The field that has the focus once the window opens.
        std::optional<ComposeField> focus = ComposeField::to;

        // Mail's reply: "Re:" subject, the sender as recipient, an empty
        // first paragraph, the attribution line and the quoted message; the
        // caret at the start of the body.
        static ComposeSetup reply(const Message& message, const Address& account);
        // As `reply`, with the other recipients in To and Cc (not the account).
        static ComposeSetup replyAll(const Message& message, const Address& account);
        // "Fwd:" subject, no recipients, the forwarded-message block.
        static ComposeSetup forward(const Message& message, const Address& account);
    };

    struct ComposeWindow {
        ElementID window = 0;
        ElementID header = 0; // the innermost group holding the fields
        ElementID to = 0;
        ElementID cc = 0; // 0 when not shown
        ElementID bcc = 0;
        ElementID replyTo = 0;
        ElementID subject = 0;
        ElementID from = 0;
        ElementID signature = 0;
        ElementID body = 0;
    };

    struct ViewerSetup {
        // The mailbox it lists; 0: none.
        MailboxID mailbox = 0;
        // The selected messages, among those listed.
        std::vector<MessageID> selection;
    };

    struct ViewerWindow {
        ElementID window = 0;
        ElementID messageList = 0;
        ElementID messageBody = 0;
    };

    // Any element a test adds, e.g.
    //   ElementSetup(u"AXTextArea"_s).withText(u"Hi"_s)
    //   ElementSetup(u"AXButton"_s).withTitle(u"OK"_s).withAction(u"AXPress"_s)
    struct ElementSetup {
        QString role;
        QString subrole;
        QString identifier;  // "AXIdentifier"
        QString title;       // "AXTitle"
        QString description; // "AXDescription"
        QString help;        // "AXHelp"
        // "AXValue" of an element that is not a text element.
        std::optional<AXValue> value;
        // Makes it a text element with this text.
        std::optional<QString> text;
        // A text element accepts focus, value, selection and selected-text writes.
        bool editable = true;
        // Further attributes answered as given.
        std::map<QString, AXValue> attributes;
        // Actions it accepts (recorded in `performedActions`).
        std::set<QString> actions;

        explicit ElementSetup(QString role) : role(std::move(role)) {}
        ElementSetup& withSubrole(QString subrole);
        ElementSetup& withIdentifier(QString identifier);
        ElementSetup& withTitle(QString title);
        ElementSetup& withDescription(QString description);
        ElementSetup& withHelp(QString help);
        ElementSetup& withValue(AXValue value);
        ElementSetup& withText(QString text);
        ElementSetup& readOnly();
        ElementSetup& withAttribute(const QString& attribute, AXValue value);
        ElementSetup& withAction(QString action);
    };

    struct Fault {
        // The message fails with this error (after `delay`).
        std::optional<AXError> error{};
        // Mail takes this long to answer; past the handle's messaging
        // time-out the message fails with `cannotComplete` after that time-out.
        std::chrono::nanoseconds delay{0};
        // Reads answer this value instead (a count past a limit, a wrong type);
        // a Boolean also answers the settable test.
        std::optional<AXValue> value{};
        // Writes and actions report success and change nothing.
        bool ignoreWrites = false;
        // A write that fails (by `error` or by taking too long) still takes
        // effect: Mail applied it but its answer was lost.
        bool appliedAnyway = false;
        // Only writes and actions are affected; reads and the settable test
        // answer as usual.
        bool writesOnly = false;
        // How many messages it still affects; negative: all.
        int remaining = -1;
    };

    enum class PasteFault {
        none,
        dropped,   // Paste is pressed, nothing arrives
        held,      // arrives at `landHeldPastes`, at the caret of that moment
        elsewhere, // arrives at the caret of another element
    };

    // Reads and writes the pasteboard Paste, Copy and Cut use.
    struct PasteboardAccess {
        std::function<std::optional<QString>()> readText;
        std::function<void(const QString&)> writeText;
        // Makes content another program holds readable without holding
        // the thread (`Pasteboard::prepareRead`); Paste then lands when it is.
        std::function<QCoro::Task<void>()> prepareRead;

        // The plain text of `board`'s first item.
        static PasteboardAccess of(std::shared_ptr<Pasteboard> board);
    };

    using KeyModifiers = platform::KeyModifiers;
    using KeyEvent = platform::KeyEvent;
    static constexpr quint16 upArrowKeyCode = platform::upArrowKeyCode;

    explicit SimulatedMail(std::shared_ptr<InMemoryWorkspace> workspace);
    ~SimulatedMail() override;
    SimulatedMail(const SimulatedMail&) = delete;
    SimulatedMail& operator=(const SimulatedMail&) = delete;

    // --- Process -----------------------------------------------------------
    // Starts Mail (a new process id) with an empty menu bar state and no
    // windows; answers the process id. Does nothing but activate when it runs.
    qint32 launch(bool activate = true);
    void quit();
    qint32 relaunch(bool activate = true);
    bool isRunning() const { return m_pid != 0; }
    qint32 processIdentifier() const { return m_pid; }
    void activate();
    bool isFrontmost() const;
    // The build of the installed Mail; a running Mail keeps the one it was
    // launched with.
    void setBundleVersion(std::optional<QString> version);
    void setInstalled(bool installed);
    void setLaunchFails(bool fails);

    // --- Trust and observers -------------------------------------------------
    void setTrusted(bool trusted) { m_trusted = trusted; }
    int trustPromptCount() const { return m_trustPrompts; }
    // The system settings have no counterpart here: the panes asked for
    // ("x-apple.systempreferences:…") are answered by this simulation.
    const std::vector<QUrl>& openedSettingsPanes() const { return m_settingsPanes; }
    // Where a person is asked to allow Scrivla: the system's prompt (asked
    // while not trusted) or the privacy pane. A view that lets the person
    // answer watches for these and sets the trust flag; answers the token
    // for `unwatchPermissionRequests`.
    // Accessibility's prompt and privacy pane; the Automation consent prompt
    // ("control Mail") and the Automation pane.
    enum class PermissionRequest { prompt, settingsPane, automationPrompt, automationSettingsPane };
    using PermissionWatcher = std::function<void(PermissionRequest request)>;
    int watchPermissionRequests(PermissionWatcher watcher);
    void unwatchPermissionRequests(int token);
    void setObserverCreationFails(bool fails) { m_observerCreationFails = fails; }
    // Notifications registered by the observers that still exist.
    std::size_t observerRegistrationCount() const { return m_observers->registrationCount(); }

    // --- Windows -------------------------------------------------------------
    ComposeWindow openCompose(const ComposeSetup& setup);
    // Lists the mailbox's messages as filed at the moment it opens.
    ViewerWindow openViewer(const ViewerSetup& setup);
    // Messages the viewer does not list are left out.
    void selectMessages(ElementID viewer, const std::vector<MessageID>& selection);
    std::vector<MessageID> selectedMessages(ElementID viewer) const;
    void closeWindow(ElementID window);
    // Focus and main, in front of Mail's other windows.
    void focusWindow(ElementID window);
    void setMinimized(ElementID window, bool minimized);
    // Off screen: alive but not among Mail's "AXWindows" (another Space).
    void setOffScreen(ElementID window, bool offScreen);
    // A window's frame, or where a field such as the body is drawn (its
    // "AXPosition" and "AXSize" once set).
    void setFrame(ElementID element, AXRect frame);
    // An "AXSheet" on the window.
    ElementID addSheet(ElementID window);
    // Front to back.
    std::vector<ElementID> windows() const;
    ElementID focusedWindow() const { return m_focusedWindow; }
    ElementID focusedElement() const;

    // The fields of an open compose window; absent for any other element.
    std::optional<ComposeWindow> composeWindow(ElementID window) const;
    // The parts of an open viewer window; absent for any other element.
    std::optional<ViewerWindow> viewerWindow(ElementID window) const;
    MailboxID viewerMailbox(ElementID viewer) const;
    // The messages the viewer lists, in order.
    std::vector<MessageID> listedMessages(ElementID viewer) const;
    // Lists another mailbox in the viewer, with nothing selected.
    void showMailbox(ElementID viewer, MailboxID mailbox);
    AXRect frame(ElementID window) const;
    bool isMinimized(ElementID window) const;
    bool isOffScreen(ElementID window) const;

    // --- Watching the model -----------------------------------------------------
    // What changed about an element; reported at once, after the change.
    enum class Change {
        windowOpened,
        windowClosed, // also for each window when Mail quits
        text,         // a text element's text (its selection may have moved too)
        selection,    // a text element's selection
        focus,        // the focused window or element; the application element: Mail came to the front
        frame,        // a window's position or size
        windowState,  // minimised or off screen
        viewer,       // a viewer's mailbox or selection
    };
    using ChangeWatcher = std::function<void(ElementID element, Change change)>;
    // Views showing the model follow it through this; answers the token for
    // `unwatch`. A watcher may change the model while it is called.
    int watch(ChangeWatcher watcher);
    void unwatch(int token);

    // --- Elements and text ---------------------------------------------------
    ElementID addElement(ElementID parent, const ElementSetup& setup, std::optional<std::size_t> index = std::nullopt);
    // Removes it and its descendants ("AXUIElementDestroyed" for each).
    void removeElement(ElementID element);
    bool exists(ElementID element) const;
    std::vector<ElementID> children(ElementID element) const;
    ElementID parent(ElementID element) const;
    // The handle of a live element of the running Mail (null otherwise), with
    // the system's default messaging time-out.
    AXUIElement element(ElementID id) const;
    // The element a handle names, 0 when it names none of this Mail.
    ElementID elementID(const AXUIElement& element) const;
    // Focuses the element (and its window).
    void focus(ElementID element);
    void setText(ElementID element, const QString& text);
    void setAttributedText(ElementID element, const AXAttributedText& text);
    QString text(ElementID element) const;
    AXAttributedText attributedText(ElementID element) const;
    void setSelection(ElementID element, AXRange selection);
    AXRange selection(ElementID element) const;
    // Types at the caret of the focused text element, as the user would.
    void typeText(const QString& text);
    // An edit made by the user in a text element: `range` becomes `text`
    // and the selection becomes `selection` (one value and one selection
    // change, as typing posts).
    void editText(ElementID element, AXRange range, const QString& text, AXRange selection);
    // The recipients shown as tokens in a To, Cc, Bcc or Reply To field.
    std::vector<Address> recipients(ElementID field) const;
    // A plain attribute set on the element (its title, value, help…).
    std::optional<AXValue> plainAttribute(ElementID element, const QString& attribute) const;
    // Sets or replaces one plain attribute of any element.
    void setAttribute(ElementID element, const QString& attribute, const AXValue& value);
    // Makes the whole text of a text element unreadable: only its lines
    // (its visible text) can be read.
    void presentTextOnlyAsVisibleLines(ElementID element);
    // Every action performed through Accessibility, in order.
    const std::vector<std::pair<ElementID, QString>>& performedActions() const { return m_performedActions; }

    // --- Menus ---------------------------------------------------------------
    ElementID menuItem(const QString& title) const;
    // A new menu at the end of the menu bar; answers its "AXMenu".
    ElementID addMenu(const QString& title);
    ElementID menu(const QString& title) const;
    ElementID addMenuItem(ElementID menu, const QString& title, const QString& commandCharacter = {},
                          int modifiers = 0, std::function<void()> action = {});
    // The items of a menu in order; separators are not modelled.
    std::vector<ElementID> menuItems(ElementID menu) const;
    // The menus of the menu bar in order, with their titles.
    std::vector<std::pair<QString, ElementID>> menus() const;
    bool isMenuItemEnabled(ElementID item) const;
    // Chooses the item as the user would; false when it is disabled.
    bool pressMenuItem(ElementID item);
    // The item's title, command character (upper case) and modifiers.
    struct MenuItemInfo {
        QString title;
        QString commandCharacter;
        int modifiers = 0;
    };
    MenuItemInfo menuItemInfo(ElementID item) const;
    // The key equivalents of every menu, as its windows bind them; while Mail
    // does not run, those its menus hold at a launch.
    std::vector<MenuKeyEquivalent> menuKeyEquivalents() const override;
    // Forces the item enabled or disabled; absent: Mail decides.
    void setMenuItemEnabled(ElementID item, std::optional<bool> enabled);
    void setPasteboard(PasteboardAccess pasteboard) { m_pasteboard = std::move(pasteboard); }
    void setPasteFault(PasteFault fault, ElementID elsewhere = 0);
    void landHeldPastes();
    // How many times Paste reached Mail (whatever became of it).
    int pasteCommandCount() const { return m_pasteCommands; }

    // --- Keyboard --------------------------------------------------------------
    // A key event posted to Mail's process; handled on the main loop.
    // Command+Up Arrow puts the caret at the start of the focused text element.
    void postKeyEvent(const KeyEvent& event);
    // Through the keyboard layer: reaches Mail only when posted to its
    // process. `setKeyEventCreationFails` makes every event fail to be created.
    bool postKeyEvent(qint32 processIdentifier, const KeyEvent& event) override;
    void setKeyEventCreationFails(bool fails) { m_keyEventCreationFails = fails; }
    void setIgnoresKeyEvents(bool ignores) { m_ignoresKeyEvents = ignores; }
    const std::vector<KeyEvent>& receivedKeyEvents() const { return m_receivedKeyEvents; }

    // --- mailto ------------------------------------------------------------------
    // Mail's handling of a `mailto` link: launches Mail if needed, opens a
    // compose window filled from it and activates Mail.
    bool openMailto(const QUrl& url);

    // --- Accounts, mailboxes and messages ------------------------------------------
    // Adds the account, or replaces the one with its id.
    void addAccount(const Account& account);
    MailboxID addMailbox(const Mailbox& mailbox);
    // Files the message at the end of the mailbox; one without an id gets the
    // next free one. Answers its id.
    MessageID addMessage(MailboxID mailbox, Message message);
    // Holds the message back until Get New Mail delivers it to the mailbox,
    // after the ones held back for it before.
    void addIncoming(MailboxID mailbox, Message message);
    // The messages still held back for the mailbox, next first.
    std::vector<Message> incoming(MailboxID mailbox) const;
    // Mailbox ▸ Get New Mail: files the next held-back message of every
    // mailbox at its end, unread and received at Mail's current date (which
    // also gives its date text and date sent when it has none); viewers
    // listing the mailbox list it too. Answers the ids filed, by mailbox.
    std::vector<MessageID> getNewMail();
    // Mail's read and flagged marks; viewers listing the message show them.
    void setMessageRead(MessageID id, bool read);
    void setMessageFlagged(MessageID id, bool flagged);
    // A message selected alone in a viewer is marked read after this long,
    // unless the selection changes first.
    static constexpr std::chrono::milliseconds markReadDelay{1500};
    // The timers Mail's delayed work runs on; Qt's timers on the main loop
    // unless set (before Mail starts any). `start` answers an id for `cancel`.
    struct Timers {
        std::function<quint64(std::chrono::nanoseconds delay, std::function<void()> callback)> start;
        std::function<void(quint64 id)> cancel;
    };
    void setTimers(Timers timers) { m_timers = std::move(timers); }
    const std::vector<Account>& accounts() const { return m_accounts; }
    // Every mailbox, in the order added.
    std::vector<std::pair<MailboxID, Mailbox>> mailboxes() const;
    std::optional<Message> message(MessageID id) const;
    // Mail downloaded the rest of a message, or its content changed.
    void setMessageBody(MessageID id, const QString& body);
    // The user answered the message (or took the answer back).
    void setMessageReplied(MessageID id, bool replied);

    // --- Scripting -----------------------------------------------------------------
    // Called from another thread, both wait for Mail's main loop to answer
    // (a script at most its Apple-event time-out), or until `release`, or
    // until Mail goes (then as a Mail that does not run).
    ScriptResult run(const Script& script, std::stop_token release = {}) override;
    // Only Mail ("com.apple.mail") is known; any other target is -600.
    int permissionToAutomate(const QString& bundleIdentifier, bool askUserIfNeeded,
                             std::stop_token release = {}) override;
    // Calls from other threads waiting for Mail's main loop now.
    std::size_t callsWaitingForMail() const { return m_callsWaiting->load(); }
    enum class AutomationConsent { notAsked, allowed, denied };
    void setAutomationConsent(AutomationConsent consent) { m_automationConsent = consent; }
    AutomationConsent automationConsent() const { return m_automationConsent; }
    void setAutomationAllowed(bool allowed)
    {
        setAutomationConsent(allowed ? AutomationConsent::allowed : AutomationConsent::denied);
    }
    // The person's answer to the Automation prompt; none: the prompt went
    // away unanswered, and the consent stays not yet asked.
    void answerAutomationPrompt(std::optional<bool> allowed);
    // Calls waiting for the person's answer now.
    std::size_t automationPromptsWaiting() const { return m_consentWaiters.size(); }
    // The time Mail reads as "current date" for its look-backs and batch
    // deadlines; the wall clock unless set.
    void setCurrentDate(std::function<QDateTime()> now) { m_currentDate = std::move(now); }
    // Every script Mail received, in order (also refused ones).
    const std::vector<Script>& receivedScripts() const { return m_receivedScripts; }

    struct ScriptFault {
        // Mail reports this error (after `delay`).
        std::optional<ScriptError> error{};
        // Mail takes this long; past the script's Apple-event time-out the
        // script fails with `ScriptError::timedOut` after that time-out.
        std::chrono::nanoseconds delay{0};
        // Mail answers this instead (after `delay`).
        std::optional<AppleEventDescriptor> answer{};
        // How many scripts it still affects; negative: all.
        int remaining = -1;
    };
    // Affects the scripts of that kind.
    void setScriptFault(MailScriptKind kind, ScriptFault fault);

    // What happens when a history script reads the message at one position
    // of a mailbox (from 1, in the order filed).
    struct PositionFault {
        // The read fails with this number: `ScriptError::timedOut` after the
        // script's Apple-event time-out, `ScriptError::noSuchObject` at once;
        // 0: no error.
        int error = 0;
        // The read takes this long (past the time-out: it times out).
        std::chrono::nanoseconds delay{0};
        // The fault hits the reads of the recipients, subject, Message-ID
        // and headers of a tone-sample row rather than the message itself.
        bool details = false;
    };
    void setPositionFault(MailboxID mailbox, int position, PositionFault fault);

    // --- Preferences -------------------------------------------------------------
    // Mail's preferences domain ("com.apple.mail") as other programs read it;
    // absent until a value is set. The clash check reads the user's menu key
    // equivalents under "NSUserKeyEquivalents" (menu title → equivalent).
    void setPreference(const QString& key, const QVariant& value);
    const std::optional<QVariantMap>& preferencesDomain() const { return m_preferences; }

    // --- Faults and time -----------------------------------------------------------
    // `name` empty: every message to the element.
    void setFault(ElementID element, const QString& name, Fault fault);
    // Every message to any element of Mail.
    void setMailWideFault(std::optional<Fault> fault);
    // Clears the Accessibility and the script faults.
    void clearFaults();
    // Called with the time each answer took, as if the caller had waited.
    void setBlockingHook(std::function<void(std::chrono::nanoseconds)> hook) { m_blockingHook = std::move(hook); }
    // Accessibility messages Mail received.
    std::size_t messageCount() const { return m_messageCount; }

    // --- Accessibility -------------------------------------------------------------
    bool isProcessTrusted() const override;
    bool isProcessTrustedWithPrompt() override;
    AXUIElement applicationElement(qint32 processIdentifier) override;
    AXResult<AXValue> attributeValue(const AXUIElement& element, const QString& attribute) override;
    AXResult<AXValue::List> attributeValues(const AXUIElement& element, const QStringList& attributes,
                                            AXCopyOptions options) override;
    AXResult<AXValue> parameterizedAttributeValue(const AXUIElement& element, const QString& attribute,
                                                  const AXValue& parameter) override;
    AXResult<bool> isAttributeSettable(const AXUIElement& element, const QString& attribute) override;
    AXError setAttributeValue(const AXUIElement& element, const QString& attribute, const AXValue& value) override;
    AXError performAction(const AXUIElement& element, const QString& action) override;
    AXResult<std::unique_ptr<AXObserver>> createObserver(qint32 processIdentifier,
                                                         AXObserver::Callback callback) override;

private:
    enum class Kind { application, plain, window, text, line, menuItem };
    enum class WindowKind { other, compose, viewer };
    struct MenuItem;
    struct Node;
    struct Viewer;
    struct HeldPaste {
        ElementID element;
        QString text;
    };
    struct FiledMessage {
        MailboxID mailbox = 0;
        Message message;
    };
    // What the faults of one message add up to.
    struct Applied {
        std::optional<AXError> error;
        std::chrono::nanoseconds delay{0};
        std::optional<AXValue> value;
        bool ignoreWrites = false;
        bool appliedAnyway = false;
    };

    // Messages
    // Checks the element and takes the message's faults, without waiting.
    // `write`: a write or an action, which `Fault::writesOnly` faults affect.
    AXResult<Node*> accept(const AXUIElement& element, const QString& name, Applied& faults, bool write = false);
    // `accept`, then Mail takes its time and fails as the faults say.
    AXResult<Node*> receive(const AXUIElement& element, const QString& name, Applied& faults, bool write = false);
    // A read of `name`: received as above, then a fault's value or `answer` of the element.
    AXResult<AXValue> receiveRead(const AXUIElement& element, const QString& name,
                                  const std::function<AXResult<AXValue>(Node&)>& answer);
    Applied takeFaults(ElementID element, const QString& name, bool includeWide, bool write = false);
    AXError wait(const AXUIElement& element, std::chrono::nanoseconds delay);
    AXResult<AXValue> read(Node& node, const QString& attribute, float timeout);
    AXResult<AXValue> readParameterized(const Node& node, const QString& attribute, const AXValue& parameter) const;
    bool settable(const Node& node, const QString& attribute) const;
    AXError write(Node& node, const QString& attribute, const AXValue& value);
    AXError admitNotification(const AXUIElement& element, const QString& notification);

    // Model
    Node& node(ElementID id);
    const Node& node(ElementID id) const;
    Node* find(ElementID id);
    const Node* find(ElementID id) const;
    ElementID create(ElementID parent, Node node, std::optional<std::size_t> index = std::nullopt);
    ElementID windowOf(ElementID id) const;
    void post(ElementID element, const QString& notification);
    AXUIElement handle(ElementID id, float timeout) const;
    void buildMenuBar();
    // An item of Mail's standard menus, with its standard key equivalent.
    ElementID addStandardItem(ElementID menu, const QString& title, std::function<bool()> enabled,
                              std::function<void()> action);
    bool menuItemEnabled(const Node& node) const;
    void press(Node& item);
    Node* focusedTextNode();
    bool focusedTextIsEditable() const;
    void paste();
    void landPaste(const QString& text);
    void replaceSelection(ElementID element, const QString& text);
    void setTextNode(Node& node, AXAttributedText text, std::optional<AXRange> selection);
    void changeSelection(Node& node, AXRange selection);
    std::vector<QString> lines(const Node& node) const;
    ElementID lineNode(ElementID body, std::size_t index);
    ElementID addRecipientField(ElementID parent, const QString& identifier, const QString& title,
                                const std::vector<Address>& recipients);
    void refreshViewer(ElementID window);
    void addRows(Viewer& viewer);
    void addRow(Viewer& viewer, MessageID message);
    // The viewer's selection changed: a message selected alone is marked
    // read after `markReadDelay`.
    void selectionChanged(ElementID window);
    void cancelMarkRead(ElementID window);
    // Viewers listing the message show its changed marks.
    void marksChanged(MessageID message);
    quint64 startTimer(std::chrono::nanoseconds delay, std::function<void()> callback);
    void cancelTimer(quint64 id);
    // The message selected alone in a viewer window.
    const FiledMessage* soleSelection(ElementID window) const;
    // The address a reply to a message of the mailbox comes from.
    Address replyingAddress(MailboxID mailbox) const;
    // The account id scripting gives for the mailbox's messages; none when it has none.
    std::optional<QString> scriptingAccountID(MailboxID mailbox) const;

    // Scripting
    ScriptResult answer(const Script& script);
    // Asks the person for the Automation consent and calls `answered` with
    // their answer (none: unanswered), at once with none when no one watches.
    void askAutomationConsent(std::function<void(std::optional<bool>)> answered);
    // The consent after asking while it was not yet asked, waiting on the
    // main loop for the answer.
    std::optional<bool> waitForAutomationConsent();
    int automationStatus(bool askUserIfNeeded);
    ScriptResult answerSelectedMessage();
    ScriptResult answerReplyToSelectedMessage(const ScriptRequest& request);
    ScriptResult answerCreateOutgoingMessage(const ScriptRequest& request);
    // The inbox scripts (SimulatedMailInbox.cpp).
    ScriptResult answerInbox(const ScriptRequest& request);
    ScriptResult answerInboxAccounts() const;
    // The inbox of the request's account: its first mailbox named like one.
    std::optional<MailboxID> requestedInbox(const ScriptRequest& request) const;
    const FiledMessage* requestedInboxMessage(const ScriptRequest& request, MailboxID inbox) const;
    QDateTime currentDate() const;
    // The history scripts (SimulatedMailHistory.cpp).
    ScriptResult answerHistory(const ScriptRequest& request);
    ScriptResult answerMailFolders() const;
    ScriptResult answerMetadata(const ScriptRequest& request, MailboxID mailbox);
    ScriptResult answerToneSamples(const ScriptRequest& request, MailboxID mailbox);
    ScriptResult answerSentMessage(const ScriptRequest& request, MailboxID mailbox) const;
    // The mailbox a request's `accountID` and `path` name.
    std::optional<MailboxID> requestedMailbox(const ScriptRequest& request) const;
    // Waits `delay` as Mail, moving the blocking hook's clock.
    void takeTime(std::chrono::nanoseconds delay);
    ElementID frontWindow() const;
    void focusNext();
    void changed(ElementID element, Change change);
    void permissionRequested(PermissionRequest request);
    void applyKeyEvent(const KeyEvent& event);

    std::shared_ptr<InMemoryWorkspace> m_workspace;
    std::shared_ptr<AXObserverRegistry> m_observers;
    std::unique_ptr<QObject> m_context; // owns connections and queued work
    // Shared with the calls waiting on other threads, so that a call let go
    // as Mail goes still counts itself out after Mail is gone.
    const std::shared_ptr<std::atomic<std::size_t>> m_callsWaiting = std::make_shared<std::atomic<std::size_t>>(0);
    // Requested as Mail goes: no call waits for it any longer.
    std::stop_source m_gone;

    qint32 m_pid = 0;
    ElementID m_nextID = 2;
    ElementID m_application = 0;
    ElementID m_menuBar = 0;
    std::unordered_map<ElementID, std::unique_ptr<Node>> m_nodes;
    std::vector<ElementID> m_windowOrder; // front first
    ElementID m_focusedWindow = 0;

    bool m_trusted = true;
    int m_trustPrompts = 0;
    std::vector<QUrl> m_settingsPanes;
    std::map<int, PermissionWatcher> m_permissionWatchers;
    bool m_observerCreationFails = false;
    std::optional<QString> m_bundleVersion = QStringLiteral("3826.500.181");
    bool m_installed = true;
    bool m_launchFails = false;

    PasteboardAccess m_pasteboard;
    PasteFault m_pasteFault = PasteFault::none;
    ElementID m_pasteElsewhere = 0;
    std::vector<HeldPaste> m_heldPastes;
    int m_pasteCommands = 0;

    bool m_ignoresKeyEvents = false;
    bool m_keyEventCreationFails = false;
    std::vector<KeyEvent> m_receivedKeyEvents;

    std::vector<Account> m_accounts;
    std::map<MailboxID, Mailbox> m_mailboxes;
    std::map<MailboxID, std::vector<MessageID>> m_mailboxMessages;
    std::map<MessageID, FiledMessage> m_messages;
    std::map<MailboxID, std::deque<Message>> m_incoming;
    MailboxID m_nextMailboxID = 1;
    MessageID m_nextMessageID = 1;

    AutomationConsent m_automationConsent = AutomationConsent::allowed;
    std::vector<std::function<void(std::optional<bool>)>> m_consentWaiters;
    std::function<QDateTime()> m_currentDate;
    std::vector<Script> m_receivedScripts;
    std::map<MailScriptKind, ScriptFault> m_scriptFaults;
    std::map<std::pair<MailboxID, int>, PositionFault> m_positionFaults;

    std::map<std::pair<ElementID, QString>, Fault> m_faults;
    std::optional<Fault> m_mailWideFault;
    std::function<void(std::chrono::nanoseconds)> m_blockingHook;
    std::size_t m_messageCount = 0;
    std::vector<std::pair<ElementID, QString>> m_performedActions;

    std::optional<QVariantMap> m_preferences;

    Timers m_timers;
    std::set<quint64> m_qtTimers; // pending ones of Qt's timers
    quint64 m_nextTimer = 1;
    std::map<ElementID, quint64> m_readTimers; // viewer window → its mark-read timer

    std::map<int, ChangeWatcher> m_watchers;
    int m_nextWatcher = 1;
};

} // namespace scrivla::platform
