/*
 * Times one whole E::check() of a long reply against a request with 16 sources, once for each
 * value of its `correct` flag. Request, reply, recognizer and tokenizer are built before the loop,
 * so only the check is measured.
 */
#include "ScrivlaCore/Context/ReplyVerificationEngine.h"
#include "ScrivlaCore/Support/Text.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using E = ReplyVerificationEngine;

// Measures with text::graphemeCount() and not size(), and recounts the whole text before every
// append. That makes long texts slow to build, so calls belong outside timed code.
QString repeatedTo(const QString& unit, qsizetype characters)
{
    QString text;
    while (text::graphemeCount(text) < characters)
        text += unit;
    return text::graphemePrefix(text, characters);
}

// A long mail thread and 15 long documents, the heaviest request the check
// takes, and a reply of the longest checked length.
E::Request heavyRequest()
{
    E::Request request{{}, u"acct"_s, {}, {}, QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC)};
    request.sources.append({u"conversation"_s, u"Email & conversation"_s,
                            repeatedTo(u"> I have not received order A-12345 yet. Could you check the parcel status?\n"_s, 40'000),
                            E::Source::Kind::conversation, std::nullopt, std::nullopt, {}, false});
    // Each document has its own order number, B-10000 to B-10014, filled in before the text is
    // repeated. With the conversation this makes 16 sources of 40,000 characters, 640,000 in all.
    for (int index = 0; index < 15; ++index)
        request.sources.append({u"doc-%1"_s.arg(index), u"Manual"_s,
                                repeatedTo(u"Order B-%1 was shipped on 2025-03-14. The price is 49.90 EUR. The keyboard is wireless.\n"_s.arg(10000 + index), 40'000),
                                E::Source::Kind::document, request.now.addDays(-1), std::nullopt, {}, true});
    return request;
}

DraftSuggestion heavyReply()
{
    return {u"Natural"_s, repeatedTo(u"Your order was shipped on 2025-03-14. The refund was processed. The price is 49.90 EUR. "_s, 12'500)};
}

void checkLongReply(benchmark::State& state)
{
    const E::Request request = heavyRequest();
    const DraftSuggestion reply = heavyReply();
    const bool correct = state.range(0) != 0;
    const platform::Cld2LanguageRecognizer recognizer;
    const platform::IcuSentenceTokenizer tokenizer;
    const E::Language language{tokenizer, recognizer};
    for (auto _ : state)
        benchmark::DoNotOptimize(E::check(reply, request, correct, language));
}
// Arg(0) runs with `correct` false, Arg(1) with it true. Iterations(1) makes each time a single
// sample, not an average.
BENCHMARK(checkLongReply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
