/*
 * Draws the top of the page in three widgets: the header with state badge and main switch, two
 * lines of figures below it, and an error card with buttons. None of them keeps settings; each has
 * a refresh() that reads the store through the pane and rewrites its widgets. User actions go the
 * other way, to the pane, its actions, its callbacks or the store. The header's switch shows the
 * stored state and not the last click, so it is set again after each toggle.
 */
#include "PreDraftHeaderCard.h"

#include "InboxPreDraftSource.h"
#include "InboxPreDraftView.h"
#include "PreDraftPaneActions.h"

#include "Scrivla/Account/AccountSource.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// sizeHint() and paintEvent() both work from these numbers; a change made in only one of them
// would cut off the text or leave a gap.
constexpr int badgeDot = 5;
constexpr int badgeSpacing = 5;
constexpr int badgeHorizontalPadding = 8;
constexpr int badgeVerticalPadding = 4;

// Built on the first call, not at program start, because a QFont needs the application object to
// exist. Measuring and drawing share it, so the text fits the computed width.
const QFont& badgeFont()
{
    static const QFont font = AppTypography::systemFont(10, QFont::Medium);
    return font;
}

// The 44 × 44 tile with the pre-draft image.
class IconTile final : public QWidget {
public:
    IconTile() { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 13, 13);
        painter.fillPath(tile, VelmTheme::withOpacity(VelmTheme::teal(), 0.09));
        // The 25-wide image is centred in the 44-wide tile: (44 - 25) / 2 = 9.5 on each side.
        NamedImage::paint(painter, QRectF(9.5, 9.5, 25, 25), u"PreDraftIcon"_s, VelmTheme::teal());
    }
};

// A filled 5 × 5 circle.
class Dot final : public QWidget {
public:
    // Keeps a pointer to a colour owned by someone else and reads it when painting. The owner can
    // change the colour in place but must then call update(), as the dot does not notice.
    explicit Dot(const QColor* color) : m_color(color) { setFixedSize(5, 5); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    const QColor* m_color;
};

const QString& connected()
{
    static const QString text = u"Connected"_s;
    return text;
}

// Uses the user's locale and the system time zone, so the hour shown is local even if the stored
// time is in UTC.
QString shortTime(const QDateTime& at)
{
    return localizedTime(at, QLocale(), QTimeZone::systemTimeZone(), LocalizedDateStyle::shortStyle);
}

} // namespace

