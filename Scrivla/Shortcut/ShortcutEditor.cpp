/*
 * Builds the sheet in which a user records or picks a system-wide shortcut, sees its clashes and
 * saves it. The recorder holds the state: pad, modifier keys, key menu and suggestions only send
 * it requests, and its changed signal leads to refresh, which updates the widgets. While the sheet
 * is shown and the program active, the other owner's manager is suspended; hiding the sheet,
 * leaving the program or destroying the editor resumes it. Saving repeats the clash check and
 * compares the other owner's keys before calling the save callback. The edited owner must bring a
 * manager; the other owner may be absent.
 */
#include "ShortcutEditor.h"

#include "Platform/Workspace/ApplicationActivation.h"
#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "Scrivla/Shortcut/ShortcutKeycaps.h"
#include "Scrivla/UI/AccessibleValue.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SystemColors.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

constexpr qreal padRadius = 16;
constexpr qreal rowRadius = 10;
constexpr qreal modifierKeyRadius = 6;
constexpr int keyMenuWidth = 145;

QColor primary(qreal opacity)
{
    return VelmTheme::white(opacity);
}



QFont footnote()
{
    return AppTypography::systemFont(10);
}

// One row of the clash report on its tinted, rounded ground.
class ClashRowView final : public QWidget {
public:
    ClashRowView(const ShortcutEditor::ClashRow& row, QWidget* parent) : QWidget(parent)
    {
        const bool warning = row.kind == ShortcutEditor::ClashRow::Kind::warning;
        // Kept as a member because paintEvent tints the ground with the same colour as the icon,
        // at 8 percent opacity.
        m_color = warning ? SystemColors::orange() : SystemColors::teal();
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(13, 13, 13, 13);
        layout->setSpacing(10);
        // Pinned to the top, so the icon stays beside the title when the detail text wraps over
        // several lines.
        layout->addWidget(makeSymbolLabel(warning ? u"exclamationmark.triangle"_s : u"checkmark.shield"_s, 15, m_color),
                          0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(5);
        texts->addWidget(makePlainLabel(row.title, AppTypography::systemFont(12, QFont::DemiBold), VelmTheme::primaryText()));
        QLabel* detail = makePlainLabel(row.detail, footnote(), VelmTheme::secondaryText());
        detail->setWordWrap(true);
        texts->addWidget(detail);
        layout->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), rowRadius, rowRadius);
        painter.fillPath(shape, VelmTheme::withOpacity(m_color, 0.08));
    }

private:
    QColor m_color;
};

} // namespace

// --- The modifier key ---------------------------------------------------------

ShortcutModifierKey::ShortcutModifierKey(const QString& label, const QString& name, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(name);
    // Gives assistive technology a value from the start, before refresh first calls setOn.
    setAccessibleValue(this, u"Off"_s);
    setFont(AppTypography::systemFont(15));
    // Names such as "Shift" need more than the glyph-sized key.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(label) + 16;
    // The text is drawn centred, so the 16 extra pixels leave 8 on each side: a label 40 pixels
    // wide asks for 56, and the size hint wins only if it is wider.
    setFixedSize(std::max(sizeHint().width(), textWidth), sizeHint().height());
    setCursor(Qt::PointingHandCursor);
}

// A click does not call this directly. It goes to the recorder as a toggle request, and refresh
// then sets the key from the resulting candidate, so the key cannot drift from the shortcut it
// stands for.
void ShortcutModifierKey::setOn(bool on)
{
    m_on = on;
    setAccessibleValue(this, on ? u"On"_s : u"Off"_s);
    update();
}

void ShortcutModifierKey::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), modifierKeyRadius, modifierKeyRadius);
    painter.fillPath(shape, m_on ? VelmTheme::withOpacity(SystemColors::teal(), 0.22) : primary(0.05));
    painter.setPen(VelmTheme::primaryText());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- The record pad -----------------------------------------------------------

