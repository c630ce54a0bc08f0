/*
 * Holds a user's quick answer and turns it into directions for a generation. A saved instruction
 * is framed by a fixed prefix, and a blank one falls back to the intent's own directions. The
 * constructor, the setters and the JSON reader check nothing, so callers have to ask valid()
 * before relying on the limits.
 */
#include "QuickReplyAction.h"

#include "ReplyPreferences.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <limits>

namespace scrivla {

namespace {

constexpr qsizetype maximumTitleLength = 18;
constexpr qsizetype maximumInstructionLimit = 300;

bool holdsNewline(const QString& value)
{
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) { return text::isNewline(c.unicode()); });
}

} // namespace

const QString& QuickReplyAction::savedInstructionPrefix()
{
    static const QString text =
        QStringLiteral("Write a complete contextual email following the user's saved quick-action instruction: ");
    return text;
}

QuickReplyAction::QuickReplyAction(QuickReplyIntent intent, QString title, QString instructions)
    : m_intent(intent), m_title(std::move(title)), m_instructions(std::move(instructions))
{
}

bool QuickReplyAction::valid() const
{
    // The instructions are measured untrimmed, so outer white space counts here although
    // directions() drops it.
    return m_intent != QuickReplyIntent::automatic && !text::isBlank(m_title) && m_title.size() <= maximumTitleLength
        && !holdsNewline(m_title) && m_instructions.size() <= instructionLimit();
}

QString QuickReplyAction::directions(bool composingReply) const
{
    const QString instructions = text::trimmed(m_instructions);
    // The empty short answer selects the intent's instruction, and that function adds the
    // composing suffix itself.
    if (instructions.isEmpty())
        return scrivla::directions(m_intent, QString(), composingReply);
    return savedInstructionPrefix() + instructions + (composingReply ? quickReplyComposingSuffix() : QString());
}

QList<QuickReplyAction> QuickReplyAction::defaults()
{
    return {
        {QuickReplyIntent::confirm, QStringLiteral("Confirm"), QString()},
        {QuickReplyIntent::decline, QStringLiteral("Decline"), QString()},
        {QuickReplyIntent::details, QStringLiteral("Ask Details"), QString()},
    };
}

qsizetype QuickReplyAction::instructionLimit()
{
    // The saved instruction stands where a request's note goes, so it must fit
    // the smallest room any tone and length leaves.
    qsizetype room = std::numeric_limits<qsizetype>::max();
    for (const ReplyTone tone : allCases<ReplyTone>())
        for (const ReplyLength length : allCases<ReplyLength>())
            room = std::min(room, ReplyPreferences::directionsLimit(tone, length, false));
    // The suffix is always subtracted, so one saved instruction fits whether or not a reply is
    // being composed. The prefix takes 87 units and the suffix 132: a smallest room of 500 leaves
    // 281.
    const qsizetype limit = room - savedInstructionPrefix().size() - quickReplyComposingSuffix().size();
    // A room of 1,000 would leave 781 and is cut to 300; a room of 200 would give -19, which
    // becomes 0 so that only empty instructions fit.
    return std::clamp<qsizetype>(limit, 0, maximumInstructionLimit);
}

json::Json QuickReplyAction::toJson() const
{
    return json::ObjectWriter().set("intent", m_intent).set("title", m_title).set("instructions", m_instructions).take();
}

QuickReplyAction QuickReplyAction::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QuickReplyIntent>("intent"), reader.required<QString>("title"),
            reader.required<QString>("instructions")};
}

} // namespace scrivla
