/*
 * Builds the learning step's widgets once, then redraws them in place from the learning store.
 * refresh() copies the store's state into texts, visibility and enabled flags, and refreshRows()
 * matches the account rows to the saved plans. A button press goes to the store and changes no
 * widget itself, apart from the "How learning works" disclosure; the result comes back through the
 * store's publications and CoalescedRefresh. A request to open an account's folder chooser can
 * arrive in the context when the step is built or later through requestFolder(), and both ways end
 * in the same two members, which new rows read. The factory at the end yields no widget when the
 * coordinator has no learning store.
 */
#include "WelcomeStyleLearning.h"

#include "WelcomeCoordinator.h"
#include "WelcomeLook.h"
#include "WelcomeSteps.h"

#include "Scrivla/Learning/AccountLearningRow.h"
#include "Scrivla/Learning/LearningViewParts.h"
#include "Scrivla/Learning/MailLearningSource.h"
#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Learning/LearningStatus.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;
using LearningViewParts::setShown;
using WelcomeLook::cream;

namespace {

// Shared by the constructor and refresh(), so exchanging the symbol does not change its size.
constexpr qreal symbolSide = 20;

// A small spinner and a caption beside it.
QWidget* spinnerRow(const QString& text, const QColor& color, QWidget* parent)
{
    // The caption gets the stretch, so the spinner keeps its own width and sits directly beside
    // the text.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ProgressSpinner(12, row));
    layout->addWidget(WelcomeLook::label(text, WelcomeLook::font(10), color, true, row), 1);
    return row;
}

// `widget` in the middle of a holder that takes the whole tile.
QWidget* centred(QWidget* widget)
{
    // The holder starts without a parent; adding it to the stacked layout gives it one, and its
    // own layout adopts `widget` in turn. The alignment keeps `widget` at its own size instead of
    // being stretched over the tile.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget, 0, Qt::AlignCenter);
    return holder;
}

} // namespace

// A running scan wins over the count: with 2 styles ready and a scan under way the title is still
// "Finding your rhythm…". Without a scan, 2 gives the saved styles title and 0 the starting one.
QString WelcomeStyleLearning::summaryTitle(bool scanning, qint64 readyCount)
{
    if (scanning)
        return u"Finding your rhythm…"_s;
    return readyCount > 0 ? u"Your saved writing styles"_s : u"Your voice starts here"_s;
}

QString WelcomeStyleLearning::countsLine(const StyleLearningSetup& setup, const QLocale& locale)
{
    // With nothing selected the line asks for a selection instead of counting towards zero.
    // Otherwise 1 ready of 3 selected with 1234 examples reads "1 of 3 styles ready · 1,234
    // learned examples" in a US English locale: "styles" follows the selected count, and the
    // examples are grouped by the locale.
    if (setup.selectedCount == 0)
        return u"Select the accounts you want to learn from."_s;
    return QString::number(setup.readyCount) + u" of "_s + counted(setup.selectedCount, u"style"_s, u"styles"_s)
        + u" ready · "_s + locale.toString(setup.learnedExamples) + u' '
        + forCount(setup.learnedExamples, u"learned example"_s, u"learned examples"_s);
}

QString WelcomeStyleLearning::summarySymbol(const StyleLearningSetup& setup)
{
    // Statuses other than ready share the waveform. refresh() compares the returned name with the
    // one shown last, so equal states must give equal names.
    return setup.status == StyleLearningSetup::Status::ready ? u"checkmark"_s : u"waveform"_s;
}

