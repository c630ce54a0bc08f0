/*
 * Draws the reply panel's top row and keeps it in step with the mail session and the drafting
 * model. A snapshot of plain inputs is taken from the reply view on each change and handed to the
 * bar, which ignores an equal one. Otherwise refresh derives the detection state, and free
 * functions turn it into symbols, colours, texts and pulse flags that the child widgets show.
 * Display preferences feed the same refresh, so Reduce Motion takes effect without new inputs.
 * Clicks on close and documents leave the bar as signals, which the factory at the end connects to
 * the view.
 */
#include "ReplyPanelTopBar.h"

#include "MailReplyView.h"

#include "Scrivla/Settings/PrivateAISettingsView.h"
#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace scrivla {

namespace {

constexpr int pulseMilliseconds = 1000;
constexpr qreal pulseLowest = 0.35;

// Fades down and back up once per cycle, repeating while it runs.
QVariantAnimation* makePulse(QWidget* target)
{
    // The target owns the animation, so the pointer captured below cannot outlive it. Each new
    // value only schedules a repaint; the paint code reads the opacity through pulseOpacity.
    auto* pulse = new QVariantAnimation(target);
    pulse->setDuration(pulseMilliseconds);
    pulse->setStartValue(1.0);
    pulse->setKeyValueAt(0.5, pulseLowest);
    pulse->setEndValue(1.0);
    pulse->setEasingCurve(QEasingCurve::InOutSine);
    // A negative loop count repeats without end, so the pulse runs until setRunning stops it.
    pulse->setLoopCount(-1);
    QObject::connect(pulse, &QVariantAnimation::valueChanged, target, [target] { target->update(); });
    return pulse;
}

void setRunning(QVariantAnimation* pulse, bool running)
{
    // Each refresh asks again for the state it wants; checking first leaves a running pulse in its
    // phase.
    if (running && pulse->state() != QAbstractAnimation::Running)
        pulse->start();
    else if (!running && pulse->state() != QAbstractAnimation::Stopped)
        pulse->stop();
}

qreal pulseOpacity(const QVariantAnimation* pulse)
{
    // A stopped animation keeps its last value, perhaps 0.35 in mid-cycle, so anything not running
    // is drawn at full opacity.
    return pulse->state() == QAbstractAnimation::Running ? pulse->currentValue().toReal() : 1.0;
}

QFont titleFont()
{
    return AppTypography::systemFont(11);
}

} // namespace

ReplyMailDetection ReplyTopBarInputs::detection() const
{
    return replyMailDetection(loading, waitingForMail, sourceSubject.has_value(), readError, accessibilityRequired);
}

ReplyStatusIconLook replyStatusIconLook(ReplyMailDetection detection, bool reduceMotion)
{
    ReplyStatusIconLook look;
    const bool attention = needsAttention(detection);
    look.symbol = attention ? u"envelope.badge"_s : u"envelope"_s;
    // Attention is tested before searching, so coral wins; a state that is neither gets the dim
    // white.
    if (attention)
        look.color = VelmTheme::coral();
    else if (isSearching(detection))
        look.color = VelmTheme::teal();
    else
        look.color = VelmTheme::white(0.45);
    // Every state but ready pulses, those needing attention included, unless Reduce Motion is on.
    look.pulses = detection != ReplyMailDetection::ready && !reduceMotion;
    return look;
}

ReplyTopBarTitle replyTopBarTitle(const ReplyTopBarInputs& inputs)
{
    const ReplyMailDetection detection = inputs.detection();
    ReplyTopBarTitle title;
    // The namespace is spelled out because the local variable of the same name hides the function.
    title.help = scrivla::title(detection, inputs.sourceSubject);
    // A subject that is present but empty marks an untitled new message. With no subject at all
    // the detection's own title stays, and the tooltip keeps that title in both cases.
    const bool untitledNewMessage = inputs.isNewMessage && inputs.sourceSubject && inputs.sourceSubject->isEmpty();
    title.text = untitledNewMessage ? u"New email"_s : title.help;
    title.color = needsAttention(detection) ? VelmTheme::coral() : VelmTheme::white(0.72);
    return title;
}

SupportingDocumentsState supportingDocumentsState(bool matching, bool includes)
{
    // Matching wins over included, so while a match runs the count is hidden even if documents are
    // already included.
    if (matching)
        return SupportingDocumentsState::matching;
    if (includes)
        return SupportingDocumentsState::included;
    return SupportingDocumentsState::none;
}