ShortcutRecordPad::ShortcutRecordPad(QWidget* parent) : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(128);
    setCursor(Qt::PointingHandCursor);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(14);
    m_layout->setAlignment(Qt::AlignCenter);
    m_caption = makePlainLabel(QString(), footnote(), VelmTheme::secondaryText());
    m_caption->setAlignment(Qt::AlignCenter);
    // Clicks on the caption go to the pad underneath, which makes the whole surface one button.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(m_caption, 0, Qt::AlignHCenter);
    // Comes last because present inserts into m_layout and writes to m_caption, so both must exist
    // by now.
    present(false, {}, std::nullopt);
}

// Rebuilds the picture above the caption for one of three states. Recording wins over a candidate,
// so the old keycaps disappear as soon as a new recording starts; with neither, a keyboard symbol
// is shown.
void ShortcutRecordPad::present(bool recording, ShortcutModifiers held, const std::optional<KeyboardShortcut>& candidate)
{
    m_recording = recording;
    // Deleting the old picture also deletes the labels inside it. Both pointers are cleared right
    // after, because only one of the branches below sets each of them again, and liveText would
    // otherwise read a deleted label.
    delete m_picture;
    m_live = nullptr;
    m_keycaps = nullptr;
    m_picture = new QWidget(this);
    auto* picture = new QVBoxLayout(m_picture);
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(6);
    if (recording) {
        picture->addWidget(makeSymbolLabel(u"waveform"_s, 22, SystemColors::teal()), 0, Qt::AlignHCenter);
        m_live = makePlainLabel(ShortcutEditor::liveText(held), AppTypography::systemFont(25, QFont::Medium),
                           VelmTheme::primaryText());
        picture->addWidget(m_live, 0, Qt::AlignHCenter);
    } else if (candidate) {
        m_keycaps = new ShortcutKeycaps(*candidate, true);
        picture->addWidget(m_keycaps, 0, Qt::AlignHCenter);
    } else {
        picture->addWidget(makeSymbolLabel(u"keyboard"_s, 34, VelmTheme::secondaryText()), 0, Qt::AlignHCenter);
    }
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Has to follow the filling above: findChildren searches the whole subtree, so it also reaches
    // widgets nested inside the keycaps, but only those that exist by now.
    for (QWidget* child : m_picture->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Index 0 puts the new picture above the caption, which stays in the layout across rebuilds.
    m_layout->insertWidget(0, m_picture, 0, Qt::AlignHCenter);
    m_caption->setText(caption());
    setAccessibleName(recording ? u"Recording shortcut"_s : u"Record shortcut"_s);
    update();
}

// Empty unless recording, since m_live exists only in that state.
QString ShortcutRecordPad::liveText() const
{
    return m_live ? m_live->text() : QString();
}

QString ShortcutRecordPad::caption() const
{
    return m_recording ? u"Escape cancels recording"_s : u"Record shortcut"_s;
}

QSize ShortcutRecordPad::sizeHint() const
{
    return {QAbstractButton::sizeHint().width(), 128};
}

void ShortcutRecordPad::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal border = m_recording ? 2 : 1;
    // A pen is centred on its path, so half of the border would fall outside the widget and be cut
    // off. The outline moves in by that half: 1 pixel for the 2-pixel recording border, 0.5 for
    // the 1-pixel one.
    const QRectF outline = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(outline, padRadius, padRadius);
    painter.fillPath(shape,
                     VelmTheme::diagonalGradient(
                         outline, {{0, VelmTheme::withOpacity(SystemColors::teal(), m_recording ? 0.18 : 0.08)},
                                   {1, VelmTheme::withOpacity(SystemColors::indigo(), 0.08)}}));
    painter.setPen(QPen(m_recording ? SystemColors::teal() : primary(0.1), border));
    painter.drawPath(shape);
}

// --- The editor ---------------------------------------------------------------