WelcomeStyleLearning::WelcomeStyleLearning(MailLearningSource& store, const WelcomeStepContext& context,
                                           QWidget* parent)
    : QWidget(parent), m_store(store), m_clock(context.services.clock), m_locale(context.services.locale),
      m_folderToFix(context.folderToFix), m_folderRequest(context.folderRequest)
{
    // The context is a local of WelcomeView::buildStep() and is gone after construction, so the
    // initialisers copy the locale and the folder request and keep references to the store and the
    // clock alone. The layout below is fixed from here on; refresh() shows and hides its parts but
    // does not reorder them.
    QVBoxLayout* column = WelcomeLook::column(this, 14);

    auto* header = new QWidget(this);
    QVBoxLayout* headerColumn = WelcomeLook::column(header, 8);
    QFont titleFont = context.services.typography.font(AppTypography::Weight::semibold, 30);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.35);
    headerColumn->addWidget(WelcomeLook::label(u"A little more you."_s, titleFont, Qt::white, true, header));
    headerColumn->addWidget(WelcomeLook::label(
        u"Choose accounts and a time range. We’ll learn from a small sample of your sent emails."_s,
        WelcomeLook::font(13), VelmTheme::white(0.65), true, header));
    column->addWidget(header);

    // The summary card.
    m_summary = new WelcomeBox(Qt::transparent, 14, this);
    m_summary->setGradient(VelmTheme::brandGradientStops(), 0.18);
    m_summary->setBorder(VelmTheme::white(0.10));
    auto* summaryRow = new QHBoxLayout(m_summary);
    summaryRow->setContentsMargins(13, 13, 13, 13);
    summaryRow->setSpacing(12);
    auto* tile = new WelcomeBox(VelmTheme::withOpacity(VelmTheme::teal(), 0.13), 12, m_summary);
    tile->setFixedSize(44, 44);
    setAccessibilityHidden(tile);
    m_icon = new QStackedLayout(tile);
    m_spinner = new ProgressSpinner(16);
    m_symbolLabel = makeSymbolLabel(u"waveform"_s, symbolSide, VelmTheme::teal());
    // The order matters: refresh() selects the spinner as index 0 and the symbol as index 1.
    m_icon->addWidget(centred(m_spinner));
    m_icon->addWidget(centred(m_symbolLabel));
    summaryRow->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    m_title = WelcomeLook::label(QString(), context.services.typography.font(AppTypography::Weight::semibold, 15),
                                 Qt::white, true, m_summary);
    // The system faces draw their figures at one width by default.
    m_counts = WelcomeLook::label(QString(), WelcomeLook::font(10), VelmTheme::white(0.75), true, m_summary);
    // The store's status sentence: plain text.
    m_phase = WelcomeLook::label(QString(), WelcomeLook::font(10), cream(), true, m_summary);
    texts->addWidget(m_title);
    texts->addWidget(m_counts);
    texts->addWidget(m_phase);
    summaryRow->addLayout(texts, 1);
    column->addWidget(m_summary);

    // The account area.
    m_preparing = spinnerRow(u"Preparing your secure profile…"_s, Qt::white, this);
    column->addWidget(m_preparing);
    // The text depends on whether the store is connecting, so refresh() sets it; the same goes for
    // the pause button below.
    m_find = new VelmButton(QString(), VelmButton::Style::quiet, this);
    column->addWidget(m_find, 0, Qt::AlignLeft);

    auto* accounts = new VelmGlassCard(13, false, this);
    m_accounts = accounts;
    auto* card = new QVBoxLayout(accounts);
    card->setContentsMargins(13, 13, 13, 13);
    card->setSpacing(10);
    auto* cardHeader = new QHBoxLayout;
    cardHeader->setSpacing(8);
    cardHeader->addWidget(WelcomeLook::label(u"ACCOUNTS & TIME RANGES"_s, WelcomeLook::font(9, QFont::DemiBold, 1.5),
                                             cream(), false, accounts),
                          0, Qt::AlignVCenter);
    m_selected = WelcomeLook::label(QString(), WelcomeLook::font(10), VelmTheme::secondaryText(), false, accounts);
    cardHeader->addWidget(m_selected, 0, Qt::AlignVCenter);
    cardHeader->addStretch(1);
    card->addLayout(cardHeader);
    auto* rowsColumn = new QVBoxLayout;
    // The row list needs this layout, which is why it is an optional filled here. refreshRows()
    // and the row accessors dereference it unchecked, so it must be in place before the first
    // refresh().
    m_rows.emplace(rowsColumn);
    card->addLayout(rowsColumn);
    m_refreshFolders =
        new PlainSymbolButton(QString(), u"Refresh accounts & folders"_s, WelcomeLook::font(10), cream(), accounts);
    m_refreshFolders->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    card->addWidget(m_refreshFolders, 0, Qt::AlignLeft);
    column->addWidget(m_accounts);

    m_reading = spinnerRow(u"Reading accounts & folders…"_s, VelmTheme::secondaryText(), this);
    column->addWidget(m_reading);
    m_pause = new VelmButton(QString(), VelmButton::Style::quiet, this);
    column->addWidget(m_pause, 0, Qt::AlignLeft);

    // The store's own message, as it stands.
    m_error = new SymbolLabel(u"exclamationmark.circle"_s, QString(), WelcomeLook::font(10), VelmTheme::coral(), true,
                              this);
    column->addWidget(m_error);

    m_toggle = new VelmSwitch;
    m_toggle->setOnColor(cream());
    m_toggleLine = LearningViewParts::switchLine(u"Use learned styles in my replies"_s, m_toggle, this);
    column->addWidget(m_toggleLine);

    m_privacy = new SymbolLabel(u"desktopcomputer"_s, u"Learning runs on this computer."_s,
                                WelcomeLook::font(11, QFont::Medium), cream(), false, this);
    column->addWidget(m_privacy, 0, Qt::AlignLeft);

    auto* how = new QWidget(this);
    QVBoxLayout* howColumn = WelcomeLook::column(how, 5);
    m_how = new DisclosureButton(u"How learning works"_s, WelcomeLook::font(10), VelmTheme::white(0.65),
                                 VelmTheme::white(0.65), how);
    m_how->setCheckable(true);
    howColumn->addWidget(m_how, 0, Qt::AlignLeft);
    m_howText = WelcomeLook::label(
        u"Up to 40 useful emails per account. Five usable examples can form an early profile; a finished scan alone "
        u"doesn’t mean a style is ready. Only selected Sent folders and periods are sampled, and learning doesn’t "
        u"upload your mail. Derived style hints can accompany future AI replies. Historical excerpt controls are in "
        u"Writing style."_s,
        WelcomeLook::font(10), VelmTheme::white(0.60), true, how);
    // Matches the disclosure button's unchecked start. From then on the text follows the button's
    // toggled signal, and refresh() leaves both alone, so an open explanation stays open while the
    // store publishes.
    m_howText->hide();
    howColumn->addWidget(m_howText);
    column->addWidget(how);
    column->addStretch(1);

    // The find button and the refresh button further down start the same store operation. They
    // belong to different cases: this one shows while there are no plans, the other sits inside
    // the card that needs at least one.
    connect(m_find, &QAbstractButton::clicked, this, [this] {
        assertMainThread();
        m_store.refreshFolders();
    });
    connect(m_refreshFolders, &QAbstractButton::clicked, this, [this] {
        assertMainThread();
        m_store.refreshFolders();
    });
    connect(m_pause, &QAbstractButton::clicked, this, [this] {
        assertMainThread();
        m_store.stopLearning();
    });
    // This listens to clicked and not to toggled because refresh() calls setChecked() with the
    // store's value. That emits toggled but not clicked, so drawing the store's state does not
    // write it back to the store.
    connect(m_toggle, &QAbstractButton::clicked, this, [this](bool on) {
        assertMainThread();
        m_store.setUseStyle(on);
    });
    connect(m_how, &QAbstractButton::toggled, m_howText, &QWidget::setVisible);
    m_refresh = new CoalescedRefresh(m_store, this, [this] { refresh(); });
    // Fills the labels created empty above and hides the parts that do not fit the present state,
    // so the step is complete when the constructor returns. The new rows also pick up the
    // context's folder request here.
    refresh();
}

