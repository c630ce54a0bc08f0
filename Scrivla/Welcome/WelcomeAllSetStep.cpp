/*
 * Shows a read-only summary of the reply settings above a line about the account's sign-in. The
 * constructor builds every widget once, including all three forms of the sign-in line, and
 * connects the stores' change signals to refresh. refresh reads all values again from the stores,
 * rewrites the texts and decides which parts are visible, so no signal has to say what changed.
 * The two static functions hold the choices that need no widget.
 */
#include "WelcomeAllSetStep.h"

#include "WelcomeCoordinator.h"
#include "WelcomeLook.h"
#include "WelcomeSteps.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Learning/MailLearningSource.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Learning/HistoryWindow.h"
#include "ScrivlaCore/Model/ReplyLength.h"
#include "ScrivlaCore/Model/ReplyTone.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace scrivla {

namespace {

// Each label is both the visible text of a row and the key that summaryValue compares against, so
// a caller asking for a row must pass exactly this text.
const QString toneLabel = QStringLiteral("Reply tone");
const QString lengthLabel = QStringLiteral("Reply length");
const QString historyLabel = QStringLiteral("New account history");
const QString mailLabel = QStringLiteral("Mail permissions");
const QString styleLabel = QStringLiteral("Personal writing style");
const QString captureLabel = QStringLiteral("Capture Context anywhere");

// Returns the row and hands its right-hand label back through value. That label starts empty;
// refresh fills it. Both belong to the row, so the stored pointer is good for as long as the row
// lives.
QWidget* summaryRow(const QString& label, QLabel** value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WelcomeLook::label(label, WelcomeLook::font(12), VelmTheme::white(0.5), false, row));
    layout->addStretch(1);
    *value = WelcomeLook::label(QString(), WelcomeLook::font(12), Qt::white, false, row);
    layout->addWidget(*value);
    return row;
}

} // namespace

QString WelcomeAllSetStep::writingStyleValue(bool scanning, qsizetype readyCount)
{
    // A scan under way wins over styles that are already there: (true, 3) reads "Learning in the
    // background", (false, 0) reads "Set up later in Writing style", and only (false, 3) reaches
    // the counted text.
    if (scanning)
        return QStringLiteral("Learning in the background");
    if (readyCount <= 0)
        return QStringLiteral("Set up later in Writing style");
    return counted(readyCount, QStringLiteral("account style"), QStringLiteral("account styles"))
        + QStringLiteral(" ready");
}

WelcomeAllSetStep::SignInLine WelcomeAllSetStep::signInLine(const SignInState& state)
{
    // The order settles overlaps. An account that is signed in while a restore is still flagged
    // shows as signed in, not as in progress.
    if (state.signedIn)
        return SignInLine::signedIn;
    if (state.signingIn || state.restoring)
        return SignInLine::inProgress;
    return SignInLine::prompt;
}

WelcomeAllSetStep::WelcomeAllSetStep(const WelcomeStepContext& context, QWidget* parent)
    : QWidget(parent), m_coordinator(context.coordinator), m_permissions(context.permissions),
      m_clock(context.services.clock)
{
    // The compact form: the shortcut card's and the sign-in line's buttons
    // at the small size, so the step shows whole in the window.
    VelmControlSize::set(this, ControlSize::small);
    QVBoxLayout* column = WelcomeLook::column(this, 18);
    column->addWidget(new WelcomeStepHeader(QStringLiteral("A good place to start."),
                                            QStringLiteral("Your defaults are saved. Everything can be changed in "
                                                           "Settings."),
                                            context.services.typography, this));

    auto* box = new WelcomeBox(VelmTheme::white(0.045), 12, this);
    auto* summary = new QVBoxLayout(box);
    summary->setContentsMargins(16, 16, 16, 16);
    summary->setSpacing(12);
    // The order of this list is the order of the values array in refresh, which matches them by
    // index. A row added, removed or moved here needs the same change there.
    for (const QString& label : {toneLabel, lengthLabel, historyLabel, mailLabel, styleLabel}) {
        QLabel* value = nullptr;
        summary->addWidget(summaryRow(label, &value, box));
        m_rows.emplace_back(label, value);
    }
    // The frame has no line style set; the divider is its one pixel of height filled with the
    // palette's Window colour, which autoFillBackground paints.
    auto* line = new QFrame(box);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VelmTheme::white(0.06));
    line->setPalette(palette);
    summary->addWidget(line);
    summary->addWidget(WelcomeLook::label(
        QStringLiteral("Extra reasoning time for complex replies. May take longer and use more tokens."),
        WelcomeLook::font(11), VelmTheme::white(0.5), true, box));
    summary->addWidget(m_coordinator.makeReplyShortcutCard(box));
    // Kept out of m_rows because it can be hidden and has a caption that goes with it; refresh and
    // summaryValue treat it separately.
    m_captureRow = summaryRow(captureLabel, &m_captureValue, box);
    summary->addWidget(m_captureRow);
    m_captureCaption = WelcomeLook::label(QStringLiteral("Captures the screen under your pointer from any app."),
                                          WelcomeLook::font(11), VelmTheme::white(0.5), true, box);
    summary->addWidget(m_captureCaption);
    column->addWidget(box);

    // The three forms of the sign-in line stand in the same column. refresh leaves one of them
    // visible, and the layout gives hidden ones no space.
    m_signedIn = new SymbolLabel(QStringLiteral("checkmark.circle"), QStringLiteral("You’re signed in."),
                                 WelcomeLook::font(12), WelcomeLook::cream(), false, this);
    column->addWidget(m_signedIn);
    m_progress = new QWidget(this);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addWidget(new ProgressSpinner(12, m_progress));
    m_progressText = WelcomeLook::label(QString(), WelcomeLook::font(10), Qt::white, false, m_progress);
    progress->addWidget(m_progressText, 1);
    column->addWidget(m_progress);
    m_prompt = new QWidget(this);
    auto* prompt = new QHBoxLayout(m_prompt);
    prompt->setContentsMargins(0, 0, 0, 0);
    prompt->addWidget(WelcomeLook::label(QStringLiteral("Sign in when you’re ready to draft."), WelcomeLook::font(12),
                                         VelmTheme::white(0.6), false, m_prompt));
    prompt->addStretch(1);
    m_signIn = new VelmButton(QString(), VelmButton::Style::quiet, m_prompt);
    prompt->addWidget(m_signIn);
    column->addWidget(m_prompt);
    m_error = WelcomeLook::label(QString(), WelcomeLook::font(10), VelmTheme::coral(), true, this);
    column->addWidget(m_error);
    connect(m_signIn, &QAbstractButton::clicked, this, &WelcomeAllSetStep::signInOrRestore);

    connect(&m_coordinator.preferences(), &PreferencesStore::changed, this, &WelcomeAllSetStep::refresh);
    connect(&m_coordinator.ai(), &AccountStore::changed, this, &WelcomeAllSetStep::refresh);
    connect(&m_permissions, &WelcomePermissions::changed, this, &WelcomeAllSetStep::refresh);
    if (MailLearningSource* learning = m_coordinator.learning())
        connect(learning, &MailLearningSource::changed, this, &WelcomeAllSetStep::refresh);
    m_coordinator.observeChanges(this, [this] { refresh(); });
    // The labels are still empty and all three sign-in forms unhidden at this point, so the first
    // refresh has to run before the step is shown.
    refresh();
}

