/*
 * Pins the rule-based verdicts on single messages and the removal of greeting lines that comes
 * before them. A table drives the assessment directly with a given semantic score, so no word
 * vectors take part. The remaining tests work on the current text alone: fixed examples, a
 * comparison with a plainly written regular expression over thousands of generated bodies, and
 * inputs with very long runs of blanks. Those long inputs are also held to a time limit, because a
 * slow search could give up and leave a greeting in place.
 */
#include "ScrivlaCore/PreDraft/PreDraftClassifier.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Support/Text.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using C = PreDraftCategory;
using D = PreDraftDisposition;
using R = PreDraftReason;

// The defaults describe mail nobody has dealt with; changing any one of the three makes it
// handled.
struct Flags {
    bool unread = true;
    bool replied = false;
    bool junk = false;
};

// Holds the input and the expected verdict of one case. The expected defaults are the undecided
// verdict: review, uncertain, confidence 0.45 and no points. A row that names only a body
// therefore still makes a full claim, namely that no rule applies to it.
struct Row {
    const char* name;
    QString body;
    QString subject = u"Hello"_s;
    QString sender = u"Ada Example <ada@example.com>"_s;
    QString headers = u"From: ada@example.com\nSubject: Hello"_s;
    Flags flags = {};
    bool smartFiltering = true;
    QStringList exclusions = {};
    // The similarity normally worked out from word vectors, given here as a plain number so the
    // threshold can be hit exactly.
    double score = 0;
    // Expected.
    C category = C::uncertain;
    D disposition = D::review;
    R reason = R::uncertain;
    double confidence = 0.45;
    qint64 actionability = 0;
    qint64 urgency = 0;
    bool hasThreadHistory = false;
};

// Turns a row into an envelope and settings and calls the rules synchronously. Headers travel
// separately from the envelope, which is why a row can pair an ordinary sender with mailing-list
// headers.
PreDraftClassification assess(const Row& row)
{
    const InboxEnvelope envelope{.accountID = u"acc"_s, .id = 1, .receivedAt = QDateTime::currentDateTimeUtc(),
                                 .sender = row.sender, .subject = row.subject, .unread = row.flags.unread,
                                 .replied = row.flags.replied, .junk = row.flags.junk};
    PreDraftAutomationSettings settings;
    settings.smartFiltering = row.smartFiltering;
    settings.excludedSenders = row.exclusions;
    return PreDraftClassifier::assess(envelope, row.headers, row.body, settings, row.score);
}

// On its own this body earns a draft as a directed request at 0.9. Rows that reuse it and expect a
// skip therefore show that the sender, flag or header rule wins over the question.
const QString question = u"Could you send me the agenda for next week?"_s;
// An attribution line followed by quoted lines, one of which mentions a meeting. The quoted part
// can still colour the category: a question in front of it comes out as scheduling. It does not
// give a reason to reply, so a greeting plus this tail stays undecided.
const QString quoted = u"\n\nOn Mon, 3 Mar 2025 at 10:00, Bob <bob@example.com> wrote:\n> Let us set up a meeting on Tuesday.\n> Regards"_s;

} // namespace

