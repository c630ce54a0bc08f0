/*
 * Exercises the steps that turn a short local model's output into an email and then compare it
 * with the user's note. Composition decides on the opening and closing, joins the paragraphs under
 * a greeting, and can add German courtesy or swap in the greeting the prompt calls for. The checks
 * then look for facts lost from the note, claims added to it, and wording aimed at the wrong
 * person. Each check returns its findings as instructions in the draft's language, with an empty
 * list meaning nothing to correct. Many of them look past the greeting, so the blank line after it
 * is part of the format they depend on.
 */
#include "ScrivlaCore/PrivateAI/CompactLocalReplyPrompt.h"

#include "tests/support/LanguageFakes.h"
#include "tests/support/LocalReplyPromptFixture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;
namespace Compact = CompactLocalReplyPrompt;

namespace {

// Takes the data by value, so adding the length leaves the caller's map alone. A length already in
// the map is overwritten.
LocalReplyPrompt::Data withLength(const QString& length, LocalReplyPrompt::Data data = {})
{
    data[u"selected_length"_s] = length;
    return data;
}

} // namespace

TEST(CompactDraftComposition, MergesOrDropsTheOpeningAndAddsClosings)
{
    // The blank middle paragraph must vanish: the results below hold two paragraphs with a single
    // blank line between them.
    const QStringList paragraphs = {u"your order hasn't shipped yet."_s, u" "_s, u"It may go out next week."_s};
    // Has no final punctuation on purpose. Merging has to add a full stop and capitalize what
    // follows, giving "for the wait. Your order". Where the opening is dropped, "your order" keeps
    // its small letter after the greeting's comma.
    const QString opening = u"Thanks for checking in, and sorry for the wait"_s;
    const struct {
        const char* name;
        // The data decides how much is added around the paragraphs. A brief length, a direct tone
        // or a new outgoing email each drops the opening. For a detailed German reply, "Hast du"
        // in the source message selects the informal closing, and without such a message the
        // formal one is used.
        LocalReplyPrompt::Data data;
        QString language;
        // Beyond the settings, an opening is dropped for what it says: when it shares significant
        // words with the first paragraph, when both begin with thanks, or when it promises a later
        // answer. "Thanks, Sam!" stays before "Sam, it is done." because a shared name is not a
        // significant word.
        QString opening;
        QStringList paragraphs;
        QString closing;
        QString result;
    } cases[] = {
        {"brief drops both", withLength(u"Brief"_s), u"en"_s, opening, paragraphs, u"Bye."_s,
         u"Hi Sam,\n\nyour order hasn't shipped yet.\n\nIt may go out next week."_s},
        {"adaptive merges", withLength(u"As needed"_s), u"en"_s, opening, paragraphs, u"Bye."_s,
         u"Hi Sam,\n\nThanks for checking in, and sorry for the wait. Your order hasn't shipped yet.\n\nIt may go out "
         u"next week."_s},
        {"direct drops", withLength(u"As needed"_s, {{u"selected_tone"_s, u"Direct"_s}}), u"en"_s, opening,
         paragraphs, QString(), u"Hi Sam,\n\nyour order hasn't shipped yet.\n\nIt may go out next week."_s},
        {"new e-mail drops", {{u"composition_mode"_s, u"new outgoing email as the user"_s}}, u"en"_s, opening,
         paragraphs, QString(), u"Hi Sam,\n\nyour order hasn't shipped yet.\n\nIt may go out next week."_s},
        {"overlap drops", {}, u"en"_s, u"Your order: still waiting –"_s, {u"The order is still waiting."_s},
         QString(), u"Hi Sam,\n\nThe order is still waiting."_s},
        {"no significant words never overlaps", {}, u"en"_s, u"Thanks, Sam!"_s, {u"Sam, it is done."_s}, QString(),
         u"Hi Sam,\n\nThanks, Sam! Sam, it is done."_s},
        {"thanks prefix drops", {}, u"en"_s, u"Thanks!"_s, {u"Thank you for your patience."_s}, QString(),
         u"Hi Sam,\n\nThank you for your patience."_s},
        {"promise drops", {}, u"en"_s, u"We'll get back to you soon"_s, {u"it shipped."_s}, QString(),
         u"Hi Sam,\n\nit shipped."_s},
        {"detailed keeps a closing", withLength(u"Detailed"_s), u"en"_s, QString(), {u"it shipped."_s},
         u" See you soon. "_s, u"Hi Sam,\n\nit shipped.\n\nSee you soon."_s},
        {"detailed replaces a promise", withLength(u"Detailed"_s), u"en"_s, QString(), {u"it shipped."_s},
         u"I'll keep you posted."_s, u"Hi Sam,\n\nit shipped.\n\nPlease let me know if you have any questions."_s},
        {"detailed warm default", withLength(u"Detailed"_s, {{u"selected_tone"_s, u"Warm & friendly"_s}}), u"en"_s,
         QString(), {u"it shipped."_s}, QString(),
         u"Hi Sam,\n\nit shipped.\n\nLet me know if there's anything else I can help with."_s},
        {"detailed German du", withLength(u"Detailed"_s, {{u"source_email_and_thread"_s, u"Hast du Zeit?"_s}}),
         u"de"_s, QString(), {u"passt."_s}, QString(), u"Hi Sam,\n\npasst.\n\nMelde dich gern, wenn du Fragen hast."_s},
        {"detailed German Sie", withLength(u"Detailed"_s), u"de"_s, QString(), {u"passt."_s}, QString(),
         u"Hi Sam,\n\npasst.\n\nBei Fragen stehe ich Ihnen gern zur Verfügung."_s},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Compact::compose(u"Hi Sam"_s, entry.opening, entry.paragraphs, entry.closing,
                                   test::promptWith(entry.data, entry.language)),
                  entry.result)
            << entry.name;
}

