#pragma once
// One style scan of one Sent folder over one learning period: the message
// ids to read, how far the scan has come, the observations gained (never two
// of one digest), and what tone sampling, kept excerpts, generated-reply
// fingerprints and the user's feedback add. The learning state keeps its
// scans and profiles as checkpoints. A plain value.

#include "HistoryWindow.h"
#include "LearnedStyle.h"
#include "MailFolder.h"
#include "StyleObservation.h"
#include "ToneSampling.h"
#include "WritingExamples.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace scrivla {

struct LearningCheckpoint {
    static constexpr qint64 currentVersion = 1;
    static constexpr std::size_t maximumIDs = 100'000;

    qint64 version = currentVersion;
    MailFolder folder;
    HistoryWindow window = HistoryWindow::sixMonths;
    QDateTime startedAt;
    // The folder's message ids to read, distinct, ascending.
    std::vector<int> ids;
    // How many of `ids`, from the first, have been handled.
    qint64 processed = 0;
    std::vector<StyleObservation> observations;
    std::optional<QDateTime> completedAt;
    std::optional<ToneSamplingState> sampling;
    std::optional<std::vector<HistoricalWritingExample>> examples;
    std::optional<std::vector<GeneratedWritingFingerprint>> generatedFingerprints;
    // The user's style feedback by kind ("too_formal", "too_long", "not_my_style").
    std::optional<std::map<QString, qint64>> feedback;

    LearningCheckpoint() = default;
    // A new scan over `ids` (duplicates removed, ascending).
    LearningCheckpoint(MailFolder folder, HistoryWindow window, QDateTime startedAt, std::vector<int> ids);

    // Handled mails that gave no new observation.
    qint64 skipped() const { return std::max<qint64>(processed - qint64(observations.size()), 0); }
    bool valid() const;

    // Takes in the mail read for the next id (none when reading it failed).
    void accept(const std::optional<SentMailSample>& sample, const QDateTime& now, const StyleAnalyzers& analyzers);
    // The style of the observations in the period ending at `now`.
    LearnedStyle style(const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    bool operator==(const LearningCheckpoint&) const = default;

    json::Json toJson() const;
    static LearningCheckpoint fromJson(const json::Json& value);
};

} // namespace scrivla