SupportingDocumentsLook supportingDocumentsLook(SupportingDocumentsState state, int count, bool reduceMotion)
{
    const QColor glow = VelmTheme::withOpacity(VelmTheme::teal(), 0.8);
    switch (state) {
    case SupportingDocumentsState::matching:
        // The last two values are whether the count shows and whether the clip pulses; only
        // matching can pulse.
        return {u"Matching supporting documents…"_s, u"Matching supporting documents"_s, VelmTheme::teal(), glow,
                false, !reduceMotion};
    case SupportingDocumentsState::included:
        return {u"Supporting documents are included in this reply. Click to review."_s,
                u"Supporting documents, %1 included in this reply"_s.arg(count), VelmTheme::teal(), glow, true, false};
    case SupportingDocumentsState::none:
        break;
    }
    // The transparent glow makes setLook switch the shadow effect off.
    return {u"Add supporting documents"_s, u"Supporting documents, none included"_s, VelmTheme::white(0.5),
            Qt::transparent, false, false};
}

// MARK: pulsing symbol

PulsingSymbol::PulsingSymbol(qreal side, QWidget* parent) : QWidget(parent)
{
    setFixedSize(QSizeF(side, side).toSize());
    // Mouse events pass through to whatever lies beneath the symbol.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pulse = makePulse(this);
}

PulsingSymbol::~PulsingSymbol() = default;

void PulsingSymbol::set(const QString& symbol, const QColor& color)
{
    // Every refresh calls this, so an unchanged look returns before asking for a repaint.
    if (m_symbol == symbol && m_color == color)
        return;
    m_symbol = symbol;
    m_color = color;
    update();
}

bool PulsingSymbol::pulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void PulsingSymbol::setPulsing(bool pulsing)
{
    setRunning(m_pulse, pulsing);
    // A pulse that has just stopped sends no more values, so this repaint is what brings the
    // symbol back to full opacity.
    update();
}

void PulsingSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(pulseOpacity(m_pulse));
    SymbolImage::paint(painter, QRectF(rect()), m_symbol, m_color);
}

// MARK: documents indicator

SupportingDocumentsButton::SupportingDocumentsButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pulse = makePulse(this);
    m_glow = new QGraphicsDropShadowEffect(this);
    m_glow->setBlurRadius(5);
    // Without an offset the shadow spreads evenly and reads as a glow. The widget takes ownership
    // of the effect.
    m_glow->setOffset(0, 0);
    setGraphicsEffect(m_glow);
    new VelmButtonFocus(this, 5);
    // The pulse and the glow must exist by now, since setLook uses both.
    setLook(supportingDocumentsLook(SupportingDocumentsState::none, 0, false), 0);
}

void SupportingDocumentsButton::setLook(const SupportingDocumentsLook& look, int count)
{
    m_look = look;
    m_count = count;
    setToolTip(look.help);
    setAccessibleName(look.accessibleName);
    m_glow->setColor(look.glow);
    // A fully transparent glow disables the effect, so the button is then painted without a shadow
    // pass.
    m_glow->setEnabled(look.glow.alpha() > 0);
    setRunning(m_pulse, look.pulses);
    // The count changes the size hint, and with a fixed size policy the layout gives new room only
    // after being told.
    updateGeometry();
    update();
}

QString SupportingDocumentsButton::countText() const
{
    return m_look.showsCount ? QString::number(m_count) : QString();
}

bool SupportingDocumentsButton::pulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

QSize SupportingDocumentsButton::sizeHint() const
{
    const qreal clip = QFontMetricsF(AppTypography::systemFont(11)).ascent();
    qreal width = clip;
    // Room for a gap of 2 points, the digits and 1 spare point. paintEvent adds up the same sum,
    // so change both together or the count is clipped or off centre.
    if (m_look.showsCount)
        width += 2 + QFontMetricsF(AppTypography::systemFont(9)).horizontalAdvance(countText()) + 1;
    // The button never asks for less than 24 by 24, which leaves a small clip with a larger click
    // area.
    return QSize(int(std::ceil(width)), int(std::ceil(clip))).expandedTo(QSize(24, 24));
}

void SupportingDocumentsButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QFont countFont = AppTypography::systemFont(9);
    const qreal clip = QFontMetricsF(AppTypography::systemFont(11)).ascent();
    const QString count = countText();
    const qreal countWidth = count.isEmpty() ? 0 : 2 + QFontMetricsF(countFont).horizontalAdvance(count) + 1;
    // Clip and count are centred as one group: at 24 wide with an 11-point clip and no count, the
    // clip starts at 6.5.
    const qreal x = (width() - clip - countWidth) / 2;
    painter.save();
    // The pulse multiplies the disabled opacity, so a disabled clip at its lowest is drawn at 0.4
    // × 0.35 = 0.14. The restore below returns to the outer opacity, so the count does not pulse.
    painter.setOpacity(painter.opacity() * pulseOpacity(m_pulse));
    SymbolImage::paint(painter, QRectF(x, (height() - clip) / 2, clip, clip), u"paperclip"_s, m_look.color);
    painter.restore();
    if (count.isEmpty())
        return;
    painter.setFont(countFont);
    painter.setPen(m_look.color);
    painter.drawText(QRectF(x + clip + 2, 0, countWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, count);
}

// MARK: title

QSize MiddleElidedLabel::minimumSizeHint() const
{
    // The hint covers one wide letter on each side of the ellipsis, whatever the length of the
    // text.
    return {fontMetrics().horizontalAdvance(u"M…M"_s), QLabel::minimumSizeHint().height()};
}

void MiddleElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // Eliding happens only while painting. The label's text stays whole, which refresh relies on
    // when it compares the old title with the new one.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
}

namespace {

MiddleElidedLabel* makeTitleLabel()
{
    auto* label = new MiddleElidedLabel;
    // Without this QLabel could take a subject containing markup for rich text and measure it
    // differently from the raw characters paintEvent draws.
    label->setTextFormat(Qt::PlainText);
    label->setFont(titleFont());
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Ignoring the width hint keeps a long subject from widening the bar; the label takes the
    // width it is given and elides.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // makeFade and refresh both use this effect without a check, so every title label must carry
    // one.
    label->setGraphicsEffect(new QGraphicsOpacityEffect(label));
    return label;
}

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QPropertyAnimation* makeFade(QLabel* label, qreal from, qreal to, QObject* parent)
{
    // The fade drives the effect's opacity, not the label's colour, so both texts keep their own
    // colours while they cross.
    auto* fade = new QPropertyAnimation(label->graphicsEffect(), "opacity", parent);
    fade->setDuration(ReplyPanelTopBar::fadeMilliseconds);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(from);
    fade->setEndValue(to);
    return fade;
}

} // namespace

// MARK: bar

