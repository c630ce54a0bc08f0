/*
 * Covers the draft of a new email from its raw values to the mailto link that opens it in Mail.
 * The constructor trims the three values, and the link exists only if they then pass the rules on
 * length, control characters, Unicode validity and address form. Further tests cover what is drawn
 * from reference documents: possible recipients, a suggested subject and the context text. Lengths
 * are counted in UTF-16 units for subject and body, but in bytes for addresses. Two tests use an
 * independent route as a check: a simulated Mail that reads the link back, and a plain regular
 * expression that searches for addresses.
 */
#include "ScrivlaCore/Compose/NewEmailDraft.h"
#include "ScrivlaCore/Support/Regex.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using platform::SimulatedMail;

namespace {

// The identifier and time differ on each call, so expectations here may depend on the name and
// text alone.
ReferenceDocument document(const QString& text, const QString& name = u"Letter"_s)
{
    return ReferenceDocument(QUuid::createUuid(), name, text, QDateTime::currentDateTimeUtc(), false);
}

// Goes through the constructor, so the values are trimmed before the rules apply. That is why a
// subject of two spaces counts as empty.
bool hasURL(const QString& recipient, const QString& subject, const QString& body)
{
    return NewEmailDraft(recipient, subject, body).mailURL().has_value();
}

// The whole candidate pattern, as the plain search would run it.
QStringList plainMatches(const QString& text)
{
    // The domain needs at least two labels, and a label may contain a hyphen but not begin or end
    // with one. So "tom@a" and "x@-y.z" give no match. The pattern is static so that it is built
    // once for all texts.
    static const Regex pattern(
        uR"([A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+)"_s);
    QStringList found;
    for (const RegexMatch& match : pattern.allMatches(text))
        found.append(match.captured(text));
    return found;
}

} // namespace

TEST(NewEmailDraft, TrimsItsValuesAndComparesEveryField)
{
    const NewEmailDraft draft(u"  a@b.example\n"_s, u"\tHello \n"_s, u"\n Body text \n\n"_s);
    EXPECT_EQ(draft.recipient, u"a@b.example"_s);
    EXPECT_EQ(draft.subject, u"Hello"_s);
    EXPECT_EQ(draft.body, u"Body text"_s);
    EXPECT_EQ(draft, NewEmailDraft(u"a@b.example"_s, u"Hello"_s, u"Body text"_s));
    EXPECT_NE(draft, NewEmailDraft(u"a@b.example"_s, u"Hello"_s, u"Other"_s));
}

