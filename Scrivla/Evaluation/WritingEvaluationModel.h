#pragma once
// The writing evaluation behind its window: runs the fictional fixtures
// through the signed-in account's cloud generation, each fixture without and
// then with the style learned from its fictional sent mails, one paced
// request at a time (at most 12), scores every answer and keeps it as a
// record in memory. Stops on request, when the account changes, and on the
// service errors that end all further requests; fetches the account's
// service metrics whenever a run ends. `exportResults` writes everything as
// one JSON file. Main thread only.

#include "ScrivlaCore/Learning/StyleObservation.h"
#include "ScrivlaCore/Usage/WritingEvaluationRecord.h"

#include "ScrivlaCore/Support/Task.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace scrivla {

class AccountStore;
class Clock;
struct ReplyEngineMetadata;

// Where the export goes: asks the user for a file and answers once with the
// path, or with none when the user cancelled.
class EvaluationSaveLocation {
public:
    virtual ~EvaluationSaveLocation() = default;
    virtual void choose(const QString& defaultName, std::function<void(std::optional<QString>)> answer) = 0;
};

class WritingEvaluationModel final : public QObject {
    Q_OBJECT

public:
    using Result = WritingEvaluationRecord;
    // Which arm is shown on the left: drawn once.
    using Coin = std::function<bool()>;

    static constexpr qint64 maximumRequests = 12;
    static constexpr std::chrono::seconds pacing{26};

    // The tokenizers serve the personalized arm's style analysis.
    WritingEvaluationModel(AccountStore& ai, Clock& clock, const platform::WordTokenizer& words,
                           const platform::SentenceTokenizer& sentences, Coin coin = {}, QObject* parent = nullptr);
    ~WritingEvaluationModel() override;

    const QList<Result>& results() const { return m_results; }
    bool running() const { return m_running; }
    const QString& progress() const { return m_progress; }
    qint64 requests() const { return m_requests; }
    const QString& fixtureID() const { return m_fixtureID; }
    bool includeExamples() const { return m_includeExamples; }
    const QSet<QString>& runFixtureIDs() const { return m_runFixtureIDs; }
    const std::optional<QByteArray>& serviceMetrics() const { return m_serviceMetrics; }
    bool reveal() const { return m_reveal; }
    const QMap<QString, QString>& choices() const { return m_choices; }
    const QMap<QString, QString>& editedTexts() const { return m_editedTexts; }
    bool personalOnLeft() const { return m_personalOnLeft; }
    AccountStore& ai() const { return *m_ai; }

    void setFixtureID(QString value) { publish(m_fixtureID, std::move(value)); }
    void setIncludeExamples(bool value) { publish(m_includeExamples, value); }
    void setRunFixtureIDs(QSet<QString> value) { publish(m_runFixtureIDs, std::move(value)); }
    void setReveal(bool value) { publish(m_reveal, value); }
    void setChoices(QMap<QString, QString> value) { publish(m_choices, std::move(value)); }
    void setEditedTexts(QMap<QString, QString> value) { publish(m_editedTexts, std::move(value)); }

    // The selected fixture's records, the arm shown on the left first.
    QList<Result> selectedResults() const;
    double estimatedDollars() const;
    qint64 reportedTokens() const;

    // Starts a run unless one runs, the account is signed out, this model
    // has made its requests already, or no fixture is chosen.
    void run();
    void stop();
    // Replaces `serviceMetrics` with the account's current ones (none on
    // failure). Fire and forget; the later refresh to finish wins.
    void refreshServiceMetrics();

    // Asks `location` for a file and writes the records, choices, edits and
    // service metrics there as one JSON document with sorted keys.
    void exportResults(EvaluationSaveLocation& location);
    struct ExportDocument {
        QByteArray bytes;
        // The service metrics were not a JSON object or array.
        bool metricsLeftOut = false;
    };
    // That document; throws when a number cannot be written.
    ExportDocument exportDocument() const;
    // Writes the document to `path` at once, setting `progress` on failure
    // or when the metrics were left out.
    void writeExport(const QString& path);

Q_SIGNALS:
    void changed();

private:
    struct Run;

    template <typename T>
    void publish(T& field, T value)
    {
        field = std::move(value);
        Q_EMIT changed();
    }
    QCoro::Task<void> runTask(QList<WritingEvaluationFixture> fixtures, QUuid revision, bool examples, quint64 runID,
                              CancellationToken token);
    QCoro::Task<void> metricsTask();
    void finishRun(quint64 runID);
    bool current(quint64 runID) const { return runID == m_runID; }
    void previewArrived(quint64 runID, qint64 request);
    double uptimeSeconds() const;

    AccountStore* m_ai;
    Clock* m_clock;
    const platform::WordTokenizer& m_words;
    const platform::SentenceTokenizer& m_sentences;

    QList<Result> m_results;
    bool m_running = false;
    QString m_progress;
    qint64 m_requests = 0;
    QString m_fixtureID;
    bool m_includeExamples = false;
    QSet<QString> m_runFixtureIDs;
    std::optional<QByteArray> m_serviceMetrics;
    bool m_reveal = false;
    QMap<QString, QString> m_choices;
    QMap<QString, QString> m_editedTexts;
    bool m_personalOnLeft = false;

    TaskHandle m_work;
    // Every write of a run checks it: a run superseded by a new one writes
    // nothing.
    quint64 m_runID = 0;
    std::optional<double> m_previewArrival;
    double m_started = 0;
    CancellationToken m_lifetime;
};

} // namespace scrivla