ReplyPanelTopBar::ReplyPanelTopBar(AccountStore& store, Clock& clock, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(rowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    // 1: the status icon, 16 wide, its symbol at the 11-point size.
    auto* iconArea = new QWidget;
    iconArea->setFixedWidth(16);
    auto* iconLayout = new QHBoxLayout(iconArea);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    m_statusIcon = new PulsingSymbol(QFontMetricsF(AppTypography::systemFont(11)).ascent());
    iconLayout->addWidget(m_statusIcon, 0, Qt::AlignCenter);
    // The icon is hidden from assistive tools; the title's accessible name gives the state in
    // words.
    setAccessibilityHidden(iconArea);
    setAccessibilityHidden(m_statusIcon);
    row->addWidget(iconArea);

    // 2: the title; the outgoing text fades out under the incoming one.
    m_titleArea = new QWidget;
    auto* stack = new QStackedLayout(m_titleArea);
    // Both labels must be visible together for the cross-fade; the default stacking mode shows
    // only the current one.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_outgoingTitle = makeTitleLabel();
    m_title = makeTitleLabel();
    stack->addWidget(m_outgoingTitle);
    stack->addWidget(m_title);
    m_outgoingTitle->hide();
    m_fadeIn = makeFade(m_title, 0, 1, this);
    m_fadeOut = makeFade(m_outgoingTitle, 1, 0, this);
    // The finished signal comes only when the fade runs to its end, not on stop(), so the Reduce
    // Motion path in refresh hides this label itself.
    connect(m_fadeOut, &QAbstractAnimation::finished, m_outgoingTitle, &QWidget::hide);
    m_titleArea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // 3: the flexible space: the title takes what the trailing items leave.
    row->addWidget(m_titleArea, 1);

    // 4 to 6: the badge, the reading indicator, the preview marker.
    m_newEmail = new VelmBadge(u"New email"_s, VelmTheme::teal());
    row->addWidget(m_newEmail, 0, Qt::AlignVCenter);
    m_readingArea = new QWidget;
    // The spinner sits in an area of its own so that refresh can hide the area, and the title
    // gains its 16 points as well.
    m_readingArea->setFixedWidth(16);
    auto* readingLayout = new QHBoxLayout(m_readingArea);
    readingLayout->setContentsMargins(0, 0, 0, 0);
    m_reading = new ProgressSpinner(10);
    m_reading->setAccessibleName(u"Reading Mail"_s);
    readingLayout->addWidget(m_reading, 0, Qt::AlignCenter);
    row->addWidget(m_readingArea, 0, Qt::AlignVCenter);
    m_preview = makePlainLabel(u"PREVIEW"_s, AppTypography::systemFont(7, QFont::DemiBold), VelmTheme::secondaryText());
    row->addWidget(m_preview, 0, Qt::AlignVCenter);

    // 7 to 9: the three controls.
    m_documents = new SupportingDocumentsButton;
    // The bar only passes the request on; makeReplyTopBar decides what a click does.
    connect(m_documents, &QAbstractButton::clicked, this, &ReplyPanelTopBar::chooseDocumentsRequested);
    row->addWidget(m_documents, 0, Qt::AlignVCenter);
    m_mode = new AIModeControl(store, clock);
    row->addWidget(m_mode, 0, Qt::AlignVCenter);
    m_close = new PlainSymbolButton(u"xmark"_s, QString(), AppTypography::systemFont(10, QFont::Medium),
                                    VelmTheme::white(0.5));
    m_close->setMinimumFrame({24, 24});
    m_close->setToolTip(u"Close quick reply"_s);
    m_close->setAccessibleName(u"Close quick reply"_s);
    new VelmButtonFocus(m_close, 5);
    connect(m_close, &QAbstractButton::clicked, this, &ReplyPanelTopBar::closeRequested);
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    // This must come last, as refresh touches every child created above. There is no earlier title
    // to fade from, hence false.
    refresh(false);
}

// Reduce Motion switches the pulses and the fade off at once, in whatever
// window the bar is placed.
void ReplyPanelTopBar::watchDisplay()
{
    platform::DisplayPreferences* preferences = VelmDisplay::preferences(this);
    // Show and parent changes can repeat with the same preferences; returning here avoids a second
    // connection and a double refresh.
    if (preferences == m_display)
        return;
    // The old source is dropped first, so preferences the bar no longer follows cannot trigger a
    // refresh.
    if (m_display)
        disconnect(m_display, nullptr, this, nullptr);
    m_display = preferences;
    if (preferences)
        connect(preferences, &platform::DisplayPreferences::changed, this, [this] { refresh(false); });
}

bool ReplyPanelTopBar::event(QEvent* event)
{
    // Showing or reparenting can put the bar under other display preferences, so they are looked
    // up again and the look is rebuilt without a fade. The event still goes on to QWidget.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        watchDisplay();
        refresh(false);
    }
    return QWidget::event(event);
}

bool ReplyPanelTopBar::reduceMotion() const
{
    return VelmDisplay::settings(this).reduceMotion;
}

bool ReplyPanelTopBar::titleFading() const
{
    // Both fades start together and last equally long, so the incoming one stands for the pair.
    return m_fadeIn->state() == QAbstractAnimation::Running;
}

void ReplyPanelTopBar::setInputs(const ReplyTopBarInputs& inputs)
{
    if (m_inputs == inputs)
        return;
    // The old detection has to be read before the inputs are replaced. Only a change of detection
    // permits a fade: moving from one subject to another in the same state swaps the text at once.
    const bool detectionChanged = inputs.detection() != m_inputs.detection();
    m_inputs = inputs;
    refresh(detectionChanged);
}

