#pragma once
// What a quick reply is meant to do, and the directions it gives a request.
//
// The reply-choice rules recognise quick-answer directions by the exact
// instruction texts of `confirm`, `decline` and `details`: changing them
// changes that recognition.

#include "ReplyLength.h"
#include "ReplyTone.h"

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class QuickReplyIntent { automatic, confirm, decline, details };

QString rawValue(QuickReplyIntent intent);
std::optional<QuickReplyIntent> fromRawValue(std::type_identity<QuickReplyIntent>, const QString& raw);
constexpr std::array<QuickReplyIntent, 4> allCases(std::type_identity<QuickReplyIntent>)
{
    return {QuickReplyIntent::automatic, QuickReplyIntent::confirm, QuickReplyIntent::decline,
            QuickReplyIntent::details};
}
QString title(QuickReplyIntent intent);
// The built-in instruction for the drafting service.
QString instruction(QuickReplyIntent intent);

// Put in front of a short answer; ends with a space.
const QString& quickReplyShortAnswerPreamble();

// Appended when the reply goes into an open Mail reply draft that already holds
// the signature and the quoted conversation; begins with a space.
const QString& quickReplyComposingSuffix();

// The directions of one request: the user's short answer (trimmed) after a
// fixed preamble, or the intent's own instruction when the answer is blank;
// then the composing suffix when `composingReply`.
QString directions(QuickReplyIntent intent, const QString& shortAnswer, bool composingReply);

// The most UTF-16 units a short answer may have so that the whole of a
// request's directions stays within the request's bound; the same for every
// intent.
qsizetype shortAnswerLimit(ReplyTone tone, ReplyLength length, bool composingReply, bool automaticStyle);

} // namespace scrivla
