/*
 * Builds the settings card of one shortcut from a configuration of texts, the combination and
 * callbacks. reply() fills such a configuration from the shortcut's owner, and the constructor
 * turns it into a header, a keycap button and a row of actions. The combination shown is a
 * snapshot: nothing here updates the status or the keycaps afterwards, so a changed shortcut needs
 * a new card. Clicks go back out through the callbacks, while each resize lets arrangeControls()
 * choose between one row and a stacked column.
 */
#include "ShortcutPreferenceCard.h"

#include "Scrivla/Shortcut/ShortcutKeycaps.h"
#include "Scrivla/Shortcut/ShortcutSettingsView.h"
#include "Scrivla/UI/ColorDot.h"
#include "Scrivla/UI/AccessibleValue.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SystemColors.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QIcon>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

constexpr int padding = 16;
constexpr int wideSpacing = 18;
constexpr int stackedSpacing = 14;
constexpr int largeKeycapHeight = 43;
// The "Options" symbol, 10 wide, and 5 of room before the word.
constexpr int optionsIconWidth = 15;



// The shortcut's symbol on a faint teal tile.
class IconTile final : public QWidget {
public:
    explicit IconTile(QString icon) : m_icon(std::move(icon)) { setFixedSize(38, 38); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 11, 11);
        painter.fillPath(tile, VelmTheme::withOpacity(VelmTheme::teal(), 0.1));
        // A margin of 10 on each side and the 18 of the symbol fill the fixed 38 of the tile.
        SymbolImage::paint(painter, QRectF(10, 10, 18, 18), m_icon, VelmTheme::teal());
    }

private:
    QString m_icon;
};


