/*
 * Shows one prepared reply and passes the user's gestures on to the page that owns it. The
 * constructor builds the widgets once and wires each control to a call on the page, which holds
 * the choice, the edited text and the selection. `refresh` goes the other way and copies the
 * selected reply and the page's state into the widgets. The handlers repaint nothing themselves,
 * so a changed page state shows only after the next `refresh`. The fact-check mark is worked out
 * anew on each of these passes from a digest of the text being edited.
 */
#include "PreparedReplyDetailView.h"

#include "InboxPreDraftSource.h"
#include "InboxPreDraftView.h"
#include "PreDraftPaneActions.h"

#include "Scrivla/Composer/ComposerStyle.h"
#include "Scrivla/ReplyPanel/ReplyVerificationView.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/ExactPlainText.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmSegmentedControl.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Model/SuggestionSelection.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// The checks run in order of urgency and the first match wins: an outdated reply with an edit of
// 12,501 UTF-16 units gets the length notice, not the outdated one. An edit of exactly 12,500
// still passes.
PreparedReplyNotice preparedReplyNotice(const std::optional<PreDraftStatus>& status, qsizetype editLength)
{
    if (editLength > PreparedReplyDetailView::keptEditLimit)
        return {u"This edit is too long to be saved. Shorten it to keep it; Copy reply still copies it."_s,
                VelmTheme::coral()};
    if (status == PreDraftStatus::outdated)
        return {u"Source changed · your edits are kept. Review in Mail."_s, VelmTheme::coral()};
    if (status == PreDraftStatus::needsInformation)
        return {u"Some information needs confirmation. Review the facts."_s, VelmTheme::coral()};
    const QString plain = u"A prepared suggestion. Review facts before using."_s;
    // A missing status counts as ready. The remaining statuses share the same sentence and differ
    // only in the warning colour.
    if (!status || *status == PreDraftStatus::ready)
        return {plain, VelmTheme::secondaryText()};
    return {plain, VelmTheme::coral()};
}

PreparedReplyDetailView::PreparedReplyDetailView(InboxPreDraftView& pane, QWidget* parent)
    : QWidget(parent), m_pane(pane)
{
    setFont(AppTypography::systemFont(12));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new composer::ElidedLabel({}, pane.typography().font(AppTypography::Weight::semibold, 18), VelmTheme::primaryText());
    m_sender = new composer::ElidedLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    titles->addWidget(m_title);
    titles->addWidget(m_sender);
    header->addLayout(titles, 1);
    m_done = new VelmButton(u"Done"_s);
    connect(m_done, &QAbstractButton::clicked, this, [this] { m_pane.setSelected(std::nullopt); });
    header->addWidget(m_done);
    column->addLayout(header);

    m_sources = new PlainSymbolButton(u"doc.text.magnifyingglass"_s, {}, AppTypography::systemFont(10), VelmTheme::teal());
    connect(m_sources, &QAbstractButton::clicked, this, [this] { m_pane.setInspectPreparedContext(true); });
    column->addWidget(m_sources, 0, Qt::AlignLeft);

    m_picker = new VelmSegmentedControl(ControlSize::small);
    m_picker->setAccessibleName(u"Suggestion"_s);
    m_picker->setTitles({DraftSuggestion::naturalLabel, DraftSuggestion::alternativeLabel});
    connect(m_picker, &VelmSegmentedControl::segmentClicked, this, [this](int index) { m_pane.setChoice(index); });
    // A step is relative, so it is added to the choice the page holds now. The sum goes through a
    // selection sized to the picker's segments, and the page receives the index that selection
    // settles on.
    connect(m_picker, &VelmSegmentedControl::stepped, this, [this](int step) {
        SuggestionSelection selection(m_picker->segments().size());
        selection.move(m_pane.state().choice + step);
        m_pane.setChoice(int(selection.index()));
    });
    column->addWidget(m_picker, 0, Qt::AlignLeft);

    // The slot holds the note and, while one exists, the mark, which `refreshMark` inserts at
    // index 0, left of the note.
    m_markSlot = new QWidget;
    auto* markRow = new QHBoxLayout(m_markSlot);
    markRow->setContentsMargins(0, 0, 0, 0);
    m_note = makePlainLabel(u"Facts rechecked before copying · your edits stay unchanged"_s,
                            AppTypography::systemFont(10), VelmTheme::secondaryText());
    markRow->addWidget(m_note);
    markRow->addStretch();
    column->addWidget(m_markSlot);

    auto* editorCard = new VelmGlassCard(12);
    auto* editorLayout = new QVBoxLayout(editorCard);
    editorLayout->setContentsMargins(10, 10, 10, 10);
    m_editor = new QPlainTextEdit;
    m_editor->setFont(AppTypography::systemFont(13));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setAccessibleName(u"Edit prepared reply"_s);
    m_editor->viewport()->setAutoFillBackground(false);
    // The reply in the dark appearance's own text colour on the card.
    QPalette colours = VelmTheme::darkPalette();
    // The clear base works together with the viewport's disabled background fill; with either one
    // missing, the editor would paint over the card.
    colours.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(colours);
    m_exact = new ExactPlainText(m_editor);
    connect(m_exact, &ExactPlainText::edited, this, [this](const QString& text) { m_pane.editText(text); });
    editorLayout->addWidget(m_editor);
    column->addWidget(editorCard, 1);

    auto* actions = new QHBoxLayout;
    m_notice = makeWrappingLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    actions->addWidget(m_notice, 1);
    m_openInMail = new VelmButton(u"Open in Mail"_s);
    m_copy = new VelmButton(u"Copy reply"_s, VelmButton::Style::primary);
    // The reply is looked up at the press, not captured when the button is wired, because the
    // selection changes during the view's life. Without a selection the press does nothing.
    connect(m_openInMail, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<InboxPreDraft> reply = m_pane.selectedReply())
            m_pane.actions().openInMail(*reply);
    });
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        // The text as it stands at the press.
        if (const std::optional<InboxPreDraft> reply = m_pane.selectedReply())
            m_pane.actions().copyReply(*reply, m_pane.state().editedText);
    });
    actions->addWidget(m_openInMail);
    actions->addWidget(m_copy);
    column->addLayout(actions);
    refresh();
}

