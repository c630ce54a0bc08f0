/*
 * Shows one tile and, on a click, a popup with the same figures in more detail. Both are fed from
 * one place: `refresh` builds a new `Figures` from the source's ledger and hands it to the tile
 * and, while one is open, to the popup's `present`. An empty optional stands for signed out
 * throughout and selects the dash and the sign-in texts. The popup is built anew at each opening
 * and deletes itself after closing, so the view holds it through a `QPointer` that turns null by
 * itself.
 */
#include "TimeSavingsMetricView.h"

#include "TimeSavingsSource.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Usage/WritingTimeEstimate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString timeSavedIcon = u"TimeSavedIcon"_s;
const QString emDash = u"\u2014"_s;
const QString signedOutTooltip = u"Sign in to track estimated time saved on this computer"_s;
const QString signedInTooltip = u"Estimated on this computer. Click to see how time saved is calculated."_s;
// Completed by the all-time duration or by "sign in to track", so that a screen reader gets the
// meaning the bare dash lacks.
const QString accessiblePrefix = u"Estimated time saved: "_s;

// Inside the popup's fixed width of 320 this leaves 280 for the wrapping texts.
constexpr int detailsPadding = 20;
constexpr int detailsSpacing = 15;

// The popover's content, re-read by `refresh` while it is open.
class TimeSavingsDetails final : public QWidget {
public:
    // Builds both states at once, the sign-in line and the `signedIn` block, and leaves the choice
    // to `present`. Some labels start with an empty text, so `present` must run before the popup
    // is shown. `Qt::Popup` makes this a window of its own, but the parent still owns it.
    // `typography` is needed during construction only.
    TimeSavingsDetails(AppTypography& typography, QWidget* parent) : QWidget(parent, Qt::Popup)
    {
        setObjectName(u"timeSavedDetails"_s);
        setAttribute(Qt::WA_DeleteOnClose);
        // Linux draws no material behind a popup: the opaque dark one.
        QPalette palette = VelmTheme::darkPalette();
        palette.setColor(QPalette::Window, VelmTheme::opaqueWindow());
        setPalette(palette);
        setAutoFillBackground(true);
        setFont(AppTypography::systemFont(12));
        VelmChromeKey::set(this, true);
        setAccessibleName(u"Estimated time saved"_s);

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(detailsPadding, detailsPadding, detailsPadding, detailsPadding);
        column->setSpacing(detailsSpacing);

        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        auto* icon = new QLabel;
        icon->setTextFormat(Qt::PlainText);
        icon->setPixmap(QPixmap::fromImage(NamedImage::render(timeSavedIcon, QSizeF(14, 14), VelmTheme::teal())));
        icon->setFixedSize(14, 14);
        header->addWidget(icon);
        headerTitle = makePlainLabel(u"Estimated time saved"_s, AppTypography::systemFont(14, QFont::DemiBold),
                                     VelmTheme::teal());
        header->addWidget(headerTitle);
        header->addStretch(1);
        column->addLayout(header);

        signInText = makeWrappingLabel(u"Sign in to track your estimated time saved on this computer."_s,
                                       AppTypography::systemFont(12), VelmTheme::secondaryText());
        column->addWidget(signInText);

        // Groups everything meant for a signed-in user, so that a single `setVisible` switches the
        // whole block.
        signedIn = new QWidget;
        auto* figures = new QVBoxLayout(signedIn);
        figures->setContentsMargins(0, 0, 0, 0);
        figures->setSpacing(detailsSpacing);

        auto* allTimeRow = new QHBoxLayout;
        allTimeRow->setSpacing(6);
        allTime = makePlainLabel(QString(), typography.font(AppTypography::Weight::semibold, 27),
                                 VelmTheme::primaryText());
        // Baseline alignment sets the small caption on the line the large figure stands on,
        // whatever the two font heights are.
        allTimeRow->addWidget(allTime, 0, Qt::AlignBaseline);
        allTimeRow->addWidget(makePlainLabel(u"all time"_s, AppTypography::systemFont(10), VelmTheme::secondaryText()),
                              0, Qt::AlignBaseline);
        allTimeRow->addStretch(1);
        figures->addLayout(allTimeRow);

        auto* columns = new QHBoxLayout;
        // Stores the new value label in the member passed by reference, where `present` finds it
        // later, and returns the stack for the caller to place. The caption never changes, so no
        // pointer to it is kept.
        auto figureColumn = [&](QLabel*& value, const QString& caption) {
            auto* stack = new QVBoxLayout;
            stack->setSpacing(4);
            value = makePlainLabel(QString(), AppTypography::systemFont(15, QFont::DemiBold), VelmTheme::primaryText());
            stack->addWidget(value);
            stack->addWidget(makePlainLabel(caption, AppTypography::systemFont(10), VelmTheme::secondaryText()));
            return stack;
        };
        columns->addLayout(figureColumn(thisMonth, u"This month"_s));
        columns->addStretch(1);
        columns->addLayout(figureColumn(draftsUsed, u"Drafts used"_s));
        figures->addLayout(columns);

        auto* separator = new QWidget;
        separator->setFixedHeight(1);
        // A plain child widget paints no background of its own; without this the hairline colour
        // would not appear.
        separator->setAutoFillBackground(true);
        QPalette line = separator->palette();
        line.setColor(QPalette::Window, VelmTheme::hairline());
        separator->setPalette(line);
        figures->addWidget(separator);

        // Both speeds are filled in from the constants of `WritingTimeEstimate`, so the
        // explanation follows when they change.
        figures->addWidget(makeWrappingLabel(
            u"Estimated writing time at %1 words/minute, minus your short instructions, AI waiting time, and reading "
            u"the reply at %2 words/minute."_s.arg(WritingTimeEstimate::writingWordsPerMinute)
                .arg(WritingTimeEstimate::readingWordsPerMinute),
            AppTypography::systemFont(11), VelmTheme::secondaryText()));
        figures->addWidget(makeWrappingLabel(
            u"Counts a draft once when copied or successfully inserted. Unused suggestions and preview samples don’t "
            u"count. Editing time isn’t measured, so this is an estimate."_s,
            AppTypography::systemFont(11), VelmTheme::secondaryText()));
        tracking = makeWrappingLabel(QString(), AppTypography::systemFont(10), VelmTheme::tertiaryText());
        figures->addWidget(tracking);
        column->addWidget(signedIn);
    }

