/*
 * Gives each refusal a message for the user and uses that same text as its raw value. Converting a
 * raw value back therefore depends on the exact wording: messages must differ from one another,
 * and rewording one changes the raw value of its case.
 */
#include "InsertionRefusal.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

QString userMessage(InsertionRefusalCase refusal)
{
    switch (refusal) {
    case InsertionRefusalCase::noCompose:
        return u"Open a draft in Apple Mail and place the cursor in its message body."_s;
    case InsertionRefusalCase::staleSession:
        return u"The draft changed. Open the assistant again from the intended draft."_s;
    // ComposeReadiness::prepare reads again on this case, as it does on contextUnavailable,
    // bodyNotFocused and unsafeLocation. If its time runs out, the wait ends with its own timeout
    // failure and not with this refusal.
    case InsertionRefusalCase::headersUnavailable:
        return u"Mail’s draft fields are still loading. Wait a moment, then check the draft and retry."_s;
    case InsertionRefusalCase::contextUnavailable:
        return u"Mail’s draft text is still loading. Your reply is saved; choose Recheck & insert to reconnect without generating again."_s;
    case InsertionRefusalCase::bodyNotFocused:
        return u"Place the cursor in the message body first."_s;
    case InsertionRefusalCase::selectedContent:
        return u"Deselect text before inserting. Scrivla never replaces selected content."_s;
    // InsertionPolicy::check uses this one case for a selection that cannot be read, a range
    // outside the body and a caret away from the start, so the message has to suit all three.
    case InsertionRefusalCase::unsafeLocation:
        return u"Mail hasn’t exposed a safe insertion point yet. Click in the reply body and choose Recheck."_s;
    case InsertionRefusalCase::unsupportedEditor:
        return u"Safe insertion has not been verified for this Mail editor. Use Copy."_s;
    case InsertionRefusalCase::clipboardUnavailable:
        return u"The clipboard could not be preserved. Use Copy reply for manual insertion."_s;
    case InsertionRefusalCase::modalSheet:
        return u"Close the dialog in Mail before continuing."_s;
    case InsertionRefusalCase::emptyResponse:
        return u"There is no text to insert."_s;
    case InsertionRefusalCase::tooLarge:
        return u"This response is too large to insert safely."_s;
    case InsertionRefusalCase::validationFailed:
        return u"Insertion could not be verified. Inspect Mail before trying again. Use Mail’s Undo if needed."_s;
    }
    // There is no default label, so a case added without a message ends here with an empty text.
    return {};
}

QString rawValue(InsertionRefusalCase refusal)
{
    return userMessage(refusal);
}

std::optional<InsertionRefusalCase> fromRawValue(std::type_identity<InsertionRefusalCase>, const QString& raw)
{
    return caseWithRawValue<InsertionRefusalCase>(raw);
}

} // namespace scrivla
