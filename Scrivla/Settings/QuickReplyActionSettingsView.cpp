/*
 * Builds and runs the card that edits the quick reply actions. Typing goes from a field into
 * m_actions, the working copy, and refresh() then derives the counters, the limits message and the
 * Save state from it. In the other direction, load() and restoreDefaults() replace the whole copy
 * and fill() pushes it into the fields. Entries and actions are matched by position alone, so the
 * copy must hold at least as many actions as there are entries, in the same order. Of these steps,
 * save() is the one that writes to the preferences store.
 */
#include "QuickReplyActionSettingsView.h"

#include "Scrivla/UI/GrowingTextField.h"

#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/ExactPlainText.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmFieldStyle.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

QString QuickReplyActionSettingsView::label(QuickReplyIntent intent)
{
    switch (intent) {
    case QuickReplyIntent::automatic:
        return u"Suggested reply"_s;
    case QuickReplyIntent::confirm:
        return u"Yes, confirm"_s;
    case QuickReplyIntent::decline:
        return u"Politely decline"_s;
    case QuickReplyIntent::details:
        return u"Ask for details"_s;
    }
    // Reached only by a value that no case names. The switch has no default, so a compiler can
    // warn when a new intent lacks a label.
    return {};
}

QString QuickReplyActionSettingsView::limitsMessage()
{
    // The instruction limit is read from QuickReplyAction, but the 18 is plain text here and in
    // the footnote, so a changed name limit means editing both strings.
    return u"Use a nonempty single-line name, up to 18 characters, and keep instructions within "_s
        + QString::number(QuickReplyAction::instructionLimit()) + u" characters."_s;
}

QuickReplyActionSettingsView::QuickReplyActionSettingsView(PreferencesStore& preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_actions(QuickReplyAction::defaults())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new VelmGlassCard(12, false);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_disclosure = new DisclosureButton(u"Quick reply actions"_s, AppTypography::compactBodyMedium(),
                                        VelmTheme::primaryText(), VelmTheme::secondaryText());
    m_disclosure->setCheckable(true);
    m_disclosure->setChecked(false);
    header->addWidget(makeSymbolLabel(u"text.bubble"_s, 13, VelmTheme::secondaryText()));
    header->addWidget(m_disclosure);
    header->addStretch(1);
    column->addLayout(header);

    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    // The gap of 12 under the header is a margin of the body, while the column has no spacing, so
    // it disappears with the body when the card collapses.
    body->setContentsMargins(0, 12, 0, 0);
    body->setSpacing(12);
    column->addWidget(m_body);

    const qsizetype count = m_actions.size();
    for (qsizetype index = 0; index < count; ++index) {
        // Taken from the intent, not the title, so the label and the accessible names stay the
        // same while the user renames the button.
        const QString name = label(m_actions.at(index).intent());
        Entry entry;
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        auto* line = new QHBoxLayout;
        entry.label = makePlainLabel(name, AppTypography::compactFootnote(), VelmTheme::secondaryText());
        line->addWidget(entry.label);
        line->addStretch(1);
        entry.counter = makePlainLabel({}, AppTypography::systemFont(9), VelmTheme::secondaryText());
        line->addWidget(entry.counter);
        block->addLayout(line);

        entry.name = new QLineEdit;
        entry.name->setPlaceholderText(u"Button name"_s);
        entry.name->setAccessibleName(name + u" button name"_s);
        VelmFieldStyle::apply(entry.name);
        block->addWidget(entry.name);
        entry.instructions = new GrowingTextField(1, 3);
        entry.instructions->setPlaceholderText(u"Optional instructions; leave empty for the default behavior"_s);
        entry.instructions->setAccessibleName(name + u" instructions"_s);
        VelmFieldStyle::apply(entry.instructions);
        entry.exactInstructions = new ExactPlainText(entry.instructions);
        block->addWidget(entry.instructions);
        body->addLayout(block);
        // Hairlines go between blocks only: with three actions, after indexes 0 and 1 but not
        // after 2.
        if (index + 1 < count)
            body->addWidget(makeHairline());

        // The handlers capture the position, not a reference to the action: load() and
        // restoreDefaults() replace the whole list, which would leave a reference dangling.
        connect(entry.name, &QLineEdit::textChanged, this, [this, index](const QString& text) {
            // QLineEdit sends textChanged for setText() too. Without this check fill() would write
            // its own values back and run refresh() for every changed name, halfway through the
            // filling.
            if (m_filling)
                return;
            m_actions[index].setTitle(text);
            refresh();
        });
        connect(entry.exactInstructions, &ExactPlainText::edited, this, [this, index](const QString& text) {
            m_actions[index].setInstructions(text);
            refresh();
        });
        m_entries.push_back(entry);
    }

    body->addWidget(makeWrappingLabel(footnote, AppTypography::compactFootnote(), VelmTheme::secondaryText()));
    m_limits = makeWrappingLabel(limitsMessage(), AppTypography::compactFootnote(), VelmTheme::coral());
    body->addWidget(m_limits);

    auto* buttons = new QHBoxLayout;
    m_restore = new PlainSymbolButton({}, u"Restore defaults"_s, AppTypography::compactBody(), VelmTheme::coral());
    buttons->addWidget(m_restore);
    buttons->addStretch(1);
    m_save = new VelmButton(u"Save actions"_s);
    VelmControlSize::set(m_save, ControlSize::small);
    buttons->addWidget(m_save);
    body->addLayout(buttons);

    connect(m_disclosure, &QAbstractButton::toggled, m_body, &QWidget::setVisible);
    connect(m_restore, &QAbstractButton::clicked, this, &QuickReplyActionSettingsView::restoreDefaults);
    connect(m_save, &QAbstractButton::clicked, this, &QuickReplyActionSettingsView::save);
    // The stored actions decide whether there is a change to save.
    connect(&m_preferences, &PreferencesStore::changed, this, &QuickReplyActionSettingsView::refresh);

    // The disclosure starts unchecked and toggled fires only on a change, so the body has to be
    // hidden by hand here to match it.
    m_body->setVisible(false);
    fill();
}

