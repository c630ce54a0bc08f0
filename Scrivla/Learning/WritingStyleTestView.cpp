/*
 * Lets the user try a learned writing style on a made-up email: pick an account with a ready
 * learning checkpoint, generate replies to a fixed message in that account's language, and rate
 * the result. Clicks and store or sign-in signals change a small shared state (account, busy flag,
 * replies, feedback, error), and refresh() then redraws the widgets from it. A generation runs as
 * a coroutine tagged with a UUID; cancel() replaces that UUID, so a late result no longer matches
 * and is dropped. Changing the account, the learned-styles switch or the signed-in user goes
 * through reset(), which stops the running sample and clears its outcome.
 */
#include "WritingStyleTestView.h"

#include "LearningViewParts.h"
#include "MailLearningSource.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SuggestionTextCard.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;
using LearningViewParts::captionFont;
using LearningViewParts::setShown;

namespace {

QLabel* smallLine(const QString& text, const QColor& color)
{
    return makeWrappingLabel(text, captionFont(), color);
}

} // namespace

// The title is the button's text, while the key is what sendFeedback() hands to the store, so a
// title can be reworded without changing what gets recorded. The list is built on the first call
// and then reused.
const std::vector<WritingStyleTestView::FeedbackChoice>& WritingStyleTestView::feedbackChoices()
{
    static const std::vector<FeedbackChoice> choices{{u"Too formal"_s, u"too_formal"_s},
                                                     {u"Too long"_s, u"too_long"_s},
                                                     {u"Not my style"_s, u"not_my_style"_s}};
    return choices;
}

// Codes without a text of their own fall back to English. For "pl" the incoming mail is therefore
// the English one, while sampleInstructions("pl") still asks for a reply in the language that
// englishName() gives for "pl".
QString WritingStyleTestView::sampleMessage(const QString& code)
{
    if (code == u"de"_s)
        return u"Hallo, kannst du das Dokument morgen prüfen? Danke!"_s;
    if (code == u"cs"_s)
        return u"Ahoj, můžeš se zítra podívat na ten dokument? Děkuji!"_s;
    if (code == u"fr"_s)
        return u"Bonjour, peux-tu relire le document demain ? Merci !"_s;
    if (code == u"es"_s)
        return u"Hola, ¿puedes revisar el documento mañana? ¡Gracias!"_s;
    if (code == u"it"_s)
        return u"Ciao, puoi controllare il documento domani? Grazie!"_s;
    return u"Hi, can you review the document tomorrow? Thanks!"_s;
}

QString WritingStyleTestView::sampleInstructions(const QString& code)
{
    return u"Confirm that I can review it tomorrow. This is a fictional style sample. Reply in "_s
        + TranslationLanguages::englishName(code) + u"."_s;
}