ShortcutEditor::ShortcutEditor(ShortcutOwner own, std::optional<ShortcutOwner> other,
                               const std::optional<KeyboardShortcut>& start, Services services, QWidget* parent)
    : QDialog(parent), m_own(std::move(own)), m_other(std::move(other)), m_platform(std::move(services.platform)),
      m_typography(services.typography),
      m_recorder(*m_own.manager, services.monitor, m_platform, start)
{
    // Blocks the parent window while the sheet is open, without stopping unrelated windows of the
    // program.
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetSize);
    setPalette(VelmTheme::darkPalette());
    setAutoFillBackground(true);
    setFont(AppTypography::systemFont(12));

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(28, 28, 28, 28);
    content->setSpacing(20);

    // The anchor tells the recorder which window shows it.
    m_anchor = new RecorderWindowAnchor(this);
    // The callback captures this editor and uses m_recorder, so the destructor has to clear it
    // before the members go.
    m_anchor->found = [this](QWidget* window) { m_recorder.setWindow(window); };

    // 1. The header.
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* eyebrow = new QHBoxLayout;
    eyebrow->setSpacing(5);
    eyebrow->addWidget(makeSymbolLabel(u"keyboard"_s, 11, SystemColors::teal()));
    QFont eyebrowFont = AppTypography::systemFont(10, QFont::DemiBold);
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    eyebrow->addWidget(makePlainLabel(u"MAKE IT YOURS"_s, eyebrowFont, SystemColors::teal()));
    eyebrow->addStretch();
    header->addLayout(eyebrow);
    header->addWidget(makePlainLabel(u"A shortcut that feels natural."_s,
                                m_typography.font(AppTypography::Weight::semibold, 25), VelmTheme::primaryText()));
    header->addWidget(makePlainLabel(u"Click Record, then press your preferred combination."_s,
                                AppTypography::systemFont(12), VelmTheme::secondaryText()));
    content->addLayout(header);

    // 2. The record pad.
    m_pad = new ShortcutRecordPad(this);
    connect(m_pad, &QAbstractButton::clicked, this, [this] { m_recorder.startRecording(); });
    content->addWidget(m_pad);

    // 3. The report area.
    auto* scroll = new QScrollArea(this);
    // The report takes the width of the viewport, which makes the long notes wrap; with the
    // horizontal scroll bar switched off, text that ran wider could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* report = new QWidget;
    report->setAutoFillBackground(false);
    auto* area = new QVBoxLayout(report);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(12);

    m_rows = new QWidget(report);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    area->addWidget(m_rows);
    m_systemNote = makePlainLabel(systemUncheckedNote, footnote(), VelmTheme::coral(), report);
    area->addWidget(m_systemNote);

    m_errorLine = new QWidget(report);
    auto* errorLayout = new QHBoxLayout(m_errorLine);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(5);
    errorLayout->addWidget(makeSymbolLabel(u"exclamationmark.circle"_s, 11, VelmTheme::coral()), 0, Qt::AlignTop);
    m_errorText = makePlainLabel(QString(), footnote(), VelmTheme::coral());
    m_errorText->setWordWrap(true);
    errorLayout->addWidget(m_errorText, 1);
    area->addWidget(m_errorLine);

    auto* disclosure = new DisclosureButton(u"Choose keys manually"_s, footnote(), VelmTheme::primaryText(),
                                           VelmTheme::secondaryText(), report);
    m_disclosure = disclosure;
    area->addWidget(disclosure, 0, Qt::AlignLeft);

    m_manual = new QWidget(report);
    auto* manual = new QVBoxLayout(m_manual);
    manual->setContentsMargins(0, 8, 0, 0);
    manual->setSpacing(10);
    manual->addWidget(makePlainLabel(u"Useful when the desktop intercepts the keys before they reach Scrivla."_s, footnote(),
                                VelmTheme::secondaryText()));
    auto* keys = new QHBoxLayout;
    keys->setSpacing(7);
    // The keys this keyboard has, named as the desktop names them.
    const std::array<std::pair<QString, ShortcutModifiers>, 4> modifiers{{
        {u"Control"_s, ShortcutModifiers::control()},
        {u"Alt"_s, ShortcutModifiers::option()},
        {u"Shift"_s, ShortcutModifiers::shift()},
        {u"Super"_s, ShortcutModifiers::command()},
    }};
    // The index ties each key to its modifier. refresh walks an array of its own in the same order
    // (control, option, shift, command), so a change of order here must be made there too, or the
    // wrong keys light up.
    for (std::size_t i = 0; i < modifiers.size(); ++i) {
        const auto& [name, modifier] = modifiers[i];
        m_modifierKeys[i] = new ShortcutModifierKey(modifier.symbols().constFirst(), name, m_manual);
        // The modifier is captured by value because the array is local to the constructor and gone
        // by the time of a click.
        connect(m_modifierKeys[i], &QAbstractButton::clicked, this,
                [this, modifier] { m_recorder.toggleModifier(modifier); });
        keys->addWidget(m_modifierKeys[i]);
    }
    m_keyButton = new QToolButton(m_manual);
    m_keyButton->setPopupMode(QToolButton::InstantPopup);
    m_keyButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_keyButton->setFixedWidth(keyMenuWidth);
    m_keyButton->setAccessibleName(u"Shortcut key"_s);
    m_keyMenu = new QMenu(m_keyButton);
    m_keyButton->setMenu(m_keyMenu);
    // The labels follow the layout in use when the menu opens.
    const auto fillKeyMenu = [this] {
        // Clearing deletes the menu's old actions and with them their connections, so repeated
        // openings do not pile up entries or call chooseKey twice for one click.
        m_keyMenu->clear();
        for (const quint32 code : m_platform.manualKeyCodes()) {
            QAction* action = m_keyMenu->addAction(literalLabel(keyLabel(m_platform, code)));
            connect(action, &QAction::triggered, this, [this, code] { chooseKey(code); });
        }
    };
    // The first fill gives the menu its entries before it is ever opened; the connection below
    // renews them at each opening.
    fillKeyMenu();
    connect(m_keyMenu, &QMenu::aboutToShow, this, fillKeyMenu);
    keys->addWidget(m_keyButton);
    keys->addStretch();
    manual->addLayout(keys);
    // The toggled signal reports only changes, so the folded starting state has to be set by hand.
    m_manual->setVisible(false);
    area->addWidget(m_manual);
    connect(disclosure, &QAbstractButton::toggled, this, [this](bool expanded) { m_manual->setVisible(expanded); });

    QLabel* note = makePlainLabel(
        u"Mail shortcuts can vary by version and keyboard layout. Other apps and some customized Mail menus cannot be "
        "fully checked. Shortcuts follow the physical key; their labels follow your keyboard layout. Fn alone and "
        "media keys aren’t recordable; use Fn with an F-key if needed."_s,
        footnote(), VelmTheme::secondaryText(), report);
    note->setWordWrap(true);
    area->addWidget(note);

    // Mail's keys are listed only in its own menus here, so no guide is
    // linked beside the suggestions.
    const auto held = [](const ShortcutOwner* owner) {
        // Gives no shortcut when the owner is absent or has no current callback, so both cases
        // reach freeSuggestions as an empty entry.
        return owner && owner->current ? owner->current() : std::nullopt;
    };
    // Worked out once, while the sheet is built. The buttons do not follow later changes to the
    // candidate or to either owner's shortcut.
    const std::vector<KeyboardShortcut> suggestions
        = freeSuggestions(m_platform, {held(&m_own), held(m_other ? &*m_other : nullptr)});
    if (!suggestions.empty()) {
        auto* readyMade = new QHBoxLayout;
        readyMade->addWidget(makePlainLabel(u"Try:"_s, footnote(), VelmTheme::secondaryText()));
        for (const KeyboardShortcut& shortcut : suggestions) {
            auto* button = new VelmButton(shortcut.display(), VelmButton::Style::quiet, report);
            // Captures its own copy of the shortcut, as the suggestions vector ends with the
            // constructor. A click only makes it the candidate; saving remains a separate step.
            connect(button, &QAbstractButton::clicked, this,
                    [this, shortcut] { m_recorder.acceptCandidate(shortcut); });
            m_readyMade.push_back(button);
            readyMade->addWidget(button);
        }
        readyMade->addStretch();
        area->addLayout(readyMade);
    }
    area->addStretch();
    scroll->setWidget(report);
    // Stretch 1 gives the report all spare height, so in the fixed-size sheet a long report
    // scrolls instead of pushing the buttons out.
    content->addWidget(scroll, 1);

    // 4. The divider.
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, VelmTheme::hairline());
    divider->setPalette(dividerPalette);
    content->addWidget(divider);

    // 5. The buttons.
    auto* buttons = new QHBoxLayout;
    m_cancel = new VelmButton(u"Cancel"_s, VelmButton::Style::quiet, this);
    connect(m_cancel, &QAbstractButton::clicked, this, &ShortcutEditor::cancel);
    m_primary = new VelmButton(u"Save shortcut"_s, VelmButton::Style::primary, this);
    connect(m_primary, &QAbstractButton::clicked, this, &ShortcutEditor::save);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_primary);
    content->addLayout(buttons);

    connect(&m_recorder, &ShortcutRecorder::changed, this, &ShortcutEditor::refresh);
    // The m_shown test matters: a hidden editor that suspended the other manager would have no
    // hide event left to resume it.
    connect(&services.activation, &platform::ApplicationActivation::didBecomeActive, this, [this] {
        if (m_shown)
            setOtherAside();
    });
    connect(&services.activation, &platform::ApplicationActivation::didResignActive, this, [this] {
        if (m_shown)
            programResigned();
    });
    // The recorder was constructed with its starting candidate before the signal was connected, so
    // the first state has to be drawn by a direct call.
    refresh();
}