bool QuickReplyActionSettingsView::expanded() const
{
    return m_disclosure->isChecked();
}

void QuickReplyActionSettingsView::setExpanded(bool expanded)
{
    m_disclosure->setChecked(expanded);
}

bool QuickReplyActionSettingsView::valid() const
{
    return std::ranges::all_of(m_actions, [](const QuickReplyAction& action) { return action.valid(); });
}

void QuickReplyActionSettingsView::load()
{
    m_actions = m_preferences.value().quickActions();
    fill();
}

void QuickReplyActionSettingsView::restoreDefaults()
{
    // Replaces only the working copy; the stored actions stay as they are until save().
    m_actions = QuickReplyAction::defaults();
    fill();
}

void QuickReplyActionSettingsView::save()
{
    // This method is public, so it checks validity itself instead of relying on the disabled
    // button.
    if (!valid())
        return;
    // Starts from a copy of the current preferences, so the other reply settings are written back
    // unchanged.
    ReplyPreferences value = m_preferences.value();
    // Actions equal to the defaults are stored as no value, not as a list.
    if (m_actions == QuickReplyAction::defaults())
        value.quickReplyActions.reset();
    else
        value.quickReplyActions = m_actions;
    m_preferences.setValue(std::move(value));
}

void QuickReplyActionSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Drops edits that were not saved before the card was hidden. Collapsing hides only m_body and
    // sends the card itself no show event, so edits survive that.
    load();
}

void QuickReplyActionSettingsView::fill()
{
    m_filling = true;
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        const QuickReplyAction& action = m_actions.at(static_cast<qsizetype>(index));
        const Entry& entry = m_entries[index];
        // Setting a field's text moves its cursor: only when it differs.
        if (entry.name->text() != action.title())
            entry.name->setText(action.title());
        entry.exactInstructions->setText(action.instructions());
    }
    // One refresh() after the loop covers all entries, and it is also needed when no name differed
    // and so no field sent a signal.
    m_filling = false;
    refresh();
}

void QuickReplyActionSettingsView::refresh()
{
    const QString limit = QString::number(QuickReplyAction::instructionLimit());
    // size() counts UTF-16 code units, not visible characters: "Hi" followed by an emoji outside
    // the basic plane counts as 4. Empty instructions show 0 before the slash.
    for (std::size_t index = 0; index < m_entries.size(); ++index)
        m_entries[index].counter->setText(
            QString::number(m_actions.at(static_cast<qsizetype>(index)).instructions().size()) + u'/' + limit);
    const bool valid = this->valid();
    m_limits->setVisible(!valid);
    m_save->setEnabled(valid && m_actions != m_preferences.value().quickActions());
}

} // namespace scrivla
