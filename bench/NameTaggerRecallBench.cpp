// What the name tagger finds and replaces on the whole labelled set of
// tests/platform/Language/NameRecall.txt and NameRecallHeldOut.txt, per place
// and language: every name of each language's lists, and every name the
// French dictionary marks as a given name or a surname, at each place a name
// stands; and every so many of each dictionary's ordinary words of each
// class at the places where a capital makes no name. The frames held out
// are counted on their own. The test of that folder measures a sample of
// the same set; this prints the figures of the whole.
//
// SCRIVLA_NAME_RECALL_TSV=<file> writes the figures as a table;
// SCRIVLA_NAME_RECALL_BASELINE=<file> compares them with such a table
// written by an earlier build (bench/NameTaggerRecallBaseline.tsv is the
// one of the build that last changed the set or the rules);
// SCRIVLA_NAME_RECALL_REPORT=1 prints each name missed and each word
// replaced in a development frame's text, and nothing of the held-out ones.

#include "Platform/Language/HunspellNameTagger.h"

#include "tests/platform/Language/NameRecallSet.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSaveFile>

#include <cstdlib>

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

// One row of the table: the counts of a class of texts of one set, language
// and kind of frame.
struct Row {
    QString key;
    int names = 0;
    int found = 0;
    int words = 0;
    int replaced = 0;
};

const QString tableHeader = u"set\tlanguage\tplace\tframes\tnames\tfound\twords\treplaced"_s;

QList<Row> rowsOf(const QString& set, const QString& language, const test::Measured& measured)
{
    QList<Row> rows;
    for (auto it = measured.cbegin(); it != measured.cend(); ++it)
        for (const auto& [frames, counts] : {std::pair{u"development"_s, it->development.counts},
                                             std::pair{u"held out"_s, it->heldOut.counts}})
            if (counts.names() || counts.words)
                rows.push_back({set + u'\t' + language + u'\t' + it.key() + u'\t' + frames, counts.names(),
                                counts.namesFound(), counts.words, counts.wordsTagged});
    return rows;
}

QString rowLine(const Row& row)
{
    return u"%1\t%2\t%3\t%4\t%5"_s.arg(row.key).arg(row.names).arg(row.found).arg(row.words).arg(row.replaced);
}

QMap<QString, Row> readTable(const QString& path)
{
    QMap<QString, Row> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("[ baseline ] cannot read %s\n", qPrintable(path));
        return rows;
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 8 || line == tableHeader)
            continue;
        const QString key = fields.first(4).join(u'\t');
        rows[key] = {key, fields[4].toInt(), fields[5].toInt(), fields[6].toInt(), fields[7].toInt()};
    }
    return rows;
}

// Every row measured in this process, for the table written after each run.
QList<Row>& measuredRows()
{
    static QList<Row> rows;
    return rows;
}

void writeTable(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::printf("[ table    ] cannot write %s\n", qPrintable(path));
        return;
    }
    QStringList lines{tableHeader};
    for (const Row& row : measuredRows())
        lines << rowLine(row);
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!file.commit())
        std::printf("[ table    ] cannot write %s\n", qPrintable(path));
}

// Prints each row that differs from the baseline's, with what it gained and
// lost, and the rows either side lacks.
void compare(const QList<Row>& rows, const QMap<QString, Row>& baseline)
{
    int gained = 0;
    int lost = 0;
    int moreReplaced = 0;
    int fewerReplaced = 0;
    for (const Row& row : rows) {
        const auto before = baseline.constFind(row.key);
        if (before == baseline.cend()) {
            std::printf("[ new      ] %s: names %d/%d, replaced %d/%d\n", qPrintable(QString(row.key).replace(u'\t', u' ')),
                        row.found, row.names, row.replaced, row.words);
            continue;
        }
        if (before->names != row.names || before->words != row.words) {
            std::printf("[ changed  ] %s: the set differs (names %d → %d, words %d → %d)\n",
                        qPrintable(QString(row.key).replace(u'\t', u' ')), before->names, row.names, before->words,
                        row.words);
            continue;
        }
        if (before->found == row.found && before->replaced == row.replaced)
            continue;
        (row.found > before->found ? gained : lost) += std::abs(row.found - before->found);
        (row.replaced > before->replaced ? moreReplaced : fewerReplaced) += std::abs(row.replaced - before->replaced);
        std::printf("[ compared ] %-60s names %5d → %-5d of %-5d (%+5.1f)  replaced %5d → %-5d of %-6d (%+5.2f)\n",
                    qPrintable(QString(row.key).replace(u'\t', u' ')), before->found, row.found, row.names,
                    test::share(row.found - before->found, row.names, 0.0), before->replaced, row.replaced, row.words,
                    test::share(row.replaced - before->replaced, row.words, 0.0));
    }
    for (const Row& before : baseline)
        if (std::ranges::none_of(rows, [&](const Row& row) { return row.key == before.key; })
            && std::ranges::any_of(rows, [&](const Row& row) { return row.key.section(u'\t', 0, 0) == before.key.section(u'\t', 0, 0); }))
            std::printf("[ gone     ] %s\n", qPrintable(QString(before.key).replace(u'\t', u' ')));
    std::printf("[ compared ] names found: %d more, %d fewer; ordinary words replaced: %d more, %d fewer\n", gained,
                lost, moreReplaced, fewerReplaced);
}

// range(0): 0 for the languages' own lists, 1 for the French dictionary's.
void BM_NameTaggerRecallByPlace(benchmark::State& bench)
{
    const platform::HunspellNameTaggers taggers;
    const platform::detail::NameEntryList entries(platform::HunspellNameTaggers::standardFolder());
    const QStringList dictionaryNames = bench.range(0) == 1 ? frenchDictionaryNames() : QStringList();
    const QString set = bench.range(0) == 1 ? u"french dictionary"_s : u"lists"_s;
    for (auto _ : bench) {
        const std::shared_ptr<platform::NameTaggerSession> session = taggers.beginSession();
        QList<Row> rows;
        test::PlaceCounts all;
        for (const test::RecallSection& section : test::recallSections()) {
            const std::unique_ptr<platform::NameTagger> tagger = session->makeTagger(section.language);
            if (!tagger) {
                bench.SkipWithError("no dictionary");
                return;
            }
            // Every line of the dictionary, then every so many of its words.
            const test::WordClasses words = test::wordClasses(section.language, entries, 1, 1'000);
            const test::RecallNames names = dictionaryNames.isEmpty()
                ? test::RecallNames{section.names(), section.surnames, section.givenNames}
                : test::RecallNames{dictionaryNames, dictionaryNames, section.givenNames};
            const test::Measured measured = test::measureSection(*tagger, section, names, words, qEnvironmentVariableIsSet("SCRIVLA_NAME_RECALL_REPORT"));
            test::printMeasured(section.language, measured);
            rows += rowsOf(set, section.language, measured);
            for (const test::PlaceCounts& counts : measured)
                all += counts;
        }
        bench.counters["texts"] = double(all.development.texts + all.heldOut.texts);
        bench.counters["held out texts"] = double(all.heldOut.texts);
        measuredRows() += rows;
        if (const QString path = qEnvironmentVariable("SCRIVLA_NAME_RECALL_TSV"); !path.isEmpty())
            writeTable(path);
        if (const QString path = qEnvironmentVariable("SCRIVLA_NAME_RECALL_BASELINE"); !path.isEmpty())
            compare(rows, readTable(path));
    }
}
BENCHMARK(BM_NameTaggerRecallByPlace)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
