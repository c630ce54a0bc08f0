/*
 * Builds the page's fixed frame once and fills its column again from the stores on every redraw.
 * Change signals from the coordinator, the account, the preferences and whichever optional sources
 * exist lead to redraw(), which reads the stored category and adds that category's sections. At
 * most one detail sheet and one shortcut editor are tracked at a time; each is opened without
 * blocking, and its `finished` signal clears the members that describe it. A request for an
 * insertion check waits in a flag until a sheet has finished, so the check starts from
 * detailFinished() and not from the button that asked for it.
 */
#include "PreferencesWorkspaceView.h"

#include "NativeLanguagesSheet.h"
#include "QuickReplyActionSettingsView.h"
#include "SettingsCoordinator.h"

#include "Platform/PlatformServices.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Shell/AppUpdater.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/Shortcut/ShortcutEditor.h"
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/LayoutContents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/SettingsFileSource.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a Detail is added. A value outside the enumerators falls through to a null string.
QString rawValue(PreferencesWorkspaceView::Detail detail)
{
    using Detail = PreferencesWorkspaceView::Detail;
    switch (detail) {
    case Detail::languages:
        return u"languages"_s;
    case Detail::engine:
        return u"engine"_s;
    case Detail::privacy:
        return u"privacy"_s;
    case Detail::diagnostics:
        return u"diagnostics"_s;
    case Detail::insertion:
        return u"insertion"_s;
    case Detail::troubleshooting:
        return u"troubleshooting"_s;
    }
    return {};
}

// The unnamed first parameter carries no data. It only picks the overload, because C++ cannot
// overload on the return type alone.
std::optional<PreferencesWorkspaceView::Detail> fromRawValue(std::type_identity<PreferencesWorkspaceView::Detail>,
                                                             const QString& raw)
{
    return caseWithRawValue<PreferencesWorkspaceView::Detail>(raw);
}

std::optional<QString> title(PreferencesWorkspaceView::Detail detail)
{
    using Detail = PreferencesWorkspaceView::Detail;
    switch (detail) {
    case Detail::languages:
        // setDetail() dereferences the title of every other case without a check, so a new Detail
        // that returns none here also needs its own branch there.
        return std::nullopt;
    case Detail::engine:
        return u"AI engine & evaluation"_s;
    case Detail::privacy:
        return u"Privacy & AI processing"_s;
    case Detail::diagnostics:
        return u"Integration diagnostics"_s;
    case Detail::insertion:
        return u"Mail insertion test"_s;
    case Detail::troubleshooting:
        return u"Troubleshooting & resets"_s;
    }
    return std::nullopt;
}

PreferencesWorkspaceView::PreferencesWorkspaceView(SettingsCoordinator& coordinator, AccountStore& ai,
                                                   AppTypography& typography, QWidget* parent)
    : QWidget(parent), m_coordinator(coordinator), m_ai(ai), m_typography(typography),
      m_sources(coordinator.pageSources())
{
    m_content = new QWidget;
    m_sections = new QVBoxLayout(m_content);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(14);
    // Kept across redraws; shown only in General.
    m_quickReplies = new QuickReplyActionSettingsView(coordinator.preferences(), m_content);
    m_quickReplies->hide();

    // The binding holds no copy of the category: its getter reads the settings at each call, and
    // its setter goes through selectCategory(), which stores and redraws.
    m_panel = new PreferencesPanelLayout(
        PreferenceBinding<PreferencesCategory>{[this] { return selectedCategory(); },
                                               [this](const PreferencesCategory& category) { selectCategory(category); }},
        m_content, typography);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_panel);

    const auto redrawPage = [this] { redraw(); };
    // The connections are kept so that the destructor can cut them early. A store connected
    // without being added to this list could still call redraw() while the children are being
    // destroyed.
    m_redraws = {coordinator.observeChanges(this, redrawPage),
                 connect(&ai, &AccountStore::changed, this, redrawPage),
                 connect(&coordinator.preferences(), &PreferencesStore::changed, this, redrawPage),
                 connect(&coordinator.shortcuts(), &GlobalShortcutManager::changed, this, redrawPage)};
    if (m_sources.updater)
        m_redraws.push_back(connect(m_sources.updater, &AppUpdater::changed, this, redrawPage));
    if (m_sources.capture) {
        m_redraws.push_back(connect(m_sources.capture, &PreferencesCaptureSource::changed, this, redrawPage));
        // The capture source may have no hot key manager. Where it has one, its changes are
        // followed as well as those of the coordinator's manager above.
        if (GlobalShortcutManager* keys = m_sources.capture->shortcuts())
            m_redraws.push_back(connect(keys, &GlobalShortcutManager::changed, this, redrawPage));
    }
    if (m_sources.learning)
        m_redraws.push_back(connect(m_sources.learning, &PreferencesLearningSource::changed, this, redrawPage));
    if (m_sources.predrafts)
        m_redraws.push_back(connect(m_sources.predrafts, &PreferencesPreDraftSource::changed, this, redrawPage));
    if (m_sources.settingsFile)
        m_redraws.push_back(connect(m_sources.settingsFile, &SettingsFileSource::changed, this, redrawPage));
    redraw();
}

