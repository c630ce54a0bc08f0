/*
 * Loads the model usage of the signed-in account and shows it as a bar, a list and a total. Loads
 * come from two sides, keyedRun() when the card appears or the account changes and refresh() from
 * the button, and both end in load(). m_request holds the id of the one load whose outcome counts,
 * and m_usageOwner the account revision the figures belong to; a reply that no longer matches is
 * dropped. After a change of state render() rebuilds everything below the header from these
 * fields, so widgets in the body do not survive it.
 */
#include "ModelsUsedCard.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/ColorDot.h"
#include "Scrivla/UI/LayoutContents.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Model/DraftingModel.h"
#include "ScrivlaCore/Support/LocalizedNumber.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int rowHeight = 24;
// Up to five rows set the list's height: three models take 72 pixels, seven take 120 and the last
// two are scrolled to.
constexpr int visibleRows = 5;

} // namespace

ModelShareBar::ModelShareBar(QList<Segment> segments, QWidget* parent) : QWidget(parent), m_segments(std::move(segments))
{
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibilityHidden(this);
}

// Lays the segments end to end in fractional pixels. Counts 3 and 1 over a width of 200 give 150
// and 50. Without a positive total the list is empty, which avoids dividing by zero and leaves the
// bar blank. Otherwise there is one rectangle per segment in the same order, and paintEvent()
// relies on that to look up the colours.
QList<QRectF> ModelShareBar::segmentRects(const QList<Segment>& segments, const QRectF& bounds)
{
    qint64 total = 0;
    for (const Segment& segment : segments)
        total += segment.count;
    QList<QRectF> rects;
    if (total <= 0)
        return rects;
    qreal x = bounds.left();
    for (const Segment& segment : segments) {
        const qreal width = static_cast<qreal>(segment.count) * bounds.width() / static_cast<qreal>(total);
        rects.append(QRectF(x, bounds.top(), width, bounds.height()));
        x += width;
    }
    return rects;
}

void ModelShareBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    // The segments are plain rectangles; the clip rounds the two outer ends and leaves the joints
    // between colours straight.
    painter.setClipPath(capsule);
    const QList<QRectF> rects = segmentRects(m_segments, bounds);
    for (qsizetype index = 0; index < rects.size(); ++index)
        painter.fillRect(rects.at(index), m_segments.at(index).color);
}

// Bar and list both pick by position modulo 4, so a fifth model repeats the first colour.
const std::array<QColor, 4>& ModelsUsedCard::colors()
{
    static const std::array<QColor, 4> colors{VelmTheme::teal(), VelmTheme::coral(), VelmTheme::lavender(),
                                              VelmTheme::white(0.55)};
    return colors;
}

QList<EngineModelUsage::Entry> ModelsUsedCard::orderedEntries(const EngineModelUsage& usage)
{
    QList<EngineModelUsage::Entry> entries = usage.models;
    // The sort is not stable. Comparing ids on equal counts fixes the order, so rows and their
    // colours do not swap places between two renders of the same figures.
    std::ranges::sort(entries, [](const EngineModelUsage::Entry& a, const EngineModelUsage::Entry& b) {
        if (a.count != b.count)
            return a.count > b.count;
        // Ids are ASCII: UTF-16 order is character-code order.
        return a.model < b.model;
    });
    return entries;
}

QString ModelsUsedCard::displayName(const QString& model)
{
    if (const std::optional<DraftingModel> known = fromRawValue<DraftingModel>(model))
        return name(*known);
    return model;
}

