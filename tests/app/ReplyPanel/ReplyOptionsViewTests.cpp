/*
 * Drives the reply options row and its popover as real widgets on top of a real session, then
 * reads back both the composer's state and what the controls show. make() builds the session, the
 * host view and the options view, and has to run before load() or openPopover(), which use the
 * pointers it sets. A choice travels from a control to the session, which may refuse it; the
 * pickers then show what the model holds. Closing the popover clears options->popover(), so a
 * pointer from an earlier opening is stale and the tests fetch a new one.
 */
#include "Scrivla/ReplyPanel/ReplyOptionsView.h"

#include "Scrivla/ReplyPanel/MailReplyView.h"
#include "Scrivla/ReplyPanel/ReplyContextPreview.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/ReplyAutomaticStyleToggle.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"

#include "tests/app/ReplyPanel/MailReplySessionFixture.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Owns the session and the window. The two views are raw pointers handed to layouts, so Qt's
// parent ownership deletes them with the window.
class ReplyOptionsViewTest : public MailReplySessionTest {
protected:
    void TearDown() override
    {
        // The window goes first because the view inside it was built on a reference to *session.
        // The base teardown comes last, since the view also took the store, library and learning
        // objects inherited from the base fixture.
        window.reset();
        session.reset();
        MailReplySessionTest::TearDown();
    }

    // May run more than once in a test, but the assignment to `session` destroys the previous one,
    // so an earlier window has to be reset before the next call.
    void make(const ReplyPreferences& preferences = {})
    {
        session = makeSession(preferences);
        // The lambda has no context object, so the connection lives as long as the session. It
        // captures the fixture, which outlives the session because TearDown() resets it.
        QObject::connect(session.get(), &MailReplySession::automaticStyleChanged,
                         [this](bool on) { automaticChanges.push_back(on); });
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new MailReplyView(*session, *store, &library, &learning, {}, {});
        layout->addWidget(view);
        options = new ReplyOptionsView(*view);
        view->controlsLayout()->addWidget(options);
        window->resize(460, 300);
        window->show();
        settle();
    }

    // Loads a compose message into the session made by make(). A kind of std::nullopt means that
    // the kind is not known, which the tests treat differently from ComposeKind::unknown.
    void load(std::optional<ComposeKind> kind = ComposeKind::reply, const QString& accountID = u"ACC-1"_s)
    {
        session->loadComposeMessage(composeMessage(kind, accountID), snapshot(), composeBounds);
        settle();
    }

    // Expects the popover to be closed; the tests call setShowOptions(false) before opening it
    // again. The result is valid until the next close.
    ReplyOptionsPopover* openPopover()
    {
        options->optionsButton()->click();
        processEvents();
        return options->popover();
    }

    // What a picker shows now and offers.
    static QString shown(NativePreferencePickerBase* picker) { return picker->currentText(); }

    std::unique_ptr<MailReplySession> session;
    std::unique_ptr<QWidget> window;
    MailReplyView* view = nullptr;
    ReplyOptionsView* options = nullptr;
    // The values announced by automaticStyleChanged, in order. An empty list shows that no change
    // was announced, which is how a refused click is told from an accepted one.
    std::vector<bool> automaticChanges;
};