// Qt would cut these connections by itself only in QObject's destructor, and QWidget's destructor
// deletes the children before that.
PreferencesWorkspaceView::~PreferencesWorkspaceView()
{
    // The open editor and sheets go with the children, after this body; what
    // their going changes in the stores must not draw a page half gone.
    for (const QMetaObject::Connection& connection : m_redraws)
        disconnect(connection);
}

PreferencesCategory PreferencesWorkspaceView::selectedCategory() const
{
    // A missing key is read as an empty string, so it takes the same path as an unknown name and
    // ends in General. Nothing is written back.
    const std::optional<QString> stored = m_coordinator.defaults().stringValue(selectedCategoryKey);
    return fromRawValue<PreferencesCategory>(stored.value_or(QString())).value_or(PreferencesCategory::general);
}

void PreferencesWorkspaceView::selectCategory(PreferencesCategory category)
{
    // Store first, then draw: redraw() takes the category from the settings and would otherwise
    // draw the old one.
    m_coordinator.defaults().setString(selectedCategoryKey, rawValue(category));
    redraw();
}

QLabel* PreferencesWorkspaceView::statusLine(const QString& text, bool emphasized, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Keeps Qt from reading markup into the text, such as a message that happens to contain angle
    // brackets.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(AppTypography::compactFootnote());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, emphasized ? VelmTheme::coral() : VelmTheme::secondaryText());
    label->setPalette(palette);
    label->setContentsMargins(4, 0, 4, 0);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

VelmButton* PreferencesWorkspaceView::button(const QString& title, std::function<void()> action)
{
    auto* button = new VelmButton(title);
    // With the page as context, the connection ends with the page even if the button outlives it.
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    return button;
}

void PreferencesWorkspaceView::addSection(QWidget* section)
{
    m_sections->addWidget(section);
    // At once rather than on the next turn of the event loop, so the page
    // never stands without its sections after a redraw.
    if (m_content->isVisible())
        section->show();
}

void PreferencesWorkspaceView::redraw()
{
    // The quick reply card is passed as the one widget to keep; everything else in the column is
    // built anew below.
    discardLayoutContents(m_sections, m_quickReplies);
    const PreferencesCategory category = selectedCategory();
    switch (category) {
    case PreferencesCategory::general:
        addGeneralSections();
        break;
    case PreferencesCategory::mailAI:
        addMailSections();
        break;
    case PreferencesCategory::shortcuts:
        addShortcutSections();
        break;
    case PreferencesCategory::advanced:
        addAdvancedSections();
        break;
    }
    // Hidden only when it leaves the page: a hidden card loads again when it
    // comes back, dropping what was not saved.
    if (category != PreferencesCategory::general)
        m_quickReplies->hide();
    m_panel->navigation()->refresh();
}

void PreferencesWorkspaceView::setDetail(std::optional<Detail> detail)
{
    // reject() emits `finished` before it returns, so detailFinished() has already cleared m_sheet
    // and m_detail when the new values are set below.
    if (m_sheet) {
        // `finished` runs the pending check and forgets the sheet.
        m_sheet->reject();
    }
    if (!detail)
        return;
    m_detail = detail;
    QDialog* sheet = nullptr;
    if (*detail == Detail::languages) {
        sheet = new NativeLanguagesSheet(m_coordinator.preferences(), m_typography, this);
    } else {
        auto* body = detailBody(*detail);
        sheet = new PreferencesDetailSheet(*title(*detail), body, m_typography, this);
    }
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] { detailFinished(sheet); });
    // open() returns at once, so the result arrives only through the `finished` connection, which
    // must be made before this.
    sheet->open();
}

