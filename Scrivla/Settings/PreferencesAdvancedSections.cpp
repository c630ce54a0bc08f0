// The Advanced category of the Preferences page (the tools list) and the
// bodies of its detail sheets: privacy, integration diagnostics, the Mail
// insertion test and troubleshooting.

#include "PreferencesWorkspaceView.h"

#include "AdvancedAISettingsView.h"
#include "SettingsCoordinator.h"
#include "SettingsPages.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/PlatformServices.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Mail/ComposeSessionDetector.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/LayoutContents.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QLabel>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// A sheet body drawn again from its builder whenever what it shows may have
// changed: a leading-aligned column, 14 apart.
class RedrawnSheetBody final : public QWidget {
public:
    // Calls the builder at once, so everything it captures must already be usable, and keeps it
    // for later redraws, so what it captures by reference or pointer must also outlive the body.
    explicit RedrawnSheetBody(std::function<void(QVBoxLayout*)> build) : m_build(std::move(build))
    {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(14);
        // Keeps the groups together at the top when the sheet is taller than its content, instead
        // of spreading them over the height.
        m_column->setAlignment(Qt::AlignTop);
        redraw();
    }

    // Empties the column and builds it anew. The builder must therefore read changing values
    // inside itself, not capture them beforehand, and no one should keep a pointer to a widget it
    // made beyond the next redraw.
    void redraw()
    {
        discardLayoutContents(m_column);
        m_build(m_column);
        // Shown at once, as the page's sections are.
        if (isVisible())
            for (int i = 0; i < m_column->count(); ++i)
                if (QWidget* widget = m_column->itemAt(i)->widget())
                    widget->show();
    }

private:
    std::function<void(QVBoxLayout*)> m_build;
    QVBoxLayout* m_column;
};

// Short form that leaves the third argument of CompactPreferenceRow unset, as every row in this
// file does; `subtitle` may be unset too.
CompactPreferenceRow* row(const QString& title, std::optional<QString> subtitle, QWidget* control)
{
    return new CompactPreferenceRow(title, std::move(subtitle), std::nullopt, control);
}