// The seen values are taken from the stores up front, so the first change signal counts as a
// change only if the switch or the sign-in really differs from what it was at construction.
WritingStyleTestView::WritingStyleTestView(MailLearningSource& store, AccountStore& ai, Clock& clock, QWidget* parent)
    : QWidget(parent), m_store(store), m_ai(ai), m_clock(clock), m_seenUseStyle(store.useStyle()),
      m_seenSignedIn(ai.isSignedIn()), m_seenEmail(ai.email())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_accountRow = new QWidget;
    auto* accountRow = new QHBoxLayout(m_accountRow);
    accountRow->setContentsMargins(0, 0, 0, 0);
    accountRow->addWidget(makePlainLabel(u"Account"_s, AppTypography::compactBodyMedium(), VelmTheme::primaryText()));
    accountRow->addStretch(1);
    // The picker keeps no selection of its own here: it reads m_accountID through the first
    // callback and writes through setAccountID(), so a choice by the user takes the same reset
    // path as one made in code. The empty ID stands for "no account" and is labelled by
    // accountLabel().
    m_picker = new CompactPreferencePicker<QString>(
        u"Account for writing-style sample"_s,
        {[this] { return m_accountID; }, [this](const QString& id) { setAccountID(id); }}, {QString()},
        [this](const QString& id) { return accountLabel(id); }, 200);
    accountRow->addWidget(m_picker);
    column->addWidget(m_accountRow);

    auto* mail = new VelmGlassCard(10, false);
    auto* mailColumn = new QVBoxLayout(mail);
    mailColumn->setContentsMargins(11, 11, 11, 11);
    mailColumn->setSpacing(5);
    mailColumn->addWidget(smallLine(u"Fictional incoming email"_s, VelmTheme::teal()));
    m_message = makeWrappingLabel(QString(), AppTypography::compactBody(), VelmTheme::primaryText());
    mailColumn->addWidget(m_message);
    mailColumn->addWidget(smallLine(u"Your answer: you can review it tomorrow."_s, VelmTheme::white(0.68)));
    column->addWidget(mail);

    m_cardsHolder = new QWidget;
    m_cardsLayout = new QVBoxLayout(m_cardsHolder);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(10);
    // Must start hidden: showReplies() returns early while the replies are unchanged, which
    // includes the initial empty list, and so would not hide the holder itself.
    m_cardsHolder->hide();
    column->addWidget(m_cardsHolder);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_main = new VelmButton(QString(), VelmButton::Style::primary);
    buttons->addWidget(m_main);
    m_spinner = new ProgressSpinner(12);
    buttons->addWidget(m_spinner);
    m_cancel = new PlainSymbolButton(QString(), u"Cancel"_s, AppTypography::compactBody(), VelmTheme::primaryText());
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);

    m_caption = smallLine(QString(), VelmTheme::secondaryText());
    column->addWidget(m_caption);

    m_feedbackRow = new QWidget;
    auto* feedbackRow = new QHBoxLayout(m_feedbackRow);
    feedbackRow->setContentsMargins(0, 0, 0, 0);
    feedbackRow->setSpacing(8);
    for (const FeedbackChoice& choice : feedbackChoices()) {
        auto* button = new VelmButton(choice.title);
        connect(button, &QAbstractButton::clicked, this, [this, key = choice.key] { sendFeedback(key); });
        feedbackRow->addWidget(button);
        m_feedbackButtons.push_back(button);
    }
    feedbackRow->addStretch(1);
    column->addWidget(m_feedbackRow);
    m_feedbackLabel = smallLine(QString(), VelmTheme::teal());
    column->addWidget(m_feedbackLabel);
    m_errorLabel = smallLine(QString(), VelmTheme::coral());
    column->addWidget(m_errorLabel);

    m_section = new SettingsSection(u"Does this sound like you?"_s,
                                    u"Try a fictional reply using one account’s learned style."_s, content);
    outer->addWidget(m_section);
    outer->addStretch(1);

    connect(m_main, &QAbstractButton::clicked, this, &WritingStyleTestView::generateSample);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        cancel();
        refresh();
    });
    connect(&m_store, &MailLearningSource::savedAssigned, this, &WritingStyleTestView::profileChanged);
    connect(&m_store, &MailLearningSource::changed, this, &WritingStyleTestView::storeChanged);
    // The store publishes several times per change: one redraw per turn.
    new CoalescedRefresh(m_store, this, [this] { refresh(); });
    connect(&m_ai, &AccountStore::changed, this, &WritingStyleTestView::accountChanged);

    // Comes after the widgets are built because choosing an account calls refresh(), which touches
    // nearly all of them. The refresh() that follows is still needed, since nothing is selected or
    // drawn when no account is ready.
    selectDefaultAccount();
    refresh();
}

// Cancelling the lifetime token makes a suspended generate() leave at its cancellation check
// before it uses the view's members again.
WritingStyleTestView::~WritingStyleTestView()
{
    m_lifetime.cancel();
    m_task.cancel();
}

void WritingStyleTestView::showEvent(QShowEvent* event)
{
    // Spontaneous events come from the window system, for instance when the window is restored.
    // They do not mean the page was opened, so they leave the selection alone.
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    selectDefaultAccount();
    refresh();
}

void WritingStyleTestView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the page stops a running generation, but minimising the window, a spontaneous hide,
    // lets it go on. Finished replies are kept either way.
    if (event->spontaneous() || !m_busy)
        return;
    cancel();
    refresh();
}

// Returns a copy, so the caller can go on using the profile whatever happens to the store's state.
// Empty when no account is chosen or when the chosen one is not among the scans ready at `now`.
std::optional<LearningCheckpoint> WritingStyleTestView::readyProfile(const QDateTime& now) const
{
    if (m_accountID.isEmpty())
        return std::nullopt;
    for (const LearningCheckpoint& scan : m_store.saved().readyScans(now))
        if (scan.folder.accountID == m_accountID)
            return scan;
    return std::nullopt;
}

// Uses the same "en" fallback as sampleRequest(), so the mail shown on the card is in the language
// that a request would use.
QString WritingStyleTestView::sampleLanguage() const
{
    const QDateTime now = m_clock.now();
    if (const std::optional<LearningCheckpoint> profile = readyProfile(now))
        if (std::optional<QString> language = profile->style(now).language)
            return *language;
    return u"en"_s;
}

QString WritingStyleTestView::accountLabel(const QString& accountID) const
{
    for (const LearningCheckpoint& scan : m_store.saved().readyScans(m_clock.now()))
        if (scan.folder.accountID == accountID)
            return m_store.accountName(scan);
    return u"Choose an account…"_s;
}