TEST(CompactDraftComposition, AssemblesTheGreetingAndParagraphs)
{
    // A greeting the model repeated at the start of the first paragraph is cut, so the reader
    // doesn't see it twice. The empty paragraph is dropped too.
    EXPECT_EQ(Compact::assemble(u"Hi Sam"_s, {u"Hi Sam, thanks for your note."_s, QString()}),
              u"Hi Sam,\n\nthanks for your note."_s);
    // Later paragraphs get a capital while the first keeps its case, since it normally follows a
    // greeting that ends in a comma.
    EXPECT_EQ(Compact::assemble(QString(), {u"a"_s, u"b"_s}), u"a\n\nB"_s);
    // The comma inside the greeting goes and one remains at the end. A paragraph that was nothing
    // but the greeting disappears, and "danke." then counts as the first paragraph and keeps its
    // small letter.
    EXPECT_EQ(Compact::assemble(u"Hallo, Sam,"_s, {u"Hallo Sam,"_s, u"danke."_s}), u"Hallo Sam,\n\ndanke."_s);
    // The repeated greeting need not match the chosen one: "Dear Dr. Anna Lee," is removed under
    // "Hello," with its title and full name.
    EXPECT_EQ(Compact::assemble(u" Hello, "_s, {u"Dear Dr. Anna Lee, it left."_s}), u"Hello,\n\nit left."_s);
    // A first paragraph that opens with a greeting word but has no comma after it is kept as text.
    EXPECT_EQ(Compact::assemble(u"Hello Anna and Sam,"_s, {u"hello everyone"_s}),
              u"Hello Anna and Sam,\n\nhello everyone"_s);
}