// Builds the header, which stays for the card's life, and the empty m_body that render() fills.
// The closing render() needs the refresh button, the spinner and m_body to exist. The store is
// held by reference and must outlive the card.
ModelsUsedCard::ModelsUsedCard(AccountStore& store, QWidget* parent) : VelmGlassCard(12, false, parent), m_store(store)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(makeSymbolLabel(u"cpu"_s, 16, VelmTheme::teal()), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(makePlainLabel(u"Models used"_s, AppTypography::compactBodyMedium(), VelmTheme::primaryText()));
    titles->addWidget(makePlainLabel(u"Last 30 days"_s, AppTypography::compactFootnote(), VelmTheme::secondaryText()));
    header->addLayout(titles);
    header->addStretch(1);
    auto* automatic = new VelmBadge(u"Automatic"_s, VelmTheme::teal());
    automatic->setToolTip(plainToolTip(u"Scrivla chooses the model for each generation."_s));
    header->addWidget(automatic);
    auto* refreshButton = new PlainSymbolButton(u"arrow.clockwise"_s, {}, AppTypography::compactBody(),
                                                VelmTheme::secondaryText());
    refreshButton->setAccessibleName(u"Refresh model usage"_s);
    refreshButton->setMinimumFrame({20, 20});
    new VelmButtonFocus(refreshButton, 6);
    m_refresh = refreshButton;
    header->addWidget(m_refresh);
    m_spinner = new ProgressSpinner(12);
    header->addWidget(m_spinner);
    column->addLayout(header);

    m_body = new QVBoxLayout;
    m_body->setSpacing(8);
    column->addLayout(m_body);

    connect(m_refresh, &QAbstractButton::clicked, this, &ModelsUsedCard::refresh);
    connect(&store, &AccountStore::changed, this, &ModelsUsedCard::storeChanged);
    render();
}

ModelsUsedCard::~ModelsUsedCard()
{
    // Runs before the members are destroyed. A load that resumes later finds ownerGone() set and
    // returns without touching the card.
    m_lifetime.cancel();
}

ModelsUsedCard::RefreshIdentity ModelsUsedCard::refreshIdentity() const
{
    return RefreshIdentity{m_store.revision(), m_store.isSignedIn(), std::nullopt};
}

// Figures count only under the revision they were loaded for. This hides another account's figures
// even while the card is hidden, when storeChanged() renders without clearing them.
std::optional<EngineModelUsage> ModelsUsedCard::currentUsage() const
{
    if (m_store.isSignedIn() && m_usageOwner && *m_usageOwner == m_store.revision())
        return m_usage;
    return std::nullopt;
}

// The order of the tests is the priority: being signed out hides loading, and loading hides an
// earlier error, so a retry shows that it is running. The last text also stands for figures whose
// total is zero.
QString ModelsUsedCard::statusMessage() const
{
    if (!m_store.isSignedIn())
        return m_store.isRestoringSession() ? u"Checking your account…"_s : u"Sign in to see your model usage."_s;
    if (m_request)
        return u"Loading your model usage…"_s;
    if (m_error)
        return *m_error;
    return u"No completed model usage recorded in the last 30 days."_s;
}

QList<QWidget*> ModelsUsedCard::rows() const
{
    QList<QWidget*> rows;
    if (!m_list || !m_list->widget())
        return rows;
    // The children include the layout as well; the property that render() puts on each row picks
    // out the rows. Children are kept in the order they were added, which is the order shown.
    for (QObject* child : m_list->widget()->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->property("modelRow").isValid())
            rows.append(widget);
    return rows;
}

void ModelsUsedCard::refresh()
{
    // load() makes the same test, but asking here means that no task is started while another load
    // is running.
    if (m_request || !m_store.isSignedIn())
        return;
    m_refreshTask.start([this](CancellationToken token) { return load(std::move(token)); });
}

void ModelsUsedCard::showEvent(QShowEvent* event)
{
    VelmGlassCard::showEvent(event);
    // Recorded before the run starts, so a store signal that leaves the identity unchanged does
    // not start the load again.
    m_identity = refreshIdentity();
    m_keyed.start([this](CancellationToken token) { return keyedRun(std::move(token)); });
}

void ModelsUsedCard::hideEvent(QHideEvent* event)
{
    VelmGlassCard::hideEvent(event);
    // Stops the load that showing the card began. One started with the refresh button has its own
    // handle and runs on.
    m_keyed.cancel();
}

