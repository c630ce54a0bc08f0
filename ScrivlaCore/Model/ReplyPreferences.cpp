/*
 * Keeps the reply settings consistent with each other and builds the directions text of a request
 * from them. The language methods take a copy of the current list, change it and store it whole,
 * leaving the settings untouched when a code is refused. directions() and directionsLimit() share
 * the same base text and joint, so the limit matches what is really put together. JSON reading
 * fills the fields directly and leaves the checks to isValid().
 */
#include "ReplyPreferences.h"

#include "DraftInput.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <algorithm>
#include <set>

namespace scrivla {

namespace {

// Stands between the base directions and the user's note. Its 18 UTF-16 units are part of the sum
// in directionsLimit(), so the wording can change without adjusting a number there.
const QString noteJoint = QStringLiteral("\n\nFor this reply: ");

const QString& automaticStyleDirections()
{
    // Built on the first call and kept for the life of the program, which is why a reference can
    // be returned.
    static const QString text = QStringLiteral(
        "Automatic tone and length: choose suitable formality, warmth and detail from the latest incoming email and "
        "relevant conversation. Keep routine acknowledgments and confirmations concise; give complex questions "
        "enough detail to address each point without padding. Preserve the user's learned voice when a writing "
        "profile is supplied, while adapting to this recipient and situation. Do not copy hostile wording, infer "
        "business decisions, or invent facts. Reply in the conversation's language. Follow any more specific "
        "instructions below instead when they differ.");
    return text;
}

bool quickReplyActionsValid(const QList<QuickReplyAction>& actions)
{
    const QList<QuickReplyAction> defaults = QuickReplyAction::defaults();
    // The equal size and the equal sets of intents together mean that every default intent appears
    // and none is repeated: a second `confirm` in a list of the right size would push out another
    // intent, and the sets would differ.
    if (actions.size() != defaults.size())
        return false;
    std::set<QuickReplyIntent> intents;
    std::set<QuickReplyIntent> defaultIntents;
    for (const QuickReplyAction& action : actions) {
        if (!action.valid())
            return false;
        intents.insert(action.intent());
    }
    for (const QuickReplyAction& action : defaults)
        defaultIntents.insert(action.intent());
    return intents == defaultIntents;
}

} // namespace

QList<QuickReplyAction> ReplyPreferences::quickActions() const
{
    QList<QuickReplyAction> result;
    // Walks the defaults rather than the stored list, so the result has their number and order
    // whatever was stored. A stored action only replaces the default with the same intent.
    for (const QuickReplyAction& fallback : QuickReplyAction::defaults()) {
        const QuickReplyAction* chosen = &fallback;
        if (quickReplyActions) {
            const auto stored = std::find_if(quickReplyActions->cbegin(), quickReplyActions->cend(),
                                             [&fallback](const QuickReplyAction& action) {
                                                 // An invalid entry is passed over and the search
                                                 // goes on, so a later valid one with the same intent
                                                 // can still be used; with none, the default stands.
                                                 return action.intent() == fallback.intent() && action.valid();
                                             });
            if (stored != quickReplyActions->cend())
                chosen = &*stored;
        }
        // Copies the action while `chosen` is still good: it may point into the list of defaults,
        // which lives only as long as the loop.
        result.append(*chosen);
    }
    return result;
}

bool ReplyPreferences::isValid() const
{
    // Having no stored actions is valid, since quickActions() then returns the defaults.
    if (quickReplyActions && !quickReplyActionsValid(*quickReplyActions))
        return false;
    if (welcomeStep < 0 || welcomeStep > maximumWelcomeStep)
        return false;
    const QStringList codes = nativeLanguages();
    return codes.size() <= maximumNativeLanguages && std::all_of(codes.cbegin(), codes.cend(), TranslationLanguages::valid);
}

void ReplyPreferences::addNativeLanguage(const QString& code)
{
    if (!TranslationLanguages::codes().contains(code))
        return;
    QStringList codes = nativeLanguages();
    // A full list or a code already in it leaves everything as it was; the stored value is not
    // even rewritten.
    if (codes.size() >= maximumNativeLanguages || codes.contains(code))
        return;
    codes.append(code);
    nativeLanguageCodes = codes;
}

void ReplyPreferences::removeNativeLanguage(const QString& code)
{
    QStringList codes = nativeLanguages();
    codes.removeAll(code);
    nativeLanguageCodes = codes;
}

void ReplyPreferences::setTranslationDefault(const QString& code)
{
    QStringList codes = nativeLanguages();
    // Only a language already in the list can become the default, so this method cannot push the
    // list past its maximum.
    if (!codes.contains(code))
        return;
    // Removed before it is put in front, so the code appears once and the others keep their order:
    // en chosen in de, fr, en gives en, de, fr.
    codes.removeAll(code);
    codes.prepend(code);
    nativeLanguageCodes = codes;
}

void ReplyPreferences::setAutoOpenMailReplies(bool on)
{
    autoOpenMailReplies = on;
    // Drafting on reply depends on opening on reply, so switching opening off takes drafting with
    // it. Switching it on again does not bring drafting back.
    if (!on)
        autoDraftOnReply = false;
}

void ReplyPreferences::setAutoDraftOnReply(bool on)
{
    autoDraftOnReply = on;
    // The other half of the same rule: drafting cannot be on while opening is off. Switching
    // drafting off leaves opening alone.
    if (on)
        autoOpenMailReplies = true;
}

QString ReplyPreferences::defaultDirections(ReplyTone tone, ReplyLength length, bool automaticStyle)
{
    // The automatic text covers both tone and length, so the two arguments have no effect here.
    if (automaticStyle)
        return automaticStyleDirections();
    const QString label = tone == ReplyTone::personal ? QStringLiteral("Personal writing preference")
                                                      : QStringLiteral("User tone preference");
    // The final sentence begins with its own space and lets a note added after it win over the
    // tone and length.
    return label + QStringLiteral(": ") + instruction(tone) + u' ' + instruction(length)
        + QStringLiteral(" Follow any more specific instructions below instead when they differ.");
}

QString ReplyPreferences::directions(const QString& note, ReplyTone tone, ReplyLength length, bool automaticStyle)
{
    // Trimmed before the test, so a note of nothing but spaces gives the base text alone, without
    // a dangling joint.
    const QString trimmedNote = text::trimmed(note);
    const QString base = defaultDirections(tone, length, automaticStyle);
    return trimmedNote.isEmpty() ? base : base + noteJoint + trimmedNote;
}

qsizetype ReplyPreferences::directionsLimit(ReplyTone tone, ReplyLength length, bool automaticStyle)
{
    // Counted in UTF-16 units, as QString::size() does. A base of 500 units and the joint of 18
    // leave the maximum less 518 for the trimmed note.
    return DraftInput::maximumDirectionsLength - defaultDirections(tone, length, automaticStyle).size()
        - noteJoint.size();
}

json::Json ReplyPreferences::toJson() const
{
    // The keys must match those in fromJson(). Fields written with setOptional() are the ones read
    // back with optional(), so a setting that was never chosen can stay apart from one set to
    // false.
    return json::ObjectWriter()
        .set("tone", tone)
        .setOptional("personalDefaultApplied", personalDefaultApplied)
        .set("length", length)
        .setOptional("automaticQuickReplyStyle", automaticQuickReplyStyle)
        .set("historyWindow", historyWindow)
        .set("moreCare", moreCare)
        .setOptional("automaticContext", automaticContext)
        .setOptional("autoOpenMailReplies", autoOpenMailReplies)
        .setOptional("autoDraftOnReply", autoDraftOnReply)
        .setOptional("autoDraftOnShortcut", autoDraftOnShortcut)
        .setOptional("automaticMailInsertion", automaticMailInsertion)
        .setOptional("nativeLanguageCodes", nativeLanguageCodes)
        .setOptional("quickReplyActions", quickReplyActions)
        .set("welcomeStep", welcomeStep)
        .set("welcomeCompleted", welcomeCompleted)
        .take();
}

ReplyPreferences ReplyPreferences::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    ReplyPreferences result;
    // A new setting should be read as optional, like those below: a required one would not be
    // found in preferences saved before it existed.
    result.tone = reader.required<ReplyTone>("tone");
    result.personalDefaultApplied = reader.optional<bool>("personalDefaultApplied");
    result.length = reader.required<ReplyLength>("length");
    result.automaticQuickReplyStyle = reader.optional<bool>("automaticQuickReplyStyle");
    result.historyWindow = reader.required<HistoryWindow>("historyWindow");
    result.moreCare = reader.required<bool>("moreCare");
    result.automaticContext = reader.optional<bool>("automaticContext");
    result.autoOpenMailReplies = reader.optional<bool>("autoOpenMailReplies");
    result.autoDraftOnReply = reader.optional<bool>("autoDraftOnReply");
    result.autoDraftOnShortcut = reader.optional<bool>("autoDraftOnShortcut");
    result.automaticMailInsertion = reader.optional<bool>("automaticMailInsertion");
    result.nativeLanguageCodes = reader.optional<QStringList>("nativeLanguageCodes");
    result.quickReplyActions = reader.optional<QList<QuickReplyAction>>("quickReplyActions");
    result.welcomeStep = reader.required<qint64>("welcomeStep");
    result.welcomeCompleted = reader.required<bool>("welcomeCompleted");
    return result;
}

} // namespace scrivla
