/*
 * Times passage selection on one long generated document and a whole ReplyContextPlan::build()
 * over four of them. Texts and queries are made before the loops, so generating them is not
 * measured. The queries share words such as invoice, parcel and voltage with the documents, so
 * there is something to match.
 */
#include "ScrivlaCore/Context/ReplyContextPlan.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QUuid>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// 75 passages of 800 units: lines of 799 units never join a neighbour.
QString longDocument()
{
    const QStringList words{u"invoice"_s, u"delivery"_s, u"warranty"_s, u"voltage"_s, u"refund"_s, u"parcel"_s,
                            u"lorem"_s,   u"ipsum"_s,    u"dolor"_s,    u"amet"_s,    u"tempor"_s, u"magna"_s};
    QStringList lines;
    for (int line = 0; line < 75; ++line) {
        QString text;
        for (int word = line; text.size() < 799; word += 7)
            text += words[word % words.size()] + u' ' + QString::number(word) + u' ';
        // The loop leaves at least 799 units, as first() requires. 75 lines and 74 line feeds make
        // 59,999 units.
        lines.append(text.first(799));
    }
    return lines.join(u'\n');
}

ReplyContextPlan::Source selectOne(const QString& text, const TextSet& query)
{
    // The new id is created inside the timed call, so its cost is part of the result.
    return ReplyContextPlan::selectPassages(QUuid::createUuid(), u"Manual"_s, text, false, 1500, query);
}

TextSet twentyTerms()
{
    return ReplyContextPlan::tokenTerms(u"Where is the invoice for my parcel? The delivery was late, the voltage label "
                                        u"is wrong and I want a refund under the warranty, order 4711, 12 days ago. Battery kettle."_s);
}

void selectPassagesOfALongDocument(benchmark::State& state)
{
    const QString text = longDocument();
    const TextSet query = twentyTerms();
    for (auto _ : state)
        benchmark::DoNotOptimize(selectOne(text, query));
    state.counters["queryTerms"] = double(query.size());
}
BENCHMARK(selectPassagesOfALongDocument)->Unit(benchmark::kMillisecond);

void buildWithFourLongDocuments(benchmark::State& state)
{
    QList<ReferenceDocument> documents;
    // The four documents hold the same text and differ in id and title.
    for (int document = 0; document < 4; ++document)
        documents.append(ReferenceDocument(QUuid::createUuid(), u"Manual %1"_s.arg(document), longDocument(),
                                           QDateTime::fromSecsSinceEpoch(1'800'000'000), false));
    const QString message = u"Where is the invoice for my parcel? The delivery was late, the voltage label is wrong "
                            u"and I want a refund under the warranty, order 4711, 12 days ago."_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplyContextPlan::build(message, QString(), documents, false, 6'000));
}
BENCHMARK(buildWithFourLongDocuments)->Unit(benchmark::kMillisecond);

} // namespace