TEST(PreDraftRules, RuleTable)
{
    // Ends in a question on purpose: with the word "unsubscribe" and three links, the marketing
    // rule must win over it. With two links and no question, a body stays undecided.
    const QString threeLinks = u"Big sale https://a.example https://b.example https://c.example unsubscribe here. Can you believe it?"_s;
    // Rows follow the order in which the rules take precedence. A no-reply address is skipped even
    // with smart filtering off, but a List-Id header then no longer matters and the mail gets a
    // draft at 0.5. A sender without an address is judged by its text, while a display name beside
    // a real address is ignored. Empty or purely quoted bodies drop to 0.35. The semantic score
    // counts only together with a soft phrase: 0.55 passes, 0.549 does not, and NaN fails because
    // comparisons with it are false.
    const std::vector<Row> rows{
        // 1: handled mail, whatever it asks.
        {.name = "read", .body = question, .flags = {.unread = false}, .category = C::noReply, .disposition = D::skip,
         .reason = R::handled, .confidence = 1.0},
        {.name = "replied", .body = question, .flags = {.replied = true}, .category = C::noReply,
         .disposition = D::skip, .reason = R::handled, .confidence = 1.0},
        {.name = "junk", .body = question, .flags = {.junk = true}, .category = C::noReply, .disposition = D::skip,
         .reason = R::handled, .confidence = 1.0},
        // 2
        {.name = "excluded", .body = question, .exclusions = {u"example.com"_s}, .category = C::noReply,
         .disposition = D::skip, .reason = R::excluded, .confidence = 1.0},
        // 3, also with filtering off; the display name alone does not count.
        {.name = "noreply address", .body = question, .sender = u"Shop <noreply@shop.example>"_s,
         .category = C::automated, .disposition = D::skip, .reason = R::noReplySender, .confidence = 1.0},
        {.name = "noreply, filtering off", .body = question, .sender = u"noreply@shop.example"_s,
         .smartFiltering = false, .category = C::automated, .disposition = D::skip, .reason = R::noReplySender,
         .confidence = 1.0},
        {.name = "Postmaster name, clean address", .body = question, .sender = u"Postmaster <ada@example.com>"_s,
         .category = C::information, .disposition = D::generate, .reason = R::directedRequest, .confidence = 0.9,
         .actionability = 85, .urgency = 15},
        {.name = "sender without address", .body = question, .sender = u"Postmaster"_s, .category = C::automated,
         .disposition = D::skip, .reason = R::noReplySender, .confidence = 1.0},
        // 4
        {.name = "filtering off with List-Id", .body = question, .headers = u"List-Id: <x.example>"_s,
         .smartFiltering = false, .category = C::requiresReply, .disposition = D::generate,
         .reason = R::filteringDisabled, .confidence = 0.5, .actionability = 45},
        // 5 and 6
        {.name = "List-Id", .body = question, .headers = u"From: a@x.org\nList-Id: <x.example>"_s,
         .category = C::newsletter, .disposition = D::skip, .reason = R::mailingList, .confidence = 0.99},
        {.name = "Precedence: BULK", .body = question, .headers = u"From: a@x.org\nPrecedence: BULK"_s,
         .category = C::newsletter, .disposition = D::skip, .reason = R::mailingList, .confidence = 0.99},
        {.name = "List-Unsubscribe", .body = question, .headers = u"From: a@x.org\r\nList-Unsubscribe: <u>"_s,
         .category = C::newsletter, .disposition = D::skip, .reason = R::mailingList, .confidence = 0.99},
        {.name = "Precedence first-class", .body = question, .headers = u"Precedence: first-class"_s,
         .category = C::information, .disposition = D::generate, .reason = R::directedRequest, .confidence = 0.9,
         .actionability = 85, .urgency = 15},
        {.name = "Auto-Submitted", .body = question, .headers = u"From: a@x.org\nAuto-Submitted: auto-replied"_s,
         .category = C::automated, .disposition = D::skip, .reason = R::automaticResponse, .confidence = 0.98},
        {.name = "folded Auto-Submitted", .body = question,
         .headers = u"Subject: hi\r\nAuto-Submitted:\r\n\tauto-generated"_s, .category = C::automated,
         .disposition = D::skip, .reason = R::automaticResponse, .confidence = 0.98},
        // 7
        {.name = "unsubscribe and three links", .body = threeLinks, .category = C::newsletter,
         .disposition = D::skip, .reason = R::marketing, .confidence = 0.95},
        {.name = "unsubscribe and two links",
         .body = u"Update https://a.example https://b.example unsubscribe below"_s},
        {.name = "unsubscribe with a newsletter subject", .body = u"Read on. Unsubscribe below."_s,
         .subject = u"Our weekly roundup"_s, .category = C::newsletter, .disposition = D::skip,
         .reason = R::marketing, .confidence = 0.95},
        // 8 to 11
        {.name = "explicit no reply", .body = u"Here are the slides. No reply needed."_s, .category = C::noReply,
         .disposition = D::skip, .reason = R::explicitNoReply, .confidence = 0.98},
        {.name = "receipt", .body = u"Payment received for order 1234."_s, .subject = u"Your receipt"_s,
         .category = C::receipt, .disposition = D::skip, .reason = R::transaction, .confidence = 0.93},
        {.name = "thanks, got it", .body = u"Thanks, got it"_s, .category = C::noReply, .disposition = D::skip,
         .reason = R::acknowledgement, .confidence = 0.95},
        {.name = "three-word thank-you", .body = u"Thank you Ada"_s, .category = C::noReply, .disposition = D::skip,
         .reason = R::acknowledgement, .confidence = 0.95},
        {.name = "thanks and a request", .body = u"Thanks! Could you send the invoice?"_s, .category = C::support,
         .disposition = D::generate, .reason = R::directedRequest, .confidence = 0.92, .actionability = 90,
         .urgency = 25},
        {.name = "empty body", .body = QString(), .confidence = 0.35},
        {.name = "greeting line and quoted mail", .body = u"Hi Ada,\n"_s + quoted,
         .hasThreadHistory = true}, // the sample is trimmed, so the greeting is its last line and stays
        {.name = "only quoted mail", .body = quoted.mid(2), .confidence = 0.35, .hasThreadHistory = true},
        // 12 to 16 in six languages.
        {.name = "problem with first person", .body = u"My order arrived damaged."_s, .category = C::complaint,
         .disposition = D::generate, .reason = R::reportedProblem, .confidence = 0.92, .actionability = 90,
         .urgency = 45},
        {.name = "problem without first person", .body = u"The parcel arrived damaged."_s},
        {.name = "urgent only in the subject", .body = u"My order arrived damaged."_s, .subject = u"URGENT"_s,
         .category = C::complaint, .disposition = D::generate, .reason = R::reportedProblem, .confidence = 0.92,
         .actionability = 90, .urgency = 95},
        {.name = "German problem in capitals", .body = u"Ich habe ein Problem: DAS GERÄT FUNKTIONIERT NICHT"_s,
         .category = C::complaint, .disposition = D::generate, .reason = R::reportedProblem, .confidence = 0.92,
         .actionability = 90, .urgency = 45},
        {.name = "German damaged in capitals", .body = u"Mein Paket ist BESCHÄDIGT angekommen."_s,
         .category = C::complaint, .disposition = D::generate, .reason = R::reportedProblem, .confidence = 0.92,
         .actionability = 90, .urgency = 45},
        {.name = "German directed request", .body = u"Können Sie mir den Termin bestätigen"_s,
         .category = C::scheduling, .disposition = D::generate, .reason = R::directedRequest, .confidence = 0.92,
         .actionability = 85, .urgency = 25},
        {.name = "French directed request", .body = u"Pourriez-vous m'envoyer la commande demain"_s,
         .category = C::support, .disposition = D::generate, .reason = R::directedRequest, .confidence = 0.92,
         .actionability = 90, .urgency = 25},
        {.name = "Spanish question", .body = u"¿Cuándo es la entrega prevista del paquete?"_s,
         .category = C::requiresReply, .disposition = D::generate, .reason = R::meaningfulQuestion,
         .confidence = 0.86, .actionability = 75, .urgency = 10},
        {.name = "Italian directed request", .body = u"Potresti mandarmi il file per oggi"_s,
         .category = C::requiresReply, .disposition = D::generate, .reason = R::directedRequest,
         .confidence = 0.86, .actionability = 75, .urgency = 10},
        {.name = "Czech directed request", .body = u"Prosím pošlete mi smlouvu"_s, .category = C::requiresReply,
         .disposition = D::generate, .reason = R::directedRequest, .confidence = 0.86, .actionability = 75,
         .urgency = 10},
        {.name = "three-word question", .body = u"Is that fine?"_s, .category = C::requiresReply,
         .disposition = D::generate, .reason = R::meaningfulQuestion, .confidence = 0.86, .actionability = 75,
         .urgency = 10},
        {.name = "two-word question", .body = u"Sounds fine?"_s},
        {.name = "question on information", .body = u"What is the delivery address?"_s,
         .category = C::information, .disposition = D::generate, .reason = R::directedRequest, .confidence = 0.9,
         .actionability = 85, .urgency = 15},
        {.name = "question on a specification", .body = u"What is the current specification?"_s,
         .category = C::information, .disposition = D::generate, .reason = R::directedRequest, .confidence = 0.9,
         .actionability = 85, .urgency = 15},
        {.name = "urgent information request", .body = u"Please confirm the address today."_s,
         .category = C::information, .disposition = D::generate, .reason = R::directedRequest, .confidence = 0.9,
         .actionability = 85, .urgency = 85},
        {.name = "meeting word only in the quoted tail", .body = u"Does that still work for you?"_s + quoted,
         .category = C::scheduling, .disposition = D::generate, .reason = R::meaningfulQuestion,
         .confidence = 0.92, .actionability = 85, .urgency = 25, .hasThreadHistory = true},
        // 17 and 18
        {.name = "soft request at 0.55", .body = u"I look forward to hearing your thoughts."_s, .score = 0.55,
         .category = C::requiresReply, .disposition = D::generate, .reason = R::semanticRequest, .confidence = 0.78,
         .actionability = 65, .urgency = 10},
        {.name = "soft request at 0.549", .body = u"I look forward to hearing your thoughts."_s, .score = 0.549},
        {.name = "soft request at NaN", .body = u"I look forward to hearing your thoughts."_s, .score = std::nan("")},
        {.name = "high score without a soft phrase", .body = u"Nice weather here."_s, .score = 0.9},
        // Greeting lines and thread history.
        {.name = "greeting as the last line is kept", .body = u"Hello there"_s},
        {.name = "new part and a sign-off", .body = u"Is the report ready yet?\n\nBest regards,\nBob Example"_s,
         .category = C::requiresReply, .disposition = D::generate, .reason = R::meaningfulQuestion,
         .confidence = 0.86, .actionability = 75, .urgency = 10, .hasThreadHistory = true},
        {.name = "CR LF line ends only", .body = u"Is the report ready yet?\r\nAnd the slides?\r\n"_s,
         .category = C::requiresReply, .disposition = D::generate, .reason = R::meaningfulQuestion,
         .confidence = 0.86, .actionability = 75, .urgency = 10},
    };
    // Fields are compared one at a time with the row's name attached, so a failure tells which
    // part of which verdict moved, and the remaining rows still run.
    for (const Row& row : rows) {
        const PreDraftClassification got = assess(row);
        EXPECT_EQ(got.category, row.category) << row.name;
        EXPECT_EQ(got.disposition, row.disposition) << row.name;
        EXPECT_EQ(got.reason, row.reason) << row.name;
        EXPECT_DOUBLE_EQ(got.confidence, row.confidence) << row.name;
        EXPECT_EQ(got.actionability, row.actionability) << row.name;
        EXPECT_EQ(got.urgency, row.urgency) << row.name;
        EXPECT_EQ(got.hasThreadHistory, row.hasThreadHistory) << row.name;
    }
}