// The keycaps (or "Not assigned") as one button: the whole label takes clicks.
class KeycapButton final : public QAbstractButton {
public:
    // Adding the content to the layout makes it a child of the button, which then deletes it. The
    // content ignores the mouse, so a click anywhere on it reaches the button.
    explicit KeycapButton(QWidget* content)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton requires a paintEvent(); this one is empty because the child widget draws
    // everything visible.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

ShortcutPreferenceCard::Configuration ShortcutPreferenceCard::reply(
    ShortcutOwner owner, std::function<void(const std::optional<KeyboardShortcut>&)> openEditor)
{
    // Called without a test, so the owner must come with a working `current`. The value fixes what
    // the card shows and whether "Disable shortcut" is enabled.
    const std::optional<KeyboardShortcut> shortcut = owner.current();
    return Configuration{
        .title = u"Quick Reply"_s,
        .subtitle = u"Open the reply assistant in Mail, or write a new email from anywhere."_s,
        .icon = u"text.bubble"_s,
        .shortcut = shortcut,
        .information
        = u"In Mail, opens the compact reply assistant. Elsewhere, opens Write a new email for documents and scanned "
          "letters. Ctrl+Return generates a draft; Ctrl+Shift+Return inserts the reviewed reply; Escape closes "
          "the popup. Record a combination and check for clashes before saving."_s,
        .edit =
            [owner, openEditor] {
                // The manager is a QPointer and turns null once it is destroyed; the click then
                // does nothing. Otherwise the combination is read again, so the editor starts from
                // the present one and not from the snapshot above.
                if (owner.manager)
                    openEditor(owner.current());
            },
        .actions = {
            // The default is confirmed in the editor, with its clash check.
            Action{u"Restore default…"_s, [openEditor] { openEditor(KeyboardShortcut::alternative()); }, true},
            Action{u"Disable shortcut"_s,
                   [owner] {
                       // Saving no combination switches the shortcut off directly, without opening
                       // the editor.
                       if (owner.manager)
                           owner.save(std::nullopt);
                   },
                   shortcut.has_value()},
        },
    };
}

ShortcutPreferenceCard::ShortcutPreferenceCard(Configuration configuration, const ShortcutPlatform& platform,
                                               QWidget* parent)
    : VelmGlassCard(12, true, parent), m_configuration(std::move(configuration))
{
    // Refers to the member, because the parameter has already been moved from.
    const Configuration& c = m_configuration;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(16);
    // Keeps the layout from imposing a minimum size of its own. The card has to be able to become
    // narrower than its wide row, or the stacked arrangement could not be reached;
    // minimumSizeHint() gives the real lower limit.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    // Row 1: icon, texts, status.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile(c.icon), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(7);
    titleLine->addWidget(makePlainLabel(c.title, AppTypography::systemFont(13, QFont::DemiBold), VelmTheme::primaryText()));
    titleLine->addWidget(new PreferencesInfoButton(c.title, c.information));
    titleLine->addStretch();
    texts->addLayout(titleLine);
    QLabel* subtitle = makePlainLabel(c.subtitle, AppTypography::systemFont(11), VelmTheme::secondaryText());
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    auto* status = new QHBoxLayout;
    status->setContentsMargins(0, 3, 0, 0);
    status->setSpacing(5);
    m_statusColor = c.shortcut ? VelmTheme::teal() : SystemColors::gray();
    status->addWidget(new ColorDot(m_statusColor, 5), 0, Qt::AlignVCenter);
    m_status = makePlainLabel(c.shortcut ? u"Enabled"_s : u"Off"_s, AppTypography::systemFont(10), VelmTheme::secondaryText());
    status->addWidget(m_status);
    header->addLayout(status);
    header->setAlignment(status, Qt::AlignTop);
    layout->addLayout(header);

    // Row 2: the keycap button and the actions.
    QWidget* label = nullptr;
    // Just one of the two branches creates its widget. Further down, a null m_keycaps is taken to
    // mean that nothing is assigned.
    if (c.shortcut) {
        m_keycaps = new ShortcutKeycaps(shortcutForDisplay(platform, *c.shortcut), true);
        label = m_keycaps;
    } else {
        m_notAssigned = new QWidget;
        auto* row = new QHBoxLayout(m_notAssigned);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(makeSymbolLabel(u"keyboard"_s, 13, VelmTheme::secondaryText()));
        row->addWidget(makePlainLabel(u"Not assigned"_s, AppTypography::systemFont(12, QFont::Medium), VelmTheme::secondaryText()));
        // Equals the minimum height of a large keycap, so the card keeps nearly the same height
        // with and without a shortcut.
        m_notAssigned->setFixedHeight(largeKeycapHeight);
        label = m_notAssigned;
    }
    m_keycapButton = new KeycapButton(label);
    const QString change = u"Change "_s + c.title + u" shortcut"_s;
    m_keycapButton->setToolTip(change);
    m_keycapButton->setAccessibleName(change);
    // The accessible name says what a click does, while the value carries the state: the
    // combination as the keycaps name it, or "Not assigned".
    setAccessibleValue(m_keycapButton, m_keycaps ? m_keycaps->accessibleName() : u"Not assigned"_s);
    new VelmButtonFocus(m_keycapButton, 8);
    connect(m_keycapButton, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a configuration without an `edit` callback
        // leaves the button without effect.
        if (m_configuration.edit)
            m_configuration.edit();
    });

