/*
 * Builds a one-line card with a heading and a link on the left and two buttons on the right that
 * call the same coordinator method. The constructor lays out the widgets once; refresh then swaps
 * only what the shortcut button holds and the enabled state of both buttons. It runs at the end of
 * the constructor and again on every coordinator change. The link stores a category in the user
 * defaults and then switches the settings section. shortcutLabels reads the held widget, so no
 * second copy of the shown text is kept.
 */
#include "OpenReplyCard.h"

#include "SettingsCoordinator.h"
#include "SettingsPages.h"

#include "Scrivla/Shortcut/ShortcutKeycaps.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PreferencesCategory.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Used both for the drawn label and for the answer of shortcutLabels, so the two agree.
const QString shortcutOff = u"Shortcut is off"_s;

// A plain button around whatever it holds: its whole rectangle takes clicks.
class PlainButton final : public QAbstractButton {
public:
    explicit PlainButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        new VelmButtonFocus(this, 6);
    }

    // Replaces what the button shows.
    void setContent(QWidget* content)
    {
        // takeAt hands the layout item over to the caller, and deleting an item does not delete
        // its widget, so both are freed here. A pointer got earlier from content() is invalid
        // after this.
        while (QLayoutItem* item = layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // Mouse events pass through the content to the button underneath, so a press on a keycap
        // counts as a press on the button.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget* child : content->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(content);
        updateGeometry();
    }
    QWidget* content() const { return layout()->count() ? layout()->itemAt(0)->widget() : nullptr; }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // The content draws itself, disabled with the button.
    void paintEvent(QPaintEvent*) override {}
};

QWidget* shortcutOffLabel()
{
    auto* label = new QWidget;
    auto* line = new QHBoxLayout(label);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    line->addWidget(makeSymbolLabel(u"keyboard"_s, 13, VelmTheme::secondaryText()));
    line->addWidget(makePlainLabel(shortcutOff, AppTypography::systemFont(12, QFont::Medium), VelmTheme::secondaryText()));
    return label;
}

} // namespace

OpenReplyCard::OpenReplyCard(SettingsCoordinator& coordinator, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), m_coordinator(coordinator), m_defaults(defaults)
{
    assertMainThread();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    column->addWidget(makePlainLabel(u"Open a reply"_s, AppTypography::systemFont(13, QFont::DemiBold),
                                     VelmTheme::primaryText()));
    auto* customize = new QPushButton(u"Customize shortcut"_s);
    customize->setFlat(true);
    customize->setCursor(Qt::PointingHandCursor);
    customize->setFont(AppTypography::systemFont(11));
    customize->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 0; text-align: left; }"_s.arg(
        VelmTheme::teal().name()));
    m_customize = customize;
    column->addWidget(m_customize, 0, Qt::AlignLeft);
    row->addLayout(column);
    row->addStretch(1);

    // The header knows this button only as a QAbstractButton, because PlainButton is local to this
    // file. refresh and shortcutLabels cast it back without a check, so no other kind of button
    // may be assigned here.
    m_shortcut = new PlainButton;
    m_shortcut->setToolTip(u"Open the reply assistant in Mail"_s);
    m_shortcut->setAccessibleName(u"Open reply assistant in Mail"_s);
    row->addWidget(m_shortcut, 0, Qt::AlignVCenter);

    m_open = new VelmButton(u"Open reply"_s, VelmButton::Style::primary);
    m_open->setSymbol(u"arrow.up.right"_s);
    row->addWidget(m_open, 0, Qt::AlignVCenter);

    // The category first: the Preferences page reads it as it is built.
    connect(m_customize, &QAbstractButton::clicked, this, [this] {
        m_defaults.setString(preferencesCategoryKey, rawValue(PreferencesCategory::shortcuts));
        m_coordinator.setSettingsSection(SettingsPageName::preferences);
    });
    connect(m_shortcut, &QAbstractButton::clicked, this, [this] { m_coordinator.openReplyAssistantFromSettings(); });
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_coordinator.openReplyAssistantFromSettings(); });
    m_coordinator.observeChanges(this, [this] { refresh(); });
    refresh();
}

// Builds new content at each call instead of altering the old, which also covers a shortcut being
// set or removed. With no stored shortcut the button still works and only shows the off label,
// since pausing alone disables the two buttons.
void OpenReplyCard::refresh()
{
    assertMainThread();
    auto* button = static_cast<PlainButton*>(m_shortcut);
    if (const std::optional<KeyboardShortcut>& stored = m_coordinator.shortcut()) {
        // Shown with the layout's name of its key; the stored one stays.
        KeyboardShortcut shown = *stored;
        shown.key = m_coordinator.keyName(stored->keyCode, stored->key);
        button->setContent(new ShortcutKeycaps(shown, false));
    } else {
        button->setContent(shortcutOffLabel());
    }
    const bool enabled = !m_coordinator.paused();
    m_shortcut->setEnabled(enabled);
    m_open->setEnabled(enabled);
}

// Tells from the type of the held widget what is shown: keycaps give their own labels, and
// anything else counts as the off label, which makes a list of one entry.
QStringList OpenReplyCard::shortcutLabels() const
{
    QWidget* shown = static_cast<PlainButton*>(m_shortcut)->content();
    if (const auto* keycaps = qobject_cast<ShortcutKeycaps*>(shown))
        return keycaps->labels();
    return {shortcutOff};
}

} // namespace scrivla
