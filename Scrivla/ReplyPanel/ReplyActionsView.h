#pragma once
// The pieces of the reply view that tell the user what to do with a reply:
// the read-error notice, the instruction prompt with its limit warning, the
// review block under a drafted reply with its actions, the account notice of
// the controls column and the actions of the insertion recovery card. They
// keep no state: each reads the view on every change and acts through the
// session and the view's callbacks.

#include "ScrivlaCore/Context/ReplyContextPlan.h"
#include "ScrivlaCore/Context/ReplyVerificationReport.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/Model/ReplyLength.h"
#include "ScrivlaCore/Model/ReplyTone.h"
#include "ScrivlaCore/Service/ResearchReply.h"

#include <QLocale>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace scrivla {

class CompactReplyReview;
class MailReplyView;
class PlainSymbolButton;
class ProgressSpinner;
class ReplyInstructionField;
class SuggestionTextCard;
class SymbolLabel;
class VelmButton;
class VelmSegmentedControl;

// The one-line account of how a draft was made, parts joined by " · ".
// `languageName`: the message's language as the locale names it.
QString replyApproach(bool newMessage, const QString& shortAnswer, QuickReplyIntent intent, bool learnedStyle,
                      const std::optional<QString>& languageName, bool automaticStyle, ReplyTone tone,
                      ReplyLength length);
QString replyApproach(const MailReplyView& view);
// The plan's source names, then the research sources' titles; each name
// once, at its first place.
QStringList replySourceNames(const ReplyContextPlan& plan, const std::optional<ResearchReply>& research);
// Shown while the instructions are longer than `limit` UTF-16 units.
QString instructionLimitWarning(qsizetype limit, const QLocale& locale);

// What Mail could not give: the error, "Retry" and the way to fix the cause.
class ReplyReadErrorNotice final : public QWidget {
    Q_OBJECT

public:
    explicit ReplyReadErrorNotice(MailReplyView& view, QWidget* parent = nullptr);

    SymbolLabel* message() const { return m_message; }
    VelmButton* retryButton() const { return m_retry; }
    // "Allow Accessibility…" or "Mail access & settings".
    VelmButton* fixButton() const { return m_fix; }

private:
    void refresh();

    MailReplyView& m_view;
    SymbolLabel* m_message;
    VelmButton* m_retry;
    VelmButton* m_fix;
};

// The instruction field bound to the session's instructions and the view's
// focus, and the warning above the limit.
class ReplyInstructionPrompt final : public QWidget {
    Q_OBJECT

public:
    static inline const QColor green = QColor::fromRgbF(0.32f, 0.86f, 0.58f);

    explicit ReplyInstructionPrompt(MailReplyView& view, QWidget* parent = nullptr);

    ReplyInstructionField* field() const { return m_field; }
    QLabel* limitWarning() const { return m_warning; }

private:
    void refresh();

    MailReplyView& m_view;
    ReplyInstructionField* m_field;
    QLabel* m_warning;
};

// Under a drafted reply: with two suggestions, why a choice is needed, the
// choice between them and the text of the one on show; the compact review of
// the one on show, the primary action and the regenerate button, and the
// warning for a reply too long to place.
class ReplyReviewBlock final : public QWidget {
    Q_OBJECT

public:
    static inline const QString tooLongMessage =
        QStringLiteral("This reply is too long for direct insertion. Shorten your instructions and generate again.");
    // The suggestion's text scrolls beyond this height.
    static constexpr int suggestionTextLimit = 160;

    explicit ReplyReviewBlock(MailReplyView& view, QWidget* parent = nullptr);

    // Shown only with two suggestions; the reason only when the drafting
    // model gave one for them.
    QWidget* choiceSection() const { return m_choice; }
    QLabel* choiceReason() const { return m_reason; }
    // The suggestions' labels in their order.
    VelmSegmentedControl* suggestionPicker() const { return m_picker; }
    // The text of the suggestion on show, read only.
    SuggestionTextCard* suggestionText() const { return m_text; }
    CompactReplyReview* review() const { return m_review; }
    // "Recheck Mail", or "Review in Mail" ("Copy sample" in a demonstration).
    VelmButton* primaryButton() const { return m_primary; }
    PlainSymbolButton* regenerateButton() const { return m_regenerate; }
    SymbolLabel* tooLongWarning() const { return m_tooLong; }

    // The review button is disabled by these rules.
    bool reviewDisabled() const;
    void reviewInMail();
    void regenerateReply();

private:
    struct ReviewContent {
        std::optional<ReplyVerificationReport> report;
        QString approach;
        QStringList sourceNames;

        bool operator==(const ReviewContent&) const = default;
    };

    void refresh();
    bool showsReviewButton() const;

    void refreshChoice();

    MailReplyView& m_view;
    std::optional<ReviewContent> m_shownContent;
    QWidget* m_choice;
    QLabel* m_reason;
    VelmSegmentedControl* m_picker;
    SuggestionTextCard* m_text;
    CompactReplyReview* m_review;
    VelmButton* m_primary;
    PlainSymbolButton* m_regenerate;
    SymbolLabel* m_tooLong;
};

// The third item of the controls column: restoring the saved login, or what
// to do when the account needs the user; nothing otherwise.
class ReplyAccountNotice final : public QWidget {
    Q_OBJECT

public:
    explicit ReplyAccountNotice(MailReplyView& view, QWidget* parent = nullptr);

    QWidget* restoringRow() const { return m_restoring; }
    QLabel* restoringText() const { return m_restoringText; }
    QWidget* reconnectRow() const { return m_reconnect; }
    QLabel* reconnectText() const { return m_reconnectText; }
    QAbstractButton* reconnectButton() const { return m_reconnectButton; }

private:
    void refresh();

    MailReplyView& m_view;
    QWidget* m_restoring;
    QLabel* m_restoringText;
    QWidget* m_reconnect;
    QLabel* m_reconnectText;
    QAbstractButton* m_reconnectButton;
};

// The actions inside the insertion recovery card; its flags are fixed when
// the card is built.
class ReplyInsertionRecoveryActions final : public QWidget {
    Q_OBJECT

public:
    enum class Form { inspect, insertAgain, readAgain };

    ReplyInsertionRecoveryActions(MailReplyView& view, QString message, bool mayAlreadyBeInMail, bool hasCheckReport,
                                  QWidget* parent = nullptr);

    static Form form(bool mayAlreadyBeInMail, bool hasCheckReport);

    Form form() const { return form(m_mayAlreadyBeInMail, m_hasCheckReport); }
    const QString& iconSymbol() const { return m_iconSymbol; }
    QLabel* title() const { return m_title; }
    QLabel* message() const { return m_message; }
    VelmButton* recoveryButton() const { return m_recovery; }
    VelmButton* copyButton() const { return m_copy; }
    // "Retries this reply · no extra generation", only with a check report.
    QLabel* retryNote() const { return m_note; }

    void recover();
    void copy();

private:
    void refresh();

    MailReplyView& m_view;
    bool m_mayAlreadyBeInMail;
    bool m_hasCheckReport;
    QString m_iconSymbol;
    QLabel* m_title;
    QLabel* m_message;
    VelmButton* m_recovery;
    VelmButton* m_copy;
    QLabel* m_note = nullptr;
};

} // namespace scrivla
