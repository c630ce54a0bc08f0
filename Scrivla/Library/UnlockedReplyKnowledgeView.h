#pragma once
// The unlocked saved writing knowledge, read-only: one card per learned
// writing style (the ready scans, in the order learning returns them), a line
// when there is none, then the reply defaults and how many reply-choice
// signals are saved. It has no controls: styles are managed on the Writing
// style page, the defaults among the preferences. Everything is read from
// the two stores at each redraw, and every change of either redraws it.
// Main thread only.

#include "ScrivlaCore/Model/ReplyPreferences.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class Clock;
class MailLearningSource;
class PreferencesStore;

class UnlockedReplyKnowledgeView final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        // None: the program runs without style learning, so nothing is
        // learned and preference learning is off.
        MailLearningSource* learning = nullptr;
        PreferencesStore& preferences;
        const Clock& clock;
    };

    static inline const QString emptyText
        = QStringLiteral("No learned styles yet. Choose accounts in Writing style to get started.");

    // Tone, length and effort titles joined by " · ".
    static QString defaultsLine(const ReplyPreferences& preferences);
    // "<n> saved reply-choice signals · preference learning on|off".
    static QString signalsLine(qint64 signals, bool learning);

    explicit UnlockedReplyKnowledgeView(Inputs inputs, QWidget* parent = nullptr);

    // The style cards, in order; each has its title, example count, summary
    // and learned-date labels as children named "title", "examples",
    // "summary" and "learned".
    const QList<QWidget*>& cards() const { return m_cards; }
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* divider() const { return m_divider; }
    QLabel* defaultsHeading() const { return m_defaultsHeading; }
    QLabel* defaultsLabel() const { return m_defaults; }
    QLabel* signalsLabel() const { return m_signals; }

private:
    void render();

    MailLearningSource* m_learning;
    PreferencesStore& m_preferences;
    const Clock& m_clock;

    QVBoxLayout* m_styles;
    QList<QWidget*> m_cards;
    QLabel* m_empty;
    QWidget* m_divider;
    QLabel* m_defaultsHeading;
    QLabel* m_defaults;
    QLabel* m_signals;
};

} // namespace scrivla
