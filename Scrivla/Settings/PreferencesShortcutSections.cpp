// The Shortcuts category of the Preferences page: the reply and capture
// shortcut cards, the running capture, and the hot keys' messages.

#include "PreferencesWorkspaceView.h"

#include "SettingsCoordinator.h"
#include "SettingsPages.h"

#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "Scrivla/Shortcut/ShortcutPreferenceCard.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/LocalizedDate.h"

#include <QLabel>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// Describes the capture card from the owner's present shortcut. The owner is taken by value and
// copied into the Disable action, and openEditor is copied into the edit and restore actions, so
// the card can run them after this function has returned.
ShortcutPreferenceCard::Configuration captureCardConfiguration(
    ShortcutOwner owner, std::function<void(const std::optional<KeyboardShortcut>&)> openEditor)
{
    // An owner without a current function is treated like one with no shortcut set. The value is
    // read once, so the shortcut displayed, the one given to the editor and the state of the
    // Disable action agree.
    const std::optional<KeyboardShortcut> shortcut = owner.current ? owner.current() : std::nullopt;
    // Edit opens the editor with the displayed shortcut, which may be none. Restore opens the same
    // editor with the standard shortcut filled in and saves nothing by itself. Disable skips the
    // editor, and its last field keeps it unavailable when there is no shortcut to remove.
    return ShortcutPreferenceCard::Configuration{
        .title = u"Capture Context"_s,
        .subtitle = u"Save screen text to Library. In Mail, this opens Quick Reply."_s,
        .icon = u"viewfinder"_s,
        .shortcut = shortcut,
        .information
        = u"In Apple Mail, this shortcut opens Quick Reply. In other apps, it captures the full display under your "
          u"pointer without a region/window picker. To capture Mail explicitly, choose Capture Context in the tray. "
          u"Capturing needs Scrivla running and a desktop that lets programs read the screen. OCR runs on this "
          u"computer; encrypted text goes to Library. Screenshot images are never saved or uploaded. Only relevant "
          u"saved excerpts may accompany replies, including automatic pre-drafts when enabled. OCR can misread "
          u"identifiers; inspect them in Library."_s,
        .edit = [shortcut, openEditor] { openEditor(shortcut); },
        .actions = {
            ShortcutPreferenceCard::Action{u"Restore default…"_s,
                                           [openEditor] { openEditor(KeyboardShortcut::standard()); }, true},
            ShortcutPreferenceCard::Action{u"Disable shortcut"_s,
                                           [owner] {
                                               // An empty value stands for no shortcut, so saving
                                               // it is how the shortcut is turned off.
                                               if (owner.save)
                                                   owner.save(std::nullopt);
                                           },
                                           shortcut.has_value()},
        },
    };
}

// Builds the cards first and the messages last. The capture source is optional: without it, the
// reply card, the saved captures row and the reply messages are still there, while the capture
// card, progress row and capture messages are left out.
void PreferencesWorkspaceView::addShortcutSections()
{
    auto* heading = new QWidget;
    auto* headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(4, 0, 4, 0);
    headingColumn->setSpacing(5);
    headingColumn->addWidget(makePlainLabel(u"Your shortcuts"_s,
                                            m_typography.font(AppTypography::Weight::semibold, 18),
                                            VelmTheme::primaryText()));
    headingColumn->addWidget(makePlainLabel(u"Scrivla, one key combination away."_s, AppTypography::compactCaption(),
                                            VelmTheme::secondaryText()));
    addSection(heading);

    const ShortcutPlatform platform = m_coordinator.shortcutPlatform();
    // The cards share one container so that they are added as a single section, with the spacing
    // of 12 between them set here and not by the page.
    auto* cards = new QWidget;
    auto* cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(12);
    // Each edit or restore is a new request with the value the card shows.
    const auto editor = [this](bool capture) {
        // Both cards lead to one editor, and the flag tells the request which shortcut is being
        // edited. It is copied into the inner callback, because the outer call has ended by the
        // time a card uses it. The view is captured as a pointer and must outlive the cards.
        return [this, capture](const std::optional<KeyboardShortcut>& value) {
            openShortcutEditor(ShortcutRequest{.value = value, .capture = capture});
        };
    };
    cardColumn->addWidget(
        new ShortcutPreferenceCard(ShortcutPreferenceCard::reply(m_coordinator.replyShortcutOwner(), editor(false)),
                                   platform));
    // Kept as a plain pointer and captured by the cancel button below, so the source has to live
    // at least as long as that button.
    PreferencesCaptureSource* capture = m_sources.capture;
    if (capture)
        cardColumn->addWidget(
            new ShortcutPreferenceCard(captureCardConfiguration(capture->shortcutOwner(), editor(true)), platform));
    addSection(cards);

    auto* group = new CompactPreferenceGroup(u"Capture Context"_s);
    group->addRow(new CompactPreferenceRow(
        u"Saved captures"_s, u"Recognized text stays encrypted in Library."_s, std::nullopt,
        button(u"Open Library"_s, [this] { m_coordinator.showSettings(SettingsPageName::library); })));
    // The row exists only if a capture is running when the page is built, and its progress text is
    // read at that moment. The divider is added inside the same condition so that none is left
    // hanging under a single row.
    if (capture && capture->processing()) {
        group->addRow(new CompactPreferenceDivider);
        group->addRow(new CompactPreferenceRow(u"Reading screen text"_s, capture->progressText(), std::nullopt,
                                               button(u"Cancel capture"_s, [capture] { capture->clearStatus(); })));
    }
    addSection(group);

    // The reply keys are always there, while the capture keys need a capture source and may be
    // null even then, which is why they are tested separately below.
    GlobalShortcutManager& replyKeys = m_coordinator.shortcuts();
    GlobalShortcutManager* captureKeys = capture ? capture->shortcuts() : nullptr;
    // At most one of the three errors is shown. The reply keys come first, then the capture keys,
    // then the capture itself, so if both key managers report an error, the user sees the reply
    // one.
    std::optional<QString> error = replyKeys.error();
    if (!error && captureKeys)
        error = captureKeys->error();
    if (!error && capture)
        error = capture->error();
    if (error)
        addSection(statusLine(*error, true));
    // Tested apart from the errors above, so this line can appear in addition to one of them.
    if (capture && capture->needsScreenPermission())
        addSection(statusLine(
            u"Screen capture needs an X11 session. Sign in to one, then try Capture Context again."_s, true));
    // Takes the later of the two managers' times. With the reply keys at 10:00:05 and the capture
    // keys at 10:00:09, the second is shown. If one has never fired the other is used, and if
    // neither has, no line is added.
    std::optional<QDateTime> last = replyKeys.lastTriggered();
    if (captureKeys && captureKeys->lastTriggered() && (!last || *captureKeys->lastTriggered() > *last))
        last = captureKeys->lastTriggered();
    if (last)
        addSection(statusLine(u"Last shortcut received at "_s
                                  + localizedDateTime(*last, QLocale(), QTimeZone::systemTimeZone(), std::nullopt,
                                                      LocalizedDateStyle::medium),
                              false));
}

} // namespace scrivla