TEST(CompactDraftComposition, AddsGermanCourtesy)
{
    const QString text = u"Hallo Sam,\n\nDienstag passt nicht."_s;
    // The thanks go in front of the first body sentence, in lower case because the greeting ends
    // in a comma. "Können Sie" in the source message selects the formal "Ihre".
    EXPECT_EQ(Compact::germanCourtesy(text, test::promptWith({{u"source_email_and_thread"_s, u"Können Sie kommen?"_s}})),
              u"Hallo Sam,\n\nvielen Dank für Ihre Nachricht. Dienstag passt nicht."_s);
    // "dienstag" now follows a full stop and gets its capital. The detailed length also adds a
    // closing, which uses the same informal address as the thanks.
    EXPECT_EQ(Compact::germanCourtesy(u"Hallo Sam,\n\ndienstag passt nicht."_s,
                                      test::promptWith(withLength(u"Detailed"_s, {{u"source_email_and_thread"_s, u"Hast du Zeit?"_s}}))),
              u"Hallo Sam,\n\ndanke für deine Nachricht. Dienstag passt nicht.\n\nMelde dich gern, wenn du Fragen hast."_s);
    // A draft that already says thanks gets no second one, though the detailed closing is still
    // added.
    EXPECT_EQ(Compact::germanCourtesy(u"Hallo Sam,\n\nDanke! Passt."_s, test::promptWith(withLength(u"Detailed"_s))),
              u"Hallo Sam,\n\nDanke! Passt.\n\nBei Fragen stehe ich Ihnen gern zur Verfügung."_s);
    // Without a greeting paragraph there is no place to insert the thanks, so the text comes back
    // as it was.
    EXPECT_EQ(Compact::germanCourtesy(u"Dienstag passt nicht."_s, test::promptWith({})), u"Dienstag passt nicht."_s);
    EXPECT_EQ(Compact::germanCourtesy(text, test::promptWith(withLength(u"Brief"_s))), text);
    // A new outgoing email answers nobody, so there is no message to give thanks for.
    EXPECT_EQ(Compact::germanCourtesy(text, test::promptWith({{u"composition_mode"_s, u"new outgoing email as the user"_s}})),
              text);
}

TEST(CompactDraftComposition, ReplacesTheGreetingByThePolicyGreeting)
{
    const LocalReplyPrompt sam = test::promptWith({{u"correspondent"_s, u"Sam Lee <sam@example.com>"_s}});
    EXPECT_EQ(Compact::policyGreeting(sam), u"Hi Sam,"_s);
    // The old greeting shares its line with the text. Replacing it keeps "thanks for the note."
    // and moves it to a paragraph of its own.
    EXPECT_EQ(Compact::replacingGreeting(u"Hi there, thanks for the note.\n\nSee you."_s, sam),
              u"Hi Sam,\n\nthanks for the note.\n\nSee you."_s);
    // The part before the comma runs to 67 characters, too long to be taken for a greeting.
    // Replacing it would delete real content, so the draft stays unchanged.
    const QString longFirst = u"Hello and welcome to a much longer first part than sixty characters, ok.\n\nSee you."_s;
    EXPECT_EQ(Compact::replacingGreeting(longFirst, sam), longFirst);
    // A short first line with a comma is not enough: it must also open like a greeting, or
    // "Thanks" would be lost here.
    EXPECT_EQ(Compact::replacingGreeting(u"Thanks, Sam.\n\nSee you."_s, sam), u"Thanks, Sam.\n\nSee you."_s);

    // No person and nothing formal: no policy greeting.
    EXPECT_EQ(Compact::policyGreeting(test::promptWith({})), std::nullopt);
    // With no policy greeting to put in, the draft keeps the one it has.
    EXPECT_EQ(Compact::replacingGreeting(u"Hi there,\n\nok"_s, test::promptWith({})), u"Hi there,\n\nok"_s);
    const LocalReplyPrompt formal = test::promptWith({{u"source_email_and_thread"_s, u"Sehr geehrte Damen und Herren,"_s}}, u"de"_s);
    // A formal salutation in the source message is enough for a neutral formal greeting, even
    // though no person is named.
    EXPECT_EQ(Compact::policyGreeting(formal), u"Guten Tag,"_s);
    // A formal tone chosen for a new email does not supply a greeting by itself.
    EXPECT_EQ(Compact::policyGreeting(test::promptWith({{u"selected_tone"_s, u"Formal"_s},
                                              {u"composition_mode"_s, u"new outgoing email as the user"_s}})),
              std::nullopt);
}

