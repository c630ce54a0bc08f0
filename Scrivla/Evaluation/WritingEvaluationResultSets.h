#pragma once
// The blinded comparison of the writing evaluation: one card per record of
// the selected fixture, left to right as the model orders them, each with its
// drafts, their automated checks, an editor per draft (whose first change
// stores the whole text as the evaluator's edit), the timing and "I would
// send this set". Cards are rebuilt only when the shown records change, so
// typing in an editor never replaces it; other changes update in place.

#include "ScrivlaCore/Usage/WritingEvaluationRecord.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;

namespace scrivla {

class ExactPlainText;
class WritingEvaluationModel;

class WritingEvaluationResultSets final : public QWidget {
    Q_OBJECT

public:
    explicit WritingEvaluationResultSets(WritingEvaluationModel& model, QWidget* parent = nullptr);

    // "12 words · language matches · greeting review · sign-off matches · required facts covered".
    static QString scoreLine(const WritingEvaluationScore& score);
    // "Complete 3.42 s · preview 0.87 s".
    static QString timingLine(double elapsedMs, std::optional<double> firstPreviewMs);
    static QString setLabel(qsizetype position, bool personalized, bool reveal);

private:
    struct Draft {
        QString key;
        QString generated;
        QPlainTextEdit* editor = nullptr;
        ExactPlainText* exact = nullptr;
        QLabel* wordEdits = nullptr;
    };
    struct Card {
        QString recordID;
        bool personalized = false;
        QLabel* label = nullptr;
        QList<Draft> drafts;
    };

    void update();
    void rebuild(const QList<WritingEvaluationRecord>& records);
    QWidget* makeCard(const WritingEvaluationRecord& record, Card& card);
    QWidget* makeDraft(const WritingEvaluationRecord& record, qsizetype position, Draft& draft);
    void refreshDraft(Draft& draft);

    WritingEvaluationModel& m_model;
    QHBoxLayout* m_row;
    QLabel* m_empty;
    QStringList m_shownIDs;
    QList<Card> m_cards;
};

} // namespace scrivla