    // Serves the first filling as well as later updates of an open popup. After a sign-out the old
    // figures stay in the hidden block; the call that shows the block again also overwrites them.
    void present(const std::optional<TimeSavingsMetricView::Figures>& figures)
    {
        signInText->setVisible(!figures);
        signedIn->setVisible(bool(figures));
        if (figures) {
            allTime->setText(figures->allTime);
            thisMonth->setText(figures->thisMonth);
            draftsUsed->setText(figures->draftsUsed);
            tracking->setText(u"Tracking since %1 on this computer. Earlier usage isn’t included. Only counts and timings "
                              u"are saved."_s.arg(figures->trackingDate));
        }
        // Has to come last: the height depends on which block is visible and on how the tracking
        // text just set wraps.
        fitHeight();
    }

    void fitHeight()
    {
        // Changed texts and visibility only mark the layout as stale. Activating it first keeps
        // the height below from being that of the previous state.
        layout()->activate();
        // The wrapping labels make the height a function of the width, so it is asked for at
        // exactly the width that is then fixed.
        setFixedSize(TimeSavingsMetricView::detailsWidth, layout()->totalHeightForWidth(TimeSavingsMetricView::detailsWidth));
    }

    // These pointers own nothing: the widget tree deletes the labels together with the popup.
    QLabel* headerTitle;
    QLabel* signInText;
    QWidget* signedIn;
    QLabel* allTime;
    QLabel* thisMonth;
    QLabel* draftsUsed;
    QLabel* tracking;
};

} // namespace

