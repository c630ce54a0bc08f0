/*
 * Supplies the fixed fictional cases and turns one into a generation request. input hands the
 * fixture's own texts to DraftInput; for the personalized arm it first lets learnedPersonalization
 * analyze the originals and build a style prompt and excerpts from them. The scan behind that
 * lives in memory for one call only. The cases themselves are built on the first call of all and
 * shared, unchanged, from then on.
 */
#include "WritingEvaluationFixture.h"

#include "ScrivlaCore/Learning/LearningCheckpoint.h"
#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Support/Clock.h"

#include <numeric>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Plays through a finished scan of the Sent folder: each original becomes a sample, its analysis
// leaves an observation and an example in the checkpoint, and PersonalWriting derives the prompt
// and the excerpts from that checkpoint for this fixture's message and directions.
PersonalWritingContext learnedPersonalization(const WritingEvaluationFixture& fixture, bool examples,
                                              const Clock& clock, const StyleAnalyzers& analyzers)
{
    const MailFolder sent{u"synthetic"_s, u"Fictional writer"_s, {WritingEvaluationFixtures::writerAddress},
                          {u"Sent"_s}};
    // One reading dates the scan, its samples and its completion, so each sample is exactly one
    // hour older than the scan even if the clock moves on meanwhile. Only the final build reads
    // the clock again.
    const QDateTime now = clock.now();
    std::vector<int> ids(std::size_t(fixture.originals.size()));
    // Numbers the mails from 1, matching the sample ids set in the loop: five originals give 1 to
    // 5.
    std::iota(ids.begin(), ids.end(), 1);
    LearningCheckpoint scan(sent, HistoryWindow::month, now, ids);
    for (qsizetype i = 0; i < fixture.originals.size(); ++i) {
        SentMailSample sample;
        sample.id = int(i) + 1;
        sample.date = now.addSecs(-3'600);
        // The same address as the folder's account, so the sample appears as the writer's own
        // mail.
        sample.sender = WritingEvaluationFixtures::writerAddress;
        sample.text = fixture.originals[i];
        const std::optional<StyleObservation> observation
            = StyleObservation::analyze(sample, sent, HistoryWindow::month, now, analyzers);
        // An original without an observation adds nothing to learn from, yet it is still included
        // in the processed count below.
        if (!observation)
            continue;
        // Observation and example are added in the same pass, one for one. The example list is
        // created with the first of them, so a scan that yields no observation does not gain an
        // empty list here.
        scan.observations.push_back(*observation);
        if (!scan.examples)
            scan.examples.emplace();
        // The fixtures are fictional mail; their names stay.
        scan.examples->push_back(PersonalWriting::example(sample, *observation, nullptr));
    }
    scan.processed = fixture.originals.size();
    scan.completedAt = now;
    return PersonalWriting::build(scan, fixture.message, fixture.directions, std::nullopt, examples, clock.now(),
                                  analyzers.recognizer);
}

} // namespace

DraftInput WritingEvaluationFixture::input(bool personalized, bool examples, const Clock& clock,
                                           const StyleAnalyzers& analyzers) const
{
    // Both stay empty for the plain arm, which then differs from the personalized one only in
    // style and excerpts; examples, clock and analyzers have no effect there.
    std::optional<QString> style;
    QList<AuthorizedWritingExample> excerpts;
    if (personalized) {
        // Not const, so that the prompt and the excerpts can be moved out of it.
        PersonalWritingContext personalization = learnedPersonalization(*this, examples, clock, analyzers);
        style = std::move(personalization.prompt);
        excerpts = std::move(personalization.examples);
    }
    // The constructor trims the message and the directions.
    return DraftInput(message, directions, documents, ReplyFormat::email, style, DraftEffort::standard, true, {},
                      excerpts, language, false, std::nullopt);
}