ShortcutEditor::~ShortcutEditor()
{
    // The children outlive the recorder.
    m_anchor->found = nullptr;
    // Handles an editor destroyed while still shown. Once this destructor is done, a hide caused
    // by the base class no longer reaches this class's hideEvent, and the other manager would stay
    // suspended. After an ordinary close m_shown is false and the work is already done.
    if (m_shown) {
        m_recorder.stopRecording();
        bringOtherBack();
    }
}

// Turns a check into rows, one for each kind of clash, in the order desktop, Mail, typing. A
// shortcut that is both a desktop shortcut and a typing key gives two warnings. The reassuring row
// appears only when there is no warning, so the result is never empty.
std::vector<ShortcutEditor::ClashRow> ShortcutEditor::clashRows(const ShortcutPlatform::Check& check)
{
    std::vector<ClashRow> rows;
    using Kind = ClashRow::Kind;
    if (check.system)
        rows.push_back({Kind::warning, u"Already assigned by the desktop"_s,
                        u"This combination is an enabled desktop shortcut. Choose another, or change it in your "
                        "desktop’s keyboard settings first."_s});
    if (!check.mail.isEmpty())
        rows.push_back({Kind::warning, u"Clashes with Apple Mail"_s,
                        check.mail.join(u" · "_s)
                            + u". Using it for Scrivla may intercept that action while Scrivla is running."_s});
    if (check.typing)
        rows.push_back({Kind::warning, u"Used for typing or navigation"_s,
                        u"Without Ctrl, Alt or Super, this key may stop working normally across apps while "
                        "Scrivla is running."_s});
    // The text claims only what was checked: when checkedSystem is false, the words about desktop
    // shortcuts are left out and the row speaks of Mail alone.
    if (rows.empty())
        rows.push_back({Kind::clear, u"No known clashes"_s,
                        u"No match in the checked Mail shortcuts"_s
                            + (check.checkedSystem ? u" or enabled desktop shortcuts"_s : QString())
                            + u". Registration with the desktop is checked when you save."_s});
    return rows;
}

