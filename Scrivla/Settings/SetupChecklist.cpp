/*
 * Boils a snapshot of mail, account and style-learning state down to the checklist's wording,
 * readiness and actions, then draws the result. `SetupStatus::evaluate` works out the drafting
 * line and the readiness flags before it builds the rows, because the rows use them. The header
 * and the checklist take the finished status through `present` and keep what they need for
 * painting and pressing. A press runs the other way: the row button hands the action of the row it
 * last presented to the callback the checklist was built with.
 */
#include "SetupChecklist.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;
using MailAccess = WelcomePermissions::MailAccess;

namespace {

// `styleRow` uses this as its title and `SetupRowButton::present` compares titles with it to
// choose the icon, so both must go on using this one constant.
const QString writingStyleTitle = u"Writing style"_s;

// Shared by the row dots and the header's dot, so that one state has the same colour in both.
QColor readyColor(bool ready)
{
    return ready ? VelmTheme::teal() : VelmTheme::coral();
}

SetupRow mailRow(const SetupSnapshot& s, bool mailReady)
{
    // The starting action, `showPrivacy`, serves the case where Mail runs but a permission is
    // lacking; the last branch below relies on it. `mailReady` goes into the row's `ready` flag
    // and affects neither the texts nor the action.
    SetupRow row{.title = u"Apple Mail"_s, .symbol = u"envelope"_s, .ready = mailReady, .detail = {},
                 .actionLabel = {}, .action = SetupAction::showPrivacy};
    const bool allowed = s.mailAccess == MailAccess::allowed;
    // A closed Mail comes first, whatever the permissions say. With Mail running, missing
    // automation is named before missing Accessibility: if both are lacking, the detail shows the
    // automation text.
    if (!s.mailRunning)
        row.detail = u"Mail is closed"_s;
    else if (allowed && s.accessibilityTrusted)
        row.detail = u"Mail access ready"_s;
    else if (allowed)
        row.detail = u"Accessibility needed"_s;
    else
        row.detail = u"Automation: "_s + s.mailStatus;
    // The button has three cases where the detail has four: either missing permission leads to the
    // same "Set up".
    if (!s.mailRunning) {
        row.actionLabel = u"Open Mail"_s;
        row.action = SetupAction::openMail;
    } else if (allowed && s.accessibilityTrusted) {
        row.actionLabel = u"Check"_s;
        row.action = SetupAction::recheckCompose;
    } else {
        // The action stays `showPrivacy` from the initializer above.
        row.actionLabel = u"Set up"_s;
    }
    return row;
}

SetupRow styleRow(const SetupSnapshot& s)
{
    const QString n = QString::number(s.readyProfiles);
    // Ready takes both the setting and a profile: with `useStyle` off and 2 ready profiles the row
    // is not ready, and it offers "Enable".
    SetupRow row{.title = writingStyleTitle, .symbol = u"waveform"_s, .ready = s.useStyle && s.readyProfiles > 0,
                 .detail = {}, .actionLabel = u"Review"_s, .action = SetupAction::showWritingStyle};
    // The first match wins, so a state of the saved data hides what follows it. A running scan
    // also outranks the setting: with 1 ready profile and `useStyle` off, the detail reads
    // "Learning · 1 saved style ready".
    if (s.learningLoading)
        row.detail = u"Checking saved profiles…"_s;
    else if (!s.learningCanSave)
        row.detail = s.learningSecretStoreMissing ? u"No keyring running"_s : u"Unlock saved profiles"_s;
    else if (s.learningScanning)
        row.detail = u"Learning · "_s + n + forCount(s.readyProfiles, u" saved style ready"_s, u" saved styles ready"_s);
    else if (!s.useStyle)
        row.detail = u"Personalization off"_s;
    else if (s.readyProfiles == 0)
        row.detail = u"Not learned yet · basic replies available"_s;
    else
        row.detail = n + forCount(s.readyProfiles, u" account style ready"_s, u" account styles ready"_s);
    // Chosen apart from the detail, so "Enable" can stand beside a loading, locked or learning
    // text. With no ready profile the row keeps "Review", since there is no learned style to turn
    // on.
    if (!s.useStyle && s.readyProfiles > 0) {
        row.actionLabel = u"Enable"_s;
        row.action = SetupAction::enableStyle;
    }
    return row;
}

} // namespace