TEST(CompactDraftComposition, FindsInstructionsTheDraftCopied)
{
    const QString note = u"cant do tuesday. ask if wed works"_s;
    // The draft spells out "Wednesday" where the note has "wed", and the match must survive that
    // and the difference in case. What comes back is the note's wording, because the correction
    // quotes the note to the model.
    EXPECT_EQ(Compact::copiedInstructions(u"Ask if Wednesday works. Tuesday is bad."_s, note),
              QStringList{u"ask if wed works"_s});
    // Asking the question itself is what the note wanted, so this counts as carried out and not as
    // copied.
    EXPECT_EQ(Compact::copiedInstructions(u"Would Wednesday suit you?"_s, note), QStringList{});
    // The pronoun and the rest of the sentence differ, yet "Let me know" is still matched to "let
    // them know". A leading "Hi," does not hide it.
    EXPECT_EQ(Compact::copiedInstructions(u"Hi, Let me know what works."_s, u"let them know we are closed"_s),
              QStringList{u"let them know we are closed"_s});
    // The instruction starts in the middle of the note. It is cut out after ", and", and the
    // shorter "Please ask Sam" in the draft is enough to match it.
    EXPECT_EQ(Compact::copiedInstructions(u"Please ask Sam, ok."_s, u"it's late, and please ask Sam to wait"_s),
              QStringList{u"please ask Sam to wait"_s});
    // German works the same way: "und" is left out of the result, and "Bitte" in front of the
    // draft's verb does not prevent the match.
    EXPECT_EQ(Compact::copiedInstructions(u"Bitte frag Tom."_s, u"Paket ist da, und frag Tom nach der Adresse"_s),
              QStringList{u"frag Tom nach der Adresse"_s});
}

