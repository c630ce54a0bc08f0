#pragma once
// The content of the prepared-reply sheet: subject and sender with "Done",
// the saved sources, the "Natural" / "Alternative" choice, the fact-check
// mark (shown only while the editor holds exactly the checked text), the
// editor, and the notice with "Open in Mail" and "Copy reply". It keeps no
// state: the page's `choice` and `editedText` drive it, a load into the
// editor never counts as the user's edit, and only typing writes back.
// Main thread only.

#include "ScrivlaCore/PreDraft/InboxPreDraft.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;

namespace scrivla {

class ExactPlainText;
class InboxPreDraftView;
class PlainSymbolButton;
class ReplyVerificationIndicator;
class VelmButton;
class VelmSegmentedControl;

// The actions row's notice for a reply's status, and for an edit too long
// to be kept.
struct PreparedReplyNotice {
    QString text;
    QColor color;
};
PreparedReplyNotice preparedReplyNotice(const std::optional<PreDraftStatus>& status, qsizetype editLength);

class PreparedReplyDetailView final : public QWidget {
    Q_OBJECT

public:
    // Longer edits are shown and copied but not kept by the store.
    static constexpr qsizetype keptEditLimit = 12'500;

    explicit PreparedReplyDetailView(InboxPreDraftView& pane, QWidget* parent = nullptr);

    void refresh();

    QLabel* titleLabel() const { return m_title; }
    QLabel* senderLabel() const { return m_sender; }
    VelmButton* doneButton() const { return m_done; }
    PlainSymbolButton* sourcesButton() const { return m_sources; }
    // "Natural" and "Alternative".
    VelmSegmentedControl* suggestionPicker() const { return m_picker; }
    // Null while the note stands in its place.
    ReplyVerificationIndicator* mark() const { return m_mark; }
    QLabel* note() const { return m_note; }
    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* noticeLabel() const { return m_notice; }
    VelmButton* openInMailButton() const { return m_openInMail; }
    VelmButton* copyButton() const { return m_copy; }

private:
    void refreshMark(const InboxPreDraft& reply);

    InboxPreDraftView& m_pane;
    QLabel* m_title;
    QLabel* m_sender;
    VelmButton* m_done;
    PlainSymbolButton* m_sources;
    VelmSegmentedControl* m_picker;
    QWidget* m_markSlot;
    ReplyVerificationIndicator* m_mark = nullptr;
    QLabel* m_note;
    QPlainTextEdit* m_editor;
    ExactPlainText* m_exact;
    QLabel* m_notice;
    VelmButton* m_openInMail;
    VelmButton* m_copy;
    // The digest of `editedText`, taken once per change of the text.
    QString m_digestedText;
    QString m_digest;
};

} // namespace scrivla
