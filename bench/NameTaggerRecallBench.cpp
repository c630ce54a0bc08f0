// What the name tagger finds and replaces on the whole labelled set of
// tests/platform/Language/NameRecall.txt, per place and language: every name
// of each language's lists, and every name the French dictionary marks as a
// given name or a surname, at each place a name stands; and every so many of
// each dictionary's ordinary words at the places where a capital makes no
// name. The test of that folder measures a sample of the same set; this
// prints the figures of the whole.

#include "Platform/Language/HunspellNameTagger.h"

#include "tests/platform/Language/NameRecallSet.h"

#include <benchmark/benchmark.h>

#include <QFile>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// The names the French dictionary marks as given names or surnames.
QStringList frenchDictionaryNames()
{
    QFile file(platform::HunspellNameTaggers::standardFolder() + u"/fr_FR.dic"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    QSet<QString> seen;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.contains(" po:prn") && !line.contains(" po:patr"))
            continue;
        qsizetype end = 0;
        while (end < line.size() && line[end] != '/' && line[end] != ' ' && line[end] != '\t')
            ++end;
        const QString name = QString::fromUtf8(line.first(end)).normalized(QString::NormalizationForm_C);
        if (name.size() >= 2 && !name.contains(u'-') && !name.contains(u'.') && !seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    }
    return names;
}

// range(0): 0 for the languages' own lists, 1 for the French dictionary's.
void BM_NameTaggerRecallByPlace(benchmark::State& bench)
{
    const platform::HunspellNameTaggers taggers;
    const platform::detail::NameEntryList entries(platform::HunspellNameTaggers::standardFolder());
    const QStringList dictionaryNames = bench.range(0) == 1 ? frenchDictionaryNames() : QStringList();
    for (auto _ : bench) {
        const std::shared_ptr<platform::NameTaggerSession> session = taggers.beginSession();
        test::Measured all;
        for (const test::RecallSection& section : test::recallSections()) {
            const std::unique_ptr<platform::NameTagger> tagger = session->makeTagger(section.language);
            if (!tagger) {
                bench.SkipWithError("no dictionary");
                return;
            }
            // Every line of the dictionary, then every so many of its words.
            const test::DictionaryWords words = test::dictionaryWords(section.language);
            const QStringList ordinary = test::sample(test::without(words.lowerCase, [&](const QString& word) {
                return test::personMarked(entries, word, section.language);
            }), 1'000);
            const QStringList nouns = test::sample(test::without(words.capitalised, [&](const QString& word) {
                return entries.marksOf(word).germanName;
            }), 1'000);
            const QStringList names = dictionaryNames.isEmpty() ? section.names() : dictionaryNames;
            const test::Measured measured = test::measureSection(*tagger, section, names, ordinary, nouns, false);
            test::printMeasured(section.language, measured);
            for (auto it = measured.cbegin(); it != measured.cend(); ++it) {
                all[it.key()].counts += it->counts;
                all[it.key()].texts += it->texts;
            }
        }
        int texts = 0;
        for (const test::ClassCounts& counts : all)
            texts += counts.texts;
        bench.counters["texts"] = double(texts);
    }
}
BENCHMARK(BM_NameTaggerRecallByPlace)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