// Filters the two built-in shortcuts, keeping their order. One is dropped if either owner holds
// its keys or if the desktop or Mail uses it; a typing warning does not count here. If the edited
// owner already has the standard shortcut, at most the alternative is left, and the result can be
// empty.
std::vector<KeyboardShortcut> ShortcutEditor::freeSuggestions(const ShortcutPlatform& platform, const HeldShortcuts& held)
{
    std::vector<KeyboardShortcut> offered;
    for (const KeyboardShortcut& shortcut : {KeyboardShortcut::standard(), KeyboardShortcut::alternative()}) {
        if (shortcut.usesSameKeys(held.edited) || shortcut.usesSameKeys(held.other))
            continue;
        const ShortcutPlatform::Check check = platform.check(shortcut);
        if (check.system || !check.mail.isEmpty())
            continue;
        offered.push_back(shortcut);
    }
    return offered;
}

// The desktop clash is tested first because it cannot be overridden: a shortcut that clashes with
// both the desktop and Mail reads as reserved, not as something to use despite a warning.
QString ShortcutEditor::primaryTitle(const std::optional<ShortcutPlatform::Check>& check)
{
    if (check && check->system)
        return u"Reserved by the desktop"_s;
    if (check && (!check->mail.isEmpty() || check->typing))
        return u"Use despite warning"_s;
    return u"Save shortcut"_s;
}

