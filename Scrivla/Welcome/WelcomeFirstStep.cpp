// The first step: the greeting, the three promises, the AI disclosure with
// its link and the note on where the program stays: the tray, or where a
// desktop without one lets the person open it again.

#include "WelcomeSteps.h"

#include "WelcomeLook.h"

#include "Scrivla/UI/VelmTheme.h"

#include <QVBoxLayout>

namespace scrivla {

namespace {

// One row of the list. The symbol is a plain literal, which lives as long as the program, so the
// bare pointer stays valid; it must stay Latin-1 because it is converted with fromLatin1 below.
struct Promise {
    const char* symbol;
    QString title;
    QString detail;
};

} // namespace

// Builds the page from top to bottom; the order of the add calls is the order on screen. Widgets
// are created as children of `content`, so deleting the returned widget removes the whole step.
QWidget* WelcomeStepContent::welcome(const WelcomeStepContext& context, QWidget* parent)
{
    auto* content = new QWidget(parent);
    QVBoxLayout* column = WelcomeLook::column(content, 30);
    column->addWidget(new WelcomeStepHeader(QStringLiteral("Less time replying.\nMore time for you."),
                                            QStringLiteral("A few choices to make Scrivla yours."),
                                            context.services.typography, content));

    const Promise promises[] = {
        {"text.bubble", QStringLiteral("Find your voice"),
         QStringLiteral("Start with a tone you like. Learn from your sent mail when you’re ready.")},
        {"doc.text", QStringLiteral("Bring the right context"),
         QStringLiteral("Use product specs, documents or a letter to help shape your reply.")},
        {"checkmark.shield", QStringLiteral("Keep the final say"),
         QStringLiteral("Review every draft. Scrivla never sends an email for you.")},
    };
    // A layout of its own, because the rows stand 26 apart and not 30 like the column's parts. Its
    // top margin adds to the column's spacing, so the first row starts 30 + 10 = 40 below the
    // header.
    auto* list = new QVBoxLayout;
    list->setContentsMargins(0, 10, 0, 0);
    list->setSpacing(26);
    for (const Promise& promise : promises)
        list->addWidget(new WelcomeFeatureRow(QString::fromLatin1(promise.symbol), promise.title, promise.detail, content));
    column->addLayout(list);

    // Nested so that the link stays 8 below the text it belongs to; added directly to the column
    // it would stand 30 away.
    auto* disclosure = new QVBoxLayout;
    disclosure->setSpacing(8);
    disclosure->addWidget(WelcomeLook::label(
        QStringLiteral("Scrivla uses AI to create and personalize drafts. Review each draft before sending. Cloud AI "
                       "sends selected email and permitted context through Scrivla to OpenAI."),
        WelcomeLook::font(11), VelmTheme::white(0.6), true, content));
    auto* link = new WelcomeLink(QStringLiteral("How Scrivla uses AI"), context.services.pages.aiTransparency(),
                                 context.services.workspace, content);
    link->setObjectName(QStringLiteral("aiTransparencyLink"));
    // Left alignment keeps the button at its own width. Without it the clickable area would
    // stretch across the column.
    disclosure->addWidget(link, 0, Qt::AlignLeft);
    column->addLayout(disclosure);

    // Read once while the step is built; a tray that appears later changes the sentence only when
    // the step is built again.
    const QString whereItLives
        = context.services.trayShown
              ? QStringLiteral("Lives quietly in the tray.")
              : QStringLiteral("This desktop has no tray: open Scrivla from your applications to bring it back.");
    column->addWidget(WelcomeLook::label(whereItLives, WelcomeLook::font(10), VelmTheme::tertiaryText(), false, content));
    return content;
}

} // namespace scrivla
