#pragma once
// The quick reply panel's one view: the top bar, the scrolling status column
// and the controls column stacked in a rounded dark glass frame. It keeps the
// view state the sections share, derives the conditions they read from the
// session, its drafting model and the account store, reports its height to
// the panel, takes files dropped on a new-e-mail panel, holds the two sheets,
// closes on Escape, keeps translation, research and document selection in
// step and moves the keyboard focus to the instruction field.
//
// Sections are widgets placed in the three regions; they read this view and
// redraw on `changed()`, which follows every change of the session, the
// model, the account store, the library, the learning source and the view's
// own state. Main thread only.

#include "Scrivla/ReplyPanel/MailReplySession.h"

#include "ScrivlaCore/Model/AIMode.h"
#include "ScrivlaCore/Model/ReplyMailDetection.h"
#include "ScrivlaCore/Support/Task.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace scrivla {

namespace platform {
class DisplayPreferences;
}

class AccountSource;
class AppTypography;
class DocumentFileDropTarget;
class DocumentLibrarySource;
class DocumentLibraryStore;
class LibraryRetentionStore;
class ReplyDocumentChooser;
class StyleLearningSource;

// The library the reply view's documents chooser shows; without it the
// chooser opens nothing.
struct ReplyChooserLibrary {
    DocumentLibraryStore* store = nullptr;
    LibraryRetentionStore* retention = nullptr;
};

class MailReplyView final : public QWidget {
    Q_OBJECT

public:
    // The coordinator's four callbacks and the panel's two.
    struct Callbacks {
        std::function<void()> configure;
        std::function<void()> requestAccessibility;
        std::function<void()> retryOpenCompose;
        std::function<bool(const QList<QUrl>& urls, const MailReplySession::Edits& edits)> filesDropped;
        std::function<void()> close;
        std::function<void(double height)> resizeContent;
    };

    // The display settings and the program's typeface; either may be none.
    struct Appearance {
        platform::DisplayPreferences* display = nullptr;
        AppTypography* typography = nullptr;
    };


    static constexpr int regionSpacing = 6;
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 10;
    static constexpr int topBarHeight = 24;
    static constexpr int statusBottomPadding = 4;
    static constexpr qreal cornerRadius = 20;
    // The two gaps between the regions and the padding above and below.
    static constexpr double heightAllowance = 2 * regionSpacing + 2 * verticalPadding;

    MailReplyView(MailReplySession& session, AccountSource& ai, DocumentLibrarySource* documents,
                  StyleLearningSource* learning, Callbacks callbacks, Appearance appearance,
                  ReplyChooserLibrary chooser = {}, QWidget* parent = nullptr);
    ~MailReplyView() override;

    // --- Inputs ---------------------------------------------------------------------------
    MailReplySession& session() const { return m_session; }
    DraftComposerModel& model() const { return m_session.composer(); }
    AccountSource& ai() const { return m_ai; }
    DocumentLibrarySource* documents() const { return m_documents; }
    StyleLearningSource* learning() const { return m_learning; }
    const Callbacks& callbacks() const { return m_callbacks; }
    AppTypography* typography() const { return m_appearance.typography; }

    // --- View state -------------------------------------------------------------------------
    bool chooseDocuments() const { return m_chooseDocuments; }
    // Whether a library exists to choose documents from.
    bool canChooseDocuments() const;
    // Opens the documents chooser sheet (not without a library); false
    // closes it.
    void setChooseDocuments(bool value);
    bool inspectContext() const { return m_inspectContext; }
    // Opens the context preview sheet; false closes it.
    void setInspectContext(bool value);
    const QString& translatedIncoming() const { return m_translatedIncoming; }
    void setTranslatedIncoming(QString value);
    const QString& translatedLanguage() const { return m_translatedLanguage; }
    void setTranslatedLanguage(QString value);
    const std::optional<QString>& translationAnswer() const { return m_translationAnswer; }
    void setTranslationAnswer(std::optional<QString> value);
    bool showOptions() const { return m_showOptions; }
    void setShowOptions(bool value);
    bool explainReplies() const { return m_explainReplies; }
    void setExplainReplies(bool value);
    bool confirmOnlineResearch() const { return m_confirmOnlineResearch; }
    void setConfirmOnlineResearch(bool value);
    double subjectHeight() const { return m_subjectHeight; }
    double bodyHeight() const { return m_bodyHeight; }
    double controlsHeight() const { return m_controlsHeight; }
    bool pendingAnswerFocus() const { return m_pendingAnswerFocus; }
    void setPendingAnswerFocus(bool value);
    bool answerFocused() const { return m_answerFocused; }
    // True gives the instruction field the keyboard focus, false takes it away.
    void setAnswerFocused(bool value);

