// The detector's reading of Mail's focused window: recognising a compose
// window, finding its body editor, reading its header fields and filling the
// target and its snapshot.

#include "AccessibilitySupport.h"
#include "ComposeSessionDetector.h"
#include "InsertionCheckBuilds.h"

#include "Platform/Accessibility/AXNames.h"
#include "ScrivlaCore/Compose/ComposeHeaderIdentity.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <deque>

namespace scrivla {

using platform::AXError;
using platform::AXUIElement;

namespace {

// Recognition looks this deep below the window's children, and no wider.
constexpr int recognitionLevels = 3;
// Checked after each element's children are added, so a level can pass it: 75 elements plus 10
// children make 85, and the search stops opening further groups on that level.
constexpr std::size_t recognitionLevelLimit = 80;
constexpr std::size_t recognitionCandidateLimit = 100;
// Counts the elements examined below the window. Elements left in the queue mean the window was
// not read completely.
constexpr int bodyWalkLimit = 160;
constexpr int headerFieldWalkLimit = 24;
// The focused element itself and up to seven of its ancestors are compared with the body.
constexpr int focusTests = 8;

const QString subjectField = platform::MailAX::subjectField;
const QString toField = platform::MailAX::toField;
const QString destroyedNotification = platform::AXNotification::uiElementDestroyed;

bool isComposeIdentifier(const QString& name)
{
    return std::ranges::find(ComposeHeaderIdentity::composeIdentifiers, name)
           != ComposeHeaderIdentity::composeIdentifiers.end();
}

QString truth(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString role(platform::Accessibility& accessibility, const AXUIElement& element)
{
    return ax::string(accessibility, element, platform::AXAttribute::role).value_or(QString());
}

// The element just lacks this attribute, which is normal for many elements. Any other error means
// the text could not be learned.
bool toleratedReadError(AXError error)
{
    return error == AXError::noValue || error == AXError::attributeUnsupported;
}

} // namespace

// Reads three naming attributes in one request. A known compose identifier wins wherever it
// appears, even in the title behind a different, non-empty identifier; otherwise the first
// non-empty text is the name.
QString ComposeSessionDetector::elementIdentifier(const AXUIElement& element, NameCache& cache)
{
    if (const auto cached = cache.find(element); cached != cache.end())
        return cached->second;
    const auto values = ax::attributeValues(
        m_accessibility, element,
        {platform::AXAttribute::identifier, platform::AXAttribute::description, platform::AXAttribute::title});
    // A failed read is not cached, so a later lookup of the same element asks again.
    if (!values)
        return {};
    QString name;
    for (const auto& value : *values) {
        const auto text = value.text();
        if (text && isComposeIdentifier(*text)) {
            name = *text;
            break;
        }
        if (text && !text->isEmpty() && name.isEmpty())
            name = *text;
    }
    // An empty name is cached as well when the read succeeded. The cache belongs to one `refresh`,
    // so names are read anew for the next.
    cache.emplace(element, name);
    return name;
}

// Walks the field and its descendants breadth first and collects their texts. The result is all or
// nothing: a failed read, the element limit or the deadline gives no identity, because a partial
// one would look like a changed header.
std::optional<QString> ComposeSessionDetector::headerFieldIdentity(const AXUIElement& field, Duration deadline)
{
    static const QStringList skippedRoles{platform::AXRole::menu, platform::AXRole::menuItem};
    std::deque<AXUIElement> queue{field};
    int examined = 0;
    QStringList values;
    QStringList titles;
    QStringList help;
    // Help and description texts go into the same list.
    const std::array<std::pair<QString, QStringList*>, 4> attributes{{
        {platform::AXAttribute::value, &values},
        {platform::AXAttribute::title, &titles},
        {platform::AXAttribute::help, &help},
        {platform::AXAttribute::description, &help},
    }};
    while (!queue.empty() && examined < headerFieldWalkLimit && m_clock.uptime() < deadline) {
        const AXUIElement element = std::move(queue.front());
        queue.pop_front();
        ++examined;
        // Skipping before the children are read keeps a whole menu out of the identity.
        if (skippedRoles.contains(role(m_accessibility, element)))
            continue;
        for (const auto& [attribute, list] : attributes) {
            const auto read = m_accessibility.attributeValue(element, attribute);
            if (!read) {
                if (!toleratedReadError(read.error()))
                    return std::nullopt;
                continue;
            }
            if (const auto text = read->text())
                list->append(*text);
        }
        const auto children = ax::readableChildren(m_accessibility, element);
        if (!children)
            return std::nullopt;
        queue.insert(queue.end(), children->begin(), children->end());
    }
    // The loop ended on the limit or the deadline. A field of exactly 24 elements empties the
    // queue and still counts as complete.
    if (!queue.empty())
        return std::nullopt;
    return ComposeHeaderIdentity::field(values, titles, help);
}

// Recognises the window, finds its single web area, then fills the target. Each early return sets
// a diagnostic, and the two focus flags tell `scheduleSettle` whether another attempt is
// worthwhile. During the call `m_target` still holds the previous reading, which the comparison of
// drafts below depends on.
std::optional<ComposeTarget> ComposeSessionDetector::refresh(const platform::RunningApplication& mail,
                                                             Duration budget)
{
    // Cleared first, so an early return leaves nothing from the window read before.
    m_focusedWindowIsCompose = false;
    m_focusedComposeWindow.reset();
    m_focusedWindowPending = false;

    const qint32 pid = mail.processIdentifier;
    const AXUIElement application = ax::applicationElement(m_accessibility, pid);
    const auto focusedWindow = ax::element(m_accessibility, application, platform::AXAttribute::focusedWindow);
    if (!focusedWindow) {
        m_diagnostic = QStringLiteral("No focused Mail window");
        // Mail may be between windows, so this asks for a settle attempt.
        m_focusedWindowPending = true;
        return std::nullopt;
    }
    const AXUIElement& window = *focusedWindow;
    // One deadline covers recognition, the body walk and the header fields inside it. The reads
    // after the walk do not check it.
    const Duration deadline = m_clock.uptime() + budget;
    const auto beforeDeadline = [&] { return m_clock.uptime() < deadline; };
    NameCache names;

    // Recognition: the subject and To fields among the window's children and
    // a few levels of groups below them.
    const std::vector<AXUIElement> windowChildren = ax::children(m_accessibility, window);
    // `candidates` grows level by level, while `windowChildren` stays as it is for the second
    // walk, which starts again from the top.
    std::vector<AXUIElement> candidates = windowChildren;
    const auto named = [&](const QString& name) {
        return std::ranges::any_of(candidates,
                                   [&](const AXUIElement& candidate) { return elementIdentifier(candidate, names) == name; });
    };
    // Both fields are required. The name cache keeps this check cheap although it runs before
    // every level.
    const auto recognised = [&] { return named(subjectField) && named(toField); };
    std::vector<AXUIElement> frontier = candidates;
    for (int levels = 0; levels < recognitionLevels;) {
        if (!beforeDeadline() || recognised())
            break;
        std::vector<AXUIElement> next;
        for (const AXUIElement& element : frontier) {
            const QString elementRole = role(m_accessibility, element);
            // Only groups and split groups are opened; other elements are candidates themselves
            // but their children are not searched.
            if (elementRole != platform::AXRole::group && elementRole != platform::AXRole::splitGroup)
                continue;
            if (!beforeDeadline())
                break;
            const auto children = ax::children(m_accessibility, element);
            next.insert(next.end(), children.begin(), children.end());
            if (next.size() > recognitionLevelLimit)
                break;
        }
        // A level that would pass the total is dropped whole: with 30 candidates, a level of 75
        // would make 105, so none of it is added and the search ends.
        if (next.empty() || candidates.size() + next.size() > recognitionCandidateLimit)
            break;
        candidates.insert(candidates.end(), next.begin(), next.end());
        frontier = std::move(next);
        ++levels;
    }
    // Neither focus flag is set here, so no settle attempt follows for an unrelated window.
    if (!recognised()) {
        m_diagnostic = QStringLiteral("The focused window is not a recognized compose window");
        return std::nullopt;
    }

    const QUuid identity = windowIdentity(window);
    // Set before the body is looked for, so a window whose editor is still loading counts as a
    // compose window and is read again.
    m_focusedWindowIsCompose = true;
    m_focusedComposeWindow = ComposeWindow{identity, pid, window};
    // Registered now so that the window's closing is reported even if no body is ever found.
    addObservation(window, destroyedNotification);

    // The body and the header fields, breadth first.
    std::deque<AXUIElement> queue(windowChildren.begin(), windowChildren.end());
    int examined = 0;
    std::vector<AXUIElement> webAreas;
    QStringList envelope;
    QStringList unreadable;
    bool sheetSeen = false;
    bool headersReadable = true;
    while (!queue.empty() && examined < bodyWalkLimit && beforeDeadline()) {
        const AXUIElement element = std::move(queue.front());
        queue.pop_front();
        const QString elementRole = role(m_accessibility, element);
        // The web area's content is not walked, since the elements of a long message could use up
        // the limit before the header fields are reached.
        if (elementRole == platform::AXRole::webArea) {
            webAreas.push_back(element);
            ++examined;
            continue;
        }
        if (elementRole == platform::AXRole::sheet)
            sheetSeen = true;
        const QString name = elementIdentifier(element, names);
        if (isComposeIdentifier(name)) {
            if (const auto field = headerFieldIdentity(element, deadline)) {
                envelope.append(name + QLatin1Char(':') + *field);
            } else {
                // An unreadable field does not stop the reading, but it rules out verified
                // preservation below. Its children are still walked like those of other elements.
                unreadable.append(name);
                headersReadable = false;
            }
        }
        ++examined;
        const auto children = ax::children(m_accessibility, element);
        queue.insert(queue.end(), children.begin(), children.end());
    }
    // An unfinished walk could have missed a second web area, so a single one counts only when the
    // queue is empty.
    if (!queue.empty() || webAreas.size() != 1) {
        m_diagnostic = QStringLiteral("The body editor is loading or ambiguous");
        return std::nullopt;
    }
    const AXUIElement body = webAreas.front();
    // The lines were found in tree order. Sorting them keeps the digest the same when Mail only
    // arranges its fields differently.
    std::ranges::sort(envelope, text::scalarLess);

    const auto focusedElement = ax::element(m_accessibility, application, platform::AXAttribute::focusedUIElement);
    bool bodyFocused = false;
    std::optional<AXUIElement> current = focusedElement;
    for (int tests = 0; tests < focusTests && current; ++tests) {
        if (*current == body) {
            bodyFocused = true;
            break;
        }
        // The last test needs no further parent, so that read is spared.
        if (tests + 1 < focusTests)
            current = ax::element(m_accessibility, *current, platform::AXAttribute::parent);
    }

    const auto caret = ax::selectedTextRange(m_accessibility, body);
    const auto bodyText = ax::fullText(m_accessibility, body);
    const QString mailVersion = mail.bundleVersion.value_or(QStringLiteral("unknown"));
    // Compares with the previous target, which `update` replaces only after this method returns.
    const bool sameDraft = m_target && m_target->window == window && m_target->body == body
                           && m_target->snapshot.processID == pid;

    std::optional<QString> account;
    // Envelope lines have the form name, colon, identity, so the colon keeps a longer name with
    // the same beginning from matching.
    const QString fromPrefix = platform::MailAX::fromPopup + QLatin1Char(':');
    if (const auto from = std::ranges::find_if(envelope, [&](const QString& line) { return line.startsWith(fromPrefix); });
        from != envelope.end()) {
        if (QString shown = ComposeHeaderIdentity::displayValue(from->mid(fromPrefix.size())); !shown.isEmpty())
            account = std::move(shown);
    }

    // The null characters mark where each part ends: lines ab and c give another digest than a and
    // bc. An unreadable body is digested like an empty one.
    const QString digested = envelope.join(QChar(u'\0')) + QChar(u'\0') + bodyText.value_or(QString());

    ComposeSnapshot snapshot;
    snapshot.sessionID = identity;
    snapshot.processID = pid;
    snapshot.revision = crypto::sha256Hex(digested);
    // Without the body text, the kind, selection and length keep the snapshot's defaults, even if
    // the caret could be read.
    if (bodyText) {
        snapshot.kind = detectedComposeKind(*bodyText);
        if (caret)
            snapshot.selection = TextSelection{caret->location, caret->length};
        // `QString` counts UTF-16 units, so a character outside the basic plane, such as most
        // emoji, counts as two.
        snapshot.bodyUTF16Length = bodyText->size();
    }
    snapshot.account = account;
    snapshot.bodyFocused = bodyFocused;
    snapshot.selectedTextWritable
        = m_accessibility.isAttributeSettable(body, platform::AXAttribute::selectedText).value_or(false);
    // Needs both complete headers and a recorded check of this Mail version.
    snapshot.preservationVerified
        = headersReadable
          && insertionCheck::verifiedMailBuilds(m_defaults, m_workspace.currentApplication().bundleVersion,
                                                insertionCheck::operatingSystemVersion())
                 .contains(mailVersion);
    snapshot.hasModalSheet = sheetSeen;

    // Pruning must come before the registrations below, because it would remove the new body's
    // notifications too. It uses the observer without testing it, hence the condition.
    if (!sameDraft && m_observer)
        pruneObservations(application);
    addObservation(window, destroyedNotification);
    // Edits and caret moves in the body now reach `handleAccessibilityNotification`, which
    // schedules a refresh.
    addObservation(body, platform::AXNotification::valueChanged);
    addObservation(body, platform::AXNotification::selectedTextChanged);

    m_diagnostic = QStringLiteral("Compose recognized · body focused: ") + truth(bodyFocused)
                   + QStringLiteral(" · caret readable: ") + truth(caret.has_value())
                   + QStringLiteral(" · selection writable: ") + truth(snapshot.selectedTextWritable)
                   + QStringLiteral(" · preservation: ")
                   + (snapshot.preservationVerified ? QStringLiteral("verified") : QStringLiteral("unverified"));
    if (!unreadable.isEmpty())
        m_diagnostic += QStringLiteral(" · unreadable fields: ") + unreadable.join(QStringLiteral(", "));

    // Recognition guarantees that a subject field was found, but its value may be unreadable,
    // which leaves the subject empty.
    QString subject;
    if (const auto field = std::ranges::find_if(
            candidates, [&](const AXUIElement& candidate) { return elementIdentifier(candidate, names) == subjectField; });
        field != candidates.end())
        subject = ax::string(m_accessibility, *field, platform::AXAttribute::value).value_or(QString());

    // The focused element is passed on only if the climb from it reached the body.
    return ComposeTarget{
        .windowIdentity = identity,
        .window = window,
        .body = body,
        .snapshot = snapshot,
        .frame = ax::frame(m_accessibility, window),
        .subject = subject,
        .envelope = envelope,
        .headersReadable = headersReadable,
        .focusedEditor = bodyFocused ? focusedElement : std::nullopt,
    };
}

// Drops the registrations of an earlier draft's body when another draft is read. The caller must
// make sure that an observer exists.
void ComposeSessionDetector::pruneObservations(const AXUIElement& application)
{
    const auto isKnownWindow = [&](const AXUIElement& element) {
        return std::ranges::find(m_windowIdentities, element, &std::pair<AXUIElement, QUuid>::first)
               != m_windowIdentities.end();
    };
    std::erase_if(m_observations, [&](const Observation& observation) {
        // Application-wide registrations stay, and so does the destruction notice of each window
        // still in the identity table, so closing a background draft is reported. Once a window
        // has closed or been evicted from the table, its notice is removed by the next pruning.
        const bool stale = !(observation.element == application)
                           && !(observation.notification == destroyedNotification && isKnownWindow(observation.element));
        // The predicate runs once per entry, so each stale registration is taken back from the
        // observer just before its record is erased.
        if (stale)
            m_observer->removeNotification(observation.element, observation.notification);
        return stale;
    });
}

} // namespace scrivla