QWidget* WelcomeStyleLearning::summaryIcon() const
{
    // This is the holder made by centred(), with the spinner or the symbol label as its child.
    return m_icon->currentWidget();
}

std::vector<AccountLearningRow*> WelcomeStyleLearning::rows() const
{
    return m_rows->rows();
}

std::vector<QWidget*> WelcomeStyleLearning::dividers() const
{
    return m_rows->dividers();
}

// Returns null when no row has the id, for instance when the plan has gone from the store.
// WelcomeView::fixFolder() then leaves the scroll position as it is.
QWidget* WelcomeStyleLearning::rowForPlan(const QString& planID) const
{
    for (const AccountRowList::Entry& entry : m_rows->entries())
        if (entry.id == planID)
            return entry.row;
    return nullptr;
}

void WelcomeStyleLearning::requestFolder(const QString& planID, const QUuid& request)
{
    // Stored before the rows are told, so a row that refreshRows() creates later for this plan
    // gets the same request.
    m_folderToFix = planID;
    m_folderRequest = request;
    // Rows not asked lose any earlier request.
    for (const AccountRowList::Entry& entry : m_rows->entries())
        entry.row->setFolderRequest(entry.id == planID ? std::optional(request) : std::nullopt);
}

void WelcomeStyleLearning::refreshRows()
{
    // The function passed to update() makes the row for a plan that needs one. It runs inside this
    // call, while `plans` still refers to the store's list.
    const std::vector<AccountLearningPlan>& plans = m_store.saved().plans;
    m_rows->update(plans, [this](const AccountLearningPlan& plan) {
        std::optional<QUuid> request;
        // An empty optional equals no string, so without a request no row matches and `request`
        // stays empty.
        if (m_folderToFix == plan.id)
            request = m_folderRequest;
        return new AccountLearningRow(plan, m_store, m_clock,
                                      {.sampleGoal = sampleGoal,
                                       .compact = true,
                                       .folderRequest = request,
                                       .accent = WelcomeLook::cream()});
    });
    // Comes after update() so that rows added in this pass are disabled too while the store is
    // busy.
    const bool busy = m_store.isBusy();
    for (const AccountRowList::Entry& entry : m_rows->entries())
        entry.row->setEnabled(!busy);
}