// Builds what is sent, from the profile and `now` alone apart from the language recognizer.
// profileChanged() relies on this: it builds the request again and compares it with the one in
// flight.
DraftInput WritingStyleTestView::sampleRequest(const LearningCheckpoint& profile, const QDateTime& now) const
{
    const QString language = profile.style(now).language.value_or(u"en"_s);
    const QString message = sampleMessage(language);
    const QString instructions = sampleInstructions(language);
    // Excerpts of the user's mail are never part of a sample.
    const PersonalWritingContext personal = PersonalWriting::build(profile, message, instructions, std::nullopt,
                                                                   false, now, m_ai.languageRecognizer());
    const QString directions =
        ReplyPreferences::directions(instructions, ReplyTone::personal, ReplyLength::adaptive, false);
    return DraftInput(message, directions, {}, ReplyFormat::email, personal.prompt, DraftEffort::standard, true, {},
                      {}, language, false, std::nullopt);
}

// Keeps an existing choice and otherwise takes the first ready scan. With none ready the selection
// stays empty, and the next time the page is shown tries again.
void WritingStyleTestView::selectDefaultAccount()
{
    if (!m_accountID.isEmpty())
        return;
    const auto ready = m_store.saved().readyScans(m_clock.now());
    if (!ready.empty())
        setAccountID(ready.front().get().folder.accountID);
}

void WritingStyleTestView::setAccountID(const QString& accountID)
{
    // Choosing the same account again must not throw away its replies and feedback.
    if (accountID == m_accountID)
        return;
    m_accountID = accountID;
    reset();
    refresh();
}

void WritingStyleTestView::generateSample()
{
    assertMainThread();
    const QDateTime now = m_clock.now();
    // The same `now` serves the readiness check and the request, so the profile cannot be ready
    // for one and expired for the other.
    const std::optional<LearningCheckpoint> profile = readyProfile(now);
    if (m_busy || !m_store.useStyle() || !profile)
        return;
    cancel();
    m_replies.clear();
    m_feedback.reset();
    m_error.reset();
    m_busy = true;
    // Has to follow cancel(), which also replaces the generation; the token copied below must be
    // the final value, or the result would be discarded as superseded.
    m_generation = QUuid::createUuid();
    m_request = sampleRequest(*profile, now);
    const QUuid token = m_generation;
    m_task.start([this, request = *m_request, token](CancellationToken cancelled) {
        return generate(request, token, cancelled);
    });
    refresh();
}

