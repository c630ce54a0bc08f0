/*
 * Switches between two faces, progress with "Cancel" and the generate button, by the composition's
 * busy flag read in refresh(). Button and shortcut share one handler and one enabled state: not
 * busy, signed in and something to generate from. The bar keeps no state of its own, so it shows a
 * change once refresh() runs again.
 */
#include "ComposerGenerateBar.h"

#include "ComposerStyle.h"
#include "NewEmailComposerView.h"

#include "Scrivla/Account/AccountSource.h"
#include "Scrivla/Drafting/NewEmailComposerModel.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>

namespace scrivla {

using namespace composer;

QString ComposerGenerateBar::busyStatus(const NewEmailComposerModel& composition)
{
    if (composition.isOpeningMail())
        return openingStatus;
    if (composition.composer().isImporting())
        return readingStatus;
    if (composition.isPreparingDrop())
        return preparingStatus;
    return composition.composer().generationStage();
}

ComposerGenerateBar::ComposerGenerateBar(NewEmailComposerView& view) : m_view(view)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ProgressSpinner;
    layout->addWidget(m_spinner);
    m_status = makeLabel(QString(), smallFont(), VelmTheme::secondaryText());
    layout->addWidget(m_status);
    layout->addStretch(1);
    m_cancel = new VelmButton(QStringLiteral("Cancel"));
    layout->addWidget(m_cancel);
    m_generate = new VelmButton(generateTitle, VelmButton::Style::primary);
    m_generate->setToolTip(generateToolTip);
    layout->addWidget(m_generate);

    // The window's shortcut follows the button's enabled state.
    m_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    m_shortcut->setContext(Qt::WindowShortcut);
    // Checks again at the moment of use, as the shortcut does not go through the button.
    // isHidden() asks whether the button itself was hidden by refresh(), whereas isVisible() would
    // also depend on its parents being shown.
    const auto generate = [this] {
        if (!m_generate->isHidden() && m_generate->isEnabled())
            m_view.composition().generate();
    };
    connect(m_generate, &QAbstractButton::clicked, this, generate);
    connect(m_shortcut, &QShortcut::activated, this, generate);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_view.composition().cancel(); });
}

void ComposerGenerateBar::refresh()
{
    const NewEmailComposerModel& composition = m_view.composition();
    const bool busy = composition.isBusy();
    m_spinner->setVisible(busy);
    m_status->setVisible(busy);
    // While idle the label is hidden and keeps its last text; the next busy refresh replaces it.
    if (busy)
        m_status->setText(busyStatus(composition));
    m_cancel->setVisible(busy && !composition.isOpeningMail());
    m_generate->setVisible(!busy);
    const bool enabled = !busy && m_view.ai().isSignedIn() && composition.canGenerate();
    m_generate->setEnabled(enabled);
    // Disabled together with the button, so Ctrl+Return is not claimed by this shortcut while
    // generating is impossible.
    m_shortcut->setEnabled(enabled);
}

} // namespace scrivla