// Tone and length are set before automatic style is turned on, so that the second half can show
// that automatic mode hides these choices without overwriting them.
TEST_F(ReplyOptionsViewTest, AutomaticStyleLabelsAndDisablesBothPickers)
{
    make();
    session->composer().setTone(ReplyTone::formal);
    session->composer().setLength(ReplyLength::brief);
    options->automaticSwitch()->click();
    EXPECT_TRUE(session->composer().automaticStyle());
    // One element, so a single click announces the change once and not again when the controls are
    // refreshed.
    EXPECT_EQ(automaticChanges, std::vector<bool>{true});
    EXPECT_TRUE(options->automaticSwitch()->isChecked());
    EXPECT_FALSE(options->tonePicker()->isEnabled());
    EXPECT_FALSE(options->lengthPicker()->isEnabled());
    EXPECT_EQ(shown(options->tonePicker()->picker()), u"Auto tone"_s);
    EXPECT_EQ(shown(options->lengthPicker()->picker()), u"Auto length"_s);
    // The picker keeps its five entries, one for each tone listed further down, but all carry the
    // same title. Whichever tone is selected underneath, the closed picker therefore reads "Auto
    // tone".
    EXPECT_EQ(options->tonePicker()->picker()->itemTitles(), QStringList(5, u"Auto tone"_s));
    EXPECT_EQ(options->tonePicker()->picker()->toolTip(),
              plainToolTip(u"Tone adapts to the conversation. Turn off Auto to choose a tone."_s));

    // The second click brings back Formal and Brief from the model, along with the real entry
    // titles.
    options->automaticSwitch()->click();
    EXPECT_TRUE(options->tonePicker()->isEnabled());
    EXPECT_EQ(shown(options->tonePicker()->picker()), u"Formal"_s);
    EXPECT_EQ(shown(options->lengthPicker()->picker()), u"Brief"_s);
    EXPECT_EQ(options->tonePicker()->picker()->itemTitles(),
              (QStringList{u"Match my writing style"_s, u"Professional"_s, u"Warm & friendly"_s, u"Formal"_s,
                           u"Direct"_s}));
    EXPECT_EQ(options->lengthPicker()->picker()->toolTip(), plainToolTip(u"Choose how much detail to include"_s));
    EXPECT_EQ(options->automaticSwitch()->accessibleName(), u"Automatically choose reply tone and length"_s);
}

// Covers both outcomes of a choice: a refusal leaves model, control and notifications as they
// were, while an accepted choice also clears the reply and its suggestions.
TEST_F(ReplyOptionsViewTest, RefusedChoicesSnapBackAndAcceptedOnesDropTheReply)
{
    make();
    load();
    session->setSuggestions({DraftSuggestion{u"Natural"_s, u"Thanks!"_s}});
    session->setReply(u"Thanks!"_s);

    // While generating the session refuses: the picker shows the model's tone again.
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    const ReplyTone before = session->composer().tone();
    // Emitting the signal directly reaches the handler whether or not the picker is enabled at
    // that moment. Index 4 is "Direct" in the list of tones.
    Q_EMIT options->tonePicker()->picker()->picked(4);
    EXPECT_EQ(session->composer().tone(), before);
    EXPECT_EQ(shown(options->tonePicker()->picker()), title(before));
    options->automaticSwitch()->click();
    EXPECT_FALSE(session->composer().automaticStyle());
    EXPECT_FALSE(options->automaticSwitch()->isChecked());
    EXPECT_TRUE(automaticChanges.empty());
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(false);

    // Index 2 maps to ReplyLength::detailed. With generation over the same route is accepted, and
    // the text set at the start of the test is dropped with its suggestions.
    Q_EMIT options->lengthPicker()->picker()->picked(2);
    EXPECT_EQ(session->composer().length(), ReplyLength::detailed);
    EXPECT_TRUE(session->reply().isEmpty());
    EXPECT_TRUE(session->suggestions().isEmpty());
}

// No events are processed between changing the model and reading the widgets, so the row has to
// follow the busy state directly, within the setter's call.
TEST_F(ReplyOptionsViewTest, TheRowIsDisabledWhileBusy)
{
    make();
    EXPECT_TRUE(options->row()->isEnabled());
    DraftComposerModelTestAccess(session->composer()).setIsPreparingContext(true);
    EXPECT_FALSE(options->row()->isEnabled());
    EXPECT_FALSE(options->optionsButton()->isEnabled());
    DraftComposerModelTestAccess(session->composer()).setIsPreparingContext(false);
    EXPECT_TRUE(options->optionsButton()->isEnabled());
    EXPECT_EQ(options->optionsButton()->accessibleName(), u"Reply options"_s);
}