PreDraftStateBadge::PreDraftStateBadge(QWidget* parent) : QWidget(parent)
{
    // With a fixed policy the layout gives the badge exactly its sizeHint(), neither stretched nor
    // squeezed.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PreDraftStateBadge::set(const QString& text, const QColor& color)
{
    // refresh() calls this each time, so equal values return early and cause no new layout or
    // repaint.
    if (m_text == text && m_color == color)
        return;
    m_text = text;
    m_color = color;
    setAccessibleName(text);
    // The width depends on the text, so the layout has to ask for the size hint again. The
    // update() after it covers a change of colour alone.
    updateGeometry();
    update();
}

QSize PreDraftStateBadge::sizeHint() const
{
    const QFontMetrics metrics(badgeFont());
    // A text 50 wide gives 5 + 5 + 50 = 60, and with 8 on both sides the badge is 76 wide. A font
    // height of 12 gives 12 + 2 * 4 = 20.
    const int content = badgeDot + badgeSpacing + metrics.horizontalAdvance(m_text);
    return {content + 2 * badgeHorizontalPadding, std::max(badgeDot, metrics.height()) + 2 * badgeVerticalPadding};
}

void PreDraftStateBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath capsule;
    // A radius of half the height turns the rectangle into a capsule with round ends.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, VelmTheme::withOpacity(m_color, 0.09));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // Centred vertically: in a badge 20 high the dot starts at 10 - 2.5 = 7.5.
    painter.drawEllipse(QRectF(badgeHorizontalPadding, bounds.center().y() - badgeDot / 2.0, badgeDot, badgeDot));
    painter.setFont(badgeFont());
    painter.setPen(m_color);
    // The text starts at 8 + 5 + 5 = 18. The rectangle reaches past the right edge, which does not
    // matter for left-aligned text, since sizeHint() has reserved the width.
    painter.drawText(QRectF(badgeHorizontalPadding + badgeDot + badgeSpacing, 0, bounds.width(), bounds.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

PreDraftHeaderCard::PreDraftHeaderCard(InboxPreDraftView& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new VelmGlassCard(14);
    outer->addWidget(m_card);

    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(15, 15, 15, 15);
    row->setSpacing(16);
    row->addWidget(new IconTile, 0, Qt::AlignVCenter);

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(9);
    titleRow->addWidget(makePlainLabel(u"Automatic Pre-Drafts"_s, AppTypography::systemFont(15, QFont::DemiBold),
                                       VelmTheme::primaryText()));
    m_badge = new PreDraftStateBadge;
    titleRow->addWidget(m_badge);
    titleRow->addStretch();
    titleBlock->addLayout(titleRow);
    m_status = makeWrappingLabel({}, AppTypography::systemFont(12), VelmTheme::secondaryText());
    // Limits the status to two lines plus 2 pixels of slack; a line spacing of 15 gives 32. Longer
    // text does not make the card grow.
    m_status->setMaximumHeight(QFontMetrics(m_status->font()).lineSpacing() * 2 + 2);
    titleBlock->addWidget(m_status);
    m_description = makeWrappingLabel(u"Prepare new unread mail. Review and send in Apple Mail."_s,
                                      AppTypography::systemFont(11), VelmTheme::secondaryText());
    titleBlock->addWidget(m_description);
    m_unlock = new VelmButton(u"Unlock settings & choose inboxes"_s, VelmButton::Style::primary);
    connect(m_unlock, &QAbstractButton::clicked, this, [this] { m_pane.actions().unlockSettings(); });
    titleBlock->addWidget(m_unlock, 0, Qt::AlignLeft);
    row->addLayout(titleBlock, 1);

    row->addSpacing(4);
    m_spinner = new ProgressSpinner;
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_switch = new VelmSwitch;
    m_switch->setFixedSize(40, 22);
    m_switch->setAccessibleName(u"Enable automatic Pre-Drafts"_s);
    m_switch->setToolTip(plainToolTip(u"Enable Pre-Drafts"_s));
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        // The switch shows the stored value: turning it on only asks for
        // consent, turning it off disables at once.
        if (on)
            m_pane.setConsent(true);
        else
            m_pane.store().disable();
        // Moves the switch back if the stored state has not changed, as after a click that has
        // only opened the question for consent.
        refresh();
    });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    refresh();
}

void PreDraftHeaderCard::refresh()
{
    const InboxPreDraftSource& store = m_pane.store();
    const auto& saved = store.saved();
    // Without saved settings the feature counts as off, and the settings are not touched.
    const bool enabled = saved && saved->enabled;
    const PreDraftActivity activity = store.activity();
    const QString word = title(activity);

    m_card->setEmphasized(enabled);
    m_badge->set(word, statusColor(activity));
    const QString status = store.status();
    m_status->setText(status);
    // A status that only repeats the word on the badge is hidden, as is an empty one.
    m_status->setVisible(status != word && !status.isEmpty());
    m_description->setVisible(saved.has_value());
    // Nothing to unlock without a secret store; the error says so.
    m_unlock->setVisible(m_pane.ai().isSignedIn() && !saved && !store.secretStoreMissing());
    m_unlock->setEnabled(!store.busy());
    m_spinner->setVisible(store.busy());

    // Stays in force to the end of the function. Without it setChecked() would emit toggled and so
    // ask for consent or disable the feature just because the card was redrawn.
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(enabled);
    // Switching off is possible at any time, even while the store is busy. Switching on needs
    // saved settings with at least one chosen account and an idle store.
    m_switch->setEnabled(enabled || (saved && !saved->accountIDs.isEmpty() && !store.busy()));
}

PreDraftStatusLines::PreDraftStatusLines(InboxPreDraftView& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(3, 0, 3, 0);
    column->setSpacing(8);
    const QFont font = AppTypography::systemFont(11);

    auto* first = new QHBoxLayout;
    first->setSpacing(16);
    m_accounts = new SymbolLabel(u"envelope"_s, {}, font, VelmTheme::secondaryText(), false);
    m_usage = new SymbolLabel(u"sparkles"_s, {}, font, VelmTheme::secondaryText(), false);
    first->addWidget(m_accounts);
    first->addWidget(m_usage);
    first->addStretch();
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(5);
    // The dot gets the address of the member, so refresh() can recolour it by assigning
    // m_dotColor.
    m_dot = new Dot(&m_dotColor);
    second->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_connection = makePlainLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    second->addWidget(m_connection);
    second->addStretch();
    column->addLayout(second);
    refresh();
}

void PreDraftStatusLines::refresh()
{
    const InboxPreDraftSource& store = m_pane.store();
    const auto& saved = store.saved();
    const qsizetype selected = saved ? saved->accountIDs.size() : 0;
    m_accounts->setText(counted(selected, u"account"_s, u"accounts"_s) + u" selected"_s);

    // No value means that the count is unknown, which differs from zero: zero reads "0 prepared
    // today".
    const std::optional<qint64> successful = store.successfulToday();
    m_usage->setText(successful ? QString::number(*successful) + u" prepared today"_s : u"Daily usage unavailable"_s);
    m_usage->setToolTip(plainToolTip(u"Successful generations today (UTC). "_s +
                                     counted(store.attemptsToday(), u"attempt"_s, u"attempts"_s)));

    const std::optional<QDateTime> last = saved ? saved->lastSuccessfulCheck : std::nullopt;
    const QString& connection = store.connection();
    QString line;
    if (!last)
        line = connection == u"Not checked"_s ? u"Inboxes not checked yet"_s : connection;
    else {
        line = u"Last checked "_s + shortTime(*last);
        if (saved->enabled) {
            // Last check plus interval: checked at 10:00 with 15 minutes between checks gives
            // 10:15. At 10:05 that is shown; at 10:20 it lies in the past and is left out. While
            // the feature is off no next time is given.
            const QDateTime next = last->addSecs(saved->automation().intervalMinutes * 60);
            if (next > m_pane.clock().now())
                line += u" · next around "_s + shortTime(next);
        }
    }
    m_connection->setText(line);
    // Any recorded successful check gives teal, whatever the connection text says now. Without
    // one, only "Connected" does.
    m_dotColor = last || connection == connected() ? VelmTheme::teal() : VelmTheme::lavender();
    m_dot->update();
}

PreDraftErrorCard::PreDraftErrorCard(InboxPreDraftView& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(9);
    row->addWidget(makeSymbolLabel(u"exclamationmark.circle"_s, 13, VelmTheme::coral()), 0, Qt::AlignTop);
    m_message = makeWrappingLabel({}, AppTypography::systemFont(10), VelmTheme::coral());
    row->addWidget(m_message, 1, Qt::AlignTop);
    row->addSpacing(4);
    m_retry = new VelmButton(u"Retry"_s);
    m_mailAccess = new VelmButton(u"Mail access"_s);
    m_openMail = new VelmButton(u"Open Mail"_s);
    for (VelmButton* button : {m_retry, m_mailAccess, m_openMail})
        row->addWidget(button, 0, Qt::AlignTop);
    connect(m_retry, &QAbstractButton::clicked, this, [this] { m_pane.actions().retry(); });
    connect(m_mailAccess, &QAbstractButton::clicked, this, [this] {
        // The callback may be unset, in which case the click does nothing. The Open Mail button
        // below follows the same rule.
        if (m_pane.callbacks().openPermissions)
            m_pane.callbacks().openPermissions();
    });
    connect(m_openMail, &QAbstractButton::clicked, this, [this] {
        if (m_pane.callbacks().openMail)
            m_pane.callbacks().openMail();
    });
    refresh();
}

// Updates the message and the buttons but does not show or hide the card itself; without an error
// the message is empty.
void PreDraftErrorCard::refresh()
{
    const InboxPreDraftSource& store = m_pane.store();
    m_message->setText(store.error().value_or(QString()));
    m_retry->setEnabled(!store.busy());
    const QString& connection = store.connection();
    // The connection is recognised by its exact text here and in the next line, so a change of
    // wording in the store has to be made here too, or the matching button stays hidden.
    m_mailAccess->setVisible(connection == u"Permission needed"_s);
    m_openMail->setVisible(connection == u"Mail unavailable"_s || connection == u"Mail is closed"_s);
}

} // namespace scrivla
