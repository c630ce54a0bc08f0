#pragma once
// The first row of the reply panel: how far the panel got with the Mail
// draft, the subject being answered, the "New email" badge, the reading and
// preview markers, the supporting-documents indicator, the AI mode control
// and the close button. It keeps no state: the reply view sets its inputs on
// every change and hears its two requests.

#include "Platform/DisplayPreferences/DisplayPreferences.h"
#include "ScrivlaCore/Model/ReplyMailDetection.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsDropShadowEffect;
class QPropertyAnimation;
class QVariantAnimation;

namespace scrivla {

class AIModeControl;
class AccountStore;
class Clock;
class MailReplyView;
class PlainSymbolButton;
class ProgressSpinner;
class VelmBadge;

struct ReplyTopBarInputs {
    bool loading = false;
    bool waitingForMail = false;
    // The subject of the message being answered; none without a source.
    std::optional<QString> sourceSubject = std::nullopt;
    bool readError = false;
    bool accessibilityRequired = false;
    bool isNewMessage = false;
    bool isDemo = false;
    bool isBusy = false;
    // Whether a library exists to choose documents from.
    bool canChooseDocuments = true;
    bool matchingDocuments = false;
    bool includesDocuments = false;
    // The documents of the model's current context plan.
    int documentCount = 0;

    bool operator==(const ReplyTopBarInputs&) const = default;

    ReplyMailDetection detection() const;
};

struct ReplyStatusIconLook {
    QString symbol;
    QColor color;
    bool pulses = false;

    bool operator==(const ReplyStatusIconLook&) const = default;
};

ReplyStatusIconLook replyStatusIconLook(ReplyMailDetection detection, bool reduceMotion);

struct ReplyTopBarTitle {
    QString text;
    // Always the detection's own title, also under "New email".
    QString help;
    QColor color;

    bool operator==(const ReplyTopBarTitle&) const = default;
};

ReplyTopBarTitle replyTopBarTitle(const ReplyTopBarInputs& inputs);

enum class SupportingDocumentsState { matching, included, none };

SupportingDocumentsState supportingDocumentsState(bool matching, bool includes);

struct SupportingDocumentsLook {
    QString help;
    QString accessibleName;
    QColor color;
    // Clear when there is no glow.
    QColor glow;
    bool showsCount = false;
    bool pulses = false;

    bool operator==(const SupportingDocumentsLook&) const = default;
};

SupportingDocumentsLook supportingDocumentsLook(SupportingDocumentsState state, int count, bool reduceMotion);

// A symbol that can pulse: its opacity fades down and back, repeating.
class PulsingSymbol : public QWidget {
    Q_OBJECT

public:
    PulsingSymbol(qreal side, QWidget* parent = nullptr);
    ~PulsingSymbol() override;

    const QString& symbol() const { return m_symbol; }
    const QColor& color() const { return m_color; }
    void set(const QString& symbol, const QColor& color);
    bool pulsing() const;
    void setPulsing(bool pulsing);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    QVariantAnimation* m_pulse;
};

// The supporting-documents indicator: a paperclip, with the document count
// while documents are included.
class SupportingDocumentsButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SupportingDocumentsButton(QWidget* parent = nullptr);

    void setLook(const SupportingDocumentsLook& look, int count);
    const SupportingDocumentsLook& look() const { return m_look; }
    QString countText() const;
    bool pulsing() const;
    QGraphicsDropShadowEffect* glow() const { return m_glow; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SupportingDocumentsLook m_look;
    int m_count = 0;
    QVariantAnimation* m_pulse;
    QGraphicsDropShadowEffect* m_glow;
};

// One line of text, cut in the middle when it does not fit; never rich text.
class MiddleElidedLabel final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ReplyPanelTopBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 24;
    static constexpr int fadeMilliseconds = 180;

    ReplyPanelTopBar(AccountStore& store, Clock& clock, QWidget* parent = nullptr);

    const ReplyTopBarInputs& inputs() const { return m_inputs; }
    void setInputs(const ReplyTopBarInputs& inputs);

    PulsingSymbol* statusIcon() const { return m_statusIcon; }
    // The title on screen (the incoming one while cross-fading).
    MiddleElidedLabel* titleLabel() const { return m_title; }
    bool titleFading() const;
    QPropertyAnimation* titleFade() const { return m_fadeIn; }
    VelmBadge* newEmailBadge() const { return m_newEmail; }
    ProgressSpinner* readingIndicator() const { return m_reading; }
    QLabel* previewMarker() const { return m_preview; }
    SupportingDocumentsButton* documentsButton() const { return m_documents; }
    AIModeControl* modeControl() const { return m_mode; }
    PlainSymbolButton* closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();
    // The documents indicator was pressed: the view opens its chooser.
    void chooseDocumentsRequested();

protected:
    bool event(QEvent* event) override;

private:
    void refresh(bool detectionChanged);
    bool reduceMotion() const;
    void watchDisplay();

    ReplyTopBarInputs m_inputs;
    PulsingSymbol* m_statusIcon;
    QWidget* m_titleArea;
    MiddleElidedLabel* m_title;
    MiddleElidedLabel* m_outgoingTitle;
    QPropertyAnimation* m_fadeIn;
    QPropertyAnimation* m_fadeOut;
    VelmBadge* m_newEmail;
    QWidget* m_readingArea;
    ProgressSpinner* m_reading;
    QLabel* m_preview;
    SupportingDocumentsButton* m_documents;
    AIModeControl* m_mode;
    PlainSymbolButton* m_close;
    QPointer<platform::DisplayPreferences> m_display;
};

// What the top bar shows for the reply view's current state.
ReplyTopBarInputs replyTopBarInputs(const MailReplyView& view);
// The top bar over `view`: it follows every change of the view, closes
// through the view's `close` and sets its `chooseDocuments`.
ReplyPanelTopBar* makeReplyTopBar(MailReplyView& view, AccountStore& account, Clock& clock);

} // namespace scrivla