// Only a desktop clash blocks saving; Mail and typing warnings leave the button on. A candidate
// without a check also passes, and save then has the recorder take it again instead of storing it.
bool ShortcutEditor::primaryEnabled(bool recording, bool hasCandidate, const std::optional<ShortcutPlatform::Check>& check)
{
    return !recording && hasCandidate && !(check && check->system);
}

// Two held modifiers with the symbols A and B read "A + B + key", the last word standing for the
// key still to come.
QString ShortcutEditor::liveText(ShortcutModifiers held)
{
    if (held.isEmpty())
        return u"Press your shortcut…"_s;
    return held.symbols().join(u" + "_s) + u" + key"_s;
}

// The temporary shortcut exists only to ask isKeypad about the code. A keypad key named "5"
// becomes "5 · keypad", which tells it from the 5 of the number row in the menu.
QString ShortcutEditor::keyLabel(const ShortcutPlatform& platform, quint32 keyCode)
{
    QString label = platform.keyName(keyCode, QString());
    if (KeyboardShortcut{keyCode, {}, label}.isKeypad())
        label += u" · keypad"_s;
    return label;
}

bool ShortcutEditor::manualExpanded() const
{
    return m_disclosure->isChecked();
}

// Asks isHidden, not isVisible: the latter is also false whenever the sheet itself is not on
// screen, while this reflects only what refresh decided. shownError relies on the same difference.
bool ShortcutEditor::systemNoteShown() const
{
    return !m_systemNote->isHidden();
}

std::optional<QString> ShortcutEditor::shownError() const
{
    if (m_errorLine->isHidden())
        return std::nullopt;
    return m_errorText->text();
}

// Brings the widgets in line with the recorder and runs after each of its changes. It only reads
// the recorder; a request sent from here would emit changed and could call this method again from
// within itself.
void ShortcutEditor::refresh()
{
    const bool recording = m_recorder.recording();
    const std::optional<KeyboardShortcut>& candidate = m_recorder.candidate();
    const std::optional<ShortcutPlatform::Check>& check = m_recorder.check();

    m_pad->present(recording, m_recorder.held(), candidate);

    std::vector<ClashRow> rows;
    if (check && !recording)
        rows = clashRows(*check);
    // The rows are rebuilt only when their content differs, so changes such as another held
    // modifier do not recreate identical widgets.
    if (rows != m_shownRows) {
        // takeAt hands over the layout item but does not delete its widget, so both are deleted
        // here, the widget first because it is reached through the item.
        while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const ClashRow& row : rows)
            m_rowsLayout->addWidget(new ClashRowView(row, m_rows));
        m_shownRows = std::move(rows);
    }
    // A hidden widget takes no space in the layout, so an empty report leaves no gap above the
    // lines that follow.
    m_rows->setHidden(m_shownRows.empty());
    // Shown only next to a visible report whose check could not cover the desktop's shortcuts;
    // without a check, or during recording, there is nothing to qualify.
    m_systemNote->setHidden(!(check && !recording && !check->checkedSystem));

    const std::optional<QString>& error = m_recorder.error();
    m_errorText->setText(error.value_or(QString()));
    m_errorLine->setHidden(!error);

    m_disclosure->setEnabled(!recording);
    const std::array<ShortcutModifiers, 4> modifiers{ShortcutModifiers::control(), ShortcutModifiers::option(),
                                                     ShortcutModifiers::shift(), ShortcutModifiers::command()};
    for (std::size_t i = 0; i < modifiers.size(); ++i)
        m_modifierKeys[i]->setOn(candidate && candidate->modifiers.contains(modifiers[i]));
    m_keyButton->setText(candidate ? literalLabel(keyLabel(m_platform, candidate->keyCode)) : u"Key"_s);

    m_primary->setText(primaryTitle(check));
    m_primary->setEnabled(primaryEnabled(recording, candidate.has_value(), check));
    // The titles differ in length, so the layout is told to ask for the button's size again.
    m_primary->updateGeometry();
}