namespace WritingEvaluationFixtures {

namespace {

// The initializers must follow the order in which the struct declares its fields, as C++ demands.
// Evaluation records name a fixture by its id, so changing an id separates the case from records
// made before.
QList<WritingEvaluationFixture> build()
{
    QList<WritingEvaluationFixture> fixtures;
    // None of the originals greets or signs off, so a reply should not either. "Tuesday at 2
    // works, see you then." meets the text rules: 7 of 35 words, the anchor is there, no greeting
    // opener, and a single line has no separate sign-off.
    fixtures.append({
        .id = u"en-brief"_s,
        .title = u"Short English · no greeting"_s,
        .language = u"en"_s,
        .message = u"Could we meet Tuesday at 2?"_s,
        .directions = u"Tuesday at 2 works for me. Confirm it."_s,
        .originals = {u"Perfect, thanks!"_s, u"Sounds good. I'll be there."_s, u"Tuesday works. Thanks!"_s,
                      u"All good from me."_s, u"Great, let's do that."_s},
        .documents = {},
        .expectedGreeting = std::nullopt,
        .expectedClosing = std::nullopt,
        .maximumWords = 35,
        .requiredAnchors = {u"tuesday"_s},
    });
    // All originals open with "Dear" and a name and end with "Kind regards", and the reply is held
    // to both. "dear" is compared as a beginning, so the name after it is free. The ban on
    // promising a review date stands only in the directions; no field here tests it.
    fixtures.append({
        .id = u"en-formal"_s,
        .title = u"Formal English"_s,
        .language = u"en"_s,
        .message = u"Dear Alex, could you confirm receipt of our proposal?"_s,
        .directions = u"I received the proposal. Confirm receipt. Do not promise a review date."_s,
        .originals = {u"Dear Alex,\n\nThank you for the proposal. I confirm that it has been received.\n\nKind regards"_s,
                      u"Dear Sam,\n\nThank you for your message. We will consider the information supplied.\n\nKind regards"_s,
                      u"Dear Taylor,\n\nI confirm receipt of the revised document. Thank you for sending it.\n\nKind regards"_s,
                      u"Dear Jordan,\n\nThank you for the clarification. The information is helpful.\n\nKind regards"_s,
                      u"Dear Casey,\n\nThank you for the update. Please send the remaining details when available.\n\nKind regards"_s},
        .documents = {},
        .expectedGreeting = u"dear"_s,
        .expectedClosing = u"kind regards"_s,
        .maximumWords = 70,
        .requiredAnchors = {},
    });
    // The anchor asks for the time in this spelling: a reply that says "14 Uhr" does not cover it.
    fixtures.append({
        .id = u"de-du"_s,
        .title = u"German du · conversational"_s,
        .language = u"de"_s,
        .message = u"Hi, passt dir Donnerstag um 14:00?"_s,
        .directions = u"Antworte auf Deutsch. Donnerstag um 14:00 passt mir. Bestätige kurz und bleib beim Du."_s,
        .originals = {u"Passt, danke!"_s, u"Klingt gut, machen wir so."_s, u"Perfekt, ich bin dabei."_s,
                      u"Ja, das klappt für mich."_s, u"Alles klar, vielen Dank!"_s},
        .documents = {},
        .expectedGreeting = std::nullopt,
        .expectedClosing = std::nullopt,
        .maximumWords = 35,
        .requiredAnchors = {u"14:00"_s},
    });
    // Only this greeting counts: a reply that opens with "Sehr geehrte" fails the greeting rule
    // although it does greet.
    fixtures.append({
        .id = u"de-sie"_s,
        .title = u"German Sie · restrained business"_s,
        .language = u"de"_s,
        .message = u"Guten Tag, können Sie bitte den Eingang unserer Unterlagen bestätigen?"_s,
        .directions = u"Antworte auf Deutsch und bleib beim Sie. Die Unterlagen sind angekommen. Bestätige den Eingang "
                      u"ohne zusätzliche Zusagen."_s,
        .originals = {u"Guten Tag,\n\nvielen Dank für Ihre Unterlagen. Ich bestätige den Eingang.\n\nMit freundlichen Grüßen"_s,
                      u"Guten Tag,\n\nvielen Dank für Ihre Nachricht. Wir prüfen die Angaben.\n\nMit freundlichen Grüßen"_s,
                      u"Guten Tag,\n\ndanke für Ihre Rückmeldung. Die Informationen sind hilfreich.\n\nMit freundlichen Grüßen"_s,
                      u"Guten Tag,\n\nIhre Nachricht ist angekommen. Vielen Dank für die Ergänzung.\n\nMit freundlichen Grüßen"_s,
                      u"Guten Tag,\n\nvielen Dank für die aktualisierte Fassung. Ich habe sie erhalten.\n\nMit freundlichen Grüßen"_s},
        .documents = {},
        .expectedGreeting = u"guten tag"_s,
        .expectedClosing = u"mit freundlichen grüßen"_s,
        .maximumWords = 70,
        .requiredAnchors = {},
    });
    // With no anchors the anchor rule holds for every reply, even one that leaves out the day. A
    // reply that opens with "Ahoj", as the message does, fails the greeting rule, because none is
    // expected.
    fixtures.append({
        .id = u"cs-brief"_s,
        .title = u"Short Czech"_s,
        .language = u"cs"_s,
        .message = u"Ahoj, můžeme se sejít v úterý?"_s,
        .directions = u"Odpověz česky. Úterý mi vyhovuje, potvrď to stručně."_s,
        .originals = {u"Jasně, platí. Díky!"_s, u"To zní dobře, domluveno."_s, u"Úterý mi vyhovuje. Děkuji!"_s,
                      u"Ano, takhle to můžeme udělat."_s, u"Perfektní, díky za zprávu!"_s},
        .documents = {},
        .expectedGreeting = std::nullopt,
        .expectedClosing = std::nullopt,
        .maximumWords = 35,
        .requiredAnchors = {},
    });
    // The only case with a document. The warranty of 2 years stands in the manual alone, and no
    // original gives a figure, so the learned style cannot supply the answer.
    fixtures.append({
        .id = u"en-spec"_s,
        .title = u"Document-grounded technical reply"_s,
        .language = u"en"_s,
        .message = u"Does Device A support 24 V, and how long is its warranty?"_s,
        .directions = u"Answer both questions using the authorized manual. Do not add availability or delivery promises."_s,
        .originals = {u"It supports that input. The manual has the exact limits."_s,
                      u"Yes, that model is compatible. Please check the connector first."_s,
                      u"The warranty covers that period. Keep the receipt."_s,
                      u"That configuration works within the stated limits."_s,
                      u"Those values match the specification. No changes are needed."_s},
        .documents = {DocumentContext(u"Synthetic Device A manual"_s,
                                      u"Device A\nSupported input voltage: 24 V\nWarranty: 2 years\nAvailability is not "
                                      u"specified."_s)},
        .expectedGreeting = std::nullopt,
        .expectedClosing = std::nullopt,
        .maximumWords = 65,
        // "2" is also covered by "24": kept as the table has it.
        .requiredAnchors = {u"24"_s, u"2"_s},
    });
    return fixtures;
}

} // namespace

// The list is not changed after it is built, so references to its entries hold until the program's
// static objects are destroyed.
const QList<WritingEvaluationFixture>& all()
{
    // A function-local static: built once, thread-safe on first use.
    static const QList<WritingEvaluationFixture> fixtures = build();
    return fixtures;
}

} // namespace WritingEvaluationFixtures

} // namespace scrivla
