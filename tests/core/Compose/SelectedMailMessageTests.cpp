/*
 * Pins how a message value checks its input, builds the text given as context and derives an
 * identity from it. The constructor does the checking and throws, so the first test reaches it
 * through a helper that turns the exception into a value. Context is a short heading, a blank line
 * and the body, and the length limit and the identity both rest on that whole text. Whether the
 * message was viewed or comes from a compose window decides the heading, whether a blank body is
 * allowed and what stands in for the message id.
 */
#include "ScrivlaCore/Compose/SelectedMailError.h"
#include "ScrivlaCore/Compose/SelectedMailMessage.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "tests/support/TestHelpers.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

// Decodes as UTF-8, so the emoji and the check mark in the literals below arrive as the characters
// written.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Gives the code the constructor refused with, or nothing when it accepted. An exception of
// another type is not caught and fails the test.
std::optional<SelectedMailErrorCase> refusalOf(const QString& body, std::optional<ComposeKind> kind)
{
    try {
        // A viewed message gets an id and no kind, a compose message a kind and no id. The object
        // itself is dropped, since only the constructor's checks matter.
        SelectedMailMessage(s("S"), s("B"), body, s("account"), {}, kind ? std::nullopt : std::optional<qint64>(7),
                            kind);
    } catch (const SelectedMailError& error) {
        return error.code();
    }
    return std::nullopt;
}