// Goes through three situations: no message loaded, a message without a kind, and one message for
// each kind in the table. The first two give a popover without a message type picker.
TEST_F(ReplyOptionsViewTest, MessageTypeOnlyForAKnownKindLabelledByTheDetectedKind)
{
    make();
    ReplyOptionsPopover* popover = openPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(view->showOptions());
    EXPECT_EQ(popover->messageTypePicker(), nullptr);
    view->setShowOptions(false);
    // The popover is gone as soon as the flag is cleared, with no event processing in between, so
    // `popover` must not be used past this point.
    EXPECT_EQ(options->popover(), nullptr);

    load(std::nullopt);
    popover = openPopover();
    EXPECT_EQ(popover->messageTypePicker(), nullptr);
    view->setShowOptions(false);

    // Just newMessage is detected as a new email. The other kinds, ComposeKind::unknown among
    // them, are labelled as a reply.
    const struct {
        ComposeKind kind;
        QString first;
    } rows[] = {{ComposeKind::newMessage, u"Automatic · New email"_s},
                {ComposeKind::reply, u"Automatic · Reply"_s},
                {ComposeKind::replyAll, u"Automatic · Reply"_s},
                {ComposeKind::forward, u"Automatic · Reply"_s},
                {ComposeKind::unknown, u"Automatic · Reply"_s}};
    for (const auto& row : rows) {
        // The message is loaded while the popover is closed, so each opening builds its entries
        // for the kind of that row.
        load(row.kind);
        popover = openPopover();
        ASSERT_NE(popover->messageTypePicker(), nullptr);
        EXPECT_EQ(popover->messageTypePicker()->itemTitles(), (QStringList{row.first, u"New email"_s, u"Reply"_s}));
        EXPECT_TRUE(popover->messageTypePicker()->isEnabled());
        view->setShowOptions(false);
    }

    // A choice goes through the session; refused while generating.
    load(ComposeKind::reply);
    popover = openPopover();
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);
    // Entry 1 is "New email". The refused pick leaves the override unset and the picker back on
    // entry 0; the same pick after generation ends stores ComposeKind::newMessage.
    Q_EMIT popover->messageTypePicker()->picked(1);
    EXPECT_EQ(session->composeKindOverride(), std::nullopt);
    EXPECT_EQ(shown(popover->messageTypePicker()), u"Automatic · Reply"_s);
    DraftComposerModelTestAccess(session->composer()).setIsGenerating(false);
    Q_EMIT popover->messageTypePicker()->picked(1);
    EXPECT_EQ(session->composeKindOverride(), ComposeKind::newMessage);
}

TEST_F(ReplyOptionsViewTest, LearnedStylesAreReadAtEachOpening)
{
    make();
    ReplyOptionsPopover* popover = openPopover();
    EXPECT_EQ(popover->stylePicker()->itemTitles(), QStringList{u"Choose a learned account…"_s});
    view->setShowOptions(false);

    // The scans are replaced without emitting learning.changed(), so the new accounts can appear
    // below only if the list is read again when the popover opens.
    learning.scans = {{u"ACC-2"_s, u"Work"_s, {}}, {u"ACC-3"_s, u"Home"_s, {}}};
    popover = openPopover();
    EXPECT_EQ(popover->stylePicker()->itemTitles(),
              (QStringList{u"Choose a learned account…"_s, u"Work"_s, u"Home"_s}));
    // Without a source the account is chosen by hand.
    EXPECT_TRUE(popover->stylePicker()->isEnabled());
    // The placeholder takes index 0, so 1 is Work (ACC-2) and 2 is Home, whose ID ACC-3 ends up in
    // the composer.
    Q_EMIT popover->stylePicker()->picked(2);
    EXPECT_EQ(session->composer().styleAccountID(), u"ACC-3"_s);
    view->setShowOptions(false);

    // A source naming its account fixes it; one without an account does not.
    load(ComposeKind::reply, u"ACC-1"_s);
    popover = openPopover();
    EXPECT_FALSE(popover->stylePicker()->isEnabled());
    view->setShowOptions(false);
    load(ComposeKind::reply, QString());
    popover = openPopover();
    EXPECT_TRUE(popover->stylePicker()->isEnabled());
    // The account was free to choose a moment ago, yet preparing the context disables the picker
    // in the popover that is already open.
    DraftComposerModelTestAccess(session->composer()).setIsPreparingContext(true);
    EXPECT_FALSE(popover->stylePicker()->isEnabled());
}

