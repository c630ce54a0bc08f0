/*
 * Shows the reply's automatic style, tone and length in a row, with further choices in a popover.
 * The controls read their values from the model, session or view and write back through callbacks,
 * and each refresh reads them again when the view reports a change. The view's showOptions flag
 * governs the popover: the button flips the flag, ReplyOptionsView::refresh opens or closes the
 * popover to match, and a dismissal from outside sets the flag back. The callbacks hold plain
 * pointers to the session and the model, so both must outlive these widgets.
 */
#include "ReplyOptionsView.h"

#include "MailReplyView.h"

#include "Scrivla/Drafting/StyleLearningSource.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/ReplyAutomaticStyleToggle.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// In automatic mode every tone gets the same label, so the picker does not show a choice that is
// not in force.
QString replyToneLabel(ReplyTone tone, bool automaticStyle)
{
    return automaticStyle ? u"Auto tone"_s : title(tone);
}

QString replyLengthLabel(ReplyLength length, bool automaticStyle)
{
    return automaticStyle ? u"Auto length"_s : title(length);
}

// No value means that no override is set, and the detected kind is then named after the prefix:
// nothing chosen with a detected new message gives "Automatic · New email", while an explicit
// choice gives "New email" alone.
QString messageTypeLabel(const std::optional<ComposeKind>& kind, ComposeKind detected)
{
    if (!kind)
        return u"Automatic · "_s + (detected == ComposeKind::newMessage ? u"New email"_s : u"Reply"_s);
    return *kind == ComposeKind::newMessage ? u"New email"_s : u"Reply"_s;
}

namespace {

// The separator: a line in the theme's line colour at 60 %, 3 points of air
// above and below.
class OptionsSeparator final : public QWidget {
public:
    explicit OptionsSeparator(QWidget* parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(7);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The opacity comes to 0.12 × 0.6 = 0.072.
        QPainter(this).fillRect(QRect(0, 3, width(), 1), VelmTheme::white(0.12 * 0.6));
    }
};

} // namespace

// MARK: options button

ReplyOptionsButton::ReplyOptionsButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(28, 28);
    setToolTip(plainToolTip(u"Reply options"_s));
    setAccessibleName(u"Reply options"_s);
    // Tab reaches the button, but a click on it does not take the focus from the text being
    // written.
    setFocusPolicy(Qt::TabFocus);
}

bool ReplyOptionsButton::hitButton(const QPoint& position) const
{
    // Clicks count inside the rounded shape only. The corner point (0, 0) lies about 11.3 from the
    // corner's centre at (8, 8), beyond the radius of 8, so it misses.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    return shape.contains(position);
}

void ReplyOptionsButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    VelmGlassControl::paint(painter, QRectF(rect()), 8, this, false, false);
    const qreal side = 13;
    SymbolImage::paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                       u"slider.horizontal.3"_s, VelmTheme::primaryText());
}

// MARK: popover