QCoro::Task<void> WritingStyleTestView::generate(DraftInput request, QUuid token, CancellationToken cancelled)
{
    // Joins the view's lifetime with this task's own token, so either the destructor or cancel()
    // ends the request.
    const LinkedToken alive(m_lifetime, cancelled);
    std::optional<QList<DraftSuggestion>> suggestions;
    std::optional<QString> failure;
    try {
        auto generating = m_ai.generateCloudReplies(std::move(request), QUuid::createUuid(), nullptr, alive.token());
        suggestions = co_await std::move(generating);
    } catch (const CancellationError&) {
        // A stop through cancel() has already cleared m_busy and changed the generation, so no
        // state is left to update here.
        co_return;
    } catch (const Error& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // A stopped or superseded generation leaves no trace.
    if (alive.isCancelled() || m_generation != token)
        co_return;
    m_busy = false;
    if (suggestions) {
        m_replies = *suggestions;
        // m_accountID is still the account the sample was made for: changing it goes through
        // reset(), which would have changed the generation and ended this function above.
        m_store.rememberGenerated(m_replies, m_accountID);
    } else {
        m_error = failure;
    }
    refresh();
}

// Leaves the replies, feedback and error alone and does not redraw; callers clear what they need
// and call refresh(). The new UUID disowns a result that arrives despite the cancellation.
void WritingStyleTestView::cancel()
{
    m_generation = QUuid::createUuid();
    m_task.cancel();
    m_busy = false;
}

void WritingStyleTestView::reset()
{
    cancel();
    m_replies.clear();
    m_feedback.reset();
    m_error.reset();
}

void WritingStyleTestView::profileChanged()
{
    const QDateTime now = m_clock.now();
    const std::optional<LearningCheckpoint> profile = readyProfile(now);
    if (!profile) {
        // Done here as well as in setAccountID(), which returns early when the account is already
        // empty and would then reset nothing.
        cancel();
        m_replies.clear();
        setAccountID(QString());
        refresh();
        return;
    }
    // The store assigns its state after every learning batch, for any
    // account: only a change of what this sample would send stops it.
    if (m_busy && m_request) {
        const DraftInput current = sampleRequest(*profile, now);
        // Message and instructions follow from the language alone, so style and language together
        // cover what can differ. If a batch for another account leaves both equal, the generation
        // carries on.
        if (current.writingStyle() != m_request->writingStyle()
            || current.expectedLanguage() != m_request->expectedLanguage()) {
            cancel();
            refresh();
        }
    }
}

void WritingStyleTestView::storeChanged()
{
    // The change signal also fires for learning progress, so only a flip of the switch resets the
    // sample. No refresh() is needed, because the coalesced refresh set up in the constructor
    // redraws after store changes.
    const bool useStyle = m_store.useStyle();
    if (useStyle == m_seenUseStyle)
        return;
    m_seenUseStyle = useStyle;
    reset();
}

void WritingStyleTestView::accountChanged()
{
    const bool signedIn = m_ai.isSignedIn();
    const std::optional<QString> email = m_ai.email();
    // Compares the email too, so switching directly from one signed-in user to another also clears
    // the sample. Unlike storeChanged(), this redraws itself, as the coalesced refresh watches the
    // learning store and not the account.
    if (signedIn == m_seenSignedIn && email == m_seenEmail)
        return;
    m_seenSignedIn = signedIn;
    m_seenEmail = email;
    reset();
    refresh();
}

void WritingStyleTestView::sendFeedback(const QString& key)
{
    assertMainThread();
    // One rating per sample: m_feedback stays set until the next generation or reset. When saving
    // fails it stays empty, so the buttons remain enabled for another try.
    if (m_busy || m_feedback)
        return;
    if (m_store.recordStyleFeedback(key, m_accountID)) {
        m_feedback = savedFeedback;
        m_error.reset();
    } else {
        m_error = feedbackNotSaved;
    }
    refresh();
}

void WritingStyleTestView::showReplies()
{
    // refresh() runs often, for example on store changes during learning; rebuilding the cards
    // only for different replies keeps the existing widgets in place.
    if (m_replies == m_shownReplies)
        return;
    for (const ReplyCard& shown : m_cards) {
        // Hidden at once because deleteLater() waits for the event loop, and until then the old
        // cards would show next to the new ones.
        shown.card->hide();
        shown.card->deleteLater();
    }
    m_cards.clear();
    for (const DraftSuggestion& reply : m_replies) {
        ReplyCard shown;
        auto* card = new SuggestionTextCard(16, AppTypography::compactBody());
        card->setText(reply.text);
        shown.card = card;
        shown.label = smallLine(reply.label, VelmTheme::teal());
        card->column()->insertWidget(0, shown.label);
        shown.text = card->textLabel();
        m_cardsLayout->addWidget(shown.card);
        m_cards.push_back(shown);
    }
    m_shownReplies = m_replies;
    setShown(m_cardsHolder, !m_cards.empty());
}

void WritingStyleTestView::refresh()
{
    // The empty ID comes first, so two ready accounts A and B give three options: none, A, B. The
    // list is replaced only when it differs; otherwise the picker just rereads the selection and
    // labels.
    std::vector<QString> options{QString()};
    for (const LearningCheckpoint& scan : m_store.saved().readyScans(m_clock.now()))
        options.push_back(scan.folder.accountID);
    if (options != m_picker->picker()->options())
        m_picker->picker()->setOptions(std::move(options));
    else
        m_picker->refresh();
    m_accountRow->setEnabled(!m_busy);
    m_message->setText(sampleMessage(sampleLanguage()));
    showReplies();

    const bool signedIn = m_ai.isSignedIn();
    const bool useStyle = m_store.useStyle();
    m_main->setText(m_busy ? u"Generating sample…"_s
                    : m_replies.isEmpty() ? u"Test my writing style"_s
                                          : u"Regenerate sample"_s);
    m_main->setEnabled(!m_busy && !m_accountID.isEmpty() && signedIn && useStyle);
    setShown(m_spinner, m_busy);
    setShown(m_cancel, m_busy);

    QString caption;
    // Being signed out takes precedence: with learned styles off as well, the sign-in hint is
    // shown first and the other one follows after signing in.
    if (!signedIn)
        caption = u"Sign in from Account to generate a sample."_s;
    else if (!useStyle)
        caption = u"Turn on learned styles above to test your profile."_s;
    m_caption->setText(caption);
    setShown(m_caption, !caption.isEmpty());

    setShown(m_feedbackRow, !m_replies.isEmpty());
    for (VelmButton* button : m_feedbackButtons)
        button->setEnabled(!m_busy && !m_feedback);
    m_feedbackLabel->setText(m_feedback.value_or(QString()));
    setShown(m_feedbackLabel, m_feedback.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    setShown(m_errorLabel, m_error.has_value());
}

} // namespace scrivla