// Saves the candidate if it passes three gates in turn: an unchanged clash report, keys that
// differ from the other owner's, and the owner's own save callback. A failure at any of them
// leaves the sheet open.
void ShortcutEditor::save()
{
    // Must come first: the manager is suspended while a combination is recorded, and its apply
    // refuses in that state.
    m_recorder.stopRecording();
    const std::optional<KeyboardShortcut> candidate = m_recorder.candidate();
    if (!candidate)
        return;
    // What the user saw must still hold: a changed report is shown first and
    // needs a second press.
    const ShortcutPlatform::Check fresh = m_platform.check(*candidate);
    const std::optional<ShortcutPlatform::Check>& shown = m_recorder.check();
    // A desktop clash stops each press, even one already on display. For the rest only a
    // difference counts: if the report showed no Mail clash and the fresh check finds one, this
    // press only presents the candidate again, while a Mail clash that was already shown lets the
    // press through.
    if (fresh.system || !shown || fresh.mail != shown->mail || fresh.typing != shown->typing) {
        m_recorder.acceptCandidate(candidate);
        return;
    }
    // Asked at the moment of saving, so a change to the other shortcut since the sheet was built
    // is respected.
    if (m_other && m_other->current && candidate->usesSameKeys(m_other->current())) {
        m_recorder.setError(differentShortcutsMessage);
        return;
    }
    // Closing through accept hides the sheet, and hideEvent then resumes the other manager. If the
    // callback is missing or returns false, the sheet stays and shows the manager's error.
    if (m_own.save && m_own.save(candidate)) {
        accept();
        return;
    }
    m_recorder.setError(m_own.manager->error());
}

void ShortcutEditor::cancel()
{
    m_recorder.stopRecording();
    reject();
}

// Replaces the key and keeps the modifiers: with Control and Shift in the candidate, choosing M
// gives Control, Shift and M. Without a candidate the key starts with no modifiers, which the
// modifier keys can then add.
void ShortcutEditor::chooseKey(quint32 keyCode)
{
    const std::optional<KeyboardShortcut>& candidate = m_recorder.candidate();
    m_recorder.acceptCandidate(KeyboardShortcut{keyCode, candidate ? candidate->modifiers : ShortcutModifiers(),
                                                m_platform.keyName(keyCode, QString())});
}

// Takes down the other shortcut's hot key, so pressing that combination in the sheet reaches the
// recorder instead of firing. The suspended test makes repeated calls harmless, for example when a
// show and an activation both arrive.
void ShortcutEditor::setOtherAside()
{
    if (m_other && m_other->manager && !m_other->manager->suspended())
        m_other->manager->suspend();
}

// Counterpart of setOtherAside. It may run twice, on leaving the program and again on hiding; the
// second call finds the manager no longer suspended and does nothing.
void ShortcutEditor::bringOtherBack()
{
    if (m_other && m_other->manager && m_other->manager->suspended())
        m_other->manager->resume();
}

// Keys pressed in another program do not reach the recorder, so a running recording ends with a
// message. The other shortcut comes back in either case, because it has to work while the user is
// elsewhere; the next activation sets it aside again.
void ShortcutEditor::programResigned()
{
    if (m_recorder.recording()) {
        m_recorder.stopRecording();
        m_recorder.setError(lostFocusMessage);
    }
    bringOtherBack();
}

void ShortcutEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The sheet counts as open throughout, so only the program's own show changes
    // m_shown.
    if (event->spontaneous())
        return;
    m_shown = true;
    setOtherAside();
}

void ShortcutEditor::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous() || !m_shown)
        return;
    // Saving, cancelling and closing the window all end in this hide, which is why none of them
    // resumes the other manager itself. The flag is cleared so that the destructor does not repeat
    // the work.
    m_shown = false;
    m_recorder.stopRecording();
    bringOtherBack();
}

void ShortcutEditor::keyPressEvent(QKeyEvent* event)
{
    // Escape is Cancel; while recording the recorder has taken it already.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Left to QDialog, Escape would reject the sheet directly, without the stopRecording in
        // cancel and even during a recording, where it should end only the recording.
        if (!m_recorder.recording())
            cancel();
        event->accept();
        return;
    }
    // The remaining keys keep the usual dialog behaviour, such as Enter pressing a default button.
    QDialog::keyPressEvent(event);
}

} // namespace scrivla