    m_actions = new QWidget;
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(12);
    m_primary = new VelmButton(c.shortcut ? u"Change shortcut…"_s : u"Set shortcut…"_s, VelmButton::Style::primary);
    VelmControlSize::set(m_primary, ControlSize::small);
    new VelmButtonFocus(m_primary, 10);
    connect(m_primary, &QAbstractButton::clicked, this, [this] {
        if (m_configuration.edit)
            m_configuration.edit();
    });
    actions->addWidget(m_primary);
    m_options = new QToolButton;
    m_options->setText(u"Options"_s);
    // The symbol with room after it: a tool button sets its text right
    // against its icon.
    QImage ellipsis(QSize(optionsIconWidth, 10) * 2, QImage::Format_ARGB32_Premultiplied);
    // The image has 30 by 20 pixels for 15 by 10 logical units, which keeps it sharp on dense
    // screens. With the ratio set before painting, the painter works in logical units: the symbol
    // takes the left 10 and leaves 5 empty.
    ellipsis.setDevicePixelRatio(2);
    ellipsis.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the image is converted to a pixmap.
        QPainter painter(&ellipsis);
        SymbolImage::paint(painter, QRectF(0, 0, 10, 10), u"ellipsis"_s, VelmTheme::primaryText());
    }
    m_options->setIcon(QIcon(QPixmap::fromImage(ellipsis)));
    m_options->setIconSize(QSize(optionsIconWidth, 10));
    m_options->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_options->setAutoRaise(true);
    // A press opens the menu at once; the button has no action of its own.
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setFont(AppTypography::systemFont(10));
    m_options->setToolTip(c.title + u" shortcut actions"_s);
    m_options->setAccessibleName(c.title + u" shortcut options"_s);
    m_options->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The menu needs the button as its parent, since QToolButton::setMenu() does not take
    // ownership.
    m_menu = new QMenu(m_options);
    for (const Action& action : c.actions) {
        QAction* item = m_menu->addAction(literalLabel(action.title));
        item->setEnabled(action.enabled);
        // The callback is copied into the connection, so it depends neither on the loop variable
        // nor on the stored list of actions.
        connect(item, &QAction::triggered, this, [run = action.run] {
            if (run)
                run();
        });
    }
    m_options->setMenu(m_menu);
    actions->addWidget(m_options);

    // Starts in the wide form, the one that m_stacked being false stands for. arrangeControls()
    // touches the layout only when that flag changes, so the two must agree from the start.
    m_controls = new QBoxLayout(QBoxLayout::LeftToRight);
    m_controls->setSpacing(wideSpacing);
    m_controls->addWidget(m_keycapButton, 0, Qt::AlignVCenter);
    // The layout owns the spacer once it is added; the pointer is kept so that arrangeControls()
    // can resize it.
    m_flexibleSpace = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_controls->addSpacerItem(m_flexibleSpace);
    m_controls->addWidget(m_actions, 0, Qt::AlignVCenter);
    layout->addLayout(m_controls);
    arrangeControls();
}

QSize ShortcutPreferenceCard::minimumSizeHint() const
{
    // Stacked, the card needs only the wider of the two controls. With keycaps 150 wide and
    // actions 200 wide, that is 2 * 16 + 200 = 232.
    const int controls = std::max(m_keycapButton->sizeHint().width(), m_actions->sizeHint().width());
    return {2 * padding + controls, layout()->minimumSize().height()};
}

QString ShortcutPreferenceCard::statusText() const
{
    return m_status->text();
}

void ShortcutPreferenceCard::resizeEvent(QResizeEvent* event)
{
    VelmGlassCard::resizeEvent(event);
    arrangeControls();
}

void ShortcutPreferenceCard::arrangeControls()
{
    // The wide row when keycaps, the least space and the actions fit.
    const int available = width() - 2 * padding;
    // With keycaps 150 wide and actions 200 wide, the row needs 150 + 18 + 200 = 368. A card 400
    // wide has exactly 368 inside its padding and keeps the row; at 399 it stacks.
    const int wide = m_keycapButton->sizeHint().width() + wideSpacing + m_actions->sizeHint().width();
    const bool stacked = available < wide;
    // Most resizes do not cross the limit and end here without disturbing the layout. This also
    // stops a repeat when the new arrangement itself causes another resize.
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    m_controls->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_controls->setSpacing(stacked ? stackedSpacing : wideSpacing);
    // Stacked, the flexible space takes no room at all.
    m_flexibleSpace->changeSize(0, 0, stacked ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                                stacked ? QSizePolicy::Fixed : QSizePolicy::Minimum);
    // A layout does not notice changeSize() on a spacer by itself; without this call it could go
    // on using the old sizes.
    m_controls->invalidate();
    // In the column both controls sit at the left edge; in the row they are centred on each
    // other's height.
    const Qt::Alignment alignment = stacked ? Qt::AlignLeft : Qt::AlignVCenter;
    m_controls->setAlignment(m_keycapButton, alignment);
    m_controls->setAlignment(m_actions, alignment);
}

} // namespace scrivla
