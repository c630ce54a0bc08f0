#pragma once
// The fictional cases of the writing evaluation: an incoming e-mail, the
// instructions given with it, the mails the fictional writer sent before and
// what a good reply looks like. No real mail is ever part of them.

#include "ScrivlaCore/Learning/StyleObservation.h"
#include "ScrivlaCore/Library/DocumentContext.h"
#include "ScrivlaCore/Model/DraftInput.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla {

class Clock;

struct WritingEvaluationFixture {
    QString id;
    QString title;
    // The language the reply is expected in ("en", "de", "cs").
    QString language;
    QString message;
    QString directions;
    // What the fictional writer sent before; never empty.
    QStringList originals;
    QList<DocumentContext> documents;
    // Lower case; none: the reply should open without a greeting.
    std::optional<QString> expectedGreeting;
    // Lower case; none: the reply should end without a sign-off.
    std::optional<QString> expectedClosing;
    qint64 maximumWords = 0;
    // Lower-case facts the reply must mention.
    QStringList requiredAnchors;

    // The generation request of one arm: the fixture's texts, an e-mail with
    // an alternative, standard effort, the expected language. The
    // personalized arm adds the style learned from `originals` (as if a scan
    // of the fictional writer's Sent folder had just completed, dated by
    // `clock`) and, with `examples`, excerpts of them. Nothing is stored.
    DraftInput input(bool personalized, bool examples, const Clock& clock, const StyleAnalyzers& analyzers) const;

    bool operator==(const WritingEvaluationFixture&) const = default;
};

namespace WritingEvaluationFixtures {

// The fictional writer, on a domain reserved for examples.
inline const QString writerAddress = QStringLiteral("writer@example.com");

// The six built-in fixtures, in their fixed order; built once, safe to read
// first from several threads.
const QList<WritingEvaluationFixture>& all();

} // namespace WritingEvaluationFixtures

} // namespace scrivla
