#pragma once
// A source-backed reply of the research service ("v1/research"). The reply
// text may cite its sources by the markers "[1]", "[2]", … in source order.

#include "ResearchSource.h"

#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace scrivla {

struct ResearchReply {
    // A text with link ranges on it; the text itself is never changed.
    struct LinkedText {
        struct Link {
            qsizetype start = 0;
            qsizetype length = 0;
            QUrl url;
            bool operator==(const Link&) const = default;
        };
        QString text;
        QList<Link> links; // in the order they were set

        bool operator==(const LinkedText&) const = default;
    };

    static constexpr qsizetype maximumTextLength = 12'000;
    static constexpr qsizetype maximumSourceCount = 8;
    static constexpr qsizetype maximumTitleLength = 300;
    static constexpr double allowedClockSkewSeconds = 300;

    QString reply;
    QString findings;
    QList<ResearchSource> sources;
    double researchedAt = 0; // seconds since 1970

    bool operator==(const ResearchReply&) const = default;

    // The checks every reply of the service must pass: a reply and findings
    // that are not blank and at most 12,000 units, 1 to 8 sources with
    // distinct URLs, each with a title (at most 300 units) and a safe link,
    // and a research time after 1970 and not more than five minutes ahead of
    // the clock.
    bool valid(const Clock& clock) const;

    // The text inserted into Mail: the reply, a blank line, then each source
    // as "[n] title", a line break and its URL, separated by blank lines.
    QString emailText() const;

    // `text` with every "[n]" marker linked to the n-th source's link when
    // that link is safe.
    LinkedText citedText(const QString& text) const;

    json::Json toJson() const;
    static ResearchReply fromJson(const json::Json& value);
};

} // namespace scrivla
