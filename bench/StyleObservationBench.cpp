/*
 * Times StyleObservation::analyze() on one sent mail in three shapes: a reply with signature and
 * quoted history, a long run of prose, and quoted lines alone. The benchmarks only build their
 * text; analyzeText() wraps it in a mail and runs the timed loop with analyzers made once
 * beforehand.
 */
#include "ScrivlaCore/Learning/StyleObservation.h"

#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"

#include <benchmark/benchmark.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed time instead of the clock keeps the dates the same in every run.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
const MailFolder sent{u"A1"_s, u"Work"_s, {u"ann@example.com"_s}, {u"Sent"_s}};

// Dates the mail one day before `now`, inside the year that analyzeText() asks for, and gives it
// the sender address listed in `sent`.
SentMailSample sample(QString text)
{
    return {1, now.addDays(-1), u"Ann <ann@example.com>"_s, std::move(text), {u"bob@example.org"_s}, u"Plans"_s,
            false, u"<m@example.com>"_s};
}

QString repeatedTo(const QString& unit, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += unit;
    text.truncate(length);
    return text;
}

void analyzeText(benchmark::State& state, const QString& text)
{
    const platform::IcuWordTokenizer words;
    const platform::IcuSentenceTokenizer sentences;
    const platform::Cld2LanguageRecognizer recognizer;
    const StyleAnalyzers analyzers{words, sentences, recognizer};
    const SentMailSample mail = sample(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(StyleObservation::analyze(mail, sent, HistoryWindow::year, now, analyzers));
    state.SetItemsProcessed(state.iterations());
}

// A typical sent reply: about 1,500 characters with quoted history and a signature.
void typicalReply(benchmark::State& state)
{
    const QString own = u"Hi Bob,\n\nThanks for sending the numbers so quickly. I went through them this morning and "
                        u"they look right to me, apart from the travel costs in March, which seem a little high. "
                        u"Could you check whether the hotel was booked twice?\n\nSounds good for Thursday, I'll bring "
                        u"the printed copies.\n\nBest,\nAnn\n"_s;
    const QString signature = u"Ann Example\nSales Lead, Example Ltd.\n+44 20 1234 5678\n\n"_s;
    // The 60 allows for the attribution line added below, which takes 58 units, so the whole mail
    // comes to 1,498. The quoted text may end in mid-line.
    const QString quoted = repeatedTo(u"> Here are the quarterly numbers, as promised. Let me know what you think.\n"_s,
                                      1'500 - own.size() - signature.size() - 60);
    analyzeText(state, own + signature + u"On Mon, 3 Jun 2024 at 09:12, Bob <bob@example.org> wrote:\n"_s + quoted);
}
BENCHMARK(typicalReply)->Unit(benchmark::kMicrosecond);

void longBody(benchmark::State& state)
{
    // One unbroken paragraph: the repeated sentence ends in a blank, not a line feed.
    analyzeText(state, repeatedTo(u"The meeting went well and we agreed on the next steps for the project. "_s, 30'000));
}
BENCHMARK(longBody)->Unit(benchmark::kMillisecond);

void quotedHistoryFirst(benchmark::State& state)
{
    // Every line starts with the quote mark, so the mail has no text outside the quotation.
    analyzeText(state, repeatedTo(u"> The meeting went well and we agreed on the next steps.\n"_s, 30'000));
}
BENCHMARK(quotedHistoryFirst)->Unit(benchmark::kMicrosecond);

} // namespace
