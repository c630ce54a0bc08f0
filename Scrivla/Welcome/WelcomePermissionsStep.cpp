// The permissions step: which permissions the program may need and why,
// before any is asked for. It reads no permission state.

#include "WelcomeSteps.h"

#include "WelcomeLook.h"

#include <QVBoxLayout>

namespace scrivla {

// Uses only the typography, the web pages and the workspace from the context. The permissions
// object is left untouched, so showing this step asks the desktop for nothing.
QWidget* WelcomeStepContent::permissions(const WelcomeStepContext& context, QWidget* parent)
{
    auto* content = new QWidget(parent);
    QVBoxLayout* column = WelcomeLook::column(content, 18);
    column->addWidget(new WelcomeStepHeader(
        QStringLiteral("Privacy, on your terms."),
        QStringLiteral("You can continue without granting access now. Scrivla asks when you choose a feature that needs "
                       "permission."),
        context.services.typography, content));
    // The three rows go straight into the column, so its spacing of 18 separates header, rows and
    // link alike. Their texts are fixed and do not change with what has been granted.
    column->addWidget(new WelcomeFeatureRow(
        QStringLiteral("envelope"), QStringLiteral("Apple Mail"),
        QStringLiteral("Automation lets Scrivla read a selected message or the Sent folders you choose for style "
                       "learning."),
        content));
    column->addWidget(new WelcomeFeatureRow(
        QStringLiteral("cursorarrow.click"), QStringLiteral("Accessibility"),
        QStringLiteral("Needed to identify the Mail reply window and insert text. Write a new email works from "
                       "documents without this permission."),
        content));
    column->addWidget(new WelcomeFeatureRow(
        QStringLiteral("viewfinder"), QStringLiteral("Capture Context"),
        QStringLiteral("An optional shortcut captures the whole display under your pointer. It may contain sensitive "
                       "information; recognized text is saved to your encrypted Library."),
        content));
    // The link is disabled when the pages give no address for the guide, and it holds the
    // workspace by reference, which therefore has to outlive this step.
    auto* link = new WelcomeLink(QStringLiteral("Read about permissions"), context.services.pages.permissionsGuide(),
                                 context.services.workspace, content);
    link->setObjectName(QStringLiteral("permissionsGuideLink"));
    // Kept at its own width, so that the empty space beside the words is not clickable.
    column->addWidget(link, 0, Qt::AlignLeft);
    return content;
}

} // namespace scrivla