// A greeting goes wherever its line stands, not just at the top, but it needs a line end after it.
// "Hello there" as the whole text has none and is kept. Blank lines on both sides of a removed
// greeting vanish too, while the line break that closes the previous sentence stays.
TEST(PreDraftRules, CurrentTextDropsGreetingLinesOnly)
{
    // Long enough that a search which starts over at each blank line would become very slow.
    const QString blank(20'000, u'\n');
    const struct {
        QString text;
        QString current;
    } cases[] = {
        {u"Dear Ms. O'Neil,\nPlease review.\n"_s, u"Please review."_s},
        {u"Please review.\nHi Bob!\nThanks"_s, u"Please review.\nThanks"_s},
        {u"Hello there"_s, u"Hello there"_s},
        // The blank lines before a greeting go with it, however many.
        {u"Please review.\n"_s + blank + u"Hi Bob!\nThanks"_s, u"Please review.\nThanks"_s},
        {u"Please review.\n \n\t\nHallo Eva\n\nThanks"_s, u"Please review.\nThanks"_s},
    };
    for (const auto& c : cases) {
        // Measured anew for each case, so one slow text cannot use up the allowance of another.
        const double before = test::cpuMilliseconds();
        // A search that gave up at its time limit would leave the greeting.
        EXPECT_EQ(PreDraftClassifier::currentText(c.text), c.current) << c.text.left(40).toStdString();
        // A generous ceiling that catches a search growing out of proportion; it is not a target
        // for normal speed.
        EXPECT_LT(test::cpuMilliseconds() - before, 2000);
    }
}

namespace {

// The greeting line as written, searched the plain way, on the same sample.
QString plainCurrentText(const QString& body)
{
    // The reference the real search is compared with. It matches at any line start, in any case,
    // and takes blank lines before the greeting. A name is 1 to 60 letters, spaces, dots,
    // apostrophes or hyphens, set off by tabs or spaces. The closing \s*\n demands a line end.
    // Blanks can belong to the separator, the name or the tail, so a failed match tries many
    // splits, which is bearable only on short bodies. Being static, it is built once for all of
    // them.
    static const Regex greeting(
        uR"((?im)^\s*(?:hello|hi|hey|dear|hallo|guten tag|bonjour|ciao|hola)(?:[\t ]+[\p{L} .'-]{1,60})?[,!]?\s*\n)"_s);
    // Trimming comes after the removal. Done earlier, it could take away the line end a greeting
    // needs in order to match.
    return text::trimmed(greeting.replaceAll(ReplyLanguage::sample(body, false), QString()));
}

} // namespace

// The hand-written bodies probe the limits of the pattern. A name of 60 letters with a comma is a
// greeting, one of 61 is not. With 59 letters, a space and a comma, the space counts as the
// sixtieth character and the line matches. With 60 letters there is no room for that space, and
// the comma behind it breaks the match. Likewise a tab inside a name or a digit in it keeps the
// line.
TEST(PreDraftRules, CurrentTextFindsTheGreetingsThePlainSearchFinds)
{
    // How blanks, a name and a comma may share a greeting's line.
    QList<QString> bodies{
        u"Hi  ,\nBody"_s,     u"Hi\t,\nBody"_s,      u"Hi \t,\nBody"_s,      u"Hi\t ,\nBody"_s,
        u"Hi ,\nBody"_s,      u"Hi \t \nBody"_s,     u"Hi\t\tAnna ,\nBody"_s, u"Hi Anna  !  \r\nBody"_s,
        u"Hi .-'\nBody"_s,    u"Hi\tAnna\tB,\nBody"_s, u"Hey 1,\nBody"_s,      u"Bob\r\nHi\n Hi"_s,
        u"Dear "_s + QString(60, u'a') + u",\nBody"_s, u"Dear "_s + QString(61, u'a') + u",\nBody"_s,
        u"Dear  "_s + QString(59, u'a') + u" ,\nBody"_s, u"Dear "_s + QString(60, u'a') + u" ,\nBody"_s,
    };
    // Fragments that make or nearly make a greeting line once joined. The no-break space and the
    // line separator are neither the tab nor the space that may precede a name, and "x1" has a
    // digit no name may contain.
    static const QString pieces[] = {u"Hi"_s,   u"hello"_s, u"DEAR"_s, u"guten tag"_s, u" "_s,    u"   "_s,
                                     u"\t"_s,   u"\n"_s,    u"\r\n"_s, u"\r"_s,       u","_s,     u"!"_s,
                                     u"Anna"_s, u"O'Neil"_s, u"-"_s,    u"."_s,         u"x1"_s,    u"\u00A0"_s,
                                     u"\u2028"_s, u"Ms. Lee"_s};
    // A fixed seed, and the standard prescribes this generator's output, so the same bodies come
    // up on each run and a failure can be repeated.
    std::mt19937 random(5);
    for (int body = 0; body < 5'000; ++body) {
        QString joined;
        // Between 0 and 23 pieces, so an empty body can occur too.
        for (int piece = int(random() % 24); piece > 0; --piece)
            joined += pieces[random() % std::size(pieces)];
        bodies.append(joined);
    }
    // Stops at the first difference. One printed body is enough to work from, whereas a broken
    // search could otherwise report thousands.
    for (const QString& body : bodies)
        ASSERT_EQ(PreDraftClassifier::currentText(body), plainCurrentText(body)) << body.toStdString();
}

// Guards the running time when a greeting word is followed by blanks but the line turns out to be
// no greeting. That is the costly case, because every way of dividing the blanks has to be ruled
// out.
TEST(PreDraftRules, AGreetingWordBeforeALongRunOfBlanksCostsNoMoreThanTheRun)
{
    // A search that gave up would leave the first greeting in place too.
    const QString opening = u"Hello Bob,\nCan you send the file?\n"_s;
    // The sizes climb from a few hundred to 50,000, so growth faster than the input shows up at
    // the last one.
    for (const qsizetype blanks : {qsizetype(400), qsizetype(1'000), qsizetype(50'000)}) {
        // The first tail could be a name and fails only for want of a line end. The second has a
        // name and a comma, then goes on with text.
        for (const QString& tail : {u"x"_s, u"Anna, can you send the file?"_s}) {
            const QString last = u"Hi"_s + QString(blanks, u' ') + tail;
            const double before = test::cpuMilliseconds();
            // The opening greeting is removed and the last line survives with all of its blanks,
            // as it has no line end.
            EXPECT_EQ(PreDraftClassifier::currentText(opening + last), u"Can you send the file?\n"_s + last)
                << blanks << " " << tail.toStdString();
            EXPECT_LT(test::cpuMilliseconds() - before, 2000);
        }
    }
    // Blanks of both kinds before a name still make a greeting line.
    const QString mixed = u"Hi"_s + QString(25'000, u'\t') + QString(25'000, u' ') + u"Anna,\nThe file, please."_s;
    // 25,000 tabs and 25,000 spaces separate the word from the name. The separator has no upper
    // length, unlike the name, so the whole line still goes.
    EXPECT_EQ(PreDraftClassifier::currentText(mixed), u"The file, please."_s);
}