// A paragraph inset 14 on every side, with 3 points between its lines.
QWidget* paragraph(const QString& text)
{
    auto* label = makeWrappingLabel(text, AppTypography::compactBody(), VelmTheme::primaryText());
    label->setContentsMargins(14, 14, 14, 14);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

QLabel* selectableText(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = makeWrappingLabel(text, font, color);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Without an address the link stays visible but disabled and gets no handler. The address is
// copied into the handler, whereas the workspace is held by reference and must outlive the link.
// The link is also the connection's context, so the connection ends with it.
QWidget* link(const QString& title, const std::optional<QUrl>& url, platform::Workspace& workspace)
{
    auto* link = new PlainSymbolButton({}, title, AppTypography::compactBody(), VelmTheme::teal());
    link->setContentAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    link->setEnabled(url.has_value());
    if (url)
        QObject::connect(link, &QAbstractButton::clicked, link, [&workspace, url = *url] { workspace.openURL(url); });
    return link;
}

} // namespace

// Reads the pending flag and the status of the insertion check once while building. The rows made
// here do not follow later changes on their own; they show them only when the sections are built
// again.
void PreferencesWorkspaceView::addAdvancedSections()
{
    const bool pending = m_coordinator.defaults().boolValue(insertionCheck::pendingKey).value_or(false);
    auto* tools = new CompactPreferenceGroup(u"Tools & privacy"_s);
    // The replay function is tested twice: the button is disabled when there is none, and the
    // handler looks at m_sources again when pressed, so an empty function is never called.
    auto* onboarding = button(u"Do onboarding"_s, [this] {
        if (m_sources.replayWelcome)
            m_sources.replayWelcome();
    });
    onboarding->setEnabled(static_cast<bool>(m_sources.replayWelcome));
    // Makes the button that opens one detail. The handler copies `detail` and the page pointer, so
    // it does not depend on this lambda or its arguments, which are gone by the time of a press.
    const auto open = [this](const QString& title, Detail detail) {
        return button(title, [this, detail] { setDetail(detail); });
    };
    tools->addRows({row(u"Onboarding"_s, u"Replay the welcome setup with your saved settings."_s, onboarding),
                    row(u"AI engine & evaluation"_s, u"Automatic routing, extra care and model usage."_s,
                        open(u"Open…"_s, Detail::engine)),
                    row(u"Privacy & AI processing"_s, u"Data flow, retention and sharing consent."_s,
                        open(u"Review…"_s, Detail::privacy)),
                    row(u"Integration diagnostics"_s, u"Mail access and insertion status."_s,
                        open(u"Open…"_s, Detail::diagnostics)),
                    row(u"Mail insertion test"_s,
                        pending ? u"A disposable test is ready to run."_s
                                : u"Use a disposable rich-text draft. No AI call."_s,
                        open(u"Open…"_s, Detail::insertion))});
    // The row exists only if the coordinator has a status. It is added before the divider, so it
    // stands right under the insertion test it belongs to.
    if (const std::optional<QString>& status = m_coordinator.insertionCheckStatus())
        tools->addRow(statusLine(*status, false));
    tools->addRow(new CompactPreferenceDivider);
    tools->addRow(row(u"Troubleshooting & resets"_s, u"Recheck access and reset learned choices."_s,
                      open(u"Open…"_s, Detail::troubleshooting)));
    addSection(tools);
    addSection(statusLine(
        u"Advanced tools run only when you open or use them. Nothing changes when you switch tabs."_s, false));
}

// Makes a new body at each call and sets no parent, so the caller has to place it in a widget that
// owns it. Null means that this function has no body for the detail, as for the languages, and the
// caller must test for it.
QWidget* PreferencesWorkspaceView::detailBody(Detail detail)
{
    // With no default case the compiler can warn about a Detail that was added but not handled
    // here; the return after the switch gives null for it.
    switch (detail) {
    case Detail::languages:
        return nullptr;
    case Detail::engine:
        return new AdvancedAISettingsView(m_ai, m_coordinator.preferences(), m_sources.writingEvaluation);
    case Detail::privacy:
        return privacyBody();
    case Detail::diagnostics:
        return diagnosticsBody();
    case Detail::insertion:
        return insertionBody();
    case Detail::troubleshooting:
        return troubleshootingBody();
    }
    return nullptr;
}

// Unlike the diagnostics, insertion and troubleshooting bodies it subscribes to no changes: its
// texts are fixed and its links come from m_sources, so the drawing made at construction stays.
QWidget* PreferencesWorkspaceView::privacyBody()
{
    // The services and their workspace must be set before this sheet is opened. Capturing the
    // reference below refers to the workspace itself and not to this local name, so the handlers
    // can use it after the function has returned.
    platform::Workspace& workspace = *m_coordinator.services()->workspace;
    return new RedrawnSheetBody([this, &workspace](QVBoxLayout* column) {
        auto* personalization = new CompactPreferenceGroup(u"Personalization"_s);
        personalization->addRow(row(u"Writing-style privacy"_s,
                                    u"Manage local learning and historical excerpt consent."_s,
                                    button(u"Writing Style…"_s, [this] { openSettingsPage(SettingsPageName::writingStyle); })));
        column->addWidget(personalization);

        auto* transparency = new CompactPreferenceGroup(u"AI transparency"_s);
        // Text and links share one row of the group, with the same inset of 14 as a paragraph but
        // 8 between the parts.
        auto* stack = new QWidget;
        auto* stackColumn = new QVBoxLayout(stack);
        stackColumn->setContentsMargins(14, 14, 14, 14);
        stackColumn->setSpacing(8);
        stackColumn->addWidget(makeWrappingLabel(u"Scrivla uses AI to create, prepare, rewrite and personalize drafts. "
                                                 u"AI can make mistakes; review your drafts before sending."_s,
                                                 AppTypography::compactBody(), VelmTheme::primaryText()));
        // Leading alignment keeps the link at its own width, so a click in the empty space beside
        // it does not open the page.
        stackColumn->addWidget(link(u"How Scrivla uses AI"_s, m_sources.aiTransparencyPage, workspace), 0,
                               Qt::AlignLeading);
        stackColumn->addWidget(link(u"Subprocessors & Infrastructure"_s, m_sources.subprocessorsPage, workspace), 0,
                               Qt::AlignLeading);
        transparency->addRow(stack);
        column->addWidget(transparency);

        const auto paragraphGroup = [](const QString& title, const QString& text) {
            auto* group = new CompactPreferenceGroup(title);
            group->addRow(paragraph(text));
            return group;
        };
        // This and the next two paragraphs are fixed text, not derived from a setting: "seven days
        // by default", for example, is not read from anywhere. When the handling of data changes
        // elsewhere, the wording has to be changed here by hand.
        column->addWidget(paragraphGroup(
            u"What goes to AI"_s,
            u"Quick Reply reads the current draft or selected email. In Cloud AI, generation sends the message, "
            u"instructions and selected context through Scrivla to OpenAI. In Private Mode, ordinary replies and "
            u"translations run on this computer. Tovin Engine always uses online AI; a warning asks you to approve sending "
            u"the current reply’s email, instructions and selected context before each research request. Pre-Drafts "
            u"use your selected mode and permitted context for eligible inbox messages. You review and send in Mail."_s));
        column->addWidget(paragraphGroup(
            u"Storage & retention"_s,
            u"Extracted reference text and account assignments are encrypted on this computer with a device-only key in "
            u"your keyring for the duration selected in Library, seven days by default, then automatically deleted. Screen "
            u"captures retain recognized text, not screenshot images. Learned writing styles stay until you remove "
            u"them. Your sign-in session is saved in your keyring. The service records usage counts and token costs; it "
            u"does not save email text, references or generated replies. OpenAI response storage is disabled; "
            u"provider processing and retention policies still apply."_s));
        column->addWidget(paragraphGroup(
            u"Research & translation"_s,
            u"Tovin Engine searches using the editable public question. Common contact and order identifiers are "
            u"redacted, but review the question for private details. The email and permitted references are used "
            u"separately to write the researched reply. Translation processes the selected text and, when drafting, "
            u"your instructions and permitted context. Photos and videos are not inspected by these text-only "
            u"features."_s));
    });
}

QWidget* PreferencesWorkspaceView::diagnosticsBody()
{
    auto* body = new RedrawnSheetBody([this](QVBoxLayout* column) {
        // Asked again at every redraw. Trusted gives "Enabled" with "Check access", not trusted
        // gives "Required" with "Allow access…"; one value picks both the label and the button, so
        // they cannot contradict each other.
        const bool trusted = m_coordinator.services()->accessibility->isProcessTrusted();
        auto* current = new CompactPreferenceGroup(u"Current integration"_s);
        auto* diagnostic = selectableText(m_coordinator.diagnostic(), AppTypography::compactBody(),
                                          VelmTheme::primaryText());
        // The object name lets the label be found with findChild after a redraw has replaced it.
        diagnostic->setObjectName(u"diagnostic"_s);
        diagnostic->setContentsMargins(14, 14, 14, 14);
        // Shared by "Refresh" and "Check access", which therefore do exactly the same.
        const auto recheck = [this] { m_coordinator.detector().update(true); };
        auto* access = new QWidget;
        auto* accessRow = new QHBoxLayout(access);
        accessRow->setContentsMargins(0, 0, 0, 0);
        accessRow->setSpacing(10);
        accessRow->addWidget(makePlainLabel(trusted ? u"Enabled"_s : u"Required"_s, AppTypography::compactCaption(),
                                            VelmTheme::secondaryText()));
        accessRow->addWidget(trusted ? button(u"Check access"_s, recheck)
                                     : button(u"Allow access…"_s, [this] { m_coordinator.accessibilityAccess().request(); }));
        current->addRows({diagnostic, row(u"Mail check"_s, std::nullopt, button(u"Refresh"_s, recheck)),
                          row(u"Compose access"_s, std::nullopt, access)});
        column->addWidget(current);
        column->addWidget(makeWrappingLabel(
            u"Insertion uses Mail's native Paste command after checking the same draft and caret. Selected-email "
            u"replies and history learning also use Automation access to Mail. See Writing style for scan progress."_s,
            AppTypography::compactBody(), VelmTheme::secondaryText()));
        column->addWidget(makeWrappingLabel(
            u"Access is granted in Mail’s permission window, from Scrivla Settings → Privacy & Permissions. "
            u"If verification fails, use Copy reply; existing Mail text is preserved."_s,
            AppTypography::compactFootnote(), VelmTheme::secondaryText()));
    });
    // Coordinator changes and access changes are announced by different objects, so the sheet
    // subscribes to both. The handlers hold a bare pointer to the body and must not run once it is
    // destroyed, which is why the body is passed as the receiver too; Qt ends the second
    // connection with it.
    m_coordinator.observeChanges(body, [body] { body->redraw(); });
    connect(&m_coordinator.accessibilityAccess(), &AccessibilityAccess::changed, body, [body] { body->redraw(); });
    return body;
}

QWidget* PreferencesWorkspaceView::insertionBody()
{
    auto* body = new RedrawnSheetBody([this](QVBoxLayout* column) {
        column->addWidget(makeWrappingLabel(
            u"Test with a disposable Mail draft containing a synthetic rich-text signature, link and logo. No AI call "
            u"is used and no email is sent. Close the test draft without sending when finished."_s,
            AppTypography::compactBody(), VelmTheme::secondaryText()));
        // Read inside the builder, so that once a draft is prepared and the flag stored, the next
        // redraw enables "Run check in Mail". The button stays disabled while the flag is missing
        // or false.
        const bool pending = m_coordinator.defaults().boolValue(insertionCheck::pendingKey).value_or(false);
        auto* group = new CompactPreferenceGroup(u"Insertion verification"_s);
        // Running and cancelling go through the page's own methods, while preparing the draft
        // calls the coordinator directly. Only running depends on the flag; cancelling is offered
        // even with no test pending.
        auto* run = button(u"Run check in Mail"_s, [this] { runInsertionAfterDismiss(); });
        run->setEnabled(pending);
        group->addRows({row(u"1. Prepare disposable draft"_s, std::nullopt,
                            button(u"Create test draft"_s, [this] { m_coordinator.prepareInsertionCheck(); })),
                        row(u"2. Verify native insertion"_s, std::nullopt, run),
                        row(u"Finish testing"_s, std::nullopt,
                            button(u"Cancel test"_s, [this] { cancelInsertionCheck(); }))});
        column->addWidget(group);
        // Appears only once there is a status, as in the tools list, but here its text can be
        // selected and copied.
        if (const std::optional<QString>& status = m_coordinator.insertionCheckStatus()) {
            auto* label = selectableText(*status, AppTypography::compactBody(), VelmTheme::secondaryText());
            label->setObjectName(u"insertionStatus"_s);
            column->addWidget(label);
        }
    });
    m_coordinator.observeChanges(body, [body] { body->redraw(); });
    return body;
}

QWidget* PreferencesWorkspaceView::troubleshootingBody()
{
    // May be null. The sheet then still shows every row, but with the reset disabled, no notice
    // and no subscription to learning changes. The builder keeps a copy of this pointer, so the
    // source has to outlive the sheet.
    PreferencesLearningSource* learning = m_sources.learning;
    auto* body = new RedrawnSheetBody([this, learning](QVBoxLayout* column) {
        auto* connection = new CompactPreferenceGroup(u"Connection & setup"_s);
        connection->addRows({row(u"Apple Mail integration"_s, std::nullopt,
                     button(u"Recheck"_s, [this] { m_coordinator.detector().update(true); })),
                 // No settings place grants screen reading on this desktop
                 // (X11 needs no grant): no row sends the user to one.
                 row(u"Pending insertion test"_s, std::nullopt,
                     button(u"Cancel test"_s, [this] { cancelInsertionCheck(); }))});
        column->addWidget(connection);

        auto* stored = new CompactPreferenceGroup(u"Learning & stored data"_s);
        auto* reset = button(u"Reset learned choices…"_s, [this] { confirmAdvancedReset(); });
        // Three things must hold: there is a source, it is not busy and it can save. They are
        // tested in that order, so a null source ends the expression before it is used. A source
        // that becomes free again enables the button at the next redraw.
        reset->setEnabled(learning && !learning->isBusy() && learning->canSave());
        stored->addRows({row(u"Reply preference learning"_s, u"Reset counts without deleting writing styles."_s, reset),
                         row(u"Learned writing styles"_s, std::nullopt,
                             button(u"Manage…"_s, [this] { openSettingsPage(SettingsPageName::writingStyle); })),
                         row(u"Captures & reference documents"_s, std::nullopt,
                             button(u"Open Library"_s, [this] { openSettingsPage(SettingsPageName::library); }))});
        column->addWidget(stored);
        if (learning && learning->replyChoiceNotice())
            column->addWidget(statusLine(*learning->replyChoiceNotice(), false));
    });
    m_coordinator.observeChanges(body, [body] { body->redraw(); });
    // The learning source announces its changes itself and not through the coordinator, so the
    // reset button and the notice need this second subscription. It is skipped for a null source,
    // which connect could not use.
    if (learning)
        connect(learning, &PreferencesLearningSource::changed, body, [body] { body->redraw(); });
    return body;
}

} // namespace scrivla
