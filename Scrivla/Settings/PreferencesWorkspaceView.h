#pragma once
// The Preferences page: the heading, the four category segments and the
// chosen category's sections; the detail sheets, the shortcut editor and the
// confirmation of the reply-choice reset. The category is read from the
// settings each time the page is built and written only by a pick. The
// sections are drawn again whenever one of the page's stores changes, except
// the quick reply actions card, whose working copy and keyboard focus
// survive every redraw. Everything runs on the main thread and returns at
// once: work is the stores' and the coordinator's.

#include "Scrivla/Settings/PreferencesSources.h"
#include "Scrivla/Shortcut/RecorderEventMonitor.h"
#include "Scrivla/Shortcut/ShortcutEditor.h"
#include "Scrivla/UI/PreferencesCategory.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"
#include "ScrivlaCore/Support/Enum.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class AccountStore;
class AppTypography;
class PreferencesPanelLayout;
class QuickReplyActionSettingsView;
class SettingsCoordinator;
class VelmButton;

class PreferencesWorkspaceView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString selectedCategoryKey = QStringLiteral("preferences.selectedCategory.v1");

    // The detail sheets; the raw value is the case's name.
    enum class Detail { languages, engine, privacy, diagnostics, insertion, troubleshooting };

    // One request to edit a shortcut: each has a new id, so each opens a
    // fresh editor even when the values repeat.
    struct ShortcutRequest {
        QUuid id = QUuid::createUuid();
        // The combination the editor starts with.
        std::optional<KeyboardShortcut> value;
        // The capture shortcut, else the reply shortcut.
        bool capture = false;
    };

    PreferencesWorkspaceView(SettingsCoordinator& coordinator, AccountStore& ai, AppTypography& typography,
                             QWidget* parent = nullptr);
    ~PreferencesWorkspaceView() override;

    // The category the settings hold; General for anything but the four
    // raw values, which stays stored until a pick.
    PreferencesCategory selectedCategory() const;
    void selectCategory(PreferencesCategory category);

    // Opens the sheet of `detail`, or closes the open one (none). Each close,
    // whatever closed it, runs a pending insertion check.
    std::optional<Detail> detail() const { return m_detail; }
    void setDetail(std::optional<Detail> detail);
    QDialog* detailSheet() const { return m_sheet; }
    // Closes the sheet; the insertion check runs once it is gone.
    void runInsertionAfterDismiss();
    bool insertionCheckPending() const { return m_runInsertionAfterDismiss; }

    void openShortcutEditor(ShortcutRequest request);
    ShortcutEditor* shortcutEditor() const { return m_editor; }
    const std::optional<ShortcutRequest>& shortcutRequest() const { return m_shortcutRequest; }

    // Asks over the open detail sheet whether to reset the learned choices.
    void confirmAdvancedReset();
    QMessageBox* resetConfirmation() const { return m_resetConfirmation; }

    // A one-line footnote that wraps instead of being cut: peach when
    // emphasized, else secondary.
    static QLabel* statusLine(const QString& text, bool emphasized, QWidget* parent = nullptr);

    PreferencesPanelLayout* panel() const { return m_panel; }
    QWidget* categoryContent() const { return m_content; }
    QuickReplyActionSettingsView* quickReplyEditor() const { return m_quickReplies; }

    // Draws the sections again from the stores.
    void redraw();

    SettingsCoordinator& coordinator() const { return m_coordinator; }
    AccountStore& ai() const { return m_ai; }
    const SettingsPageSources& sources() const { return m_sources; }

private:
    // A quiet button of the page's rows.
    VelmButton* button(const QString& title, std::function<void()> action);
    void addGeneralSections();
    void addMailSections();
    void addShortcutSections();
    void addAdvancedSections();
    QWidget* replyLearningGroup();
    QWidget* detailBody(Detail detail);
    QWidget* privacyBody();
    QWidget* diagnosticsBody();
    QWidget* insertionBody();
    QWidget* troubleshootingBody();
    void cancelInsertionCheck();
    void openSettingsPage(const QString& page);
    void addSection(QWidget* section);
    void detailFinished(QDialog* sheet);

    SettingsCoordinator& m_coordinator;
    AccountStore& m_ai;
    AppTypography& m_typography;
    SettingsPageSources m_sources;
    ApplicationKeyEventMonitor m_keyMonitor;
    PreferencesPanelLayout* m_panel;
    QWidget* m_content;
    QVBoxLayout* m_sections;
    QuickReplyActionSettingsView* m_quickReplies;
    std::optional<Detail> m_detail;
    QPointer<QDialog> m_sheet;
    bool m_runInsertionAfterDismiss = false;
    std::optional<ShortcutRequest> m_shortcutRequest;
    QPointer<ShortcutEditor> m_editor;
    QPointer<QMessageBox> m_resetConfirmation;
    std::vector<QMetaObject::Connection> m_redraws;
};

// "Not set", or the stored languages' names in order, joined by ", ".
QString nativeLanguagesSummary(const QStringList& codes);

QString rawValue(PreferencesWorkspaceView::Detail detail);
std::optional<PreferencesWorkspaceView::Detail> fromRawValue(std::type_identity<PreferencesWorkspaceView::Detail>,
                                                             const QString& raw);
// The sheet's title; none for the languages, whose sheet brings its own.
std::optional<QString> title(PreferencesWorkspaceView::Detail detail);
constexpr std::array<PreferencesWorkspaceView::Detail, 6> allCases(std::type_identity<PreferencesWorkspaceView::Detail>)
{
    using Detail = PreferencesWorkspaceView::Detail;
    return {Detail::languages,   Detail::engine,    Detail::privacy,
            Detail::diagnostics, Detail::insertion, Detail::troubleshooting};
}

} // namespace scrivla
