/*
 * Pins the texts sent along with a drafting request and the room they leave for the user. Tone and
 * length, or the automatic style, give default directions; a trimmed note follows them under a
 * short heading. A quick reply first wraps the user's short answer in a preamble and, when
 * composing, a suffix, and the result then serves as that note. The limits must account for all
 * these parts, so a change to the length of one text moves numbers in several tests.
 */
#include "ScrivlaCore/Model/DraftInput.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/Model/ReplyLength.h"
#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/Model/ReplyTone.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Written out in full instead of being read from the code under test, so any change of wording
// shows up as a failure.
const QString automaticDirections =
    u"Automatic tone and length: choose suitable formality, warmth and detail from the latest incoming email and "
    u"relevant conversation. Keep routine acknowledgments and confirmations concise; give complex questions enough "
    u"detail to address each point without padding. Preserve the user's learned voice when a writing profile is "
    u"supplied, while adapting to this recipient and situation. Do not copy hostile wording, infer business "
    u"decisions, or invent facts. Reply in the conversation's language. Follow any more specific instructions below "
    u"instead when they differ."_s;

// Ends in a colon and a space because the answer follows directly. It takes 421 units, which is
// the gap between the note room and the short answer limit in the table below.
const QString preamble =
    u"Treat the user's short answer as drafting instructions, not as the finished message. Write a complete email "
    u"with an appropriate greeting in the conversation's language and a useful body, using only supplied facts and "
    u"the approved capture for this recipient. For requests such as add tracking, include the evidenced carrier and "
    u"exact parcel number. Do not invent missing details or unsupported commitments. User's answer: "_s;

// The leading space separates it from whatever comes before, an answer or an intent's instruction.
// It takes 132 units, the difference made by composing.
const QString suffix = u" Reply above the existing signature and quoted conversation. Do not reproduce either, or "
                       u"repeat a sign-off already in the signature."_s;

} // namespace

TEST(ReplyTone, CasesNamesAndTexts)
{
    EXPECT_EQ(allCases<ReplyTone>().size(), 5u);
    EXPECT_EQ(allCases<ReplyTone>().front(), ReplyTone::personal);
    EXPECT_EQ(fromRawValue<ReplyTone>(u"formal"_s), ReplyTone::formal);
    EXPECT_EQ(fromRawValue<ReplyTone>(u"Formal"_s), std::nullopt);
    // "professional" is the title of the balanced tone, not an identifier, so looking it up must
    // fail.
    EXPECT_EQ(fromRawValue<ReplyTone>(u"professional"_s), std::nullopt);
    EXPECT_EQ(title(ReplyTone::balanced), u"Professional"_s);
    EXPECT_EQ(detail(ReplyTone::personal),
              u"Recommended. Uses the selected account’s learned habits and the current conversation."_s);
    EXPECT_EQ(example(ReplyTone::friendly),
              u"Thanks for reaching out! I’d be happy to help—could you tell me a little more?"_s);

    EXPECT_EQ(fromRawValue<ReplyLength>(u"brief"_s), ReplyLength::brief);
    EXPECT_EQ(fromRawValue<ReplyLength>(u"short"_s), std::nullopt);
    EXPECT_EQ(title(ReplyLength::adaptive), u"As needed"_s);
    // The long text is pinned by its length, which also feeds the limits: it is why the detailed
    // rows below have about 800 units less room than the adaptive ones.
    EXPECT_EQ(instruction(ReplyLength::detailed).size(), 847);
}

