/*
 * Checks a research reply, turns it into text for an email or into link ranges, and maps it to and
 * from JSON. Decoding applies none of the limits, so valid() has to be called on a decoded reply
 * before it is used. A source's place in the list is its number: valid() keeps the list short and
 * distinct, and both text methods build the same marker from the index.
 */
#include "ResearchReply.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <QSet>

#include <cmath>

namespace scrivla {

namespace {

bool isPresentText(const QString& text, qsizetype maximum)
{
    return !text::isBlank(text) && text.size() <= maximum;
}

QString marker(qsizetype number)
{
    return QLatin1Char('[') + QString::number(number) + QLatin1Char(']');
}

} // namespace

bool ResearchReply::valid(const Clock& clock) const
{
    if (!isPresentText(reply, maximumTextLength) || !isPresentText(findings, maximumTextLength))
        return false;
    if (sources.isEmpty() || sources.size() > maximumSourceCount)
        return false;
    QSet<QString> urls;
    for (const ResearchSource& source : sources) {
        // URLs are compared as written, so two spellings of one address count as distinct.
        if (urls.contains(source.url))
            return false;
        urls.insert(source.url);
    }
    for (const ResearchSource& source : sources)
        if (!isPresentText(source.title, maximumTitleLength) || !ResearchSource::safeURL(source.url))
            return false;
    const double now = double(clock.now().toMSecsSinceEpoch()) / 1000.0;
    // With the clock at 1,000 seconds, 1,300 passes and 1,301 fails. Infinity and NaN are refused
    // by the first test.
    return std::isfinite(researchedAt) && researchedAt > 0 && researchedAt <= now + allowedClockSkewSeconds;
}

QString ResearchReply::emailText() const
{
    QStringList references;
    for (qsizetype i = 0; i < sources.size(); ++i)
        references.append(marker(i + 1) + QLatin1Char(' ') + sources[i].title + QLatin1Char('\n') + sources[i].url);
    return reply + QStringLiteral("\n\n") + references.join(QStringLiteral("\n\n"));
}

ResearchReply::LinkedText ResearchReply::citedText(const QString& text) const
{
    LinkedText result{text, {}};
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const auto url = ResearchSource::safeURL(sources[i].url);
        // A skipped source still uses up its number, so the markers of later sources keep pointing
        // to the right ones.
        if (!url)
            continue;
        const QString needle = marker(i + 1);
        // The closing bracket is part of the needle, so "[1]" is not found inside "[12]". Links
        // come out grouped by source, not by position: "[2] [1]" gives the link at 4 before the
        // one at 0.
        for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
            result.links.append({at, needle.size(), *url});
    }
    return result;
}

json::Json ResearchReply::toJson() const
{
    return json::ObjectWriter()
        .set("reply", reply)
        .set("findings", findings)
        .set("sources", sources)
        .set("researchedAt", researchedAt)
        .take();
}

ResearchReply ResearchReply::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {
        .reply = reader.required<QString>("reply"),
        .findings = reader.required<QString>("findings"),
        .sources = reader.required<QList<ResearchSource>>("sources"),
        .researchedAt = reader.required<double>("researchedAt"),
    };
}

} // namespace scrivla