void ModelsUsedCard::storeChanged()
{
    const RefreshIdentity identity = refreshIdentity();
    // An account change while the card is hidden starts nothing; showEvent() loads anew in any
    // case. The plain render() below still matters, because the status text depends on session
    // restoring, which is not part of the identity.
    if (isVisible() && identity != m_identity) {
        m_identity = identity;
        m_keyed.start([this](CancellationToken token) { return keyedRun(std::move(token)); });
        return;
    }
    render();
}

// Starts afresh for the current identity. m_request has to be cleared first, as load() turns back
// while one is set. Figures of the same revision stay visible during the reload; those of another
// revision or of a signed-out user are dropped before the first render.
QCoro::Task<void> ModelsUsedCard::keyedRun(CancellationToken token)
{
    // A load still in flight is superseded: its outcome will be dropped.
    m_request.reset();
    m_error.reset();
    if (!m_usageOwner || *m_usageOwner != m_store.revision() || !m_store.isSignedIn()) {
        m_usage.reset();
        m_usageOwner.reset();
    }
    render();
    if (m_store.isSignedIn()) {
        auto run = load(std::move(token));
        co_await std::move(run);
    }
}

// Fetches the figures once and stores them if they are still wanted. Everything after the await
// must assume that the card is gone, the account has changed or a newer load has taken over, and
// the checks come in that order.
QCoro::Task<void> ModelsUsedCard::load(CancellationToken token)
{
    if (m_request || !m_store.isSignedIn())
        co_return;
    const LinkedToken alive(m_lifetime, token);
    const QUuid id = QUuid::createUuid();
    const QUuid owner = m_store.revision();
    // Set before render() so that the spinner appears, and before the await so that a second load
    // is turned away.
    m_request = id;
    render();
    std::optional<EngineModelUsage> result;
    bool failed = false;
    try {
        auto request = m_store.refreshModelUsage(alive.token());
        result = co_await std::move(request);
    } catch (const CancellationError&) {
        if (alive.ownerGone())
            co_return;
    } catch (...) {
        // The service's own words are never shown.
        if (alive.ownerGone())
            co_return;
        failed = true;
    }
    // Has to come before the first use of a member, since the card may have been destroyed during
    // the await.
    if (alive.ownerGone())
        co_return;
    // Say load A is waiting when the account changes: keyedRun() clears m_request and load B sets
    // its own id. A's reply then finds B's id and is dropped, whether it succeeded or failed.
    const bool current = m_request == id && m_store.revision() == owner;
    if (result && current && m_store.isSignedIn()) {
        m_usage = std::move(result);
        m_usageOwner = owner;
        m_error.reset();
    } else if (failed && current) {
        // m_usage is left alone, so figures loaded earlier for this revision stay on the card
        // beside the error.
        m_error = unavailableMessage;
    }
    finishRequest(id);
}

// Clears the request only if it is still this load's. A superseded load that ends late would
// otherwise remove the newer one's id, hiding the spinner and letting a further load start beside
// it.
void ModelsUsedCard::finishRequest(const QUuid& id)
{
    if (m_request == id)
        m_request.reset();
    render();
}

