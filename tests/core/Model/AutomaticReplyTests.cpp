/*
 * Pins when a reply window may be offered an automatic draft and what counts as an untouched
 * reply. Claiming a window checks the subject and four flags, then records the window, so a second
 * claim fails until the window is forgotten or pushed out of a list of 64. The drafting tests are
 * separate from that state: they look only at the text of a body and at the fixed directions.
 */
#include "ScrivlaCore/Model/AutomaticReplyDrafting.h"
#include "ScrivlaCore/Model/AutomaticReplyOpening.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(AutomaticReplyOpening, RecognisesReplySubjectsByTheirPrefix)
{
    // Case, leading spaces and a space before the colon do not matter, and the full-width colon
    // counts as one. The colon itself is required, the prefix must come first, and brackets need a
    // number, so "Re[3]:" passes and "Re[]:" does not.
    const struct {
        QString subject;
        bool reply;
    } cases[] = {
        {u"Re: Quarterly numbers"_s, true},
        {u"RE : Quarterly numbers"_s, true},
        {u"  re:x"_s, true},
        {u"AW: Angebot"_s, true},
        {u"SV: Möte"_s, true},
        {u"Antw: Offerte"_s, true},
        {u"YNT: Toplantı"_s, true},
        {u"Odp: Faktura"_s, true},
        {u"Re[3]: Budget"_s, true},
        {u"返信：会議"_s, true},
        {u"回复: 会议"_s, true},
        {u"回覆：會議"_s, true},
        {u"Fwd: Quarterly numbers"_s, false},
        {u"Numbers Re: Quarterly"_s, false},
        {u"Re Quarterly numbers"_s, false},
        {u"Reply: numbers"_s, false},
        {u"Re[]: numbers"_s, false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutomaticReplyOpening::isReply(c.subject), c.reply) << c.subject.toStdString();
}

TEST(AutomaticReplyOpening, ClaimsEachWindowOnceUntilForgotten)
{
    const QUuid window = QUuid::createUuid();
    const QString subject = u"Re: Lunch"_s;
    AutomaticReplyOpening opening;

    // Every condition must hold, and a refused claim records nothing.
    const struct {
        // The flags stand in the order of claim's parameters. busy is the odd one, as it has to be
        // false: the first four rows each flip one flag from true, true, true, false, and the
        // fifth changes only the subject.
        QString subject;
        bool enabled, mailActive, ready, busy;
    } refused[] = {
        {subject, false, true, true, false}, {subject, true, false, true, false}, {subject, true, true, false, false},
        {subject, true, true, true, true},   {u"Fwd: Lunch"_s, true, true, true, false},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(opening.claim(window, c.subject, c.enabled, c.mailActive, c.ready, c.busy));
    EXPECT_TRUE(opening.presented.empty());

    EXPECT_TRUE(opening.claim(window, subject, true, true, true, false));
    EXPECT_TRUE(opening.hasPresented(window));
    // The same arguments succeeded a moment ago; only the recorded window makes the difference.
    EXPECT_FALSE(opening.claim(window, subject, true, true, true, false));

    opening.forget(window);
    EXPECT_FALSE(opening.hasPresented(window));
    EXPECT_TRUE(opening.claim(window, subject, true, true, true, false));
}

TEST(AutomaticReplyOpening, KeepsTheSixtyFourMostRecentWindowsWithoutDuplicates)
{
    AutomaticReplyOpening opening;
    std::vector<QUuid> windows;
    for (int index = 0; index < 65; ++index)
        windows.push_back(QUuid::createUuid());

    // Fills the list exactly to its limit, so the next new window has to push one out.
    for (int index = 0; index < 64; ++index)
        opening.recordPresentation(windows[index]);
    // Recording again keeps the one entry where it is.
    opening.recordPresentation(windows[0]);
    EXPECT_EQ(opening.presented, std::vector<QUuid>(windows.begin(), windows.begin() + 64));

    opening.recordPresentation(windows[64]);
    // Shows that the repeated recording did not move windows[0] to the back. Had it done so,
    // windows[1] would have been the oldest and gone instead.
    EXPECT_FALSE(opening.hasPresented(windows[0]));
    EXPECT_EQ(opening.presented, std::vector<QUuid>(windows.begin() + 1, windows.end()));

    // A window pushed out can be claimed again.
    EXPECT_TRUE(opening.claim(windows[0], u"Re: again"_s, true, true, true, false));
    // The successful claim recorded windows[0] at the back of a full list, which now runs from
    // windows[2] to windows[64] and ends with windows[0].
    EXPECT_FALSE(opening.hasPresented(windows[1]));

    opening.forget(windows[30]);
    EXPECT_FALSE(opening.hasPresented(windows[30]));
    // Forgetting one from the middle leaves 64 - 1 = 63 and keeps the order of the rest.
    EXPECT_EQ(opening.presented.size(), 63u);
    EXPECT_EQ(opening.presented.front(), windows[2]);
    EXPECT_EQ(opening.presented.back(), windows[0]);
}

TEST(AutomaticReplyDrafting, FreshReplyIsAnUntouchedDraftAboveAQuotedMessage)
{
    const QString quote = u"On 12 May 2026 at 09:30, Bob Sender <bob@example.org> wrote:\n\n"
                          u"> Hi Ann,\n> \n> Could you send the quarterly numbers by Friday?\n> \n> Thanks,\n> Bob"_s;
    // Fresh means nothing typed above the quote and some quoted text below it. The last row has
    // the attribution line and a bare "> ", but no quoted words to answer.
    const struct {
        const char* name;
        QString body;
        bool fresh;
    } cases[] = {
        {"untouched reply", u"\n\n"_s + quote, true},
        {"greeting typed above the quote", u"Hi Bob,\n\n"_s + quote, false},
        {"empty draft", QString(), false},
        {"new message with text and no quote", u"Hello there,\nsee you soon."_s, false},
        {"reply to an empty message", u"\n\nOn 12 May 2026 at 09:30, Bob Sender wrote:\n\n> \n"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutomaticReplyDrafting::isFreshReply(c.body), c.fresh) << c.name;
}

TEST(AutomaticReplyDrafting, DirectionsAreTheFixedNote)
{
    // The length covers the middle of the text, which the two checks below do not reach. A change
    // of wording has to update this number too.
    EXPECT_EQ(AutomaticReplyDrafting::directions.size(), 515);
    EXPECT_TRUE(AutomaticReplyDrafting::directions.startsWith(u"Prepare my best-guess reply"_s));
    EXPECT_TRUE(AutomaticReplyDrafting::directions.endsWith(u"This is an unsent draft for me to review."_s));
}

} // namespace