QString SetupRow::toolTip() const
{
    return actionLabel + u" · "_s + detail;
}

QString SetupRow::accessibleName() const
{
    return title + u": "_s + detail + u". "_s + actionLabel;
}

// The tests run from the broadest obstacle to the narrowest and the first match is the line shown.
// A paused assistant that is also signed out reads "Assistant paused".
QString SetupStatus::draftingStatusLine(const SetupSnapshot& s)
{
    if (s.paused)
        return u"Assistant paused"_s;
    if (!s.signedIn)
        return u"Sign in to draft"_s;
    // Private mode returns before the usage error, account loading and service status are looked
    // at, so none of them shows in its line. A missing readiness is worded as unavailable, which
    // agrees with `evaluate` counting it as not ready.
    if (s.mode == AIMode::privateAI)
        return s.privateReadiness.value_or(LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible)).label();
    if (s.usageError)
        return u"Account connection needs attention"_s;
    if (!s.accountInfoLoaded)
        return u"Checking account access…"_s;
    // There is no default label, so compilers that warn about unhandled enumerators can point here
    // when one is added. The empty string below covers a value outside the listed ones.
    switch (s.aiServiceStatus) {
    case AccountStore::AIServiceStatus::enabled:
        return u"Ready to draft"_s;
    case AccountStore::AIServiceStatus::unknown:
    case AccountStore::AIServiceStatus::checking:
        return u"Checking service"_s;
    case AccountStore::AIServiceStatus::disabled:
        return u"Generation not enabled"_s;
    case AccountStore::AIServiceStatus::unavailable:
        return u"Status unavailable"_s;
    }
    return {};
}

SetupAction SetupStatus::mailRowAction(const SetupSnapshot& s)
{
    // False is passed because readiness does not enter into the choice of action; the action comes
    // from the snapshot alone.
    return mailRow(s, false).action;
}

SetupStatus SetupStatus::evaluate(const SetupSnapshot& s)
{
    SetupStatus status;
    status.draftingStatus = draftingStatusLine(s);
    status.mailReady = s.mailRunning && s.accessibilityTrusted && s.mailAccess == MailAccess::allowed;
    // A usage error counts against the account in cloud mode alone. In private mode, a signed-in
    // account whose information is loaded stays ready despite the error.
    status.accountReady = s.signedIn && s.accountInfoLoaded && (s.mode != AIMode::cloud || !s.usageError);
    // In private mode a readiness of a kind other than `unavailable` is enough. Otherwise the
    // service must be `enabled`; `unknown` and `checking` count as not ready.
    const bool pathReady = s.mode == AIMode::privateAI
        ? (s.privateReadiness && s.privateReadiness->kind() != LocalModelReadiness::Kind::unavailable)
        : s.aiServiceStatus == AccountStore::AIServiceStatus::enabled;
    // Pausing blocks drafting but leaves the account ready. Paused, signed in and loaded without
    // an error, the AI row reads "Assistant paused" and offers "Account", and
    // `itemsNeedingAttention` counts 1 if Mail is ready.
    status.aiReady = status.accountReady && pathReady && !s.paused;
    // The order is fixed: `SetupChecklist::present` pairs these rows with its buttons by index.
    status.rows[0] = mailRow(s, status.mailReady);
    status.rows[1] = SetupRow{.title = u"AI drafting"_s, .symbol = u"sparkles"_s, .ready = status.aiReady,
                              .detail = status.draftingStatus,
                              .actionLabel = status.accountReady ? u"Account"_s : u"Review"_s,
                              .action = SetupAction::showAccount};
    status.rows[2] = styleRow(s);
    return status;
}