QString WelcomeAllSetStep::summaryValue(const QString& label) const
{
    // isHidden tells whether the row itself was hidden, so this also answers correctly before the
    // window is on screen, when isVisible would be false for every row.
    if (label == captureLabel)
        return m_captureRow->isHidden() ? QString() : m_captureValue->text();
    for (const auto& [name, value] : m_rows)
        if (name == label)
            return value->text();
    return {};
}

void WelcomeAllSetStep::refresh()
{
    const ReplyPreferences& preferences = m_coordinator.preferences().value();
    const MailLearningSource* learning = m_coordinator.learning();
    // Without a learning source the count is 0 and scanning is false, so the style row reads "Set
    // up later in Writing style".
    const qsizetype ready = learning ? qsizetype(learning->saved().readyScans(m_clock.now()).size()) : 0;
    const QString values[] = {
        title(preferences.tone),
        title(preferences.length),
        title(preferences.historyWindow),
        m_permissions.isReady() ? QStringLiteral("Enabled") : QStringLiteral("Check in Settings"),
        writingStyleValue(learning && learning->isScanning(), ready),
    };
    // The loop is bounded by m_rows, not by the array: five rows meet five values. More rows than
    // values would read past the end of the array.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].second->setText(values[i]);

    const std::optional<KeyboardShortcut> capture = m_coordinator.captureShortcut();
    // Without a capture shortcut the row and its caption go together. The value label keeps its
    // old text then, which is why summaryValue looks at the hidden state first.
    m_captureRow->setHidden(!capture);
    m_captureCaption->setHidden(!capture);
    if (capture)
        m_captureValue->setText(capture->display());

    const AccountStore& ai = m_coordinator.ai();
    // Kept in m_line so that shownSignInLine reports the same decision the widgets below are set
    // from.
    m_line = signInLine({.signedIn = ai.isSignedIn(),
                         .signingIn = ai.connection().kind() == AccountStore::Connection::Kind::signingIn,
                         .restoring = ai.isRestoringSession()});
    m_signedIn->setVisible(m_line == SignInLine::signedIn);
    m_progress->setVisible(m_line == SignInLine::inProgress);
    m_prompt->setVisible(m_line == SignInLine::prompt);
    // Set even while the progress row is hidden. If a restore and a sign-in were both under way,
    // the keyring text would win.
    m_progressText->setText(ai.isRestoringSession() ? QStringLiteral("Approve your keyring’s unlock prompt.")
                                                    : QStringLiteral("Finish signing in in your browser."));
    // The label follows the same canRestoreSession test that signInOrRestore uses to choose its
    // action, so the two have to change together.
    m_signIn->setText(ai.canRestoreSession() ? QStringLiteral("Unlock login…") : QStringLiteral("Sign in…"));
    m_signIn->setEnabled(ai.client().has_value());
    // The error does not depend on the sign-in line: it can stand below any of the three forms.
    m_error->setVisible(ai.error().has_value());
    m_error->setText(ai.error().value_or(QString()));
}

void WelcomeAllSetStep::signInOrRestore()
{
    AccountStore& ai = m_coordinator.ai();
    // Asked again at the time of the click instead of being remembered from the last refresh.
    // Nothing is redrawn here; the display follows the store's changed signal.
    if (ai.canRestoreSession())
        ai.restoreSavedLogin();
    else
        ai.signIn();
}

QWidget* WelcomeStepContent::allSet(const WelcomeStepContext& context, QWidget* parent)
{
    return new WelcomeAllSetStep(context, parent);
}

} // namespace scrivla