void ReplyPanelTopBar::refresh(bool detectionChanged)
{
    const ReplyMailDetection detection = m_inputs.detection();
    const bool still = reduceMotion();

    const ReplyStatusIconLook icon = replyStatusIconLook(detection, still);
    m_statusIcon->set(icon.symbol, icon.color);
    m_statusIcon->setPulsing(icon.pulses);

    const ReplyTopBarTitle title = replyTopBarTitle(m_inputs);
    // A fade also needs a visible bar, motion allowed and a text that really differs; otherwise a
    // state change with the same wording would flicker.
    if (detectionChanged && isVisible() && !still && title.text != m_title->text()) {
        // The old text and colour are copied here, before the title label is overwritten further
        // down.
        m_outgoingTitle->setText(m_title->text());
        setLabelColor(m_outgoingTitle, m_title->palette().color(QPalette::WindowText));
        m_outgoingTitle->show();
        // Calling start() on a running animation does nothing, so both are stopped first to make a
        // change in mid-fade begin again at the start values.
        m_fadeOut->stop();
        m_fadeIn->stop();
        m_fadeOut->start();
        m_fadeIn->start();
    } else if (still) {
        m_fadeOut->stop();
        m_fadeIn->stop();
        // Stopping leaves the opacity where the fade had reached, so it is set to full here. The
        // cast holds because makeTitleLabel installs this effect type.
        static_cast<QGraphicsOpacityEffect*>(m_title->graphicsEffect())->setOpacity(1);
        m_outgoingTitle->hide();
    }
    m_title->setText(title.text);
    setLabelColor(m_title, title.color);
    // The tooltip goes on both the area and the label and shows the detection's title, while the
    // accessible name below follows the visible text. They differ for an untitled new message.
    m_titleArea->setToolTip(plainToolTip(title.help));
    m_title->setToolTip(plainToolTip(title.help));
    m_title->setAccessibleName(title.text);

    m_newEmail->setVisible(m_inputs.isNewMessage);
    m_readingArea->setVisible(isSearching(detection));
    m_preview->setVisible(m_inputs.isDemo);

    const SupportingDocumentsState state =
        supportingDocumentsState(m_inputs.matchingDocuments, m_inputs.includesDocuments);
    // The count is passed twice: once for the wording of the accessible name and once for the
    // number drawn beside the clip.
    m_documents->setLook(supportingDocumentsLook(state, m_inputs.documentCount, still), m_inputs.documentCount);
    // Being busy disables both documents and mode. Documents also need the view's consent, and the
    // close button is left enabled throughout.
    m_documents->setEnabled(!m_inputs.isBusy && m_inputs.canChooseDocuments);
    m_mode->setEnabled(!m_inputs.isBusy);
}

// MARK: over the reply view

ReplyTopBarInputs replyTopBarInputs(const MailReplyView& view)
{
    const MailReplySession& session = view.session();
    const DraftComposerModel& model = view.model();
    ReplyTopBarInputs inputs;
    inputs.loading = session.loading();
    inputs.waitingForMail = session.waitingForMail();
    // Without a source the subject stays unset, which is not the same as an empty subject:
    // replyTopBarTitle shows "New email" only for the latter.
    if (session.source())
        inputs.sourceSubject = session.source()->subject();
    // Only the presence of an error is passed on, so a different error in place of another leaves
    // the inputs equal and the bar untouched.
    inputs.readError = session.readError().has_value();
    inputs.accessibilityRequired = session.accessibilityRequired();
    inputs.isNewMessage = session.isNewMessageDraft();
    inputs.isDemo = session.isDemo();
    inputs.isBusy = view.isBusy();
    inputs.canChooseDocuments = view.canChooseDocuments();
    inputs.matchingDocuments = model.isMatchingDocuments();
    inputs.includesDocuments = model.includesDocuments();
    inputs.documentCount = int(model.contextPlan().documents().size());
    return inputs;
}

ReplyPanelTopBar* makeReplyTopBar(MailReplyView& view, AccountStore& account, Clock& clock)
{
    // The bar is returned without a parent, so the caller has to place it in a widget that owns
    // it.
    auto* bar = new ReplyPanelTopBar(account, clock);
    // The bar may outlive the view, so each handler checks this guarded pointer before using it.
    QPointer<MailReplyView> target(&view);
    QObject::connect(bar, &ReplyPanelTopBar::closeRequested, bar, [target] {
        // Without a close callback the click does nothing.
        if (target && target->callbacks().close)
            target->callbacks().close();
    });
    QObject::connect(bar, &ReplyPanelTopBar::chooseDocumentsRequested, bar, [target] {
        if (target)
            target->setChooseDocuments(true);
    });
    auto refresh = [bar, target] {
        if (target)
            bar->setInputs(replyTopBarInputs(*target));
    };
    // With the bar as context, the connection ends when the bar is destroyed, so the lambda never
    // runs on a deleted bar.
    QObject::connect(&view, &MailReplyView::changed, bar, refresh);
    // The signal reports only later changes, so the first snapshot is taken by hand.
    refresh();
    return bar;
}

} // namespace scrivla