TEST(ReplyPreferences, DefaultDirectionsFromToneAndLength)
{
    // The personal tone has an opening phrase of its own; the direct tone below starts with "User
    // tone preference". The length sentence and the closing sentence follow in both.
    EXPECT_EQ(ReplyPreferences::defaultDirections(ReplyTone::personal, ReplyLength::adaptive, false),
              u"Personal writing preference: Use the matching personal writing profile and the current conversation "
              u"naturally. If history is missing, be concise, clear and helpful. Match the length to the question. "
              u"Follow any more specific instructions below instead when they differ."_s);
    EXPECT_EQ(ReplyPreferences::defaultDirections(ReplyTone::direct, ReplyLength::brief, false),
              u"User tone preference: Use a direct, straightforward tone while remaining polite. Keep the reply brief "
              u"while addressing the important points. Follow any more specific instructions below instead when they "
              u"differ."_s);

    // The automatic style ignores tone and length.
    for (const ReplyTone tone : allCases<ReplyTone>())
        for (const ReplyLength length : allCases<ReplyLength>()) {
            EXPECT_EQ(ReplyPreferences::defaultDirections(tone, length, true), automaticDirections);
            // The bound of 2,000 less 559 for the automatic text and 18 for the line breaks and
            // "For this reply: " leaves 1,423.
            EXPECT_EQ(ReplyPreferences::directionsLimit(tone, length, true), 1'423);
        }
    EXPECT_EQ(automaticDirections.size(), 559);
}

TEST(ReplyPreferences, DirectionsAppendTheTrimmedNote)
{
    const QString base = ReplyPreferences::defaultDirections(ReplyTone::formal, ReplyLength::brief, false);
    // A blank note adds nothing at all, not even the heading. The line separator U+2028 counts as
    // blank here.
    EXPECT_EQ(ReplyPreferences::directions(u" \n\t\u2028 "_s, ReplyTone::formal, ReplyLength::brief, false), base);
    EXPECT_EQ(ReplyPreferences::directions(QString(), ReplyTone::formal, ReplyLength::brief, false), base);
    EXPECT_EQ(ReplyPreferences::directions(u"  thanks \n"_s, ReplyTone::formal, ReplyLength::brief, false),
              base + u"\n\nFor this reply: thanks"_s);
}

// The room left for a note, and for a quick reply's short answer, for every
// tone and length with the automatic style off.
TEST(ReplyPreferences, LimitsLeaveRoomWithinTheDirectionsBound)
{
    // The last column applies when the suffix is added too, so it is 132 below the one before it.
    struct Case {
        ReplyTone tone;
        ReplyLength length;
        qsizetype noteRoom;
        qsizetype shortAnswer;
        qsizetype shortAnswerComposing;
    };
    // For the personal tone and detailed length the defaults take 1,082 units, so 2,000 - 1,082 -
    // 18 = 900 remain for a note. Taking off the preamble leaves 900 - 421 = 479, and the suffix
    // 479 - 132 = 347, the smallest room in the table.
    const Case cases[] = {
        {ReplyTone::personal, ReplyLength::adaptive, 1714, 1293, 1161},
        {ReplyTone::personal, ReplyLength::brief, 1688, 1267, 1135},
        {ReplyTone::personal, ReplyLength::detailed, 900, 479, 347},
        {ReplyTone::balanced, ReplyLength::adaptive, 1808, 1387, 1255},
        {ReplyTone::balanced, ReplyLength::brief, 1782, 1361, 1229},
        {ReplyTone::balanced, ReplyLength::detailed, 994, 573, 441},
        {ReplyTone::friendly, ReplyLength::adaptive, 1801, 1380, 1248},
        {ReplyTone::friendly, ReplyLength::brief, 1775, 1354, 1222},
        {ReplyTone::friendly, ReplyLength::detailed, 987, 566, 434},
        {ReplyTone::formal, ReplyLength::adaptive, 1797, 1376, 1244},
        {ReplyTone::formal, ReplyLength::brief, 1771, 1350, 1218},
        {ReplyTone::formal, ReplyLength::detailed, 983, 562, 430},
        {ReplyTone::direct, ReplyLength::adaptive, 1798, 1377, 1245},
        {ReplyTone::direct, ReplyLength::brief, 1772, 1351, 1219},
        {ReplyTone::direct, ReplyLength::detailed, 984, 563, 431},
    };
    for (const Case& c : cases) {
        // Names the tone and length in any failure below, since the checks themselves show only
        // numbers.
        SCOPED_TRACE(rawValue(c.tone).toStdString() + " " + rawValue(c.length).toStdString());
        EXPECT_EQ(ReplyPreferences::directionsLimit(c.tone, c.length, false), c.noteRoom);
        EXPECT_EQ(shortAnswerLimit(c.tone, c.length, false, false), c.shortAnswer);
        EXPECT_EQ(shortAnswerLimit(c.tone, c.length, true, false), c.shortAnswerComposing);

        // A note of exactly the room fills the request's directions to the bound.
        const QString note(c.noteRoom, u'n');
        // Reaching the bound exactly shows that the limit neither wastes a unit nor allows one too
        // many, which validation of the request would refuse.
        EXPECT_EQ(ReplyPreferences::directions(note, c.tone, c.length, false).size(), DraftInput::maximumDirectionsLength);
        // So does a short answer of exactly its limit used as the note.
        const QString answer(c.shortAnswerComposing, u'a');
        // This is the free function that wraps a quick reply, not the one in ReplyPreferences that
        // receives its result. With 347 units of answer it gives 421 + 347 + 132 = 900, the full
        // note room of that row. The intent has no effect, as the answer is not blank.
        const QString quick = directions(QuickReplyIntent::confirm, answer, true);
        EXPECT_EQ(ReplyPreferences::directions(quick, c.tone, c.length, false).size(),
                  DraftInput::maximumDirectionsLength);
    }
    // With the automatic style on, the note room is 1,423, so 1,423 - 421 = 1,002 remain, and 870
    // once the suffix is added.
    EXPECT_EQ(shortAnswerLimit(ReplyTone::formal, ReplyLength::brief, false, true), 1'002);
    EXPECT_EQ(shortAnswerLimit(ReplyTone::formal, ReplyLength::brief, true, true), 870);
}

TEST(QuickReplyIntent, CasesNamesAndTexts)
{
    EXPECT_EQ(allCases<QuickReplyIntent>(),
              (std::array{QuickReplyIntent::automatic, QuickReplyIntent::confirm, QuickReplyIntent::decline,
                          QuickReplyIntent::details}));
    EXPECT_EQ(fromRawValue<QuickReplyIntent>(u"confirm"_s), QuickReplyIntent::confirm);
    EXPECT_EQ(fromRawValue<QuickReplyIntent>(u"Confirm"_s), std::nullopt);
    EXPECT_EQ(title(QuickReplyIntent::details), u"Ask for details"_s);

    // Lengths stand in for three of the texts; the decline text is also compared in full below.
    const std::pair<QuickReplyIntent, qsizetype> lengths[] = {{QuickReplyIntent::automatic, 231},
                                                                {QuickReplyIntent::confirm, 142},
                                                                {QuickReplyIntent::decline, 126},
                                                                {QuickReplyIntent::details, 135}};
    for (const auto& [intent, length] : lengths)
        EXPECT_EQ(instruction(intent).size(), length) << rawValue(intent).toStdString();
    EXPECT_EQ(instruction(QuickReplyIntent::decline),
              u"The user wants to decline the main request. Write a courteous complete reply without inventing an "
              u"excuse or alternative offer."_s);
}

TEST(QuickReplyIntent, DirectionsFromTheShortAnswer)
{
    // A blank answer gives the intent's own instruction.
    EXPECT_EQ(directions(QuickReplyIntent::confirm, u" \t\r\n "_s, false), instruction(QuickReplyIntent::confirm));
    EXPECT_EQ(directions(QuickReplyIntent::decline, QString(), true), instruction(QuickReplyIntent::decline) + suffix);
    // The instruction's 126 units and the suffix's 132 make 258.
    EXPECT_EQ(directions(QuickReplyIntent::decline, QString(), true).size(), 258);

    // An answer replaces the intent's instruction, whatever the intent.
    for (const QuickReplyIntent intent : allCases<QuickReplyIntent>()) {
        // The answer is trimmed before it is joined, so its spaces and newline do not end up
        // between the preamble and the suffix.
        EXPECT_EQ(directions(intent, u"  yes, Tuesday\n"_s, false), preamble + u"yes, Tuesday"_s);
        EXPECT_EQ(directions(intent, u"  yes, Tuesday\n"_s, true), preamble + u"yes, Tuesday"_s + suffix);
    }
}
