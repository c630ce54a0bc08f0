/*
 * Exercises a feedback message from field validation to the mailto link that carries it. Small
 * helpers build a message with chosen fields replaced and turn a thrown FeedbackMessageError into
 * an optional code, with nullopt meaning accepted, so outcomes can be compared in a table. The
 * later tests cover the address rule, the composed body and subject, and the encoding that keeps
 * typed text from adding fields to the draft. draftURL validates the message before it judges the
 * recipient.
 */
#include "ScrivlaCore/Feedback/FeedbackMessage.h"
#include "ScrivlaCore/Support/UrlComponents.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// One visible character made of three emoji and two joiners, eight UTF-16 units in all. It tells a
// limit on visible characters from one on code units, and its first or last unit alone is half of
// a surrogate pair.
const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");

// The defaults form a message that validates, so a test passes just the fields it is about. A null
// name counts as left blank, which is allowed.
FeedbackMessage feedback(const QString& email = u"ada@example.com"_s, const QString& name = {},
                        const QString& subject = u"Hi"_s, const QString& text = u"Thanks & bye"_s,
                        std::optional<QString> appInfo = std::nullopt)
{
    return FeedbackMessage(FeedbackTopic::feedback, name, email, subject, text, std::move(appInfo));
}

// Other exception types are not caught, so they fail the test instead of passing as an outcome.
std::optional<FeedbackMessageErrorCase> failure(const FeedbackMessage& value)
{
    try {
        value.validate();
    } catch (const FeedbackMessageError& error) {
        return error.code();
    }
    return std::nullopt;
}

std::optional<FeedbackMessageErrorCase> draftFailure(const FeedbackMessage& value, const QString& recipient)
{
    try {
        value.draftURL(recipient);
    } catch (const FeedbackMessageError& error) {
        return error.code();
    }
    return std::nullopt;
}

TEST(FeedbackMessage, ValidateReportsTheFirstFailureInItsOrder)
{
    using enum FeedbackMessageErrorCase;
    struct Case {
        FeedbackMessage value;
        std::optional<FeedbackMessageErrorCase> expected;
    };
    // Rows with two faults show the order: an empty email wins over an 81-letter name. 79 letters
    // plus the family emoji are 80 visible characters but 87 code units, and pass. The 4000-letter
    // message passes with its outer space and newline because they are trimmed before counting.
    // Line breaks, U+2028 among them, are refused in the name and subject but allowed inside the
    // message.
    const Case cases[] = {
        {feedback(), std::nullopt},
        {feedback(u""_s, QString(81, u'n')), email},
        {feedback(u"ada@example.com"_s, QString(80, u'n')), std::nullopt},
        {feedback(u"ada@example.com"_s, QString(81, u'n')), name},
        {feedback(u"ada@example.com"_s, QString(79, u'n') + family), std::nullopt},
        {feedback(u"ada@example.com"_s, u"Ada\r\nLovelace"_s), name},
        {feedback(u"ada@example.com"_s, u"  Ada  "_s, u""_s), subject},
        {feedback(u"ada@example.com"_s, {}, QString(120, u's')), std::nullopt},
        {feedback(u"ada@example.com"_s, {}, QString(121, u's')), subject},
        {feedback(u"ada@example.com"_s, {}, u"Hi\u2028there"_s), subject},
        {feedback(u"ada@example.com"_s, {}, QString(119, u's') + family), std::nullopt},
        {feedback(u"ada@example.com"_s, {}, u"Hi"_s, u"  \n\r\n \t"_s), FeedbackMessageErrorCase::message},
        {feedback(u"ada@example.com"_s, {}, u"Hi"_s, u" "_s + QString(4000, u'm') + u"\n"_s), std::nullopt},
        {feedback(u"ada@example.com"_s, {}, u"Hi"_s, QString(4001, u'm')), FeedbackMessageErrorCase::message},
        {feedback(u"ada@example.com"_s, {}, u"Hi"_s, u"Line one\nLine two"_s), std::nullopt},
        // Half of an emoji, in each field, and the whole emoji.
        {feedback(u"ada@example.com"_s, u"Ada "_s + family.left(1)), brokenName},
        {feedback(u"ada@example.com"_s, {}, u"Hi "_s + family.left(1)), brokenSubject},
        {feedback(u"ada@example.com"_s, {}, u"Hi"_s, u"Great "_s + family.right(1) + u" app"_s), brokenMessage},
        // A name too long is told as such, whatever else it holds.
        {feedback(u"ada@example.com"_s, QString(81, u'n') + family.left(1)), name},
        {feedback(u"ada@example.com"_s, {}, u"Hi"_s, u"Great "_s + family.left(2) + u" app"_s), std::nullopt},
    };
    for (qsizetype index = 0; index < qsizetype(std::size(cases)); ++index)
        EXPECT_EQ(failure(cases[index].value), cases[index].expected) << index;
    EXPECT_EQ(feedback(u"ada@example.com"_s, u"  Ada  "_s).name(), u"Ada"_s);
}

TEST(FeedbackMessage, TheAddressRule)
{
    const QString label63 = QString(63, u'a');
    // 243 letters plus the 12 characters of @example.com make 255 bytes, a length that must be
    // refused.
    const QString long255 = QString(243, u'a') + u"@example.com"_s;
    ASSERT_EQ(long255.toUtf8().size(), 255);
    // U+212A and U+017F fold to the ASCII letters k and s, so a match that ignores case across
    // Unicode would let them through. A 64-letter label is refused here, while 63 letters pass
    // below.
    for (const QString& bad : {u""_s, u"ada lovelace@example.com"_s, long255, u"a@b"_s,
                               u"a@"_s + QString(64, u'a') + u".com"_s, u"a@-ab.com"_s, u"a@ab-.com"_s,
                               u"a@exämple.com"_s, u"a@example.\u212Aom"_s, u"a@\u017Fexample.com"_s})
        EXPECT_FALSE(FeedbackMessage::isValidEmailAddress(bad)) << bad.toStdString();
    for (const QString& good : {u"ADA@EXAMPLE.COM"_s, u"a@"_s + label63 + u".com"_s, u"a.b+c@x-y.example"_s})
        EXPECT_TRUE(FeedbackMessage::isValidEmailAddress(good)) << good.toStdString();
}