QString SetupStatus::summary() const
{
    const int count = itemsNeedingAttention();
    if (count == 0)
        return u"Mail and AI ready"_s;
    // The count is 1 or 2 here, since two flags are added up and zero has returned above.
    return QLocale().toString(count) + forCount(count, u" item needs attention"_s, u" items need attention"_s);
}

// --- header -----------------------------------------------------------------

namespace {

// `sizeHint` and `paintEvent` both lay the header out from these, so a part added to one must be
// added to the other.
constexpr qreal headerSpacing = 8;
constexpr qreal headerDot = 5;
constexpr qreal chevronSide = 10;

QFont headerTitleFont()
{
    return AppTypography::systemFont(13, QFont::DemiBold);
}

QFont headerSummaryFont()
{
    return AppTypography::systemFont(12);
}

} // namespace

SetupStatusHeader::SetupStatusHeader(QWidget* parent) : QAbstractButton(parent)
{
    // A click flips the checked state, which `paintEvent` reads to turn the chevron down or right.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    new VelmButtonFocus(this, 6);
}

void SetupStatusHeader::present(const SetupStatus& status)
{
    m_summary = status.summary();
    m_ready = status.allReady();
    // The texts are painted by hand and the button has no text of its own, so assistive tools get
    // the summary from this name.
    setAccessibleName(u"Setup status, "_s + m_summary);
    // The summary's length changes the width hint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QColor SetupStatusHeader::dotColor() const
{
    return readyColor(m_ready);
}

QSize SetupStatusHeader::sizeHint() const
{
    const QFontMetricsF title(headerTitleFont());
    const QFontMetricsF summary(headerSummaryFont());
    // The fixed parts come to 10 + 8 + 8 + 5 + 8 = 39, to which the two text widths are added.
    // Rounding up keeps a fraction of a pixel from cutting the summary's end.
    const qreal width = chevronSide + headerSpacing + title.horizontalAdvance(u"Setup status"_s) + headerSpacing
        + headerDot + headerSpacing + summary.horizontalAdvance(m_summary);
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(title.height(), summary.height()))) + 4);
}

void SetupStatusHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal middle = height() / 2.0;
    SymbolImage::paint(painter, QRectF(0, middle - chevronSide / 2, chevronSide, chevronSide),
                       isChecked() ? u"chevron.down"_s : u"chevron.right"_s, VelmTheme::secondaryText());
    // `x` is the left edge of the next part: the title starts at 10 + 8 = 18. The title's
    // rectangle is 1 wider than measured to absorb rounding, but `x` moves on by the measured
    // width, as `sizeHint` assumes.
    qreal x = chevronSide + headerSpacing;
    painter.setFont(headerTitleFont());
    painter.setPen(VelmTheme::primaryText());
    const QString title = u"Setup status"_s;
    const qreal titleWidth = QFontMetricsF(headerTitleFont()).horizontalAdvance(title);
    painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    x += titleWidth + headerSpacing;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(x, middle - headerDot / 2, headerDot, headerDot));
    x += headerDot + headerSpacing;
    painter.setFont(headerSummaryFont());
    painter.setPen(VelmTheme::secondaryText());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_summary);
}

// --- rows -------------------------------------------------------------------

namespace {

constexpr int rowSpacing = 12;
// The frame is 2 wider than the icon, which the label centres, leaving 1 on either side.
constexpr int iconFrame = 16;
constexpr qreal iconSide = 14;
constexpr int statusDot = 4;

// A small filled circle.
class Dot final : public QWidget {
public:
    explicit Dot(int side, QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(side, side); }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
    }

private:
    QColor m_color;
};