void PreferencesWorkspaceView::detailFinished(QDialog* sheet)
{
    // Only the sheet that is still the current one may clear the state; a late signal from an
    // earlier sheet leaves its successor's alone.
    if (m_sheet == sheet) {
        m_sheet = nullptr;
        m_detail.reset();
    }
    // Deleted later because this runs inside the sheet's own signal.
    sheet->deleteLater();
    if (!m_runInsertionAfterDismiss)
        return;
    // Cleared before the check starts, so a sheet closed while it runs does not start a second
    // one.
    m_runInsertionAfterDismiss = false;
    m_coordinator.runInsertionCheck();
}

void PreferencesWorkspaceView::runInsertionAfterDismiss()
{
    // Set before closing, since the close runs detailFinished() at once. Call this with a sheet
    // open: the flag is read only when one finishes.
    m_runInsertionAfterDismiss = true;
    setDetail(std::nullopt);
}

void PreferencesWorkspaceView::openShortcutEditor(ShortcutRequest request)
{
    if (m_editor)
        m_editor->close();
    const platform::PlatformServices& services = *m_coordinator.services();
    ShortcutOwner reply = m_coordinator.replyShortcutOwner();
    std::optional<ShortcutOwner> capture;
    if (m_sources.capture)
        capture = m_sources.capture->shortcutOwner();
    // A capture request without a capture store opens nothing, though an editor that was open has
    // already been closed above.
    if (request.capture && !capture)
        return;
    // The editor gets the shortcut being edited and the other one beside it. For a capture
    // request, own is capture and other is reply; for a reply request, own is reply and other is
    // capture, or none without a capture store.
    ShortcutOwner own = request.capture ? *capture : reply;
    std::optional<ShortcutOwner> other = request.capture ? std::optional<ShortcutOwner>(reply) : capture;
    auto* editor = new ShortcutEditor(std::move(own), std::move(other), request.value,
                                      ShortcutEditor::Services{m_coordinator.shortcutPlatform(), m_keyMonitor,
                                                               *services.activation, m_typography},
                                      this);
    // The editor closes itself when done; that ends the request.
    connect(editor, &QDialog::finished, this, [this, editor] {
        if (m_editor == editor) {
            m_editor = nullptr;
            m_shortcutRequest.reset();
        }
        editor->deleteLater();
    });
    // Moved only now, because the editor's construction above still reads request.value.
    m_shortcutRequest = std::move(request);
    m_editor = editor;
    editor->open();
}

void PreferencesWorkspaceView::confirmAdvancedReset()
{
    if (m_resetConfirmation)
        return;
    const Confirmation confirmation{
        .title = u"Reset saved reply preferences?"_s,
        .message = u"Deletes local wording-choice counts. Learned writing styles, documents and account settings stay."_s,
        .action = u"Reset learned choices"_s,
        .destructive = true};
    m_resetConfirmation = openConfirmation(
        m_sheet ? static_cast<QWidget*>(m_sheet) : this, confirmation,
        [this] {
            // The store is looked up when the user confirms; without one, confirming changes
            // nothing.
            if (m_sources.learning)
                m_sources.learning->resetReplyChoices();
        },
        [this] { m_resetConfirmation = nullptr; });
}

void PreferencesWorkspaceView::openSettingsPage(const QString& page)
{
    // The sheet goes first so that it does not stay open over another settings page. Like any
    // close, this also runs a pending insertion check.
    setDetail(std::nullopt);
    m_coordinator.showSettings(page);
}

void PreferencesWorkspaceView::cancelInsertionCheck()
{
    // The stored mark is cleared before the status is set, so whatever reacts to the new status
    // finds no check pending.
    m_coordinator.defaults().setBool(insertionCheck::pendingKey, false);
    m_coordinator.setInsertionCheckStatus(u"Insertion check cancelled. Your normal shortcut is restored."_s);
}

} // namespace scrivla