TEST(FeedbackMessage, BodyAndSubject)
{
    EXPECT_EQ(feedback().body(), u"Topic: Feedback\nReply to: ada@example.com\n\nThanks & bye"_s);
    // The name is trimmed before it is written, and app info that is present but empty adds no
    // separator block.
    EXPECT_EQ(feedback(u"ada@example.com"_s, u" Ada "_s, u"Hi"_s, u"Text"_s, QString()).body(),
              u"Topic: Feedback\nName: Ada\nReply to: ada@example.com\n\nText"_s);
    EXPECT_EQ(feedback(u"ada@example.com"_s, {}, u"Hi"_s, u"Text"_s, u"Scrivla 1.0\nLinux 6.1.0"_s).body(),
              u"Topic: Feedback\nReply to: ada@example.com\n\nText\n\n—\nScrivla 1.0\nLinux 6.1.0"_s);
    const FeedbackMessage problem(FeedbackTopic::problem, {}, u"ada@example.com"_s, u"Crash on start"_s, u"x"_s,
                                  std::nullopt);
    EXPECT_EQ(problem.emailSubject(), u"Scrivla · Report an issue: Crash on start"_s);
    // Raw values match by exact case, so the topic's label in the body is not accepted as one.
    EXPECT_FALSE(fromRawValue<FeedbackTopic>(u"Feedback"_s));
    EXPECT_EQ(fromRawValue<FeedbackTopic>(u"contact"_s), FeedbackTopic::contact);
}

TEST(FeedbackMessage, TheDraftURLCannotCarryExtraHeaders)
{
    const QUrl url = feedback().draftURL(u"help@example.com"_s);
    const QString text = QString::fromUtf8(url.toEncoded());
    EXPECT_TRUE(text.startsWith(u"mailto:help@example.com?subject=Scrivla%20%C2%B7%20Feedback%3A%20Hi&body="_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"%0A%0AThanks%20%26%20bye"_s));
    // A mailto reader takes a plus sign literally, so spaces have to be written as %20.
    EXPECT_FALSE(text.contains(u'+'));

    // Nine pairs of subject and body. Parsing the encoded link must give exactly two items and no
    // fragment: an unescaped & in the subject would add a third item, and an unescaped # would cut
    // the query short.
    for (const QString& subject : {u"Hi&cc=x@example.com"_s, u"Hi?bcc=x@example.com"_s, u"Hi#x"_s}) {
        for (const QString& body : {u"a?b"_s, u"a#b"_s, u"%0ABcc: x@example.com"_s}) {
            const QUrl draft = feedback(u"ada@example.com"_s, {}, subject, body).draftURL(u"help@example.com"_s);
            const std::optional<UrlComponents> parts = UrlComponents::parse(QString::fromUtf8(draft.toEncoded()));
            ASSERT_TRUE(parts);
            EXPECT_FALSE(parts->fragment);
            const std::vector<UrlQueryItem> items = parts->queryItems();
            ASSERT_EQ(items.size(), 2u);
            EXPECT_EQ(items[0].name, u"subject"_s);
            EXPECT_EQ(items[0].value, u"Scrivla · Feedback: "_s + subject);
            EXPECT_EQ(items[1].name, u"body"_s);
        }
    }

    using enum FeedbackMessageErrorCase;
    // Subject and recipient are both bad; the subject is the one reported.
    EXPECT_EQ(draftFailure(feedback(u"ada@example.com"_s, {}, {}), u"not an address"_s), subject);
    EXPECT_EQ(draftFailure(feedback(), u"not an address"_s), recipient);
    // Placed right after the scheme, the two slashes would start an authority part instead of an
    // address.
    EXPECT_EQ(draftFailure(feedback(), u"//x@example.com"_s), recipient);
    EXPECT_EQ(feedbackRecipientMessage(u"help@scrivla.example"_s),
              u"The contact address could not be opened. Copy your message and email help@scrivla.example."_s);
    EXPECT_EQ(feedbackRecipientMessage(QString()),
              u"The contact address could not be opened. Copy your message and send it by email."_s);
    EXPECT_EQ(userMessage(recipient), feedbackRecipientMessage(feedbackSupportAddress()));
    // A broken character is named as such, in the field that holds it.
    EXPECT_EQ(userMessage(brokenName), u"Your name holds a broken character (half of an emoji). Delete it and try again."_s);
    EXPECT_EQ(userMessage(brokenSubject),
              u"Your subject holds a broken character (half of an emoji). Delete it and try again."_s);
    EXPECT_EQ(userMessage(brokenMessage),
              u"Your message holds a broken character (half of an emoji). Delete it and try again."_s);
}

TEST(FeedbackMessage, PercentEncodingKeepsOnlyTheUnreservedSet)
{
    // The middle dot becomes two escapes, one for each of its UTF-8 bytes.
    EXPECT_EQ(percentEncoded(u"a b\n·-._~Z9"_s), u"a%20b%0A%C2%B7-._~Z9"_s);
    EXPECT_EQ(percentEncoded(u"a@b"_s, "@"), u"a@b"_s);
}

} // namespace
