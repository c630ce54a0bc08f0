/*
 * Shows the reply shortcut and opens its editor. The constructor builds the fixed parts once, then
 * refresh() replaces the shortcut's widget and updates the error line, at first directly and later
 * on each change signal. customize() hands the owner's current shortcut to a new ShortcutEditor
 * and keeps a pointer to it until the dialog finishes. The view holds no copy of the shortcut, so
 * what it shows is read from the owner each time.
 */
#include "ShortcutSettingsView.h"

#include "Scrivla/Shortcut/ShortcutKeycaps.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

KeyboardShortcut shortcutForDisplay(const ShortcutPlatform& platform, const KeyboardShortcut& stored)
{
    return KeyboardShortcut{stored.keyCode, stored.modifiers, platform.keyName(stored.keyCode, stored.key)};
}

ShortcutSettingsView::ShortcutSettingsView(ShortcutOwner owner, std::optional<ShortcutOwner> other,
                                           const MenuBarCoordinator& coordinator, ShortcutEditor::Services services,
                                           QWidget* parent)
    : QWidget(parent), m_owner(std::move(owner)), m_other(std::move(other)), m_services(std::move(services))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(makeSymbolLabel(u"keyboard"_s, 13, VelmTheme::primaryText()));
    header->addWidget(makePlainLabel(u"Your reply shortcut"_s, AppTypography::systemFont(13, QFont::DemiBold),
                                 VelmTheme::primaryText()));
    header->addStretch();
    m_customize = new VelmButton(u"Customize…"_s, VelmButton::Style::quiet, this);
    connect(m_customize, &QAbstractButton::clicked, this, &ShortcutSettingsView::customize);
    header->addWidget(m_customize);
    layout->addLayout(header);

    // A row of its own, so refresh() can swap the keycaps for the "off" label without moving the
    // header or the error line.
    m_shortcutRow = new QVBoxLayout;
    m_shortcutRow->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_shortcutRow);

    m_errorLine = new QWidget(this);
    auto* error = new QHBoxLayout(m_errorLine);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(5);
    error->addWidget(makeSymbolLabel(u"exclamationmark.circle"_s, 11, VelmTheme::coral()), 0, Qt::AlignTop);
    m_errorText = makePlainLabel(QString(), AppTypography::systemFont(10), VelmTheme::coral());
    m_errorText->setWordWrap(true);
    error->addWidget(m_errorText, 1);
    layout->addWidget(m_errorLine);

    // Two sources are needed: the coordinator tells of a new shortcut or new key names, the
    // manager of its registration error.
    connect(&coordinator, &MenuBarCoordinator::changed, this, &ShortcutSettingsView::refresh);
    connect(m_owner.manager, &GlobalShortcutManager::changed, this, &ShortcutSettingsView::refresh);
    refresh();
}

std::optional<QString> ShortcutSettingsView::shownError() const
{
    // isHidden() reads the line's own flag, so the answer is right even while the whole view is
    // not on screen, where isVisible() would be false.
    if (m_errorLine->isHidden())
        return std::nullopt;
    return m_errorText->text();
}

void ShortcutSettingsView::refresh()
{
    // Deleting a widget also takes it out of the layout. Both pointers are cleared because only
    // one of the two is made again below, and the accessors must return null for the other.
    delete m_keycaps;
    delete m_off;
    m_keycaps = nullptr;
    m_off = nullptr;
    if (const std::optional<KeyboardShortcut> shortcut = m_owner.current()) {
        m_keycaps = new ShortcutKeycaps(shortcutForDisplay(m_services.platform, *shortcut), false, this);
        m_shortcutRow->addWidget(m_keycaps, 0, Qt::AlignLeft);
    } else {
        m_off = makePlainLabel(u"Shortcut is off"_s, AppTypography::systemFont(12), VelmTheme::secondaryText());
        m_shortcutRow->addWidget(m_off, 0, Qt::AlignLeft);
    }
    const std::optional<QString>& error = m_owner.manager->error();
    m_errorText->setText(error.value_or(QString()));
    // The line is hidden as a whole, so neither symbol nor spacing remains when there is no error.
    m_errorLine->setHidden(!error);
}

void ShortcutSettingsView::customize()
{
    // Every press is a new request: a new editor with a new recorder.
    if (m_editor)
        m_editor->close();
    // The editor starts from the shortcut as it is at this press. The top-level window is its
    // parent, so it is destroyed with that window at the latest.
    auto* editor = new ShortcutEditor(m_owner, m_other, m_owner.current(), m_services, window());
    // Dismissing the sheet ends the request.
    connect(editor, &QDialog::finished, this, [this, editor] {
        // An older editor that finishes after a new one was stored must not clear the newer
        // pointer.
        if (m_editor == editor)
            m_editor = nullptr;
        // The dialog is still emitting its signal here, so deletion waits for the event loop.
        editor->deleteLater();
    });
    // Stored before open(), which returns at once instead of waiting for the dialog to finish.
    m_editor = editor;
    editor->open();
}

} // namespace scrivla