ReplyOptionsPopover::ReplyOptionsPopover(MailReplyView& view, QWidget* anchor)
    // A window of the view, not of the button: the button is disabled while busy.
    : QFrame(&view, Qt::Popup), m_view(view), m_anchor(anchor)
{
    // Closing also destroys the popover, so each opening builds a new one and no code may use it
    // after control returns to the event loop.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = VelmTheme::darkPalette();
    palette.setColor(QPalette::Highlight, VelmTheme::coral());
    setPalette(palette);
    setFont(AppTypography::compactBody());
    VelmChromeKey::set(this, true);
    VelmControlSize::set(this, ControlSize::small);
    setFixedWidth(popoverWidth);
    // The backdrop is a child outside the layout: it is lowered beneath the controls here and
    // sized in resizeEvent.
    m_backdrop = new VelmGlassBackdrop(VelmGlassKind::popover, VelmTheme::opaqueWindow(), this);
    m_backdrop->lower();

    MailReplySession& session = view.session();
    DraftComposerModel& model = view.model();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    // The window follows the layout's size hint, so it grows and shrinks as the explanation is
    // shown and hidden.
    column->setSizeConstraint(QLayout::SetFixedSize);

    QLabel* heading = makePlainLabel(u"Reply options"_s, AppTypography::systemFont(16, QFont::DemiBold),
                                     VelmTheme::primaryText());
    heading->setObjectName(u"title"_s);
    column->addWidget(heading);

    const auto addPicker = [&](const QString& title, QWidget* picker) {
        auto* group = new QVBoxLayout;
        group->setSpacing(4);
        group->addWidget(makePlainLabel(title, AppTypography::compactFootnote(), VelmTheme::secondaryText()));
        group->addWidget(picker);
        column->addLayout(group);
    };

    // Without a source that has a compose kind the row is left out, which is why refresh tests
    // m_messageType before using it.
    if (session.source() && session.source()->composeKind()) {
        m_messageType = new NativePreferencePicker<std::optional<ComposeKind>>(
            u"Message type"_s,
            {[s = &session] { return s->composeKindOverride(); },
             [s = &session](const std::optional<ComposeKind>& kind) { s->overrideComposeKind(kind); }},
            {std::nullopt, ComposeKind::newMessage, ComposeKind::reply},
            [s = &session](const std::optional<ComposeKind>& kind) {
                return messageTypeLabel(kind, s->detectedComposeKind());
            });
        m_messageType->setObjectName(u"messageType"_s);
        addPicker(u"Message type"_s, m_messageType);
    }

    // The first entry is an empty id, for which the label below shows the prompt; it is the sole
    // entry when there is no learning source or no ready scan. The list is taken once, so a scan
    // that becomes ready while the popover is open appears at the next opening.
    std::vector<QString> accounts{QString()};
    QHash<QString, QString> labels;
    if (StyleLearningSource* learning = view.learning()) {
        for (const StyleLearningSource::ReadyScan& scan : learning->readyScans(model.clock().now())) {
            accounts.push_back(scan.accountID);
            labels.insert(scan.accountID, scan.label);
        }
    }
    // The labels are captured by value because the local hash is gone once the constructor ends.
    // An id without a label, such as a stored account whose scan is not among the ready ones, is
    // shown as it is.
    m_style = new NativePreferencePicker<QString>(
        u"Learned writing style"_s,
        {[m = &model] { return m->styleAccountID(); }, [m = &model](const QString& id) { m->setStyleAccountID(id); }},
        std::move(accounts), [labels](const QString& id) {
            return id.isEmpty() ? u"Choose a learned account…"_s : labels.value(id, id);
        });
    m_style->setObjectName(u"learnedStyle"_s);
    addPicker(u"Learned writing style"_s, m_style);

    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(8);
    QLabel* switchTitle = makePlainLabel(u"Use learned style for this reply"_s, AppTypography::compactFootnote(),
                                         VelmTheme::primaryText());
    m_useStyle = new VelmSwitch;
    m_useStyle->setObjectName(u"useStyle"_s);
    m_useStyle->setAccessibleName(u"Use learned style for this reply"_s);
    switchRow->addWidget(switchTitle);
    switchRow->addStretch(1);
    switchRow->addWidget(m_useStyle);
    column->addLayout(switchRow);
    // Connected to clicked, which setChecked does not emit, so the setChecked in refresh cannot
    // write back to the model. The new setting is stored before the context is refreshed, and the
    // controls are read again last.
    connect(m_useStyle, &QAbstractButton::clicked, this, [this, m = &model](bool on) {
        m->setApplyStyle(on);
        m->refreshContext();
        refresh();
    });

    m_status = new SymbolLabel(u"waveform"_s, QString(), AppTypography::compactFootnote(), VelmTheme::secondaryText(),
                               true);
    m_status->setObjectName(u"styleStatus"_s);
    column->addWidget(m_status);

    m_inspect = new VelmButton(u"Inspect reply context"_s);
    m_inspect->setObjectName(u"inspect"_s);
    m_inspect->setSymbol(u"lock.doc"_s);
    column->addWidget(m_inspect, 0, Qt::AlignLeft);
    connect(m_inspect, &QAbstractButton::clicked, this, [this] {
        // The preview never opens over the popover.
        QPointer<MailReplyView> target(&m_view);
        // This call can set off other code, so the view is held in a guarded pointer and tested
        // before it is used again. Nothing of the popover itself is touched afterwards.
        m_view.setShowOptions(false);
        if (target)
            target->setInspectContext(true);
    });

    m_explain = new DisclosureButton(u"How quick replies work"_s, AppTypography::compactFootnote(),
                                     VelmTheme::primaryText(), VelmTheme::secondaryText());
    m_explain->setObjectName(u"explain"_s);
    m_explain->setCheckable(true);
    column->addWidget(m_explain, 0, Qt::AlignLeft);
    m_explanation = makeWrappingLabel(QString(), AppTypography::compactFootnote(), VelmTheme::secondaryText());
    m_explanation->setObjectName(u"explanation"_s);
    m_explanation->setContentsMargins(0, 6, 0, 0);
    // The column's margins take 20 on each side. With a fixed width the wrapped text has a
    // definite height for the window to fit.
    m_explanation->setFixedWidth(popoverWidth - 40);
    column->addWidget(m_explanation);
    // toggled also fires on setChecked, unlike clicked, so refresh has to block this button's
    // signals.
    connect(m_explain, &QAbstractButton::toggled, this, [this](bool open) { m_view.setExplainReplies(open); });

    connect(&view, &MailReplyView::changed, this, &ReplyOptionsPopover::refresh);
    refresh();
}

