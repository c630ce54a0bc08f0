// The history step: how far back style learning reads for accounts added
// later, each period with the date it would start from today.

#include "WelcomeSteps.h"

#include "WelcomeCoordinator.h"
#include "WelcomeLook.h"
#include "WelcomeOptionCard.h"

#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Learning/HistoryWindow.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/LocalizedDate.h"

#include <QGridLayout>
#include <QPaintEvent>
#include <QVBoxLayout>

namespace scrivla {

// The same zone serves the calculation and the formatting. With two different zones a start near
// midnight could be shown as the day before or after.
QString welcomeHistorySince(HistoryWindow window, const QDateTime& now, const QLocale& locale, const QTimeZone& zone)
{
    return QStringLiteral("Since ")
        + localizedDateTime(cutoff(window, now, zone), locale, zone, LocalizedDateStyle::medium, std::nullopt);
}

namespace {

// The grid recomputes the dates each time it is drawn, so a window left open
// past midnight shows the new ones.
class HistoryGrid final : public QWidget {
public:
    // Keeps references to both arguments, here and in the connected lambdas, so the preferences
    // and the services must outlive the grid. The cards are all created before the first selection
    // and dates are set, since both walk `m_cards`.
    HistoryGrid(PreferencesStore& preferences, const WelcomeServices& services, QWidget* parent)
        : QWidget(parent), m_services(services)
    {
        QList<WelcomeOptionCard*> faces;
        for (const HistoryWindow window : allCases(std::type_identity<HistoryWindow>())) {
            auto* card = new WelcomeOptionCard(title(window), QString(), this);
            card->setObjectName(QStringLiteral("history.%1").arg(rawValue(window)));
            // Takes the current preferences at the moment of the click and replaces one field, so
            // changes made elsewhere since the grid was built are kept. The card is not marked
            // here: the mark follows from the store's `changed` signal, connected below.
            connect(card, &QAbstractButton::clicked, this, [&preferences, window] {
                ReplyPreferences value = preferences.value();
                value.historyWindow = window;
                preferences.setValue(std::move(value));
            });
            m_cards.emplace_back(window, card);
            faces.append(card);
        }
        // The grid comes back without a parent; setLayout makes this widget its owner. The margins
        // are cleared because a widget's top layout otherwise takes the style's default ones.
        QGridLayout* grid = WelcomeOptionCard::grid(faces);
        grid->setContentsMargins(0, 0, 0, 0);
        setLayout(grid);
        // Sets each card from the stored value, so the old choice is cleared in the same pass that
        // marks the new one.
        const auto select = [this, &preferences] {
            for (const auto& [window, card] : m_cards)
                card->setSelected(window == preferences.value().historyWindow);
        };
        select();
        updateDates();
        // With `this` as context the connection ends with the grid, so `select` cannot run on
        // deleted cards.
        connect(&preferences, &PreferencesStore::changed, this, select);
    }

    void updateDates()
    {
        // One reading of the clock serves all cards, so their dates agree even if midnight passes
        // during the loop.
        const QDateTime now = m_services.clock.now();
        for (const auto& [window, card] : m_cards)
            card->setDetail(welcomeHistorySince(window, now, m_services.locale, m_services.timeZone));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Safe to repeat on every paint because setDetail returns early when the text is
        // unchanged. When a date does change, the card schedules its own new layout and repaint.
        updateDates();
        QWidget::paintEvent(event);
    }

private:
    const WelcomeServices& m_services;
    // The pointers do not own the cards; they are children of this widget and are deleted with it.
    std::vector<std::pair<HistoryWindow, WelcomeOptionCard*>> m_cards;
};

} // namespace

QWidget* WelcomeStepContent::history(const WelcomeStepContext& context, QWidget* parent)
{
    auto* content = new QWidget(parent);
    QVBoxLayout* column = WelcomeLook::column(content, 22);
    column->addWidget(new WelcomeStepHeader(
        QStringLiteral("How far back\nshould we learn?"),
        QStringLiteral("Set a starting period for new accounts. You’ll choose which accounts to include before "
                       "scanning."),
        context.services.typography, content));
    // The grid is the one part of this step that follows a store; the texts around it stay fixed
    // once built.
    column->addWidget(new HistoryGrid(context.coordinator.preferences(), context.services, content));
    column->addWidget(new WelcomeFeatureRow(
        QStringLiteral("slider.horizontal.3"), QStringLiteral("Different accounts, different periods"),
        QStringLiteral("Adjust each account separately in Writing style. Existing choices stay unchanged."), content));
    column->addWidget(WelcomeLook::label(
        QStringLiteral("Next, choose your accounts and confirm a small tone sample during setup. Learning runs on this "
                       "computer with no AI call. Never more than 3 years of history."),
        WelcomeLook::font(11), VelmTheme::tertiaryText(), true, content));
    return content;
}

} // namespace scrivla