TEST(CompactDraftChecks, FindsWhatTheDraftGotWrong)
{
    const test::FixedRecognizer english({u"en"_s, {{u"en"_s, 0.9}}});
    const test::FixedRecognizer german({u"de"_s, {{u"de"_s, 0.9}}});
    // Picks the recognizer that agrees with the draft's language, so that a row fails for its
    // points and not for a language mismatch. The row about a note in another language calls the
    // check directly to create that mismatch.
    const auto points = [&](const QString& text, const QString& note, const QString& language) {
        return Compact::missingPoints(text, note, language, language == u"de" ? german : english);
    };

    // A space inside a number is ignored, so "4 471" satisfies "4471", and the full stop that ends
    // the sentence is not taken as part of "12.05".
    EXPECT_EQ(Compact::missingNumbers(u"Order 4 471 ships on 12.05."_s, u"Order 4471 ships on 12.05."_s),
              QStringList{});
    EXPECT_EQ(Compact::missingNumbers(u"Order 4471 ships soon."_s, u"Order 4471 ships on 12.05."_s),
              QStringList{u"12.05"_s});
    // A number repeated in the note is reported once. The order is that of text and not of size,
    // which puts "10" before "3:30" and "9".
    EXPECT_EQ(Compact::missingNumbers(u"None."_s, u"9 boxes, 10 items, 9 boxes, 3:30"_s),
              (QStringList{u"10"_s, u"3:30"_s, u"9"_s}));

    // Most findings come with a row where the same draft wording, or something close to it, is
    // allowed because the note says it. "We'll check it." is an added promise when the note says
    // "it shipped", but not when it says "we'll check". Keep such pairs together when a rule
    // changes.
    const struct {
        const char* name;
        // Third-person findings take the name from the greeting, or from the note when the
        // greeting has none, as with Lisa. "Sa(m" would be a broken pattern if the name went into
        // a regular expression unescaped. Rows named "no body" lack the blank line after the
        // greeting, so these checks have nothing to search and report nothing, while the promise
        // and apology checks read the whole text.
        QStringList issues;
        // Missing points are split at the note's comma, giving two findings for the supplier and
        // the parcel. Words match by stem, so "suppliers" covers "supplier", and a part with a
        // single important word is not reported. A negation in the note does not excuse a second
        // one: "isn't ready and not sent" against "isn't ready" is still a finding.
        QStringList expected;
    } cases[] = {
        {"perspective", Compact::perspectiveIssues(u"It is in your warehouse."_s, u"we have it in our warehouse"_s, u"en"_s),
         {u"\"your warehouse\" is wrong: in my note this is about us, not the other person."_s}},
        {"perspective, note says it", Compact::perspectiveIssues(u"It is in your warehouse."_s,
                                                                 u"we checked your warehouse"_s, u"en"_s),
         {}},
        {"both English rules",
         Compact::perspectiveIssues(u"You have received it. Stay with you."_s, u"we sent it, it stays with us"_s,
                                    u"en"_s),
         {u"\"You have received\" is wrong: in my note this is about us, not the other person."_s,
          u"\"with you\" is wrong: in my note this is about us, not the other person."_s}},
        {"German perspective", Compact::perspectiveIssues(u"Das liegt bei Ihnen."_s, u"liegt bei uns"_s, u"de"_s),
         {u"\"bei Ihnen\" ist falsch: laut meiner Notiz betrifft es uns, nicht die andere Person."_s}},
        {"third person, to", Compact::thirdPersonIssues(u"Hi Sam,\n\nI will send it to Sam tomorrow."_s, QString(),
                                                        u"en"_s),
         {u"Speak to Sam directly as \"you\", not about Sam in the third person."_s}},
        {"third person, will", Compact::thirdPersonIssues(u"Hi Sam,\n\nSam will get it."_s, QString(), u"en"_s),
         {u"Speak to Sam directly as \"you\", not about Sam in the third person."_s}},
        {"third person, possessive", Compact::thirdPersonIssues(u"Hi Sam,\n\nSam's parcel left."_s, QString(),
                                                                u"en"_s),
         {u"Speak to Sam directly as \"you\", not about Sam in the third person."_s}},
        {"told is fine", Compact::thirdPersonIssues(u"Hi Sam,\n\nI told Sam."_s, QString(), u"en"_s), {}},
        {"name from the note", Compact::thirdPersonIssues(u"Hallo,\n\nIch gebe es an Lisa weiter."_s,
                                                          u"ask Lisa for the address"_s, u"de"_s),
         {u"Sprich Lisa direkt an, nicht in der dritten Person."_s}},
        {"metacharacter in the name", Compact::thirdPersonIssues(u"Hi Sa(m,\n\nI wrote to Sa(m today."_s,
                                                                 QString(), u"en"_s),
         {u"Speak to Sa(m directly as \"you\", not about Sa(m in the third person."_s}},
        {"no body, no third person", Compact::thirdPersonIssues(u"Hi Sam, I wrote to Sam."_s, QString(), u"en"_s), {}},
        {"added promise", Compact::addedPromise(u"We'll check it."_s, u"it shipped"_s, u"en"_s),
         {u"Do not promise updates or follow-ups my note doesn't mention."_s}},
        {"promise in the note", Compact::addedPromise(u"We'll check it."_s, u"we'll check"_s, u"en"_s), {}},
        {"missing point", points(u"Hi,\n\nIt is late."_s, u"waiting on supplier, parcel leaves monday"_s, u"en"_s),
         {u"Include this point from my note: \"waiting on supplier\"."_s,
          u"Include this point from my note: \"parcel leaves monday\"."_s}},
        {"point matched by stem", points(u"Hi,\n\nOur suppliers are late."_s, u"waiting on supplier"_s, u"en"_s), {}},
        {"one important word", points(u"Hi,\n\nOk."_s, u"ask if wed works"_s, u"en"_s), {}},
        {"note in another language",
         Compact::missingPoints(u"Hallo,\n\nOk."_s, u"waiting on supplier"_s, u"de"_s, english), {}},
        {"German apology", Compact::missingApology(u"Hallo,\n\nNoch nicht verschickt."_s,
                                                   u"tut mir leid, noch nicht verschickt"_s, u"de"_s),
         {u"Entschuldige dich kurz, wie in meiner Notiz."_s}},
        {"apology present", Compact::missingApology(u"Sorry, not yet."_s, u"sorry, not yet"_s, u"en"_s), {}},
        {"completed action", Compact::addedCompletedAction(u"We have already refunded the order."_s,
                                                           u"order is late"_s, u"en"_s),
         {u"Do not say anything is already done unless my note says so."_s}},
        {"completed action in the note", Compact::addedCompletedAction(u"We have already refunded the order."_s,
                                                                       u"refund done"_s, u"en"_s),
         {}},
        {"German completed action", Compact::addedCompletedAction(u"Wir haben das Paket gestern versendet."_s,
                                                                  u"paket ist fertig"_s, u"de"_s),
         {u"Beschreibe nichts als bereits erledigt, was meine Notiz nicht als erledigt nennt."_s}},
        {"echoed message", Compact::echoedSentences(u"Hi,\n\nWhen will my blue parcel finally arrive here?"_s,
                                                    u"Hello. When will my blue parcel finally arrive here? Thanks"_s,
                                                    u"it ships"_s, u"en"_s),
         {u"Do not repeat their email; answer it with my note."_s}},
        {"ships against arrives", Compact::shippingBecameDelivery(u"It will arrive tomorrow."_s,
                                                                  u"it ships tomorrow"_s, u"en"_s),
         {u"Say it ships, not that it is delivered or arrives."_s}},
        {"note says it arrives", Compact::shippingBecameDelivery(u"It will arrive friday."_s,
                                                                 u"it ships tomorrow and arrives friday"_s, u"en"_s),
         {}},
        {"German Sie after a lower-case letter",
         Compact::wrongGermanAddress(u"Hallo Tom,\n\nkönnen Sie mir sagen"_s, u"Hast du Zeit?"_s, u"de"_s),
         {u"Sprich die Person mit du an, nicht mit Sie."_s}},
        {"greeting line not searched",
         Compact::wrongGermanAddress(u"Hallo, Sie,\n\nDanke."_s, u"Hast du Zeit?"_s, u"de"_s), {}},
        {"added negation", Compact::addedNegation(u"Hi,\n\nIt isn't ready and not sent."_s, u"it isn't ready"_s,
                                                  u"en"_s),
         {u"Do not add a negation my note doesn't have; keep the meaning exactly."_s}},
        {"no body, no echo",
         Compact::echoedSentences(u"When will my blue parcel finally arrive here?"_s,
                                  u"When will my blue parcel finally arrive here?"_s, u"it ships"_s, u"en"_s),
         {}},
        {"no body, no wrong address",
         Compact::wrongGermanAddress(u"Hallo Tom, können Sie mir sagen"_s, u"Hast du Zeit?"_s, u"de"_s), {}},
        {"no body, no negation", Compact::addedNegation(u"No, not sent."_s, u"sent"_s, u"en"_s), {}},
    };
    // The findings were already computed when the table was built, so this loop just compares them
    // and names the row that differs.
    for (const auto& entry : cases)
        EXPECT_EQ(entry.issues, entry.expected) << entry.name;
}

TEST(CompactDraftChecks, ListsTheIssuesInTheirFixedOrder)
{
    const test::FixedRecognizer english({u"en"_s, {{u"en"_s, 0.9}}});
    // One note sets off three checks at once: the draft leaves out the number, leaves out the
    // point containing it, and copies the instruction.
    const LocalReplyPrompt record = test::promptWith({}, u"en"_s, u"Order 4471 is late. ask if wed works"_s);
    const QString draft = u"Hi,\n\nAsk if Wednesday works."_s;
    // Lost numbers come first, then missing points, then copied instructions, and the comparison
    // fails if that order changes. "Order 4471 is late" leads to two findings, one for the number
    // and one for the point, while "ask if wed works" is reported just as copied and not also as
    // missing.
    EXPECT_EQ(Compact::contentIssues(draft, draft, record, english),
              (QStringList{u"Keep \"4471\" from my note."_s,
                           u"Include this point from my note: \"Order 4471 is late\"."_s,
                           u"Carry out \"ask if wed works\" in the email instead of copying it."_s}));
}
