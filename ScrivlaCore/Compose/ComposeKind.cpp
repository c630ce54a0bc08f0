/*
 * Converts compose kinds to and from their stored names, and tells a reply from a new message by
 * the body text alone.
 */
#include "ComposeKind.h"

#include "ScrivlaCore/Support/ReplyLanguage.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

QString rawValue(ComposeKind kind)
{
    switch (kind) {
    case ComposeKind::newMessage: return u"newMessage"_s;
    case ComposeKind::reply: return u"reply"_s;
    case ComposeKind::replyAll: return u"replyAll"_s;
    case ComposeKind::forward: return u"forward"_s;
    case ComposeKind::unknown: return u"unknown"_s;
    }
    // Reached only by a value outside the enumeration, as each case returns above.
    return {};
}

std::optional<ComposeKind> fromRawValue(std::type_identity<ComposeKind>, const QString& raw)
{
    return caseWithRawValue<ComposeKind>(raw);
}

ComposeKind detectedComposeKind(const QString& body)
{
    // replyAll, forward and unknown never result from this test.
    return ReplyLanguage::hasQuotedConversation(body) ? ComposeKind::reply : ComposeKind::newMessage;
}

} // namespace scrivla