// One popover stays open throughout, so each check also shows that it follows later changes to the
// permission and the model.
TEST_F(ReplyOptionsViewTest, TheLearnedStyleSwitchFollowsThePermissionAndTheModel)
{
    make();
    learning.style = false;
    Q_EMIT learning.changed();
    ReplyOptionsPopover* popover = openPopover();
    // The model is told to apply the style while the permission is off. The switch has to show the
    // effective state, unchecked and disabled, and not the stored wish.
    session->composer().setApplyStyle(true);
    EXPECT_FALSE(popover->useStyleSwitch()->isChecked());
    EXPECT_FALSE(popover->useStyleSwitch()->isEnabled());
    EXPECT_EQ(popover->styleStatus()->text(), u"Using your tone preference"_s);

    learning.style = true;
    Q_EMIT learning.changed();
    // Starts from the empty context and gives it a prompt, so there is a learned style to apply.
    // The switch then comes on without a click.
    PersonalWritingContext personal = PersonalWritingContext::empty();
    personal.prompt = u"Write warmly."_s;
    session->composer().setPersonalization(personal);
    EXPECT_TRUE(popover->useStyleSwitch()->isEnabled());
    EXPECT_TRUE(popover->useStyleSwitch()->isChecked());
    EXPECT_EQ(popover->styleStatus()->text(), u"Using this account’s learned style"_s);
    EXPECT_EQ(popover->styleStatus()->symbol(), u"waveform"_s);

    popover->useStyleSwitch()->click();
    EXPECT_FALSE(session->composer().applyStyle());
    EXPECT_EQ(popover->styleStatus()->text(), u"Using your tone preference"_s);
}

TEST_F(ReplyOptionsViewTest, InspectClosesThePopoverAndOpensThePreview)
{
    make();
    ReplyOptionsPopover* popover = openPopover();
    EXPECT_EQ(popover->inspectButton()->symbol(), u"lock.doc"_s);
    // The button belongs to the popover that its own click closes. From here on the test reads
    // only the view and the options row.
    popover->inspectButton()->click();
    processEvents();
    EXPECT_FALSE(view->showOptions());
    EXPECT_EQ(options->popover(), nullptr);
    EXPECT_TRUE(view->inspectContext());
    EXPECT_NE(qobject_cast<ReplyContextPreview*>(view->contextSheet()), nullptr);
}

// Runs the whole sequence twice with fresh widgets, once with default preferences, which insert
// automatically, and once with automatic insertion off.
TEST_F(ReplyOptionsViewTest, TheExplanationFollowsTheInsertionPreferenceAndStaysOpen)
{
    ReplyPreferences review;
    review.automaticMailInsertion = false;
    for (const bool automatic : {true, false}) {
        make(automatic ? ReplyPreferences{} : review);
        ReplyOptionsPopover* popover = openPopover();
        EXPECT_FALSE(popover->explanation()->isVisible());
        popover->explainButton()->click();
        EXPECT_TRUE(view->explainReplies());
        EXPECT_TRUE(popover->explanation()->isVisible());
        EXPECT_EQ(popover->explanation()->text(),
                  automatic ? ReplyOptionsPopover::automaticExplanation : ReplyOptionsPopover::reviewExplanation);
        // The open explanation is remembered by the view and not by the popover, so the next
        // popover starts with its button checked.
        view->setShowOptions(false);
        popover = openPopover();
        EXPECT_TRUE(popover->explainButton()->isChecked());
        view->setShowOptions(false);
        // The next make() replaces the session that these widgets refer to, so they have to be
        // destroyed first.
        window.reset();
    }
}

// Closes the widget itself and not through setShowOptions(false). The view's flag has to follow,
// or it would still claim that the options are shown with no popover there.
TEST_F(ReplyOptionsViewTest, AClickOutsideClosesThePopover)
{
    make();
    ReplyOptionsPopover* popover = openPopover();
    ASSERT_TRUE(popover->isVisible());
    popover->close();
    processEvents();
    EXPECT_FALSE(view->showOptions());
    EXPECT_EQ(options->popover(), nullptr);
}

} // namespace