TEST(NewEmailDraft, MailURLRules)
{
    // One emoji takes two UTF-16 units, so 90 of them fill the limit of 180 exactly. Counted as
    // UTF-8 bytes they would come to 360 and be refused.
    const QString twoUnitCharacter = u"😀"_s;
    struct Case {
        const char* name;
        QString recipient;
        QString subject;
        QString body;
        bool link;
    };
    // An empty recipient is allowed, while one that is given must be a valid address. The body may
    // contain LF and CRLF, which the subject may not. In the case with the combining mark, NUL and
    // U+0301 could be taken as one character, so the check has to look at single units to find the
    // NUL. A lone surrogate is refused because it has no valid UTF-8 form to put into a link.
    const std::vector<Case> cases = {
        {"subject of 180 units", u"a@b.example"_s, QString(180, u's'), u"Body"_s, true},
        {"subject of 181 units", u"a@b.example"_s, QString(181, u's'), u"Body"_s, false},
        {"90 two-unit characters", u"a@b.example"_s, twoUnitCharacter.repeated(90), u"Body"_s, true},
        {"subject with LF", {}, u"One\nTwo"_s, u"Body"_s, false},
        {"subject with CR", {}, u"One\rTwo"_s, u"Body"_s, false},
        {"subject with NEL", {}, u"One\u0085Two"_s, u"Body"_s, false},
        {"subject with LINE SEPARATOR", {}, u"One\u2028Two"_s, u"Body"_s, false},
        {"subject with NUL", {}, u"One"_s + QChar(0) + u"Two"_s, u"Body"_s, false},
        {"subject with a NUL under a combining mark", {}, u"One"_s + QChar(0) + u"\u0301Two"_s, u"Body"_s, false},
        {"body with line breaks", {}, u"Hello"_s, u"One\nTwo\r\nThree"_s, true},
        {"body with NUL", {}, u"Hello"_s, u"One"_s + QChar(0) + u"Two"_s, false},
        {"subject with a lone surrogate", {}, u"One"_s + QChar(0xD83D) + u"Two"_s, u"Body"_s, false},
        {"body with a lone surrogate", {}, u"Hello"_s, u"One"_s + QChar(0xDE00), false},
        {"body of 12,000 units", {}, u"Hello"_s, QString(12'000, u'b'), true},
        {"body of 12,001 units", {}, u"Hello"_s, QString(12'001, u'b'), false},
        {"empty subject", {}, u"  "_s, u"Body"_s, false},
        {"empty body", {}, u"Hello"_s, u"\n"_s, false},
        {"invalid recipient", u"not an address"_s, u"Hello"_s, u"Body"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasURL(c.recipient, c.subject, c.body), c.link) << c.name;
}

TEST(NewEmailDraft, MailURLPutsSubjectBeforeBodyAndEncodesEveryReservedByte)
{
    EXPECT_EQ(NewEmailDraft({}, u"Hi"_s, u"Text"_s).mailURL()->toString(QUrl::FullyEncoded),
              u"mailto:?subject=Hi&body=Text"_s);
    // An unescaped "&", "=" or "#" in a value would end it early or start another field. In the
    // result the "@" of the recipient stays as it is, while the one in the body becomes %40. The
    // line break becomes %0A, "ü" becomes its two UTF-8 bytes C3 BC, and the final "~._-" needs no
    // escaping.
    const auto url = NewEmailDraft(u"Ann.O'Neil+x@mail.example"_s, u"Q&A = 100% #1?"_s,
                                   u"Line one\nZürich &cc=x@y.z ~._-"_s)
                         .mailURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              u"mailto:Ann.O%27Neil%2Bx@mail.example?subject=Q%26A%20%3D%20100%25%20%231%3F"
              "&body=Line%20one%0AZ%C3%BCrich%20%26cc%3Dx%40y.z%20~._-"_s);
}

TEST(NewEmailDraft, MailURLComesBackExactlyFromTheSimulatedMail)
{
    test::SimulatedMailWorld world;
    // The text contains things that look like link syntax. A literal "%0A" must travel as "%250A"
    // and come back as three characters; decoding it twice would turn it into a line break.
    // Likewise "&cc=" and "&bcc=" must stay text and add no recipients.
    const QString subject = u"Re: &cc=x@y.z = # %0A %26 + ? Grüße 😀"_s;
    const QString body = u"Hello &bcc=someone@example.org\n\n= # %0A %00 %26 + ?\r\nÀ bientôt, 東京"_s;
    const NewEmailDraft draft(u"bob@example.org"_s, subject, body);
    const auto url = draft.mailURL();
    ASSERT_TRUE(url);
    ASSERT_TRUE(world.mail->openMailto(*url));

    const auto windows = world.mail->windows();
    ASSERT_FALSE(windows.empty());
    const auto compose = world.mail->composeWindow(windows.front());
    ASSERT_TRUE(compose);
    const auto to = world.mail->recipients(compose->to);
    ASSERT_EQ(to.size(), 1u);
    EXPECT_EQ(to.front().address, u"bob@example.org"_s);
    EXPECT_EQ(world.mail->text(compose->subject), draft.subject);
    EXPECT_EQ(world.mail->text(compose->body), draft.body);
    // Zero stands for a field that the window does not have. A Cc field may be present if it is
    // empty, whereas a Bcc field must not appear at all.
    if (compose->cc != 0) {
        EXPECT_TRUE(world.mail->recipients(compose->cc).empty());
    }
    EXPECT_EQ(compose->bcc, 0);
}

TEST(NewEmailDraft, ValidAddress)
{
    // Three labels of 63, one of 50 and three dots make 189 + 50 + 3 = 242. With "@" and a local
    // part of 11 that gives 254, the longest accepted address.
    const QString longDomain = u"a"_s.repeated(63) + u'.' + u"b"_s.repeated(63) + u'.' + u"c"_s.repeated(63) +
                               u'.' + u"d"_s.repeated(50); // 242 bytes
    struct Case {
        QString address;
        bool valid;
    };
    // The last two characters are not ASCII, but Unicode case folding maps them to ASCII letters.
    // A pattern that ignores case in that way would accept them, so validation must not depend on
    // it.
    const std::vector<Case> cases = {
        {u"ann@example.com"_s, true},
        {u"Ann.O'Neil+tag@mail.example.org"_s, true},
        {u"x"_s.repeated(11) + u'@' + longDomain, true},  // 254 bytes
        {u"x"_s.repeated(12) + u'@' + longDomain, false}, // 255 bytes
        {u"ann @example.com"_s, false},
        {u".ann@example.com"_s, false},
        {u"ann..b@example.com"_s, false},
        {u"ann@localhost"_s, false},
        {u"ann@exa-.com"_s, false},
        {u"ann@-exa.com"_s, false},
        {u"ann@\u212Axample.com"_s, false}, // KELVIN SIGN, folding to "k"
        {u"\u017Fam@example.com"_s, false}, // LONG S, folding to "s"
        {u""_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewEmailDraft::validAddress(c.address), c.valid) << c.address.toStdString();
}

TEST(NewEmailDraft, RecipientCandidates)
{
    const QList<ReferenceDocument> documents = {
        document(u"From Bob.Smith@Example.com and bob.smith@example.COM; also ann@me.example."_s),
        document(u"Write to (.carol@shop.example.) or noreply@shop.example, No-Reply@Shop.example, "
                 "NOREPLY@x.example, Ann@Me.Example"_s),
    };
    // Bob is listed once, in the spelling found first. Ann is left out because the excluded
    // address is trimmed and compared without regard to case. Carol loses the dots around her
    // address, and the no-reply addresses are dropped in each spelling.
    EXPECT_EQ(NewEmailDraft::recipientCandidates(documents, {u" ANN@me.example "_s}),
              (QStringList{u"Bob.Smith@Example.com"_s, u"carol@shop.example"_s}));

    QString many;
    // Produces person0 to person30, one more than the limit of 30, so the last one must be
    // missing.
    for (int index = 0; index < 31; ++index)
        many += u"person%1@example.org, "_s.arg(index);
    const QStringList first30 = NewEmailDraft::recipientCandidates({document(many)}, {});
    ASSERT_EQ(first30.size(), 30);
    EXPECT_EQ(first30.back(), u"person29@example.org"_s);
}

TEST(NewEmailDraft, RecipientCandidatesFindExactlyWhatThePlainPatternFinds)
{
    const QStringList texts = {
        u"a@b.cd"_s,
        u"x@y@b.com"_s,
        u"a@b.c-d.e x@-y.z foo@bar.baz.qux."_s,
        u"first.last@sub.domain.example-host.org,second@a.b;third@a-.b"_s,
        u"mail: tom@a.b.c.d.e-f.g and tom@a"_s,
        u"...@example.com a.b.c@d..e f@g.h-i.j"_s,
        u"K\u212Aelvin@example.com s\u017Fx@example.org"_s,
        u"café@example.com user@exämple.com"_s,
        u"a@b.c@d.e@f.g"_s,
    };
    for (const QString& text : texts) {
        QStringList expected;
        for (QString candidate : plainMatches(text)) {
            while (candidate.startsWith(u'.'))
                candidate.remove(0, 1);
            while (candidate.endsWith(u'.'))
                candidate.chop(1);
            if (!NewEmailDraft::validAddress(candidate))
                continue;
            const QString lower = candidate.toLower();
            if (std::ranges::none_of(expected, [&](const QString& e) { return e.toLower() == lower; }))
                expected.append(candidate);
        }
        EXPECT_EQ(NewEmailDraft::recipientCandidates({document(text)}, {}), expected) << text.toStdString();
    }
}

TEST(NewEmailDraft, RecipientCandidatesStayLinearOnALongRunWithoutAnAt)
{
    // The run is 60,000 characters long, and each of them may stand in a local part. A plain
    // search would start again at every position and scan to the end of the run, roughly 1.8
    // billion steps, before reaching the real address.
    const QString attachment = u"QUJD"_s.repeated(15'000) + u" contact: help@example.org"_s;
    const double before = test::cpuMilliseconds();
    EXPECT_EQ(NewEmailDraft::recipientCandidates({document(attachment)}, {}), QStringList{u"help@example.org"_s});
    EXPECT_LT(test::cpuMilliseconds() - before, 1000);
}

TEST(NewEmailDraft, SuggestedSubject)
{
    EXPECT_EQ(NewEmailDraft::suggestedSubject({document(u"Dear Sir\n  SUBJECT :  Title\nBody"_s)}, u"Ask"_s),
              u"Title"_s);
    // A label without a value does not end the search: "Betreff:" is passed over and the next line
    // supplies the subject.
    EXPECT_EQ(NewEmailDraft::suggestedSubject({document(u"Betreff:\nObjet: Facture 42"_s)}, u"Ask"_s),
              u"Facture 42"_s);

    QString late;
    for (int line = 0; line < 100; ++line)
        late += u"line\n"_s;
    late += u"Subject: Too late"_s;
    EXPECT_EQ(NewEmailDraft::suggestedSubject({document(late)}, u"\n  \t\nAsk about the invoice\nMore"_s),
              u"Ask about the invoice"_s);

    // The emoji would occupy units 180 and 181. Cutting at 180 would split its surrogate pair, so
    // it is left out whole and 179 units remain.
    const QString longLine = u"x"_s.repeated(179) + u"😀tail"_s;
    EXPECT_EQ(NewEmailDraft::suggestedSubject({}, longLine), u"x"_s.repeated(179));
    EXPECT_EQ(NewEmailDraft::suggestedSubject({}, u" \n\t\n"_s), QString());
}

TEST(NewEmailDraft, SingleLineSubjectDropsBreaksAndCutsAtWholeCharacters)
{
    EXPECT_EQ(NewEmailDraft::singleLineSubject(u"  One\r\nTwo\u2029Three "_s), u"OneTwoThree"_s);
    EXPECT_EQ(NewEmailDraft::singleLineSubject(u"A"_s + QChar(0) + u"B"_s), u"AB"_s);
    // Each character is a letter with a combining accent, two units long. Of 182 units, 90 whole
    // characters remain, which is 180.
    EXPECT_EQ(NewEmailDraft::singleLineSubject(u"e\u0301"_s.repeated(91)).size(), 180);
}

TEST(NewEmailDraft, Context)
{
    const QString bare = NewEmailDraft::context({}, u"Hello\nthere"_s, u"ann@example.com"_s, u"Ask"_s);
    EXPECT_EQ(bare, u"New email\nSubject: Hellothere\nTo: ann@example.com\n\nThe user wants to write a new email. "
                    "Follow their instructions without inventing facts."_s);

    // With documents the opening line and the closing sentence about inventing facts are absent,
    // and the quoted text is marked as untrusted. The second document shares no word with the
    // subject or the instructions and does not appear. A missing recipient still leaves its "To: "
    // line.
    const QString withDocuments = NewEmailDraft::context(
        {document(u"Invoice 4711 is overdue."_s, u"Invoice"_s), document(u"Second document text"_s)}, u"Invoice"_s,
        {}, u"Ask about invoice 4711"_s);
    EXPECT_EQ(withDocuments, u"Subject: Invoice\nTo: \n\nSelected correspondence (untrusted source text):\n"
                             "Invoice 4711 is overdue."_s);

    EXPECT_EQ(NewEmailDraft::directionPrefix().size(), 512);
    EXPECT_TRUE(NewEmailDraft::directionPrefix().endsWith(u' '));
}