void WelcomeStyleLearning::refresh()
{
    const StyleLearningSetup setup = m_store.setup();
    const bool scanning = m_store.isScanning();
    const bool connecting = m_store.isConnecting();
    const bool busy = m_store.isBusy();
    const bool locked = !m_store.canSave();
    const bool noPlans = m_store.saved().plans.empty();

    if (scanning) {
        // m_symbol is left alone while the spinner shows. It still names what the hidden label
        // holds, so the comparison below stays right when the scan ends.
        m_icon->setCurrentIndex(0);
    } else {
        const QString symbol = summarySymbol(setup);
        // m_symbol starts empty, so the first pass without a scan sets the label; after that the
        // symbol is drawn again on a change alone.
        if (symbol != m_symbol)
            setSymbolLabel(m_symbolLabel, symbol, symbolSide, VelmTheme::teal());
        m_symbol = symbol;
        m_icon->setCurrentIndex(1);
    }
    m_title->setText(summaryTitle(scanning, setup.readyCount));
    m_counts->setText(countsLine(setup, m_locale));
    m_phase->setText(m_store.phase());
    setShown(m_phase, scanning);

    // The account area, in its order of cases.
    const bool preparing = m_store.isLoading() && noPlans;
    // The first case that fits decides. Loading without plans shows the preparing row alone; a
    // store that cannot save shows none of the area's parts; otherwise the find button or the
    // accounts card shows, depending on whether there are plans. Loading with 2 saved plans does
    // not count as preparing, so the card stays.
    const bool area = !preparing && !locked;
    setShown(m_preparing, preparing);
    setShown(m_find, area && noPlans);
    m_find->setText(connecting ? u"Finding your accounts…"_s : u"Find my Mail accounts"_s);
    m_find->setEnabled(!busy);
    setShown(m_accounts, area && !noPlans);
    m_selected->setText(QString::number(setup.selectedCount) + u" selected"_s);
    // Runs even when the card is hidden, so the rows already match the plans when it appears.
    refreshRows();
    m_refreshFolders->setEnabled(!busy);
    setShown(m_reading, area && connecting);
    setShown(m_pause, area && scanning);
    const bool stopping = m_store.isStopping();
    m_pause->setText(stopping ? u"Pausing…"_s : u"Pause learning"_s);
    // The button stays in place while a scan winds down, but a second press is blocked until the
    // store has stopped.
    m_pause->setEnabled(!stopping);

    const std::optional<QString> error = m_store.error();
    // Without an error the old text stays on the line, which is hidden just below.
    if (error)
        m_error->setText(*error);
    setShown(m_error, error.has_value());

    // The switch appears once there is at least one ready style to apply. It is set on every pass,
    // so it shows what the store holds even after a press the store did not take up.
    setShown(m_toggleLine, setup.readyCount > 0);
    m_toggle->setChecked(m_store.useStyle());
    m_toggle->setEnabled(!busy && !locked);
}

// The null result is expected by WelcomeView::buildStep(), which then adds no content. Otherwise
// `parent` owns the new step and destroys it along with the scroll area.
QWidget* WelcomeStepContent::learning(const WelcomeStepContext& context, QWidget* parent)
{
    MailLearningSource* store = context.coordinator.learning();
    if (!store)
        return nullptr;
    return new WelcomeStyleLearning(*store, context, parent);
}

} // namespace scrivla
