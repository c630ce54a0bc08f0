#pragma once
// All that style learning keeps of one sent mail: counts, the greeting and
// sign-off it used, its language, a few tone flags, the stock phrases it
// held and two digests, never its text. `analyze` builds one from a sent
// mail, or refuses the mail (outside the period, automated or forwarded, not
// from the folder's own addresses, or without usable text of the user's).
// Observations are stored in the sealed learning state, so the coded form
// stays readable: the first six keys are required, the others optional.

#include "HistoryWindow.h"
#include "MailFolder.h"
#include "SentMailSample.h"
#include "WritingExamples.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla {

namespace platform {
class LanguageRecognizer;
class SentenceTokenizer;
class WordTokenizer;
} // namespace platform

// The platform's text services an analysis uses; none keeps state.
struct StyleAnalyzers {
    const platform::WordTokenizer& words;
    const platform::SentenceTokenizer& sentences;
    const platform::LanguageRecognizer& recognizer;
};

struct StyleObservation {
    static constexpr qsizetype maximumTextLength = 20'000; // UTF-16 units

    int id = 0;
    QDateTime date;
    // SHA-256 of the lower-cased authored text, lower-case hexadecimal.
    QString digest;
    qint64 words = 0;
    qint64 sentences = 0;
    qint64 paragraphs = 0;
    std::optional<QString> greeting;
    std::optional<QString> closing;
    std::optional<QString> language;
    std::optional<bool> courtesy;
    std::optional<bool> expressive;
    // Set by the tone sampler for a mail with exactly one recipient.
    std::optional<QString> recipientKey;
    std::optional<WritingContext> communicationContext;
    std::optional<qint64> contractionCount;
    std::optional<bool> noGreeting;
    std::optional<bool> noClosing;
    std::optional<QStringList> characteristicPhrases;
    // The body without its greeting and sign-off lines.
    std::optional<qint64> bodyWords;
    std::optional<qint64> bodySentences;
    // SHA-256 of the message key as written, lower-case hexadecimal.
    std::optional<QString> messageKeyDigest;

    bool operator==(const StyleObservation&) const = default;

    // What the user wrote in a mail body.
    static QString authoredText(const QString& text);
    // The observation of `sample`, read from `folder`, for a scan of `window`
    // at `now`; none when the mail must not teach the style. Pure; any thread.
    static std::optional<StyleObservation> analyze(const SentMailSample& sample, const MailFolder& folder,
                                                   HistoryWindow window, const QDateTime& now,
                                                   const StyleAnalyzers& analyzers);

    json::Json toJson() const;
    static StyleObservation fromJson(const json::Json& value);
};

} // namespace scrivla
