// The simulated Mail as seen through Accessibility: how it answers messages,
// which attributes each element offers, and how faults change the answers.

#include "SimulatedMail.h"

#include "Platform/Accessibility/AXNames.h"

#include "SimulatedMailModel.h"

#include <algorithm>

namespace scrivla::platform {

namespace {

// Text markers name an element and a position in its text.
AXTextMarker marker(SimulatedMail::ElementID element, qint64 position)
{
    // Element 7 at position 3 becomes the bytes 7:3. markerPositions() reads this form back, so
    // the two must change together.
    return AXTextMarker{QByteArray::number(element) + ':' + QByteArray::number(position)};
}

// The second number is the end position, not a length: a selection at 5 of length 3 in element 7
// becomes 7:5:8.
AXTextMarkerRange markerRange(SimulatedMail::ElementID element, qint64 start, qint64 end)
{
    return AXTextMarkerRange{QByteArray::number(element) + ':' + QByteArray::number(start) + ':'
                             + QByteArray::number(end)};
}

// The numbers after the element's own id, when the data is one of its markers.
std::optional<std::vector<qint64>> markerPositions(const QByteArray& data, SimulatedMail::ElementID element,
                                                   std::size_t count)
{
    // The part count tells the two marker forms apart: with count 1 only id:position passes, with
    // count 2 only id:start:end. Positions are not checked against the text here; callers do that.
    const QList<QByteArray> parts = data.split(':');
    if (std::size_t(parts.size()) != count + 1)
        return std::nullopt;
    bool ok = false;
    // A failed parse yields 0, so the ok test keeps unreadable data from matching an element whose
    // id is 0. A marker made for another element is refused here too.
    if (parts.front().toULongLong(&ok) != element || !ok)
        return std::nullopt;
    std::vector<qint64> positions;
    for (qsizetype index = 1; index < parts.size(); ++index) {
        const qint64 position = parts[index].toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        positions.push_back(position);
    }
    return positions;
}

// The length is compared with what remains after the location instead of adding the two, so a huge
// length cannot overflow. In a text of 10, {10, 0} passes as an empty range at the end, while {8,
// 3} fails because only 2 remain.
bool within(const AXRange& range, qint64 length)
{
    return range.location >= 0 && range.length >= 0 && range.location <= length
           && range.length <= length - range.location;
}

std::chrono::nanoseconds timeoutOf(const AXUIElement& element)
{
    const float seconds = element.messagingTimeout();
    // Zero or less means the element has no timeout of its own, so the system-wide one applies.
    if (seconds <= 0)
        return SimulatedMail::systemMessagingTimeout;
    // Whole microseconds: 0.15f stands for 150 ms, not its binary neighbour.
    return std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
}

} // namespace

bool SimulatedMail::isProcessTrusted() const
{
    return m_trusted;
}

bool SimulatedMail::isProcessTrustedWithPrompt()
{
    // Each call without trust counts and signals again. The flag is read once more for the return,
    // so a change made while the signal is handled shows in the answer.
    if (!m_trusted) {
        ++m_trustPrompts;
        permissionRequested(PermissionRequest::prompt);
    }
    return m_trusted;
}

AXUIElement SimulatedMail::applicationElement(qint32 processIdentifier)
{
    // The process identifier is not checked here. A wrong one shows up only when a message is
    // sent, as cannotComplete from accept().
    return AXUIElement(processIdentifier, applicationElementID);
}

// Merges the faults that apply to one message and uses up one turn of each. Wide faults go first,
// then the one registered for this name. Delays add up, the first error wins, the last value wins,
// and the two flags hold once any fault sets them.
SimulatedMail::Applied SimulatedMail::takeFaults(ElementID element, const QString& name, bool includeWide,
                                                bool write)
{
    Applied applied;
    const auto apply = [&](Fault& fault) {
        // A count of 0 means the fault is spent, and a negative count never runs out because only
        // positive ones are decremented. A writes-only fault met by a read returns before the
        // decrement, so it keeps its turns for a later write.
        if (fault.remaining == 0 || (fault.writesOnly && !write))
            return;
        if (fault.remaining > 0)
            --fault.remaining;
        applied.delay += fault.delay;
        if (!applied.error)
            applied.error = fault.error;
        if (fault.value)
            applied.value = fault.value;
        applied.ignoreWrites = applied.ignoreWrites || fault.ignoreWrites;
        applied.appliedAnyway = applied.appliedAnyway || fault.appliedAnyway;
    };
    // attributeValues() passes false for its slots, since accept() has already applied the wide
    // faults; otherwise one message would use them up several times.
    if (includeWide) {
        if (m_mailWideFault)
            apply(*m_mailWideFault);
        // The empty name is the key for a fault that covers the whole element.
        if (const auto it = m_faults.find({element, QString()}); it != m_faults.end())
            apply(it->second);
    }
    // Without this test an empty name would find the element-wide fault again and apply it twice.
    if (!name.isEmpty())
        if (const auto it = m_faults.find({element, name}); it != m_faults.end())
            apply(it->second);
    return applied;
}

AXError SimulatedMail::wait(const AXUIElement& element, std::chrono::nanoseconds delay)
{
    const std::chrono::nanoseconds timeout = timeoutOf(element);
    // A delay equal to the timeout still succeeds. When it is longer, the caller is blocked only
    // for the timeout: a 200 ms delay against 150 ms calls the hook with 150 ms and then fails.
    if (delay > timeout) {
        if (m_blockingHook)
            m_blockingHook(timeout);
        return AXError::cannotComplete;
    }
    if (delay > std::chrono::nanoseconds::zero() && m_blockingHook)
        m_blockingHook(delay);
    return AXError::success;
}

// Checks that a message can reach its element and collects the faults, without waiting or
// reporting their error. That split lets attributeValues() add up its slot delays first. The order
// of the checks decides which error a caller sees when several apply.
AXResult<SimulatedMail::Node*> SimulatedMail::accept(const AXUIElement& element, const QString& name,
                                                     Applied& faults, bool write)
{
    // Counted before any check, so refused messages are included.
    ++m_messageCount;
    if (!m_trusted)
        return std::unexpected(AXError::apiDisabled);
    if (element.isNull())
        return std::unexpected(AXError::illegalArgument);
    if (!isRunning() || element.processIdentifier() != m_pid)
        return std::unexpected(AXError::cannotComplete);
    Node* target = find(element.token());
    if (!target)
        return std::unexpected(AXError::invalidUIElement);
    // A line element is valid only while its text element exists, still has that many lines and
    // has no children of its own. If a text shrinks from three lines to two, a handle to index 2
    // is refused from then on.
    if (target->kind == Kind::line) {
        const Node* body = find(target->lineOf);
        if (!body || target->lineIndex >= lines(*body).size() || !body->children.empty())
            return std::unexpected(AXError::invalidUIElement);
    }
    // Faults are taken last, so a message refused above uses up none of their turns and leaves the
    // caller's faults as they were.
    faults = takeFaults(target->id, name, true, write);
    return target;
}

AXResult<SimulatedMail::Node*> SimulatedMail::receive(const AXUIElement& element, const QString& name,
                                                      Applied& faults, bool write)
{
    const auto target = accept(element, name, faults, write);
    if (!target)
        return target;
    // The wait comes before the fault's own error, so a delay beyond the timeout gives
    // cannotComplete whatever error was set. The faults stay filled in on both failures, which
    // setAttributeValue() relies on.
    if (const AXError waited = wait(element, faults.delay); waited != AXError::success)
        return std::unexpected(waited);
    if (faults.error)
        return std::unexpected(*faults.error);
    return target;
}

// --- Reads -----------------------------------------------------------------------------------

AXResult<AXValue> SimulatedMail::receiveRead(const AXUIElement& element, const QString& name,
                                             const std::function<AXResult<AXValue>(Node&)>& answer)
{
    Applied faults;
    const auto target = receive(element, name, faults);
    if (!target)
        return std::unexpected(target.error());
    // A value set by a fault replaces the answer without asking whether the element offers the
    // attribute at all.
    if (faults.value)
        return *faults.value;
    return answer(**target);
}

AXResult<AXValue> SimulatedMail::attributeValue(const AXUIElement& element, const QString& attribute)
{
    return receiveRead(element, attribute, [&](Node& target) {
        // The caller's timeout goes along so that elements handed back in the answer are created
        // with it.
        return read(target, attribute, element.messagingTimeout());
    });
}

AXResult<AXValue::List> SimulatedMail::attributeValues(const AXUIElement& element, const QStringList& attributes,
                                                       AXCopyOptions options)
{
    // The delays of the slots add up before the one answer.
    Applied whole;
    // The empty name limits this to the wide faults; faults for single attributes are taken slot
    // by slot below.
    const auto target = accept(element, QString(), whole);
    if (!target)
        return std::unexpected(target.error());
    std::chrono::nanoseconds delay = whole.delay;
    AXValue::List values;
    std::optional<AXError> failed = whole.error;
    for (const QString& attribute : attributes) {
        // Checked before a slot's faults are taken, so attributes after the failing one keep
        // theirs. An error from a wide fault stops the loop before the first slot.
        if (failed)
            break;
        Applied slot = takeFaults((*target)->id, attribute, false);
        delay += slot.delay;
        // Within a slot a fault's error goes before its value, and either one goes before the real
        // answer.
        AXResult<AXValue> value = slot.error   ? AXResult<AXValue>(std::unexpected(*slot.error))
                                  : slot.value ? AXResult<AXValue>(*slot.value)
                                               : read(**target, attribute, element.messagingTimeout());
        // Unless told to stop, an error takes the slot of its attribute, so the result has one
        // entry per requested attribute in the same order.
        if (value)
            values.push_back(std::move(*value));
        else if (options == AXCopyOptions::stopOnError)
            failed = value.error();
        else
            values.emplace_back(value.error());
    }
    // Waiting once on the sum means slots can time out together though each would fit alone: 60 ms
    // and 50 ms exceed a 100 ms timeout. The timeout also hides any error found in the loop.
    if (const AXError waited = wait(element, delay); waited != AXError::success)
        return std::unexpected(waited);
    if (failed)
        return std::unexpected(*failed);
    return values;
}

// Answers in order: role and subrole, what the kind computes from live state, what all but the
// application share, then the stored attributes. A case that does not match breaks out instead of
// failing, so the later steps still get their turn.
AXResult<AXValue> SimulatedMail::read(Node& target, const QString& attribute, float timeout)
{
    const auto elementsOf = [&](const std::vector<ElementID>& ids) {
        std::vector<AXUIElement> handles;
        for (const ElementID id : ids)
            handles.push_back(handle(id, timeout));
        return AXValue(handles);
    };
    const auto optionalElement = [&](ElementID id) -> AXResult<AXValue> {
        // An id of 0 or one whose element is gone gives noValue, so no handle to a missing element
        // is returned.
        if (!id || !find(id))
            return std::unexpected(AXError::noValue);
        return AXValue(handle(id, timeout));
    };
    // Shared by the children and windows attributes, so both leave out off-screen windows and keep
    // the same order.
    const auto listedWindows = [&] {
        std::vector<ElementID> listed;
        for (const ElementID window : m_windowOrder)
            if (!node(window).offScreen)
                listed.push_back(window);
        return listed;
    };

    if (attribute == AXAttribute::role)
        return AXValue(target.role);
    // An empty subrole falls through to the stored attributes and, if none is stored, ends as
    // unsupported.
    if (attribute == AXAttribute::subrole && !target.subrole.isEmpty())
        return AXValue(target.subrole);

    switch (target.kind) {
    case Kind::application:
        if (attribute == AXAttribute::children) {
            std::vector<ElementID> children{m_menuBar};
            const auto windows = listedWindows();
            children.insert(children.end(), windows.begin(), windows.end());
            return elementsOf(children);
        }
        if (attribute == AXAttribute::windows)
            return elementsOf(listedWindows());
        if (attribute == AXAttribute::focusedWindow || attribute == AXAttribute::mainWindow)
            return optionalElement(m_focusedWindow);
        if (attribute == AXAttribute::focusedUIElement)
            return optionalElement(focusedElement());
        if (attribute == AXRole::menuBar)
            return optionalElement(m_menuBar);
        if (attribute == AXAttribute::frontmost)
            return AXValue(isFrontmost());
        // The application is the root, so the attribute is known but has no value, unlike an
        // unsupported one.
        if (attribute == AXAttribute::parent)
            return std::unexpected(AXError::noValue);
        break;
    case Kind::window:
        if (attribute == AXAttribute::position)
            return AXValue(target.frame.origin);
        if (attribute == AXAttribute::size)
            return AXValue(target.frame.size);
        if (attribute == AXAttribute::minimized)
            return AXValue(target.minimized);
        if (attribute == AXAttribute::main || attribute == AXAttribute::focused)
            return AXValue(m_focusedWindow == target.id);
        break;
    case Kind::text: {
        const QString& text = target.text.string();
        const AXRange selection = target.selection;
        // Only a field the window has laid out has a place on the screen.
        const bool placed = target.frame.size.width > 0 && target.frame.size.height > 0;
        // A field without a size falls through, and its position and size are unsupported unless
        // stored among its attributes.
        if (attribute == AXAttribute::position && placed)
            return AXValue(target.frame.origin);
        if (attribute == AXAttribute::size && placed)
            return AXValue(target.frame.size);
        if (attribute == AXAttribute::value)
            return AXValue(text);
        if (attribute == AXAttribute::numberOfCharacters)
            return AXValue(qint64(text.size()));
        if (attribute == AXAttribute::selectedTextRange)
            return AXValue(selection);
        if (attribute == AXAttribute::selectedText)
            return AXValue(text.mid(selection.location, selection.length));
        // The whole text counts as visible; there is no scrolling here.
        if (attribute == AXAttribute::visibleCharacterRange)
            return AXValue(AXRange{0, text.size()});
        if (attribute == AXAttribute::selectedTextMarkerRange)
            return AXValue(markerRange(target.id, selection.location, selection.location + selection.length));
        // Lines stand in as children only when the text element has none of its own; real children
        // are answered further down.
        if (attribute == AXAttribute::children && target.children.empty() && target.presentsLines()) {
            const std::size_t count = lines(target).size();
            std::vector<ElementID> lineIDs;
            for (std::size_t index = 0; index < count; ++index)
                lineIDs.push_back(lineNode(target.id, index));
            // No children is reported as noValue, as for the other kinds, and not as an empty
            // list.
            if (lineIDs.empty())
                return std::unexpected(AXError::noValue);
            return elementsOf(lineIDs);
        }
        break;
    }
    case Kind::line:
        // The index was compared with the line count in accept(), which every message passes
        // before it gets here.
        if (attribute == AXAttribute::value)
            return AXValue(lines(node(target.lineOf))[target.lineIndex]);
        break;
    case Kind::menuItem:
        if (attribute == AXAttribute::menuItemCmdChar) {
            if (target.menuItem->commandCharacter.isEmpty())
                return std::unexpected(AXError::noValue);
            return AXValue(target.menuItem->commandCharacter);
        }
        if (attribute == AXAttribute::menuItemCmdModifiers)
            return AXValue(qint64(target.menuItem->modifiers));
        if (attribute == AXAttribute::enabled)
            return AXValue(menuItemEnabled(target));
        break;
    case Kind::plain:
        break;
    }

    // The application is left out because its case has already answered children and parent in its
    // own way.
    if (target.kind != Kind::application) {
        if (attribute == AXAttribute::children) {
            if (target.children.empty())
                return std::unexpected(AXError::noValue);
            return elementsOf(target.children);
        }
        if (attribute == AXAttribute::parent)
            return optionalElement(target.parent);
        if (attribute == AXRole::window)
            return optionalElement(windowOf(target.id));
        if (attribute == AXAttribute::focused && target.kind != Kind::window)
            return AXValue(focusedElement() == target.id);
    }
    // Stored attributes come after the computed ones, so an entry stored under a name answered
    // above is never seen.
    if (const auto it = target.attributes.find(attribute); it != target.attributes.end())
        return it->second;
    // Elements count as enabled unless a stored attribute says otherwise. Menu items never get
    // here, as their case works the state out.
    if (attribute == AXAttribute::enabled && target.kind != Kind::application)
        return AXValue(true);
    return std::unexpected(AXError::attributeUnsupported);
}

AXResult<AXValue> SimulatedMail::parameterizedAttributeValue(const AXUIElement& element, const QString& attribute,
                                                             const AXValue& parameter)
{
    return receiveRead(element, attribute,
                       [&](Node& target) { return readParameterized(target, attribute, parameter); });
}

// Only text elements answer. Malformed, foreign or out-of-bounds parameters give illegalArgument,
// which keeps them apart from attributes that are not supported.
AXResult<AXValue> SimulatedMail::readParameterized(const Node& target, const QString& attribute,
                                                   const AXValue& parameter) const
{
    if (target.kind != Kind::text)
        return std::unexpected(AXError::parameterizedAttributeUnsupported);
    const qint64 length = target.text.length();
    const auto rangeParameter = [&]() -> std::optional<AXRange> {
        const auto range = parameter.range();
        return range && within(*range, length) ? range : std::nullopt;
    };
    // {start, end} of one of this element's marker ranges.
    const auto markerRangeParameter = [&]() -> std::optional<std::pair<qint64, qint64>> {
        const auto range = parameter.textMarkerRange();
        const auto positions = range ? markerPositions(range->data, target.id, 2) : std::nullopt;
        // Start and end must be in order and inside the present text, so a range made before the
        // text was shortened may be refused. Equal positions are fine and give an empty range.
        if (!positions || (*positions)[0] < 0 || (*positions)[0] > (*positions)[1] || (*positions)[1] > length)
            return std::nullopt;
        return std::pair{(*positions)[0], (*positions)[1]};
    };

    if (attribute == AXParameterizedAttribute::stringForRange || attribute == AXParameterizedAttribute::attributedStringForRange) {
        const auto range = rangeParameter();
        if (!range)
            return std::unexpected(AXError::illegalArgument);
        if (attribute == AXParameterizedAttribute::stringForRange)
            return AXValue(target.text.string().mid(range->location, range->length));
        return AXValue(target.text.mid(range->location, range->length));
    }
    if (attribute == AXParameterizedAttribute::textMarkerForIndex) {
        const auto index = parameter.integer();
        // The index may equal the length, because markers sit between characters: a text of 4 has
        // the positions 0 to 4.
        if (!index || *index < 0 || *index > length)
            return std::unexpected(AXError::illegalArgument);
        return AXValue(marker(target.id, *index));
    }
    if (attribute == AXParameterizedAttribute::indexForTextMarker) {
        const auto given = parameter.textMarker();
        const auto positions = given ? markerPositions(given->data, target.id, 1) : std::nullopt;
        if (!positions || (*positions)[0] < 0 || (*positions)[0] > length)
            return std::unexpected(AXError::illegalArgument);
        return AXValue((*positions)[0]);
    }
    const bool start = attribute == AXParameterizedAttribute::startTextMarkerForTextMarkerRange;
    if (start || attribute == AXParameterizedAttribute::endTextMarkerForTextMarkerRange
        || attribute == AXParameterizedAttribute::lengthForTextMarkerRange
        || attribute == AXParameterizedAttribute::stringForTextMarkerRange) {
        // All four range attributes share one check. For element 7, the range 7:2:5 gives the
        // markers 7:2 and 7:5, the length 3 and the characters 2 to 4.
        const auto range = markerRangeParameter();
        if (!range)
            return std::unexpected(AXError::illegalArgument);
        const auto [from, to] = *range;
        if (start)
            return AXValue(marker(target.id, from));
        if (attribute == AXParameterizedAttribute::endTextMarkerForTextMarkerRange)
            return AXValue(marker(target.id, to));
        if (attribute == AXParameterizedAttribute::lengthForTextMarkerRange)
            return AXValue(to - from);
        return AXValue(target.text.string().mid(from, to - from));
    }
    return std::unexpected(AXError::parameterizedAttributeUnsupported);
}

// --- Writes and actions ---------------------------------------------------------------------------

bool SimulatedMail::settable(const Node& target, const QString& attribute) const
{
    // Read-only text still accepts selection and focus but not changes to its content. A name
    // added to one of these sets also needs a branch in write(), which treats attributes it does
    // not recognise as a new text value.
    static const std::set<QString> editableText{AXAttribute::value, AXAttribute::selectedText,
                                                AXAttribute::selectedTextRange, AXAttribute::focused};
    static const std::set<QString> readOnlyText{AXAttribute::selectedTextRange, AXAttribute::focused};
    static const std::set<QString> window{AXAttribute::main, AXAttribute::minimized,
                                          AXAttribute::position, AXAttribute::size,
                                          AXAttribute::focused};
    switch (target.kind) {
    case Kind::text:
        return (target.editable ? editableText : readOnlyText).contains(attribute);
    case Kind::window:
        return window.contains(attribute);
    case Kind::application:
        return attribute == AXAttribute::frontmost;
    default:
        return false;
    }
}

AXResult<bool> SimulatedMail::isAttributeSettable(const AXUIElement& element, const QString& attribute)
{
    Applied faults;
    const auto target = receive(element, attribute, faults);
    if (!target)
        return std::unexpected(target.error());
    // A fault can dictate the answer, but only with a boolean; any other value is passed over and
    // the real rule applies.
    if (const auto answer = faults.value ? faults.value->boolean() : std::nullopt)
        return *answer;
    return settable(**target, attribute);
}

AXError SimulatedMail::setAttributeValue(const AXUIElement& element, const QString& attribute, const AXValue& value)
{
    Applied faults;
    const auto target = receive(element, attribute, faults, true);
    if (!target) {
        // A fault can make a write take effect although the caller gets an error, as when a reply
        // is lost. The element is looked up again because the failed result holds no node. If
        // accept() refused the message, no fault was taken and nothing is written.
        if (Node* written = faults.appliedAnyway ? find(element.token()) : nullptr;
            written && settable(*written, attribute))
            write(*written, attribute, value);
        return target.error();
    }
    // Tested before writes are ignored, so such a fault cannot make an unsettable attribute look
    // settable.
    if (!settable(**target, attribute))
        return AXError::attributeUnsupported;
    // Reports success and changes nothing; a caller notices only by reading the attribute back.
    if (faults.ignoreWrites)
        return AXError::success;
    return write(**target, attribute, value);
}

// Expects that settable() has already allowed the attribute for this kind of element; both calls
// in setAttributeValue() check that first.
AXError SimulatedMail::write(Node& target, const QString& attribute, const AXValue& value)
{
    if (attribute == AXAttribute::focused || attribute == AXAttribute::main
        || attribute == AXAttribute::minimized || attribute == AXAttribute::frontmost) {
        const auto flag = value.boolean();
        if (!flag)
            return AXError::illegalArgument;
        // Only minimized acts on false. Writing false to focused, main or frontmost succeeds
        // without effect, since there is nothing else named to take over.
        if (attribute == AXAttribute::minimized)
            setMinimized(target.id, *flag);
        else if (!*flag)
            return AXError::success;
        else if (target.kind == Kind::application)
            activate();
        else if (target.kind == Kind::window)
            focusWindow(target.id);
        else
            focus(target.id);
        return AXError::success;
    }
    if (attribute == AXAttribute::position || attribute == AXAttribute::size) {
        // The type must fit the attribute: a size written to position fails both tests and gives
        // illegalArgument, leaving the frame as it was.
        if (const auto point = value.point(); point && attribute == AXAttribute::position)
            target.frame.origin = *point;
        else if (const auto size = value.size(); size && attribute == AXAttribute::size)
            target.frame.size = *size;
        else
            return AXError::illegalArgument;
        changed(target.id, Change::frame);
        return AXError::success;
    }
    if (attribute == AXAttribute::selectedTextRange) {
        const auto range = value.range();
        // Checked against the present text, so a caller that sets text and then a selection must
        // write the text first.
        if (!range || !within(*range, target.text.length()))
            return AXError::illegalArgument;
        changeSelection(target, *range);
        return AXError::success;
    }
    const auto text = value.text();
    if (!text)
        return AXError::illegalArgument;
    // Only the value attribute is left for the other branch. It replaces the whole text, and the
    // new text takes the attributes found at position 0 of the old one.
    if (attribute == AXAttribute::selectedText)
        replaceSelection(target.id, *text);
    else
        setTextNode(target, AXAttributedText(*text, target.text.attributesAt(0)), std::nullopt);
    return AXError::success;
}

AXError SimulatedMail::performAction(const AXUIElement& element, const QString& action)
{
    Applied faults;
    // Actions count as writes, so writes-only faults apply to them, and a fault can be registered
    // under the action's name.
    const auto target = receive(element, action, faults, true);
    if (!target)
        return target.error();
    Node& acted = **target;
    if (!acted.actions.contains(action))
        return AXError::actionUnsupported;
    // Recorded before the effect, so ignored actions and presses on disabled menu items are in the
    // list too. Actions that failed in receive() or are not offered are not.
    m_performedActions.emplace_back(acted.id, action);
    if (faults.ignoreWrites)
        return AXError::success;
    // Pressing a menu item and raising a window have an effect here; other offered actions are
    // recorded and succeed.
    if (acted.kind == Kind::menuItem && action == AXAction::press) {
        if (!menuItemEnabled(acted))
            return AXError::cannotComplete;
        press(acted);
    } else if (acted.kind == Kind::window && action == AXAction::raise) {
        focusWindow(acted.id);
    }
    return AXError::success;
}

// --- Observers --------------------------------------------------------------------------------------

AXResult<std::unique_ptr<AXObserver>> SimulatedMail::createObserver(qint32 processIdentifier,
                                                                    AXObserver::Callback callback)
{
    // Creation does not go through accept(), so it is not counted as a message and uses up no
    // faults.
    if (!m_trusted)
        return std::unexpected(AXError::apiDisabled);
    if (m_observerCreationFails || !isRunning() || processIdentifier != m_pid)
        return std::unexpected(AXError::cannotComplete);
    return m_observers->makeObserver(processIdentifier, std::move(callback),
                                     [this](const AXUIElement& element, const QString& notification) {
                                         return admitNotification(element, notification);
                                     });
}

AXError SimulatedMail::admitNotification(const AXUIElement& element, const QString& notification)
{
    // The notification's name serves as the fault name, so a single registration can be delayed or
    // refused like any message, and it is counted as one.
    Applied faults;
    const auto target = receive(element, notification, faults);
    return target ? AXError::success : target.error();
}

} // namespace scrivla::platform
