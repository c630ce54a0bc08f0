/*
 * Shows the stored native languages as rows with remove buttons and offers the remaining ones in a
 * menu. It also defines changeNativeLanguages, the write step used by this view and by the sheet.
 * A click changes only the store; its `changed` signal then leads back to render(), which rebuilds
 * rows and menu from one reading of the list, so a removed language returns to the menu as its row
 * goes.
 */
#include "NativeLanguagesView.h"

#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/LayoutContents.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// Works on a copy and stores it whole, so several edits inside one `change` reach the store as a
// single setValue. `change` runs once, before this returns, and must not be an empty function,
// since calling one throws.
void changeNativeLanguages(PreferencesStore& preferences, const std::function<void(ReplyPreferences&)>& change)
{
    ReplyPreferences value = preferences.value();
    change(value);
    preferences.setValue(std::move(value));
}

NativeLanguagesView::NativeLanguagesView(PreferencesStore& preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        makePlainLabel(u"Your native languages"_s, AppTypography::systemFont(13, QFont::DemiBold), VelmTheme::primaryText()));
    column->addWidget(makeWrappingLabel(u"Choose the languages you comfortably read and write. Translate is highlighted "
                                        u"for other languages; replies still follow the sender's language."_s,
                                        AppTypography::systemFont(10), VelmTheme::secondaryText()));
    auto* rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    column->addWidget(rows);

    m_add = new VelmButton(u"Add a language"_s);
    // The button as parent owns the menu and deletes it with itself.
    m_menu = new QMenu(m_add);
    // Several hundred languages: the menu scrolls.
    m_menu->setStyleSheet(u"QMenu { menu-scrollable: 1; }"_s);
    m_add->setMenu(m_menu);
    column->addWidget(m_add, 0, Qt::AlignLeading);
    column->addStretch(1);

    connect(&preferences, &PreferencesStore::changed, this, &NativeLanguagesView::render);
    render();
}

// No filter is needed: render() puts only language rows in this layout, and the gaps come from its
// spacing.
QList<QWidget*> NativeLanguagesView::rows() const
{
    QList<QWidget*> rows;
    for (int index = 0; index < m_rows->count(); ++index)
        if (QWidget* widget = m_rows->itemAt(index)->widget())
            rows.append(widget);
    return rows;
}

void NativeLanguagesView::render()
{
    discardLayoutContents(m_rows);
    const QStringList codes = m_preferences.value().nativeLanguages();
    for (const QString& code : codes) {
        const QString name = TranslationLanguages::name(code);
        auto* row = new QWidget;
        row->setProperty("languageCode", code);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* nameLabel = makePlainLabel(name, font(), VelmTheme::primaryText());
        nameLabel->setObjectName(u"name"_s);
        layout->addWidget(nameLabel);
        // The default is the language at the front of the list, so the tag moves when the order
        // changes.
        if (code == codes.first()) {
            auto* tag = makePlainLabel(u"Translation default"_s, AppTypography::systemFont(10), VelmTheme::secondaryText());
            tag->setObjectName(u"defaultTag"_s);
            layout->addWidget(tag);
        }
        auto* remove = new PlainSymbolButton(u"xmark.circle"_s, {}, font(), VelmTheme::secondaryText());
        remove->setAccessibleName(u"Remove "_s + name);
        remove->setToolTip(plainToolTip(u"Remove "_s + name));
        // The handler keeps its own copy of `code`, as the list it came from is local to render().
        connect(remove, &QAbstractButton::clicked, this, [this, code] {
            changeNativeLanguages(m_preferences, [&code](ReplyPreferences& value) { value.removeNativeLanguage(code); });
        });
        layout->addWidget(remove);
        layout->addStretch(1);
        m_rows->addWidget(row);
    }

    // The chosen item may be the sender of this change: its action goes later.
    for (QAction* action : m_menu->actions()) {
        // Removed from the menu now, although deleted later, so that the old entries do not stand
        // beside the new ones.
        m_menu->removeAction(action);
        action->deleteLater();
    }
    // The menu keeps the order of the translation codes and skips those already chosen.
    for (const QString& code : TranslationLanguages::codes()) {
        if (codes.contains(code))
            continue;
        QAction* action = m_menu->addAction(literalLabel(TranslationLanguages::name(code)));
        connect(action, &QAction::triggered, this, [this, code] {
            changeNativeLanguages(m_preferences, [&code](ReplyPreferences& value) { value.addNativeLanguage(code); });
        });
    }
    // At the maximum the button is disabled, though its menu is still filled; a removal brings a
    // new render() that enables it.
    m_add->setEnabled(codes.size() < ReplyPreferences::maximumNativeLanguages);
}

} // namespace scrivla