// `store` and `typography` are kept as references and must outlive the view. The tile starts with
// the dash, and the closing `refresh` replaces it at once when there is an owner.
TimeSavingsMetricView::TimeSavingsMetricView(TimeSavingsSource& store, std::optional<QString> ownerID,
                                             AppTypography& typography, QWidget* parent)
    : QWidget(parent), m_store(store), m_ownerID(std::move(ownerID)), m_typography(typography),
      m_tile(new OverviewMetricButton(emDash, u"Time saved"_s, timeSavedIcon, typography, this))
{
    assertMainThread();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tile);
    // Copies the tile's policy so that a surrounding layout stretches this wrapper as it would the
    // bare tile.
    setSizePolicy(m_tile->sizePolicy());
    connect(m_tile, &QAbstractButton::clicked, this, &TimeSavingsMetricView::showDetails);
    connect(&m_store, &TimeSavingsSource::changed, this, &TimeSavingsMetricView::refresh);
    refresh();
}

TimeSavingsMetricView::~TimeSavingsMetricView() = default;

// An unchanged owner returns early, without a ledger read. A change reaches an open popup too:
// going from an owner to none turns the tile to the dash and the popup to its sign-in line.
void TimeSavingsMetricView::setOwnerID(std::optional<QString> ownerID)
{
    if (ownerID == m_ownerID)
        return;
    m_ownerID = std::move(ownerID);
    refresh();
}

// Asking for the ledger can have an effect: for an owner not seen before, the source starts
// tracking at that moment, so merely showing the tile fixes the tracking date.
std::optional<TimeSavingsMetricView::Figures> TimeSavingsMetricView::figures() const
{
    if (!m_ownerID)
        return std::nullopt;
    // One copy of the ledger and one calendar serve all four figures, so they agree with each
    // other even if the source changes afterwards.
    const TimeSavingsLedger ledger = m_store.ledger(*m_ownerID);
    const UserCalendar calendar = m_store.calendar();
    const TimeSavingsLedger::Summary total = ledger.total();
    const QLocale locale;
    // The draft count is written in the locale's manner, for example 1234 as "1,234" in US
    // English. The tracking date is given in the calendar's time zone.
    return Figures{
        .allTime = WritingTimeEstimate::durationLabel(total.seconds),
        .thisMonth = WritingTimeEstimate::durationLabel(ledger.month(m_store.clock().now(), calendar).seconds),
        .draftsUsed = locale.toString(total.draftsUsed),
        .trackingDate = localizedSkeleton(ledger.trackingSince(), locale, calendar.timeZone, u"yMMMd"_s),
    };
}

void TimeSavingsMetricView::refresh()
{
    assertMainThread();
    const std::optional<Figures> shown = figures();
    m_tile->setValue(shown ? shown->allTime : emDash);
    m_tile->setToolTip(shown ? signedInTooltip : signedOutTooltip);
    m_tile->setAccessibleName(accessiblePrefix + (shown ? shown->allTime : u"sign in to track"_s));
    // The cast holds because `showDetails` is the one place that assigns `m_details`, and it
    // assigns a `TimeSavingsDetails`.
    if (m_details)
        static_cast<TimeSavingsDetails*>(m_details.data())->present(shown);
}

// Leaves an open popup alone. A second one would take over `m_details`, and the first would get no
// more updates.
void TimeSavingsMetricView::showDetails()
{
    assertMainThread();
    if (m_details)
        return;
    auto* details = new TimeSavingsDetails(m_typography, this);
    m_details = details;
    // Filled before it is placed and shown, so that it appears with its texts and final height.
    details->present(figures());
    // Under the tile, its leading edges aligned.
    details->move(m_tile->mapToGlobal(QPoint(0, m_tile->height() + 4)));
    details->show();
}

} // namespace scrivla
