#pragma once
// The read-only sheet of exactly what one reply request hands to generation:
// the message, the instructions with their preference lines, the learned
// style, the model and effort, and every saved source with the very text
// sent for it, its evidence and the context problems found. In reference-
// only mode (a reply prepared earlier) only the reference part shows.
//
// Computes nothing: every figure comes from the plan and the smart context it
// is given. Every text from outside (message, documents, evidence, issues) is
// plain; the long texts are read-only plain-text views, which lay out far
// faster than wrapping labels. "Done" (also Return) closes it.

#include "ScrivlaCore/Context/ReplyContextPlan.h"
#include "ScrivlaCore/Context/SmartReplyContext.h"

#include <QDialog>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTimeZone>

#include <optional>

class QLabel;
class QScrollArea;

namespace scrivla {

class AppTypography;
class VelmButton;

// A read-only plain-text view exactly as tall as its whole text at its width,
// without scroll bars: the enclosing scroll area scrolls.
class FittedPlainTextView final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit FittedPlainTextView(const QString& text, QWidget* parent = nullptr);

    // The height the whole text takes at the current width.
    int contentHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

class ReplyContextPreview final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 610;
    static constexpr int sheetHeight = 570;

    // What the presenter hands over; the sheet keeps no state of its own.
    struct Content {
        ReplyContextPlan plan;
        QString message;
        // As sent, preference lines included.
        QString directions;
        std::optional<QString> style;
        QString modelName;
        bool moreCare = false;
        // No text depends on it.
        bool alternative = false;
        QList<SmartReplyContext::Evidence> evidence;
        QList<SmartReplyContext::Issue> issues;
        bool referenceOnly = false;

        bool operator==(const Content&) const = default;
    };

    static inline const QString partialNote = QStringLiteral(
        "Only relevant passages are included. Local matching combines exact identifiers and related concepts. "
        "Inspect excerpts when the whole source matters.");
    static inline const QString closingNote = QStringLiteral(
        "Scrivla also adds fixed rules: address every question, use supported facts, flag missing or conflicting "
        "information, and never send mail automatically. Counts above exclude these rules and output tokens.");

    // `typography` gives the title face; the desktop's font without it.
    ReplyContextPreview(Content content, AppTypography* typography, QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    VelmButton* doneButton() const { return m_done; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // The lines of the sheet, for the evidence of one source: kind, date and
    // sharing; the match reasons; the source line.
    static QStringList evidenceLines(const SmartReplyContext::Evidence& evidence, const QLocale& locale,
                                     const QTimeZone& zone);
    static QString totalsLine(const ReplyContextPlan& plan, const QLocale& locale);
    static QString redactionLine(qint64 count);
    static QString modelDetail(bool moreCare);
    static QString cardTitle(const ReplyContextPlan::Source& source);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Content m_content;
    VelmButton* m_done;
    QScrollArea* m_scroll;
};

} // namespace scrivla