// A report belongs to a text, not to the reply as a whole: it counts only when its digest equals
// that of the text being edited. Typing one letter therefore drops the mark, and taking the letter
// out again restores it.
void PreparedReplyDetailView::refreshMark(const InboxPreDraft& reply)
{
    const QString& text = m_pane.state().editedText;
    // The empty-digest test covers the first pass: both texts start empty and would compare equal,
    // leaving the digest unset.
    if (m_digestedText != text || m_digest.isEmpty()) {
        m_digestedText = text;
        m_digest = InboxPreDraftPolicy::digest(text);
    }
    const int choice = m_pane.state().choice;
    std::optional<ReplyVerificationReport> report;
    // The report list may be shorter than the list of suggestions. Choice 1 with a single report
    // fails `1 < 1`, so the note is shown instead of a mark.
    if (reply.verificationReports && choice >= 0 && choice < reply.verificationReports->size() &&
        reply.verificationReports->at(choice).textDigest == m_digest)
        report = reply.verificationReports->at(choice);
    if (report) {
        if (!m_mark) {
            m_mark = new ReplyVerificationIndicator(*report, m_pane.typography());
            static_cast<QHBoxLayout*>(m_markSlot->layout())->insertWidget(0, m_mark);
        } else if (!(m_mark->report() == *report))
            m_mark->setReport(*report);
    } else if (m_mark) {
        // Deleting the widget also removes it from the row. The pointer must be cleared because
        // the next pass tests it to choose between creating and updating a mark.
        delete m_mark;
        m_mark = nullptr;
    }
    m_note->setVisible(!report);
}

// Without a selected reply the widgets keep what they last showed.
void PreparedReplyDetailView::refresh()
{
    const std::optional<InboxPreDraft> reply = m_pane.selectedReply();
    if (!reply)
        return;
    m_title->setText(reply->subject.isEmpty() ? u"Prepared reply"_s : reply->subject);
    m_sender->setText(reply->sender);
    const qsizetype sources = reply->replyContext ? reply->replyContext->sources.size() : 0;
    m_sources->setVisible(sources > 0);
    m_sources->setText(u"Using "_s + counted(sources, u"saved source"_s, u"saved sources"_s));
    m_picker->setCurrentIndex(m_pane.state().choice);

    const QString& text = m_pane.state().editedText;
    m_exact->setText(text);
    refreshMark(*reply);

    const PreparedReplyNotice notice = preparedReplyNotice(reply->status, text.size());
    m_notice->setText(notice.text);
    // Only the text colour is replaced, and it is set on every pass because the same label serves
    // each notice.
    QPalette colours = m_notice->palette();
    colours.setColor(QPalette::WindowText, notice.color);
    m_notice->setPalette(colours);

    const bool busy = m_pane.store().busy();
    m_openInMail->setEnabled(!busy);
    // Blank text cannot be copied, though the message can still be opened. `text::` finds the
    // namespace despite the local variable `text`, since lookup before `::` ignores variables.
    m_copy->setEnabled(!busy && !text::isBlank(text));
}

} // namespace scrivla
