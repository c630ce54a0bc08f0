/*
 * Draws a clickable label and turns its click into a learning run. A click reaches press(), which
 * calls start() directly when consent exists and otherwise opens a confirmation whose accept
 * handler records consent and then calls start(). The options travel by value along this path,
 * because the button can be destroyed before the path ends. sizeHint() and paintEvent() each
 * measure the font, label and arrow, so a change to one measurement needs the same change in the
 * other.
 */
#include "LearningScanButton.h"

#include "MailLearningSource.h"

#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "Scrivla/UI/LabelText.h"

#include <QMessageBox>
#include <QPainter>

#include <cmath>

namespace scrivla {

namespace {

constexpr int arrowGap = 18;
constexpr qreal controlRadius = 9;

} // namespace

LearningScanButton::LearningScanButton(MailLearningSource& store, Options options, QWidget* parent)
    : QAbstractButton(parent), m_store(store)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setOptions(std::move(options));
    connect(this, &QAbstractButton::clicked, this, &LearningScanButton::press);
}

void LearningScanButton::setOptions(Options options)
{
    m_options = std::move(options);
    setText(literalLabel(m_options.title));
    updateGeometry();
    update();
}

void LearningScanButton::setLook(Look look, const QFont& font, const QColor& color)
{
    m_look = look;
    m_plainFont = font;
    m_plainColor = color;
    updateGeometry();
    update();
}

void LearningScanButton::press()
{
    assertMainThread();
    if (m_store.hasAnalysisConsent()) {
        start(m_store, m_options);
        return;
    }
    // A press while the dialog is open does nothing. The QPointer turns null once the dialog is
    // deleted, so a later press can ask again.
    if (m_consent)
        return;
    // On the window, so that the placing view disabling this button leaves
    // the choice open; the confirmation counts even when the button is gone.
    QPointer<LearningScanButton> self(this);
    // The handler keeps the options as they were at this press, so a later setOptions() does not
    // alter what the open dialog will start. It holds the store by address, so the store must
    // outlive the dialog.
    m_consent = openConfirmation(window(), consent, [self, store = &m_store, options = m_options]() mutable {
        store->grantAnalysisConsent();
        // With the button gone, the callback is dropped, as it may refer to the view that went
        // with it; the run itself still starts.
        if (!self)
            options.onStarted = nullptr;
        start(*store, options);
    });
}

void LearningScanButton::start(MailLearningSource& store, Options options)
{
    // Set before the start, because a new sample aims at the goal stored at that time. Without a
    // value the store keeps its present goal.
    if (options.sampleGoal)
        store.setSampleGoal(*options.sampleGoal);
    // The start publishes at once, and the placing view may take the button
    // away in reply: `options` is a copy.
    store.startLearning({.resume = options.resume, .accountID = options.accountID, .incremental = false});
    // startLearning() returns nothing and may refuse, so the store is asked whether a run is under
    // way.
    if (store.isScanning() && options.onStarted)
        options.onStarted();
}

QFont LearningScanButton::labelFont() const
{
    if (m_look == Look::plain)
        return m_plainFont;
    return VelmPrimaryButtonStyle::metrics(VelmControlSize::value(this)).font;
}

int LearningScanButton::horizontalPadding() const
{
    return m_look == Look::plain ? 0 : VelmPrimaryButtonStyle::metrics(VelmControlSize::value(this)).horizontalPadding;
}

QSize LearningScanButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // A plain label 100 wide in a font of ascent 12 and height 15, with the arrow, gives 100 + 18
    // + 12 = 130 by 15 + 2 * 2 = 19.
    int width = metrics.horizontalAdvance(shownLabel(text())) + 2 * horizontalPadding();
    if (m_options.showsArrow)
        width += arrowGap + metrics.ascent();
    const int padding =
        m_look == Look::plain ? 2 : VelmPrimaryButtonStyle::metrics(VelmControlSize::value(this)).verticalPadding;
    return {width, metrics.height() + 2 * padding};
}

void LearningScanButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_plainColor;
    if (m_look == Look::primary) {
        // The opacity stays on the painter, so it also fades the label and arrow drawn below.
        painter.setOpacity(VelmPrimaryButtonStyle::opacity(isEnabled()));
        VelmGlassControl::paint(painter, QRectF(rect()), controlRadius, this, true, isDown());
        color = VelmPrimaryButtonStyle::labelColor();
    } else {
        painter.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.4);
    }
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const qreal arrow = m_options.showsArrow ? metrics.ascent() : 0;
    const qreal total = metrics.horizontalAdvance(shownLabel(text())) + (m_options.showsArrow ? arrowGap + arrow : 0);
    // The primary look centres label and arrow as one block: 130 in a width of 200 starts at 35,
    // and an arrow of 12 then begins at 153. The lower bound of 0 keeps the start of the title
    // visible when the button is narrower than its content.
    const qreal left = m_look == Look::plain ? 0 : std::max(0.0, (width() - total) / 2);
    painter.setFont(font);
    painter.setPen(color);
    const QRectF textRect(left, 0, width() - left, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownLabel(text()));
    if (m_options.showsArrow)
        SymbolImage::paint(painter,
                           QRectF(left + total - arrow, (height() - arrow) / 2, arrow, arrow),
                           QStringLiteral("arrow.right"), color);
}

} // namespace scrivla