void ReplyOptionsPopover::refresh()
{
    MailReplySession& session = m_view.session();
    DraftComposerModel& model = m_view.model();
    StyleLearningSource* learning = m_view.learning();
    // A missing learning source counts as learned style being off.
    const bool useStyle = learning && learning->useStyle();

    if (m_messageType)
        m_messageType->refresh();
    m_style->refresh();
    // The account can be picked only while the view is idle and the source names no account of its
    // own.
    const bool accountNamed = session.source() && !session.source()->accountID().isEmpty();
    m_style->setEnabled(!m_view.isBusy() && !accountNamed);

    // The switch shows on only when both settings are on. With learned style off in general it
    // shows off and cannot be used, but the model's own applyStyle is left as it was.
    m_useStyle->setChecked(model.applyStyle() && useStyle);
    m_useStyle->setEnabled(useStyle);
    // The status is read from the model's active writing style, not derived from the switch.
    m_status->setText(model.activeWritingStyle() ? u"Using this account’s learned style"_s
                                                 : u"Using your tone preference"_s);

    // Without the blocker, setChecked could emit toggled and call setExplainReplies from within a
    // refresh.
    const QSignalBlocker blocker(m_explain);
    m_explain->setChecked(m_view.explainReplies());
    m_explanation->setText(session.insertRepliesAutomatically() ? automaticExplanation : reviewExplanation);
    m_explanation->setVisible(m_view.explainReplies());
}

void ReplyOptionsPopover::present()
{
    // The size must be settled first, since the centring below uses width(). For the 28 by 28
    // button the reference point is (14, 28): a popover 300 wide starts 150 to the left of it and
    // 4 below. Without an anchor the position is left to the system.
    adjustSize();
    if (m_anchor) {
        const QPoint below = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
        move(below.x() - width() / 2, below.y() + 4);
    }
    show();
}

void ReplyOptionsPopover::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_backdrop->setGeometry(rect());
}

// Hiding covers both a click outside, which closes a popup window, and a call to close(), so one
// signal reports either end.
void ReplyOptionsPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

// MARK: options block

