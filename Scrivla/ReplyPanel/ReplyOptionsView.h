#pragma once
// The first block of the reply panel's controls column: a thin separator and
// the options row (the "Auto" switch, the tone and length pickers and the
// options button), with the reply-options popover the button opens: message
// type, learned writing style, "Inspect reply context" and how quick replies
// work. Tone, length, automatic style and message type go through the
// session, which refuses them while Mail is read, a reply is generated or a
// paste runs; a refused choice shows the model's value again. The learned
// style choices write the drafting model directly.

#include "ScrivlaCore/Compose/ComposeKind.h"
#include "ScrivlaCore/Model/ReplyLength.h"
#include "ScrivlaCore/Model/ReplyTone.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace scrivla {

template <typename T>
class CompactPreferencePicker;
template <typename T>
class NativePreferencePicker;
class DisclosureButton;
class MailReplyView;
class ReplyAutomaticStyleToggle;
class SymbolLabel;
class VelmButton;
class VelmSwitch;

// Every tone reads "Auto tone" and every length "Auto length" while tone and
// length are automatic.
QString replyToneLabel(ReplyTone tone, bool automaticStyle);
QString replyLengthLabel(ReplyLength length, bool automaticStyle);
// The message-type choices: none follows the detected kind.
QString messageTypeLabel(const std::optional<ComposeKind>& kind, ComposeKind detected);

// The 28-point square options button on the glass control background.
class ReplyOptionsButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ReplyOptionsButton(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {28, 28}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;
};

// The popover, rebuilt each time it opens (the learned accounts are read
// then); it closes on a click outside.
class ReplyOptionsPopover final : public QFrame {
    Q_OBJECT

public:
    static constexpr int popoverWidth = 290;

    static inline const QString automaticExplanation = QStringLiteral(
        "Type your instructions and press Return, choose an answer, or use Tovin Engine to write into Mail. Review "
        "and send there. Turn off direct insertion in Preferences → Mail & AI to inspect the preparation summary "
        "before placing the reply in Mail.");
    static inline const QString reviewExplanation = QStringLiteral(
        "Type your instructions and press Return or choose an icon below, then inspect the context and factual "
        "checks. Choose Review in Mail to place the unsent reply there for editing. Your tone, length and supporting "
        "documents apply; you send in Mail.");

    ReplyOptionsPopover(MailReplyView& view, QWidget* anchor);

    // Shows it below the anchor.
    void present();

    NativePreferencePicker<std::optional<ComposeKind>>* messageTypePicker() const { return m_messageType; }
    NativePreferencePicker<QString>* stylePicker() const { return m_style; }
    VelmSwitch* useStyleSwitch() const { return m_useStyle; }
    SymbolLabel* styleStatus() const { return m_status; }
    VelmButton* inspectButton() const { return m_inspect; }
    DisclosureButton* explainButton() const { return m_explain; }
    QLabel* explanation() const { return m_explanation; }

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    MailReplyView& m_view;
    QPointer<QWidget> m_anchor;
    QWidget* m_backdrop;
    NativePreferencePicker<std::optional<ComposeKind>>* m_messageType = nullptr;
    NativePreferencePicker<QString>* m_style;
    VelmSwitch* m_useStyle;
    SymbolLabel* m_status;
    VelmButton* m_inspect;
    DisclosureButton* m_explain;
    QLabel* m_explanation;
};

class ReplyOptionsView final : public QWidget {
    Q_OBJECT

public:
    explicit ReplyOptionsView(MailReplyView& view, QWidget* parent = nullptr);
    ~ReplyOptionsView() override;

    QWidget* row() const { return m_row; }
    ReplyAutomaticStyleToggle* automaticSwitch() const { return m_automatic; }
    CompactPreferencePicker<ReplyTone>* tonePicker() const { return m_tone; }
    CompactPreferencePicker<ReplyLength>* lengthPicker() const { return m_length; }
    ReplyOptionsButton* optionsButton() const { return m_options; }
    ReplyOptionsPopover* popover() const { return m_popover; }

private:
    void refresh();

    MailReplyView& m_view;
    QWidget* m_row;
    ReplyAutomaticStyleToggle* m_automatic;
    CompactPreferencePicker<ReplyTone>* m_tone;
    CompactPreferencePicker<ReplyLength>* m_length;
    ReplyOptionsButton* m_options;
    QPointer<ReplyOptionsPopover> m_popover;
};

} // namespace scrivla
