#pragma once
// A reply's claim-by-claim check in front of the user: the review block under
// a draft, a badge any screen can embed that opens the details sheet, the
// sheet itself, and the confirmation asked before a reply whose check is not
// ready leaves the program. The views only read the report. Claim sentences,
// reasons, excerpts, source names and warnings come from model output and
// saved documents, so every one of them is shown as plain text.

#include "ScrivlaCore/Context/ReplyVerificationReport.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PlainSymbolButton.h"

#include <QColor>
#include <QDialog>
#include <QLocale>
#include <QTimeZone>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class AppTypography;
class DisclosureButton;
class VelmButton;

// How the state of a report, or the absence of one, is shown. The badge and
// the sheet exist only for a report: their texts are empty without one.
struct ReplyVerificationLook {
    QString blockTitle;
    QString blockIcon;
    QString indicatorLabel;
    QString indicatorIcon;
    QString detailsTitle;
    QColor color;

    bool operator==(const ReplyVerificationLook&) const = default;
};

ReplyVerificationLook verificationLook(std::optional<ReplyVerificationReport::State> state);

struct VerdictLook {
    QString label;
    QColor color;

    bool operator==(const VerdictLook&) const = default;
};

VerdictLook verdictLook(ReplyVerificationReport::Verdict verdict);

// The report's review notes, or the single note asking for a new check when
// the text on screen has no report.
QList<QString> compactReviewNotes(const std::optional<ReplyVerificationReport>& report);

// "Checked " and the time of the check with the medium date and short time
// styles; an evidence date with the medium date style only.
QString checkedAtLine(const QDateTime& checkedAt, const QLocale& locale, const QTimeZone& zone);
QString evidenceDateLine(const QDateTime& savedAt, const QLocale& locale, const QTimeZone& zone);

// The review block under a draft: the verdict line, the notes (two, the rest
// on request) and the collapsed "What informed this draft" section.
class CompactReplyReview final : public VelmGlassCard {
    Q_OBJECT

public:
    CompactReplyReview(std::optional<ReplyVerificationReport> report, QString approach, QList<QString> sourceNames,
                       QWidget* parent = nullptr);

    // A new report, approach or source list for the same block: what is
    // expanded stays expanded.
    void setContent(std::optional<ReplyVerificationReport> report, QString approach, QList<QString> sourceNames);

    bool showContext() const { return m_showContext; }
    void setShowContext(bool show);
    bool showAllChecks() const { return m_showAllChecks; }
    void setShowAllChecks(bool show);

    const QString& headerIcon() const { return m_look.blockIcon; }
    const QColor& headerColor() const { return m_look.color; }
    QLabel* headerTitle() const { return m_title; }
    // The note texts on screen, or the single closing line when there are no
    // notes.
    QStringList visibleNotes() const;
    PlainSymbolButton* countButton() const { return m_countButton; }
    DisclosureButton* contextToggle() const { return m_contextToggle; }
    QWidget* contextContent() const { return m_contextContent; }
    // The approach, the source names and the closing line, in order.
    QStringList contextLines() const;

private:
    void rebuildHeader();
    void rebuildNotes();
    void rebuildContext();

    std::optional<ReplyVerificationReport> m_report;
    QString m_approach;
    QList<QString> m_sourceNames;
    bool m_showContext = false;
    bool m_showAllChecks = false;
    ReplyVerificationLook m_look;

    class StateIcon;
    StateIcon* m_icon;
    QLabel* m_title;
    QWidget* m_notes;
    QVBoxLayout* m_notesLayout;
    QList<QLabel*> m_noteLabels;
    PlainSymbolButton* m_countButton;
    DisclosureButton* m_contextToggle;
    QWidget* m_contextContent;
    QVBoxLayout* m_contextLayout;
    QStringList m_contextLines;
};

class ReplyVerificationDetails;

// A flat badge with the state of a report; pressing it opens the details
// sheet for the same report, and `inspecting` follows the sheet however it
// closes.
class ReplyVerificationIndicator final : public PlainSymbolButton {
    Q_OBJECT

public:
    ReplyVerificationIndicator(ReplyVerificationReport report, AppTypography& typography, QWidget* parent = nullptr);

    const ReplyVerificationReport& report() const { return m_report; }
    void setReport(ReplyVerificationReport report);
    bool inspecting() const { return m_details != nullptr; }
    ReplyVerificationDetails* details() const { return m_details; }

Q_SIGNALS:
    void inspectingChanged(bool inspecting);

private:
    void inspect();

    ReplyVerificationReport m_report;
    AppTypography& m_typography;
    ReplyVerificationDetails* m_details = nullptr;
};

// Every claim of a report with its verdict, reason and supporting excerpts,
// in a window-modal sheet; "Done" and Escape close it.
class ReplyVerificationDetails final : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize sheetSize{540, 520};

    ReplyVerificationDetails(const ReplyVerificationReport& report, AppTypography& typography, QWidget* parent,
                             const QLocale& locale = QLocale(), const QTimeZone& zone = QTimeZone::systemTimeZone());

    QLabel* titleLabel() const { return m_title; }
    VelmButton* doneButton() const { return m_done; }
    QLabel* checkedLabel() const { return m_checked; }
    // The scroll list's rows, in order: lines and claim cards.
    QList<QWidget*> listRows() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeClaimCard(const ReplyVerificationReport::Claim& claim, const QLocale& locale, const QTimeZone& zone);

    VelmGlassBackdrop* m_backdrop;
    QLabel* m_title;
    VelmButton* m_done;
    QLabel* m_checked;
    QVBoxLayout* m_list;
};

// The items of the confirmation: every context warning, the first four claims
// that need attention (sentence and reason), the coverage item; joined by
// blank lines and followed by the closing request.
QString reviewConfirmationText(const ReplyVerificationReport& report);

// The last gate before a reply leaves the program by insertion or copy. A
// ready report passes at once and shows nothing; otherwise an application-
// modal alert lists what needs a look, and only "Use after review" answers
// true. Main thread only.
//
// The alert runs a nested event loop: timers, signals and other events are
// delivered while it is up, so the objects the caller read before the call
// may have changed or gone when it returns. Callers use the values they read
// before the call (the reply and its target), never re-read them after it.
bool confirmUseAfterReview(const ReplyVerificationReport& report, QWidget* parent = nullptr);

} // namespace scrivla