    // The instruction field: its focus and this view's `answerFocused` follow
    // each other. None until the prompt section binds one.
    void bindAnswerField(QWidget* field);
    QWidget* answerField() const { return m_answerField; }

    // --- Derived conditions -----------------------------------------------------------------
    ReplyMailDetection detection() const;
    bool isBusy() const;
    bool isAnswerEditable() const;
    bool needsSignIn() const;
    bool canGenerate() const;
    bool canSubmit() const;
    bool isCompleted() const;
    std::optional<QString> generationError() const;
    // Files may be dropped: only on an idle new-e-mail panel.
    bool acceptsFileDrop() const;

    // --- Regions --------------------------------------------------------------------------------
    // The top bar's row, exactly 24 points high.
    QHBoxLayout* topBarLayout() const { return m_topBarLayout; }
    // The scrolling column of status sections.
    QVBoxLayout* statusLayout() const { return m_statusLayout; }
    // The reply options and the account notice.
    QVBoxLayout* controlsLayout() const { return m_controlsLayout; }
    QWidget* topBar() const { return m_topBar; }
    QScrollArea* statusScrollArea() const { return m_statusScroll; }
    QWidget* statusColumn() const { return m_statusColumn; }
    QWidget* controlsColumn() const { return m_controlsColumn; }
    // Everything inside the frame; disabled after a confirmed paste.
    QWidget* content() const { return m_content; }

    // --- Operations -----------------------------------------------------------------------------
    // Measures the three regions at the view's width (wrapped texts count).
    void measureRegions();
    // Asks the panel for the regions' sum plus 32 once all three are laid out.
    void reportContentHeight();
    // Focuses the instruction field after one event-loop turn, if the focus
    // request is still current and nothing else holds the focus.
    void requestAnswerFocus();
    // The panel's window became the active one.
    void windowBecameKey();

    // The open sheets, if any.
    QDialog* contextSheet() const { return m_contextSheet; }
    ReplyDocumentChooser* documentChooser() const;

Q_SIGNALS:
    // Something the sections read may have changed.
    void changed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The last seen values of what the change handlers watch.
    struct Observed {
        std::optional<TranslatedEmail> translationResult;
        QString message;
        QUuid focusRequest;
        AIMode mode = AIMode::cloud;
        bool isInserting = false;
        bool pasteSucceeded = false;
        bool answerEditable = false;
    };

    Observed observe() const;
    // Runs the change handlers for whatever changed, then tells the sections.
    void sourcesChanged();
    void runHandlers();
    void stateChanged();
    void focusRequested();
    void finishAnswerFocus(const QUuid& noted);
    void openContextSheet();
    void closeContextSheet();
    void openDocumentChooser();
    void closeDocumentChooser();
    void applyMask();
    void setHeights(double subject, double body, double controls);

    MailReplySession& m_session;
    AccountSource& m_ai;
    DocumentLibrarySource* m_documents;
    StyleLearningSource* m_learning;
    Callbacks m_callbacks;
    Appearance m_appearance;
    ReplyChooserLibrary m_chooser;

    bool m_chooseDocuments = false;
    bool m_inspectContext = false;
    QString m_translatedIncoming;
    QString m_translatedLanguage;
    std::optional<QString> m_translationAnswer;
    bool m_showOptions = false;
    bool m_explainReplies = false;
    bool m_confirmOnlineResearch = false;
    double m_subjectHeight = 0;
    double m_bodyHeight = 0;
    double m_controlsHeight = 0;
    bool m_pendingAnswerFocus = false;
    bool m_answerFocused = false;

    Observed m_observed;
    DocumentFileDropTarget* m_dropTarget = nullptr;
    bool m_handling = false;
    bool m_handleAgain = false;
    bool m_shown = false;

    QWidget* m_content;
    QWidget* m_topBar;
    QHBoxLayout* m_topBarLayout;
    QScrollArea* m_statusScroll;
    QWidget* m_statusColumn;
    QVBoxLayout* m_statusLayout;
    QWidget* m_controlsColumn;
    QVBoxLayout* m_controlsLayout;
    QPointer<QWidget> m_answerField;
    QPointer<QDialog> m_contextSheet;
    QPointer<QDialog> m_documentChooser;
    std::vector<std::unique_ptr<TaskHandle>> m_focusTasks;
};

} // namespace scrivla