TEST(SelectedMailMessageTest, ValidationRefusesBlankAndTooLongMessages)
{
    // "Subject: S\nFrom: B\n\n" is 20 units, "Subject: S\nTo: B\n\n" 18.
    struct Case {
        const char* name;
        QString body;
        std::optional<ComposeKind> kind;
        std::optional<SelectedMailErrorCase> refusal;
    };
    // The limit is 16,000 UTF-16 units for heading and body together: 20 + 15,980 for a viewed
    // message, 18 + 15,982 for a compose one. An emoji takes a surrogate pair, so 7,990 of them
    // fill the same 15,980 units. Blank bodies are refused only without a compose kind, because a
    // draft may have nothing written yet.
    const Case cases[] = {
        {"white space and line breaks only", s(" \n\t\r\n\u2028 "), {}, SelectedMailErrorCase::empty},
        {"empty", QString(), {}, SelectedMailErrorCase::empty},
        {"a blank compose body", s(" \n"), ComposeKind::newMessage, {}},
        {"an empty reply draft", QString(), ComposeKind::reply, {}},
        {"context of exactly the limit", QString(15'980, u'x'), {}, {}},
        {"one unit past the limit", QString(15'981, u'x'), {}, SelectedMailErrorCase::tooLong},
        {"compose context of exactly the limit", QString(15'982, u'x'), ComposeKind::reply, {}},
        {"compose context past the limit", QString(15'983, u'x'), ComposeKind::reply, SelectedMailErrorCase::tooLong},
        {"an emoji counts two units", s("😀").repeated(7'990), {}, {}},
        {"an emoji counts two units, past the limit", s("😀").repeated(7'990) + s("x"), {},
         SelectedMailErrorCase::tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(c.body, c.kind), c.refusal);
    }

    // The body is kept as it came, not trimmed.
    const SelectedMailMessage message(s("Hi"), s("Bob"), s("\n  Thanks!  \n"), s("a"), {1, 2, 3, 4}, 9);
    EXPECT_EQ(message.body(), s("\n  Thanks!  \n"));
    // Three line breaks follow the sender: one ends the From line, one makes the blank line, and
    // the third is the body's own.
    EXPECT_EQ(message.context(), s("Subject: Hi\nFrom: Bob\n\n\n  Thanks!  \n"));
}

TEST(SelectedMailMessageTest, ComposeContextSamplesOnlyANewMessageWithoutQuotedConversation)
{
    const QString own = s("Hi Bob,\n\nThe quarterly numbers are attached.\n\nBest regards,\nAnn");
    // Were the sample equal to the whole text, the two context checks below would expect the same
    // string and could not tell sampling from copying.
    ASSERT_NE(ReplyLanguage::sample(own, false), own) << "the fixture must have something to leave out";
    const SelectedMailMessage draft(s("Numbers"), s("Bob Sender"), own, QString(), {}, std::nullopt,
                                    ComposeKind::newMessage);
    EXPECT_EQ(draft.context(), s("Subject: Numbers\nTo: Bob Sender\n\n") + ReplyLanguage::sample(own, false));
    // The kind passed in decides, not the message's own: asked for a reply's context, the same new
    // message gives its full text.
    EXPECT_EQ(draft.composeContext(ComposeKind::reply), s("Subject: Numbers\nTo: Bob Sender\n\n") + own);

    const QString quoting = s("Sure.\n\nOn 12 May 2026 at 09:30, Bob Sender <bob@example.org> wrote:\n\n> Numbers?");
    ASSERT_TRUE(ReplyLanguage::hasQuotedConversation(quoting));
    const SelectedMailMessage forward(s("Numbers"), s("Bob"), quoting, QString(), {}, std::nullopt,
                                      ComposeKind::newMessage);
    // The kind is newMessage here too, but the quoted conversation makes the body go in whole.
    EXPECT_EQ(forward.context(), s("Subject: Numbers\nTo: Bob\n\n") + quoting);
}

TEST(SelectedMailMessageTest, CaptureIdentityDigestsAccountMessageIdAndContext)
{
    // Rebuilds the identity by hand as the SHA-256 of three parts joined by zero bytes, with the
    // id in decimal digits. The 32 hash bytes become the 64 hex digits checked below.
    const auto digest = [](const QString& account, const QByteArray& id, const QString& context) {
        const QByteArray joined = account.toUtf8() + '\0' + id + '\0' + context.toUtf8();
        return QString::fromLatin1(QCryptographicHash::hash(joined, QCryptographicHash::Sha256).toHex());
    };
    const SelectedMailMessage viewed(s("Numbers"), s("Bob"), s("Could you send them? ✓"), s("ACC-1"), {}, 42);
    EXPECT_EQ(viewed.captureIdentity(), digest(s("ACC-1"), "42", viewed.context()));
    EXPECT_EQ(viewed.captureIdentity().size(), 64);

    // Compose-built messages have no id: equal account and context, equal identity.
    const SelectedMailMessage draft(s("Numbers"), s("Bob"), s("Here they are."), s("ACC-1"), {1, 2, 3, 4},
                                    std::nullopt, ComposeKind::reply);
    const SelectedMailMessage sameDraft(s("Numbers"), s("Bob"), s("Here they are."), s("ACC-1"), {},
                                        std::nullopt, ComposeKind::reply);
    // The word `snapshot` takes the place of the missing id, so the bounds play no part in the
    // identity even though they differ between the two drafts.
    EXPECT_EQ(draft.captureIdentity(), digest(s("ACC-1"), "snapshot", draft.context()));
    EXPECT_EQ(draft.captureIdentity(), sameDraft.captureIdentity());
    EXPECT_NE(draft, sameDraft) << "equality compares the bounds too";

    // Every part counts, and the separators keep parts from running together.
    const SelectedMailMessage otherID(s("Numbers"), s("Bob"), s("Could you send them? ✓"), s("ACC-1"), {}, 4);
    // Without separators, ACC-1 with id 42 and ACC-14 with id 2 would both begin with ACC-142 and,
    // having the same context, share one identity.
    const SelectedMailMessage shifted(s("Numbers"), s("Bob"), s("Could you send them? ✓"), s("ACC-14"), {}, 2);
    const SelectedMailMessage otherBody(s("Numbers"), s("Bob"), s("Could you send them?"), s("ACC-1"), {}, 42);
    EXPECT_NE(viewed.captureIdentity(), otherID.captureIdentity());
    EXPECT_NE(viewed.captureIdentity(), shifted.captureIdentity());
    EXPECT_NE(viewed.captureIdentity(), otherBody.captureIdentity());
}

} // namespace