void ModelsUsedCard::render()
{
    // The pointers below refer to widgets discarded here, so they are cleared at once; the
    // branches further down set those that apply.
    discardLayoutContents(m_body);
    m_bar = nullptr;
    m_list = nullptr;
    m_summary = nullptr;
    m_status = nullptr;
    m_errorLine = nullptr;

    m_refresh->setVisible(!m_request);
    m_spinner->setVisible(m_request.has_value());
    m_refresh->setEnabled(!m_request && m_store.isSignedIn());

    const std::optional<EngineModelUsage> usage = currentUsage();
    const qint64 total = usage ? usage->total() : 0;
    const QLocale locale;
    // A total of zero goes to the status text, which also keeps the percentages below from
    // dividing by zero.
    if (usage && total > 0) {
        const QList<EngineModelUsage::Entry> entries = orderedEntries(*usage);
        QList<ModelShareBar::Segment> segments;
        // Same order and same modulo as the dots in the rows, so a dot matches its segment.
        for (qsizetype index = 0; index < entries.size(); ++index)
            segments.append({entries.at(index).count, colors().at(static_cast<std::size_t>(index % 4))});
        m_bar = new ModelShareBar(segments);
        m_body->addWidget(m_bar);

        m_list = new QScrollArea;
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setWidgetResizable(true);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setAutoFillBackground(false);
        m_list->viewport()->setAutoFillBackground(false);
        m_list->setFixedHeight(rowHeight * static_cast<int>(std::min<qsizetype>(entries.size(), visibleRows)));
        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        auto* rowsLayout = new QVBoxLayout(content);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        QFont tabular = AppTypography::compactCaption();
        // The system faces draw their figures at one width by default.
        const int percentWidth = QFontMetrics(tabular).horizontalAdvance(localizedPercent(1.0, locale)) + 4;
        for (qsizetype index = 0; index < entries.size(); ++index) {
            const EngineModelUsage::Entry& entry = entries.at(index);
            auto* row = new QWidget;
            row->setProperty("modelRow", entry.model);
            row->setFixedHeight(rowHeight);
            // The row speaks for its parts, for instance "some-id, 3 of 12 completed generations",
            // with the raw id where the label shows the display name.
            row->setAccessibleName(entry.model + u", "_s + QString::number(entry.count) + u" of "_s
                                   + counted(total, u"completed generation"_s, u"completed generations"_s));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            layout->addWidget(new ColorDot(colors().at(static_cast<std::size_t>(index % 4)), 8));
            auto* name = makePlainLabel(displayName(entry.model), AppTypography::compactCaption(), VelmTheme::primaryText());
            name->setObjectName(u"name"_s);
            name->setToolTip(plainToolTip(entry.model));
            layout->addWidget(name);
            layout->addStretch(1);
            auto* count = makePlainLabel(locale.toString(entry.count) + u' '
                                             + forCount(entry.count, u"generation"_s, u"generations"_s),
                                         AppTypography::compactCaption(), VelmTheme::secondaryText());
            count->setObjectName(u"count"_s);
            layout->addWidget(count);
            // A share of the total: 3 of 12 gives 25 %.
            auto* percent = makePlainLabel(
                localizedPercent(static_cast<double>(entry.count) / static_cast<double>(total), locale), tabular,
                VelmTheme::primaryText());
            percent->setObjectName(u"percent"_s);
            percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            percent->setFixedWidth(percentWidth);
            layout->addWidget(percent);
            // Hidden because the row's accessible name already says it; otherwise a screen reader
            // would read the figures twice.
            for (QWidget* part : {static_cast<QWidget*>(name), static_cast<QWidget*>(count),
                                  static_cast<QWidget*>(percent)})
                setAccessibilityHidden(part);
            rowsLayout->addWidget(row);
        }
        m_list->setWidget(content);
        // Set after `setWidget`, which turns the filling on: the rows stand on
        // the card, not on a black ground.
        content->setAutoFillBackground(false);
        m_body->addWidget(m_list);

        m_summary = makeWrappingLabel(locale.toString(total) + u" completed · final model per generation"_s,
                                      AppTypography::compactFootnote(), VelmTheme::secondaryText());
        m_summary->setToolTip(plainToolTip(u"Includes completed replies, evaluations and pre-drafts."_s));
        m_body->addWidget(m_summary);
    } else {
        m_status = makeWrappingLabel(statusMessage(), AppTypography::compactCaption(), VelmTheme::secondaryText());
        m_status->setObjectName(u"status"_s);
        m_body->addWidget(m_status);
    }
    // A failed refresh adds its message under the figures and does not replace them.
    if (usage && m_error) {
        m_errorLine = makeWrappingLabel(*m_error, AppTypography::compactCaption(), VelmTheme::coral());
        m_body->addWidget(m_errorLine);
    }
}

} // namespace scrivla