ReplyOptionsView::ReplyOptionsView(MailReplyView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    MailReplySession& session = view.session();
    DraftComposerModel& model = view.model();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(MailReplyView::regionSpacing);
    column->addWidget(new OptionsSeparator);

    m_row = new QWidget;
    m_row->setObjectName(u"optionsRow"_s);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_automatic = new ReplyAutomaticStyleToggle(u"Auto"_s);
    m_automatic->setCheckable(true);
    m_automatic->setFixedHeight(28);
    m_automatic->setToolTip(
        plainToolTip(u"Adapt tone and length to this email. Keeps your learned voice when enabled. No extra AI request."_s));
    m_automatic->setAccessibleName(u"Automatically choose reply tone and length"_s);
    // clicked leaves out the setChecked calls made by refresh, so showing the model's value is not
    // taken for a user's choice.
    connect(m_automatic, &QAbstractButton::clicked, this, [this, s = &session](bool on) {
        s->setAutomaticStyle(on);
        // A refused change shows the unchanged value again.
        refresh();
    });
    row->addWidget(m_automatic);
    // The spacer keeps at least 4 points and takes the spare width, pushing the pickers and the
    // button to the trailing edge.
    row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    constexpr auto toneCases = allCases(std::type_identity<ReplyTone>());
    std::vector<ReplyTone> tones(toneCases.begin(), toneCases.end());
    m_tone = new CompactPreferencePicker<ReplyTone>(
        u"Reply tone"_s,
        {[m = &model] { return m->tone(); },
         [this, s = &session](const ReplyTone& tone) {
             // The value is read from the model but written through the session; the refresh after
             // it makes the picker show what the model holds now. The length picker works the same
             // way.
             s->setComposerOption(tone);
             refresh();
         }},
        std::move(tones), [m = &model](const ReplyTone& tone) { return replyToneLabel(tone, m->automaticStyle()); },
        132);
    m_tone->setObjectName(u"tonePicker"_s);
    row->addWidget(m_tone);

    constexpr auto lengthCases = allCases(std::type_identity<ReplyLength>());
    std::vector<ReplyLength> lengths(lengthCases.begin(), lengthCases.end());
    m_length = new CompactPreferencePicker<ReplyLength>(
        u"Reply length"_s,
        {[m = &model] { return m->length(); },
         [this, s = &session](const ReplyLength& length) {
             s->setComposerOption(length);
             refresh();
         }},
        std::move(lengths),
        [m = &model](const ReplyLength& length) { return replyLengthLabel(length, m->automaticStyle()); }, 132);
    m_length->setObjectName(u"lengthPicker"_s);
    row->addWidget(m_length);

    m_options = new ReplyOptionsButton;
    m_options->setObjectName(u"optionsButton"_s);
    connect(m_options, &QAbstractButton::clicked, this, [this] { m_view.setShowOptions(!m_view.showOptions()); });
    row->addWidget(m_options);
    column->addWidget(m_row);

    connect(&view, &MailReplyView::changed, this, &ReplyOptionsView::refresh);
    // If the flag is already set when the block is built, this first refresh opens the popover
    // straight away.
    refresh();
}

ReplyOptionsView::~ReplyOptionsView()
{
    // The popover's parent is the view, not this widget, so it would otherwise outlive the block
    // that controls it.
    if (m_popover)
        delete m_popover.data();
}

void ReplyOptionsView::refresh()
{
    const DraftComposerModel& model = m_view.model();
    const bool automatic = model.automaticStyle();
    const bool busy = m_view.isBusy();

    // Disabling the row disables everything in it. Enabling it again does not enable a child that
    // was disabled on its own, so the pickers stay off in automatic mode.
    m_row->setEnabled(!busy);
    m_automatic->setChecked(automatic);
    // The labels depend on automatic mode as well as on the value, so the pickers are refreshed
    // even when the tone and length are unchanged.
    m_tone->refresh();
    m_length->refresh();
    m_tone->setEnabled(!automatic);
    m_length->setEnabled(!automatic);
    // The help text, not the picked label, is what the pickers tell here.
    m_tone->picker()->setToolTip(plainToolTip(automatic ? u"Tone adapts to the conversation. Turn off Auto to choose a tone."_s
                                                        : u"Choose the tone of your reply"_s));
    m_length->picker()->setToolTip(plainToolTip(
        automatic ? u"Length adapts to the questions and detail needed. Turn off Auto to choose a length."_s
                  : u"Choose how much detail to include"_s));
    m_options->setEnabled(!busy);

    // Testing m_popover keeps repeated refreshes from opening a second popover while the flag
    // stays set.
    if (m_view.showOptions() && !m_popover) {
        m_popover = new ReplyOptionsPopover(m_view, m_options);
        m_popover->setObjectName(u"optionsPopover"_s);
        connect(m_popover, &ReplyOptionsPopover::closed, this, [this] {
            // Dismissed from outside (or closed by the view): the flag follows.
            m_popover = nullptr;
            // The pointer is cleared first, so a refresh caused by this call finds the flag down
            // and no popover, and neither branch runs.
            m_view.setShowOptions(false);
        });
        m_popover->present();
    } else if (!m_view.showOptions() && m_popover) {
        // The order matters: closing hides the popover, which emits closed. Clearing the pointer
        // and disconnecting beforehand keep that signal from running the dismissal handler for a
        // close that began here. The local copy is needed to reach the popover after the member is
        // cleared.
        ReplyOptionsPopover* popover = m_popover;
        m_popover = nullptr;
        popover->disconnect(this);
        popover->close();
    }
}

} // namespace scrivla