// One row: icon, title with its dot over the detail, then the action label
// and a chevron. The whole rectangle is the button.
class SetupRowButton final : public QAbstractButton {
public:
    explicit SetupRowButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        new VelmButtonFocus(this, 6);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        m_icon = new QLabel(this);
        m_icon->setFixedWidth(iconFrame);
        m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        line->addWidget(m_icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(5);
        m_title = makePlainLabel(QString(), AppTypography::systemFont(12, QFont::Medium), VelmTheme::secondaryText());
        titleLine->addWidget(m_title);
        m_dot = new Dot(statusDot);
        titleLine->addWidget(m_dot, 0, Qt::AlignVCenter);
        titleLine->addStretch(1);
        column->addLayout(titleLine);
        m_detail = makeWrappingLabel(QString(), AppTypography::systemFont(11), VelmTheme::secondaryText());
        column->addWidget(m_detail);
        // The labels and the dot were made without a parent; joining the button's own layout here
        // makes them its children.
        line->addLayout(column, 1);
        m_action = makePlainLabel(QString(), AppTypography::systemFont(12, QFont::Medium), VelmTheme::teal());
        line->addWidget(m_action, 0, Qt::AlignVCenter);
        auto* chevron = new QLabel;
        chevron->setPixmap(QPixmap::fromImage(
            SymbolImage::render(u"chevron.right"_s, QSizeF(9, 9), VelmTheme::secondaryText())));
        line->addWidget(chevron, 0, Qt::AlignVCenter);
        // Mouse events over the labels, dot and chevron go to the button as if these were not
        // there. This must come after the layouts are joined, because `findChildren` finds just
        // the widgets already parented.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void present(const SetupRow& row)
    {
        // The copy is kept because the click handler reads the action from it later.
        m_row = row;
        m_title->setText(row.title);
        m_detail->setText(row.detail);
        m_action->setText(row.actionLabel);
        m_dot->setColor(readyColor(row.ready));
        const QImage icon = row.title == writingStyleTitle
            ? NamedImage::render(u"WritingStyleIcon"_s, QSizeF(iconSide, iconSide), VelmTheme::secondaryText())
            : SymbolImage::render(row.symbol, QSizeF(iconSide, iconSide), VelmTheme::secondaryText());
        m_icon->setPixmap(QPixmap::fromImage(icon));
        setToolTip(row.toolTip());
        setAccessibleName(row.accessibleName());
    }
    const SetupRow& row() const { return m_row; }

protected:
    // The children draw the row. The override is still required, as `QAbstractButton` leaves
    // `paintEvent` pure virtual.
    void paintEvent(QPaintEvent*) override {}

private:
    SetupRow m_row;
    QLabel* m_icon;
    QLabel* m_title;
    Dot* m_dot;
    QLabel* m_detail;
    QLabel* m_action;
};

} // namespace

// `act` must hold a function: a press calls it without testing for an empty one.
SetupChecklist::SetupChecklist(std::function<void(SetupAction)> act, QWidget* parent)
    : QWidget(parent), m_act(std::move(act))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);
    // The loop variable is a reference, so the assignment fills `m_buttons` itself. The casts in
    // `present` and `row` rely on these entries being `SetupRowButton` objects.
    for (QAbstractButton*& button : m_buttons) {
        auto* row = new SetupRowButton(this);
        button = row;
        column->addWidget(row);
        // The action is the row's as it reads when pressed.
        connect(row, &QAbstractButton::clicked, this, [this, row] { m_act(row->row().action); });
    }
}

void SetupChecklist::present(const SetupStatus& status)
{
    assertMainThread();
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        static_cast<SetupRowButton*>(m_buttons[i])->present(status.rows[i]);
}

QAbstractButton* SetupChecklist::rowButton(int index) const
{
    // An index outside 0 to 2 throws `std::out_of_range`; -1 does too, as it turns into a huge
    // unsigned value.
    return m_buttons.at(std::size_t(index));
}

const SetupRow& SetupChecklist::row(int index) const
{
    // The reference is to the button's own copy, so its contents change with the next `present`.
    return static_cast<SetupRowButton*>(m_buttons.at(std::size_t(index)))->row();
}

} // namespace scrivla
