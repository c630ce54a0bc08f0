// The program as `main.cpp` builds it (the Linux services, the visible
// simulated Mail with its sample mailbox), with a stand-in of the hosted
// service running in this process. Only the seams of the composition root
// differ: the service's address and transport, and a keychain that holds the
// sample account's saved login (none with `--signed-out`).
//
//   scrivla_shots                 runs until it is ended, like the program
//   scrivla_shots --walk=reply    walks the quick reply flow and ends: 0 once
//                                 it is through (signed in: the reply is in
//                                 Mail's draft), 1 when a step did not
//                                 appear (it says which)
//   scrivla_shots --walk=A,B      the named walks of `Walker::walks()` in
//                                 their order (welcome, reply, settings,
//                                 composer, new-mail)
//   scrivla_shots --walk=all      every walk
//   … --pause                     after each step waits for a line on
//                                 standard input (the screenshot script
//                                 takes its picture meanwhile)
//   … --signed-out                starts without a saved login
//
// Each step is announced on standard output as "step <name> <window title>",
// the window the step is about, after a line "faint <name> <text and ratio>"
// for each text of that window that reads below its floor, 4.5:1 or 3:1
// disabled (unless it is one of Mail's).

#include "Scrivla/Account/AccountSessionKeeper.h"
#include "Scrivla/Account/KeychainCredentialStore.h"
#include "Scrivla/Application.h"
#include "Scrivla/Composer/ComposerGenerateBar.h"
#include "Scrivla/Composer/DraftComposerController.h"
#include "Scrivla/Host/LinuxPlatformServices.h"
#include "Scrivla/Host/SampleMailbox.h"
#include "Scrivla/Library/CaptureContextStore.h"
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/Library/DocumentLibraryView.h"
#include "Scrivla/Library/DocumentPreview.h"
#include "Scrivla/Library/KnowledgeWorkspaceView.h"
#include "Scrivla/Library/LibraryItemRow.h"
#include "Scrivla/Library/ReplyKnowledgeView.h"
#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "Scrivla/PreDraft/PreDraftHoverRow.h"
#include "Scrivla/PreDraft/PreDraftQueueSection.h"
#include "ScrivlaCore/PreDraft/InboxEnvelope.h"
#include "ScrivlaCore/PreDraft/InboxMailContent.h"
#include "ScrivlaCore/PreDraft/InboxMailReader.h"
#include "Scrivla/ReplyPanel/ReplyDocumentChooser.h"
#include "Scrivla/ReplyPanel/ReplyInstructionField.h"
#include "Scrivla/ReplyPanel/ReplyPanelTopBar.h"
#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/ReplyPanel/ReplyVerificationView.h"
#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/Settings/PreferencesWorkspaceView.h"
#include "Scrivla/Settings/SettingsSidebar.h"
#include "Scrivla/Settings/SidebarUtilityButton.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SuggestionTextCard.h"
#include "Scrivla/UI/VelmSegmentedControl.h"
#include "Scrivla/Shell/DisplayPlatform.h"
#include "Scrivla/Shell/InstanceLock.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/Shell/TerminationSignals.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/Welcome/WelcomeBottomBar.h"
#include "Scrivla/Welcome/WelcomeContinueButton.h"
#include "Scrivla/Welcome/WelcomeView.h"
#include "Scrivla/Welcome/WelcomeWindow.h"

#include "Platform/BrowserSignIn/LinuxSingleInstanceChannel.h"
#include "Platform/Keyboard/MacKeyCodes.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/SimulatedMail/SimulatedMail.h"
#include "Platform/SimulatedMail/SimulatedMailWindow.h"
#include "Platform/SimulatedMail/SimulatedMailWindows.h"
#include "ScrivlaCore/Learning/KnowledgeAccess.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Task.h"

#include "tests/app/PreDraft/InboxPreDraftStoreTestAccess.h"
#include "tests/app/support/Contrast.h"
#include "tests/support/SampleAccountService.h"
#include "tests/support/XClipboardOwner.h"
#include "tests/support/XTestKeyboard.h"

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QVBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <vector>

namespace {

using namespace scrivla;
using platform::SimulatedMail;
using test::SampleAccountService;
using namespace std::chrono_literals;

struct Options {
    // The walks asked for by name; empty for none, "all" for every one.
    QStringList walks;
    bool pause = false;
    bool signedIn = true;
};

Options parseOptions(int argc, char* argv[])
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--walk=", 7) == 0)
            options.walks = QString::fromLocal8Bit(argv[i] + 7).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (std::strcmp(argv[i], "--pause") == 0)
            options.pause = true;
        else if (std::strcmp(argv[i], "--signed-out") == 0)
            options.signedIn = false;
    }
    return options;
}

// Thrown when a step of the walk did not appear in time.
struct Missing {
    QString what;
};

// Walks the program's windows as a person would: Mail through its windows
// and menu, the reply hot key through the X server, the panel and the
// composer through their controls. Every wait that runs out throws `Missing`.
class Walker {
public:
    // `mail` and `mailWindows` are filled once the application has built its
    // services; all must outlive the walker.
    Walker(Application& application, const std::shared_ptr<SimulatedMail>& mail,
           const std::unique_ptr<platform::SimulatedMailWindows>& mailWindows, SampleAccountService& service,
           Options options)
        : m_application(application), m_mail(mail), m_mailWindows(mailWindows), m_service(service),
          m_options(options)
    {
    }

    // The walks, in the order they run. A new view adds its walk here.
    struct Part {
        const char* name;
        QCoro::Task<void> (Walker::*walk)();
    };
    static std::span<const Part> walks()
    {
        static constexpr Part table[] = {
            {"welcome", &Walker::welcome},
            {"reply", &Walker::replyFlow},
            {"settings", &Walker::settingsPages},
            {"composer", &Walker::newEmail},
            {"new-mail", &Walker::newMail},
        };
        return table;
    }

    // Fails with `Missing` for a name no walk has.
    QCoro::Task<void> run()
    {
        for (const QString& name : m_options.walks)
            if (name != QStringLiteral("all")
                && std::ranges::none_of(walks(), [&name](const Part& part) { return name == QLatin1String(part.name); }))
                throw Missing{QStringLiteral("the walk “%1”").arg(name)};
        auto started = start();
        co_await std::move(started);
        for (const Part& part : walks()) {
            if (!m_options.walks.contains(QStringLiteral("all")) && !m_options.walks.contains(QLatin1String(part.name)))
                continue;
            auto walked = (this->*part.walk)();
            co_await std::move(walked);
        }
    }

private:
    static inline const QString panelTitle = QStringLiteral("Scrivla · Quick reply");
    static inline const QString settingsTitle = QStringLiteral("Scrivla Settings");

    // --- Every walk starts once the account has settled, from Mail's viewer.
    QCoro::Task<void> start()
    {
        auto started = until(QStringLiteral("the account's start"), [this] {
            AppCoordinator* coordinator = m_application.coordinator();
            return coordinator && m_mailWindows && !coordinator->ai().isRestoringSession()
                && coordinator->ai().isSignedIn() == m_options.signedIn;
        });
        co_await std::move(started);
        // The review flow shows the suggestions and their checks before Mail
        // gets the reply: direct insertion off, as the Mail & AI page's
        // switch sets it.
        if (m_options.signedIn) {
            PreferencesStore& preferences = m_application.coordinator()->preferences();
            ReplyPreferences review = preferences.value();
            review.automaticMailInsertion = false;
            preferences.setValue(std::move(review));
        }
        announceCaptures(m_application.coordinator()->capture());
        auto findViewer = mailWindow(QStringLiteral("Mail's viewer"), [this](SimulatedMail::ElementID window) {
            return m_mail->viewerWindow(window).has_value();
        });
        m_viewer = co_await std::move(findViewer);
        auto opened = step(QStringLiteral("start"), mailTitle(m_viewer));
        co_await std::move(opened);
    }

    // The screenshot script waits for a capture for as long as it runs: each
    // change of its progress is announced as "capture running <stage>", and
    // again every few seconds while a long stage (the text recognition) works,
    // then its end as "capture saved <name>" or "capture failed <message>".
    static void announceCaptures(CaptureContextStore& capture)
    {
        auto* heartbeat = new QTimer(&capture);
        heartbeat->setInterval(5s);
        const auto announce = [&capture, heartbeat, last = std::make_shared<QString>()](bool repeat) {
            QString line;
            if (capture.processing())
                line = QStringLiteral("capture running ") + capture.progressText();
            else if (capture.error())
                line = QStringLiteral("capture failed ") + *capture.error();
            else if (capture.lastSavedName())
                line = QStringLiteral("capture saved ") + *capture.lastSavedName();
            if (capture.processing())
                heartbeat->start();
            else
                heartbeat->stop();
            if (line.isEmpty() || (line == *last && !repeat))
                return;
            *last = line;
            QTextStream(stdout) << line.simplified() << Qt::endl;
        };
        QObject::connect(&capture, &CaptureContextStore::changed, heartbeat, [announce] { announce(false); });
        QObject::connect(heartbeat, &QTimer::timeout, heartbeat, [announce] { announce(true); });
    }

    // --- The welcome of a fresh home, step by step: Return on each step,
    // "Set up later" on the learning step, "Open Scrivla" on the last, which
    // opens the Setup page.
    QCoro::Task<void> welcome()
    {
        const QString& title = WelcomeWindow::title;
        auto findWelcome = visibleWindow(title);
        QWidget* found = co_await std::move(findWelcome);
        auto* window = qobject_cast<WelcomeWindow*>(found);
        if (!window)
            throw Missing{QStringLiteral("the welcome window")};
        window->raise();
        window->activateWindow();
        WelcomeView* view = window->view();
        constexpr int lastStep = 6;
        for (int number = 0; number <= lastStep; ++number) {
            auto reached = until(QStringLiteral("the welcome's step %1").arg(number),
                                 [view, number] { return view->step() == number; });
            co_await std::move(reached);
            auto shown = step(QStringLiteral("welcome-%1").arg(number), title);
            co_await std::move(shown);
            auto end = welcomeStepEnd(view, number, number == lastStep);
            co_await std::move(end);
            const WelcomeBottomBar* bar = view->findChild<WelcomeBottomBar*>();
            if (!bar)
                throw Missing{QStringLiteral("the welcome's buttons")};
            QAbstractButton* next = bar->primaryButton();
            if (bar->setUpLaterButton()->isVisible())
                next = bar->setUpLaterButton();
            auto enabled = until(QStringLiteral("the welcome's button on step %1").arg(number),
                                 [next] { return next->isEnabled(); });
            co_await std::move(enabled);
            press(next);
        }
        auto findSettings = visibleWindow(settingsTitle);
        QWidget* settings = co_await std::move(findSettings);
        settings->raise();
        auto opened = step(QStringLiteral("settings-setup"), settingsTitle);
        co_await std::move(opened);
        settings->close();
    }

    // A step taller than the window's area shows its end in a second
    // picture, scrolled down as a person would; the last step must show
    // whole at the window's size.
    QCoro::Task<void> welcomeStepEnd(WelcomeView* view, int number, bool last)
    {
        QScrollArea* area = nullptr;
        for (QScrollArea* candidate : view->findChildren<QScrollArea*>())
            if (candidate->isVisible() && candidate->parentWidget() && candidate->parentWidget()->parentWidget() == view)
                area = candidate;
        if (!area)
            throw Missing{QStringLiteral("the welcome's step area on step %1").arg(number)};
        QScrollBar* bar = area->verticalScrollBar();
        if (bar->maximum() == 0)
            co_return;
        if (last)
            throw Missing{QStringLiteral("the last welcome step whole at the window's size (%1 px too tall)")
                              .arg(bar->maximum())};
        bar->setValue(bar->maximum());
        auto scrolled = step(QStringLiteral("welcome-%1-end").arg(number), WelcomeWindow::title);
        co_await std::move(scrolled);
        bar->setValue(0);
    }

    // --- The quick reply: a reply draft, the hot key, the panel and an
    // instruction; signed in, the suggestions, their check and the reply in
    // Mail, signed out, the panel's Reconnect.
    QCoro::Task<void> replyFlow()
    {
        const SimulatedMail::ElementID viewer = m_viewer;
        // The second message of the inbox asks for two days of a photo shoot.
        bringForward(viewer);
        const std::vector<SimulatedMail::MessageID> listed = m_mail->listedMessages(viewer);
        if (listed.size() < 2)
            throw Missing{QStringLiteral("the sample inbox")};
        m_mail->selectMessages(viewer, {listed[1]});
        auto selected = step(QStringLiteral("message-selected"), mailTitle(viewer));
        co_await std::move(selected);

        m_mail->pressMenuItem(m_mail->menuItem(QStringLiteral("Reply")));
        auto findReply = mailWindow(QStringLiteral("Mail's reply window"), [this](SimulatedMail::ElementID window) {
            return m_mail->composeWindow(window).has_value();
        });
        m_reply = co_await std::move(findReply);
        const SimulatedMail::ElementID body = m_mail->composeWindow(m_reply)->body;
        bringForward(m_reply);
        m_mail->focus(body);
        m_mail->typeText(QStringLiteral("Tuesday and Wednesday work for us. I'll block both days."));
        auto typed = step(QStringLiteral("reply-typed"), mailTitle(m_reply));
        co_await std::move(typed);

        // The reply hot key of a fresh home, pressed on the X server as a
        // person would: Ctrl+Alt+Shift+R.
        pressReplyShortcut();
        auto findPanel = visibleWindow(panelTitle);
        QWidget* panel = co_await std::move(findPanel);
        auto shown = step(QStringLiteral("panel"), panelTitle);
        co_await std::move(shown);
        checkPanelPlacement(panel);

        auto instructed = typeIn<ReplyInstructionEditor>(
            panel, QStringLiteral("the instruction field"),
            QStringLiteral("Confirm both days and ask for the shot list by Friday"),
            QStringLiteral("panel-instruction"), panelTitle);
        ReplyInstructionEditor* editor = co_await std::move(instructed);

        auto referenced = savedReferences(panel);
        co_await std::move(referenced);

        if (!m_options.signedIn) {
            auto findReconnect = button(panel, QStringLiteral("Reconnect"));
            QAbstractButton* reconnect = co_await std::move(findReconnect);
            press(reconnect);
            auto findSettings = visibleWindow(settingsTitle);
            QWidget* settings = co_await std::move(findSettings);
            settings->raise();
            auto account = step(QStringLiteral("panel-reconnect"), settingsTitle);
            co_await std::move(account);
            settings->close();
            finishReply();
            co_return;
        }

        // Return submits only once the panel has read the draft and the
        // field takes a submission, as a person sees from its return mark.
        auto ready = until(QStringLiteral("the instruction field ready to submit"), [editor] {
            for (const QWidget* parent = editor->parentWidget(); parent; parent = parent->parentWidget())
                if (const auto* field = qobject_cast<const ReplyInstructionField*>(parent))
                    return submitAllowed(field->inputs());
            return false;
        });
        co_await std::move(ready);
        const qsizetype draftsBefore = requestCount("/v1/drafts");
        QTest::keyClick(editor, Qt::Key_Return);
        auto findReview = button(panel, QStringLiteral("Review in Mail"));
        QAbstractButton* review = co_await std::move(findReview);
        if (requestCount("/v1/drafts") == draftsBefore)
            throw Missing{QStringLiteral("the drafts request at the service")};
        auto drafted = step(QStringLiteral("panel-suggestions"), panelTitle);
        co_await std::move(drafted);
        auto chosen = otherSuggestion(panel);
        co_await std::move(chosen);

        // The check's review block under the draft, with what informed it
        // opened.
        auto findCheck = child<CompactReplyReview>(panel, QStringLiteral("the check's review block"));
        CompactReplyReview* check = co_await std::move(findCheck);
        press(check->contextToggle());
        auto informed = until(QStringLiteral("what informed the draft"),
                            [check] { return check->contextContent()->isVisible(); });
        co_await std::move(informed);
        auto inspected = step(QStringLiteral("panel-review"), panelTitle);
        co_await std::move(inspected);

        // An image copied in another program (a Qt one, which offers it in
        // every format it writes) is on the clipboard while the reply goes in.
        // Every format is encoded before the copy, so the owner answers as
        // fast as the machine lets it: the walk never races its bounds.
        const QImage otherCopy = test::XClipboardOwner::screenshot(1280, 800);
        const test::XClipboardOwner::Shape otherShape =
            test::XClipboardOwner::qtImage(otherCopy, test::XClipboardOwner::Encoding::ahead);
        const auto copySeen = std::make_shared<bool>(false);
        const QMetaObject::Connection copied = QObject::connect(
            QGuiApplication::clipboard(), &QClipboard::dataChanged, [copySeen] { *copySeen = true; });
        test::XClipboardOwner otherProgram(QString(), otherShape);
        auto seen = until(QStringLiteral("another program's copy on the clipboard"), [copySeen] { return *copySeen; });
        co_await std::move(seen);
        QObject::disconnect(copied);

        // A reply with claims the check could not support asks first.
        press(review);
        const QList<DraftSuggestion> suggestions = SampleAccountService::suggestions();
        // The middle paragraph of either: the greeting and the closing may be
        // fitted to the draft.
        const auto inserted = [this, body, suggestions] {
            const QString text = m_mail->text(body);
            return std::any_of(suggestions.begin(), suggestions.end(), [&text](const DraftSuggestion& suggestion) {
                return text.contains(suggestion.text.section(QStringLiteral("\n\n"), 1, 1));
            });
        };
        auto answered = until(QStringLiteral("the reply in Mail's draft"),
                              [&inserted] { return inserted() || useConfirmation(); });
        co_await std::move(answered);
        if (QAbstractButton* use = useConfirmation()) {
            auto asked = step(QStringLiteral("panel-use-confirmation"), use->window()->windowTitle());
            co_await std::move(asked);
            press(use);
            auto placed = until(QStringLiteral("the reply in Mail's draft"), inserted);
            co_await std::move(placed);
        }
        bringForward(m_reply);
        auto done = step(QStringLiteral("reply-inserted"), mailTitle(m_reply));
        co_await std::move(done);

        // The other program's image is back on the clipboard in all its
        // formats, as a clipboard viewer shows it.
        auto restored = until(QStringLiteral("the other program's image back on the clipboard"), [] {
            const QClipboard* clipboard = QGuiApplication::clipboard();
            const QMimeData* mime = clipboard->mimeData();
            return clipboard->ownsClipboard() && mime && mime->hasFormat(QStringLiteral("image/png"));
        });
        co_await std::move(restored);
        const QMimeData* back = QGuiApplication::clipboard()->mimeData();
        const QImage backImage = QImage::fromData(back->data(QStringLiteral("image/png")));
        if (backImage.convertToFormat(otherCopy.format()) != otherCopy)
            throw Missing{QStringLiteral("the other program's image, unchanged, on the clipboard")};
        // The panel has done its part; the viewer stands beside the draft.
        m_application.coordinator()->quickReply().closeMailReply();
        const QString viewerTitle = QStringLiteral("Clipboard viewer");
        QWidget clipboardViewer;
        clipboardViewer.setWindowTitle(viewerTitle);
        auto* layout = new QVBoxLayout(&clipboardViewer);
        auto* picture = new QLabel;
        picture->setPixmap(QPixmap::fromImage(backImage.scaledToWidth(640, Qt::SmoothTransformation)));
        layout->addWidget(picture);
        auto* formats = new QLabel(QStringLiteral("Back on the clipboard after the reply went in: %1 × %2, as %3")
                                       .arg(backImage.width())
                                       .arg(backImage.height())
                                       .arg(back->formats().join(QStringLiteral(", "))));
        formats->setTextFormat(Qt::PlainText);
        formats->setWordWrap(true);
        formats->setMaximumWidth(640);
        layout->addWidget(formats);
        clipboardViewer.show();
        auto restoredShown = step(QStringLiteral("clipboard-restored"), viewerTitle);
        co_await std::move(restoredShown);
        clipboardViewer.close();
        finishReply();
    }

    // --- A request that needs a choice shows both suggestions and the text
    // of the one on show: the other one, taken with the mouse.
    QCoro::Task<void> otherSuggestion(QWidget* panel)
    {
        auto findChoice = child<VelmSegmentedControl>(panel, QStringLiteral("the choice between two suggestions"));
        VelmSegmentedControl* choice = co_await std::move(findChoice);
        auto findText = child<SuggestionTextCard>(panel, QStringLiteral("the text of the suggestion on show"));
        SuggestionTextCard* text = co_await std::move(findText);
        const QString first = text->text();
        if (first.isEmpty())
            throw Missing{QStringLiteral("the text of the first suggestion")};
        const int other = choice->currentIndex() == 0 ? 1 : 0;
        press(choice->segments().at(other));
        auto taken = until(QStringLiteral("the other suggestion and its text on show"), [choice, other, text, first] {
            return choice->currentIndex() == other && text->isVisible() && !text->text().isEmpty()
                && text->text() != first;
        });
        co_await std::move(taken);
        auto shown = step(QStringLiteral("panel-choice"), panelTitle);
        co_await std::move(shown);
    }

    // The panel stands in the draft window's top-right corner, inside the
    // area below the desktop's title bar: over the toolbar and the header
    // fields' right end, not over the title bar.
    void checkPanelPlacement(QWidget* panel) const
    {
        QWidget* draft = m_mailWindows->window(m_reply);
        if (!draft)
            throw Missing{QStringLiteral("Mail's reply window")};
        // Its top-right corner 12 px inside the draft window's, below the
        // title bar the desktop draws outside the window; a panel anchored
        // on the body would sit lower.
        const QRect area = draft->geometry();
        const QRect placed = panel->geometry();
        const QPoint offset = placed.topRight() - (area.topRight() + QPoint(-12, 12));
        if (offset.manhattanLength() > 2)
            throw Missing{QStringLiteral("the panel 12 px inside the draft window's top-right corner (panel %1,%2 "
                                         "%3×%4, draft %5,%6 %7×%8)")
                              .arg(placed.x())
                              .arg(placed.y())
                              .arg(placed.width())
                              .arg(placed.height())
                              .arg(area.x())
                              .arg(area.y())
                              .arg(area.width())
                              .arg(area.height())};
    }

    // The reply's draft and its panel go, so that they cover none of the
    // later windows: with the draft in front the panel would open again.
    void finishReply()
    {
        m_mail->closeWindow(m_reply);
        m_application.coordinator()->quickReply().closeMailReply();
    }

    // --- The reply's saved references, from the top bar's documents
    // indicator: the list with the capture, its preview, and the question
    // before its deletion, which is cancelled.
    QCoro::Task<void> savedReferences(QWidget* panel)
    {
        auto findIndicator = child<SupportingDocumentsButton>(panel, QStringLiteral("the documents indicator"));
        SupportingDocumentsButton* indicator = co_await std::move(findIndicator);
        press(indicator);
        auto findChooser = visibleWindow(ReplyDocumentChooser::windowTitleText);
        QWidget* chooser = co_await std::move(findChooser);
        DocumentLibraryStore& library = m_application.coordinator()->documents();
        auto loaded = until(QStringLiteral("the library loaded"), [&library] { return !library.isBusy(); });
        co_await std::move(loaded);
        auto listed = step(QStringLiteral("reply-references"), ReplyDocumentChooser::windowTitleText);
        co_await std::move(listed);
        // The screenshot script captures the screen first; a walk without
        // that capture has no saved item to open.
        LibraryItemRow* row = nullptr;
        for (LibraryItemRow* candidate : chooser->findChildren<LibraryItemRow*>())
            if (candidate->isVisible())
                row = candidate;
        if (!row) {
            auto findDone = button(chooser, QStringLiteral("Done"));
            QAbstractButton* done = co_await std::move(findDone);
            press(done);
            co_return;
        }

        press(row->mainButton());
        auto findPreview = visibleWindow(row->document().name);
        QWidget* preview = co_await std::move(findPreview);
        auto previewed = step(QStringLiteral("document-preview"), preview->windowTitle());
        co_await std::move(previewed);
        preview->close();
        auto closed = until(QStringLiteral("the preview closed"), [&] { return !previewSheetShown(); });
        co_await std::move(closed);

        press(row->deleteButton());
        auto findQuestion = visibleWindow(QStringLiteral("Delete this saved item?"));
        QWidget* question = co_await std::move(findQuestion);
        auto asked = step(QStringLiteral("delete-confirmation"), question->windowTitle());
        co_await std::move(asked);
        auto findCancel = button(question, QStringLiteral("Cancel"));
        QAbstractButton* cancel = co_await std::move(findCancel);
        press(cancel);
        auto findDone = button(chooser, QStringLiteral("Done"));
        QAbstractButton* done = co_await std::move(findDone);
        press(done);
        auto gone = until(QStringLiteral("the chooser closed"), [chooser = QPointer<QWidget>(chooser)] {
            return !chooser || !chooser->isVisible();
        });
        co_await std::move(gone);
    }

    static bool previewSheetShown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<DocumentPreview*>(widget) && widget->isVisible())
                return true;
        return false;
    }

    // --- The Library page beyond its first picture: a text file imported
    // through "Add document" and the file dialog, with its preview; selection
    // mode with one row ticked; the "Privacy & storage" popover.
    QCoro::Task<void> libraryPage(QWidget* settings)
    {
        auto findPage = child<KnowledgeWorkspaceView>(settings, QStringLiteral("the Library page"));
        KnowledgeWorkspaceView* page = co_await std::move(findPage);
        DocumentLibraryView* list = page->library();

        const QString path = QDir::home().filePath(QStringLiteral("Shoot notes.txt"));
        QFile notes(path);
        if (!notes.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Missing{QStringLiteral("a text file to import")};
        notes.write("Catalogue shoot, Tuesday 9:00 in studio B. Bring the spring collection and two stands.\n");
        notes.close();
        press(list->addButton());
        auto findDialog = visibleWindow(DocumentLibraryStore::importTitle);
        QWidget* dialog = co_await std::move(findDialog);
        auto findName = until(QStringLiteral("the file dialog's name field"), [dialog]() -> QLineEdit* {
            for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
                if (field->isVisible())
                    return field;
            return nullptr;
        });
        QLineEdit* name = co_await std::move(findName);
        name->setFocus(Qt::OtherFocusReason);
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        auto findPreview = until(QStringLiteral("the imported document's preview"), [list] {
            return list->previewSheet() && list->previewSheet()->isVisible() ? list->previewSheet() : nullptr;
        });
        DocumentPreview* preview = co_await std::move(findPreview);
        auto imported = step(QStringLiteral("library-import-preview"), preview->windowTitle());
        co_await std::move(imported);
        preview->close();
        auto closed = until(QStringLiteral("the preview closed"), [&] { return !previewSheetShown(); });
        co_await std::move(closed);

        settings->raise();
        settings->activateWindow();
        press(list->selectButton());
        auto findRow = until(QStringLiteral("a row with its checkbox"), [list]() -> QCheckBox* {
            for (LibraryItemRow* row : list->findChildren<LibraryItemRow*>())
                if (row->isVisible() && row->checkbox()->isVisible())
                    return row->checkbox();
            return nullptr;
        });
        QCheckBox* tick = co_await std::move(findRow);
        QTimer::singleShot(0, tick, &QAbstractButton::click);
        auto ticked = until(QStringLiteral("one row ticked"), [list] { return !list->selectedIDs().empty(); });
        co_await std::move(ticked);
        auto selecting = step(QStringLiteral("library-selecting"), settingsTitle);
        co_await std::move(selecting);
        press(list->selectButton());

        press(page->privacyButton());
        auto opened = until(QStringLiteral("the privacy popover"), [page] {
            return page->privacyPopover() && page->privacyPopover()->isVisible();
        });
        co_await std::move(opened);
        auto privacy = step(QStringLiteral("privacy-storage"), settingsTitle);
        co_await std::move(privacy);
        page->privacyPopover()->close();

        auto knowledge = knowledgeCard(page);
        co_await std::move(knowledge);
    }

    // --- The saved writing knowledge card, scrolled into view: locked, then
    // a second after "Unlock & view". No authentication agent answers under
    // the screenshot script's X server, so it shows the dialog being waited
    // for or the lock's message, whichever the host gives; a waiting dialog
    // is then cancelled.
    QCoro::Task<void> knowledgeCard(KnowledgeWorkspaceView* page)
    {
        ReplyKnowledgeView* card = page->knowledge();
        if (!card)
            throw Missing{QStringLiteral("the saved writing knowledge card")};
        for (QWidget* parent = page->parentWidget(); parent; parent = parent->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                scroll->ensureWidgetVisible(card);
                break;
            }
        auto locked = step(QStringLiteral("knowledge-locked"), settingsTitle);
        co_await std::move(locked);

        press(card->unlockButton());
        auto asked = sleepFor(m_clock, 1s, {});
        co_await std::move(asked);
        auto unlocking = step(QStringLiteral("knowledge-unlocking"), settingsTitle);
        co_await std::move(unlocking);
        if (card->cancelButton()->isVisible())
            press(card->cancelButton());
        auto ended = until(QStringLiteral("the knowledge card locked"),
                           [card] { return !card->access().isAuthenticating(); });
        co_await std::move(ended);
    }

    // --- The Preferences page's other categories, each chosen by a click on
    // its segment; in Shortcuts, the shortcut editor opened from the reply
    // shortcut's card and cancelled.
    QCoro::Task<void> preferencesPage(QWidget* settings)
    {
        auto findPage = child<PreferencesWorkspaceView>(settings, QStringLiteral("the Preferences page"));
        PreferencesWorkspaceView* page = co_await std::move(findPage);
        const QList<QAbstractButton*> segments = page->panel()->navigation()->segments();
        if (segments.isEmpty())
            throw Missing{QStringLiteral("the Preferences categories")};
        for (int index = 0; index < segments.size(); ++index) {
            // Segments may be rebuilt as the page redraws: each is looked up anew.
            QAbstractButton* segment = page->panel()->navigation()->segments().value(index);
            if (!segment)
                throw Missing{QStringLiteral("the Preferences category %1").arg(index)};
            if (segment->isChecked())
                continue;
            const QString name = shownLabel(segment->text());
            press(segment);
            auto chosen = until(QStringLiteral("the Preferences category “%1”").arg(name),
                                [page, index] { return page->panel()->navigation()->segments().value(index)->isChecked(); });
            co_await std::move(chosen);
            auto shown = step(QStringLiteral("settings-preferences-") + slug(name), settingsTitle);
            co_await std::move(shown);
            if (page->selectedCategory() == PreferencesCategory::shortcuts) {
                auto editor = shortcutEditor(page);
                co_await std::move(editor);
            }
        }
    }

    QCoro::Task<void> shortcutEditor(PreferencesWorkspaceView* page)
    {
        auto findChange = until(QStringLiteral("the reply shortcut's button"), [page]() -> QAbstractButton* {
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
                if (button->isVisible()
                    && (shownLabel(button->text()) == QStringLiteral("Change shortcut…")
                        || shownLabel(button->text()) == QStringLiteral("Set shortcut…")))
                    return button;
            return nullptr;
        });
        QAbstractButton* change = co_await std::move(findChange);
        press(change);
        auto opened = until(QStringLiteral("the shortcut editor"), [page]() -> ShortcutEditor* {
            ShortcutEditor* editor = page->shortcutEditor();
            return editor && editor->isVisible() ? editor : nullptr;
        });
        ShortcutEditor* editor = co_await std::move(opened);
        auto shown = step(QStringLiteral("shortcut-editor"), settingsTitle);
        co_await std::move(shown);
        auto findCancel = button(editor, QStringLiteral("Cancel"));
        QAbstractButton* cancel = co_await std::move(findCancel);
        press(cancel);
        auto closed = until(QStringLiteral("the shortcut editor closed"), [page] { return !page->shortcutEditor(); });
        co_await std::move(closed);
    }

    // --- A prepared reply of a message in Mail's inbox, made as the
    // pre-draft store makes one from what its reader reads of that message
    // (the store checks it against Mail before it opens), opened from the
    // queue in its detail sheet.
    QCoro::Task<void> preparedReply(QWidget* settings)
    {
        InboxPreDraftStore* store = m_application.coordinator()->predrafts();
        if (!store || !store->saved())
            throw Missing{QStringLiteral("the signed-in pre-draft state")};
        const std::vector<SimulatedMail::MessageID> listed = m_mail->listedMessages(m_viewer);
        auto listing = store->reader().accounts();
        const QList<InboxAccount> accounts = co_await std::move(listing);
        if (listed.size() < 3 || accounts.isEmpty())
            throw Missing{QStringLiteral("the sample inbox")};
        // The third message: the second was replied to earlier in the walk.
        auto reading = store->reader().inspect(accounts.first().id, qint64(listed[2]), false);
        const std::optional<InboxMailContent> content = co_await std::move(reading);
        if (!content || content->message.subject() != QStringLiteral("Angebot für die Messestände im April"))
            throw Missing{QStringLiteral("the inbox message for a prepared reply")};
        const InboxEnvelope envelope{.accountID = accounts.first().id,
                                     .id = qint64(listed[2]),
                                     .sender = content->message.sender(),
                                     .subject = content->message.subject(),
                                     .conversationID = content->conversationID,
                                     .relatedMessageIDs = content->relatedMessageIDs};
        // The message is Messebau Brandt's German offer; its prepared reply answers it.
        const QList<DraftSuggestion> suggestions{
            {DraftSuggestion::naturalLabel,
             QStringLiteral("Hallo Herr Brandt,\n\nvielen Dank für das Angebot für die beiden Messestände. Ob die "
                            "Rückwände in Eiche oder in Weiß kommen, sage ich Ihnen bis Freitag.\n\nViele Grüße\n"
                            "Maren Vogt")},
            {DraftSuggestion::alternativeLabel,
             QStringLiteral("Hallo Herr Brandt,\n\ndanke für Ihr Angebot für Halle 3 und Halle 5. Zu den Rückwänden "
                            "melde ich mich bis Ende der Woche, damit die Lieferzeit nicht leidet.\n\nMit "
                            "freundlichen Grüßen\nMaren Vogt")},
        };
        InboxPreDraft reply = InboxPreDraft::make(QUuid::createUuid(), content->message, suggestions,
                                                  QDateTime::currentDateTimeUtc().addSecs(-120),
                                                  envelope.conversationKey(), std::nullopt);
        reply.sourceThreadKeys = envelope.threadKeys();
        InboxPreDraftState state = *store->saved();
        state.replies.prepend(reply);
        state.accountIDs.insert(reply.accountID);
        InboxPreDraftStoreTestAccess{*store}.setSaved(std::move(state));

        auto findRow = until(QStringLiteral("the prepared reply in the queue"), [settings]() -> PreDraftHoverRow* {
            for (PreDraftQueueSection* queue : settings->findChildren<PreDraftQueueSection*>())
                if (PreDraftHoverRow* row = queue->isVisible() ? queue->row(0) : nullptr; row && row->isVisible())
                    return row;
            return nullptr;
        });
        PreDraftHoverRow* row = co_await std::move(findRow);
        for (QWidget* parent = row->parentWidget(); parent; parent = parent->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                scroll->ensureWidgetVisible(row);
                break;
            }
        press(row);
        const QString title = QStringLiteral("Prepared reply");
        auto findSheet = visibleWindow(title);
        QWidget* sheet = co_await std::move(findSheet);
        auto shown = step(QStringLiteral("predraft-detail"), title);
        co_await std::move(shown);
        sheet->close();
        auto closed = until(QStringLiteral("the prepared reply's sheet closed"),
                            [sheet = QPointer<QWidget>(sheet)] { return !sheet || !sheet->isVisible(); });
        co_await std::move(closed);
    }

    // --- Every page of the settings window, in the sidebar's order, each
    // opened by a click on its row.
    QCoro::Task<void> settingsPages()
    {
        m_application.coordinator()->menuCommands().showSettings();
        auto findSettings = visibleWindow(settingsTitle);
        QWidget* settings = co_await std::move(findSettings);
        settings->raise();
        settings->activateWindow();
        auto findSidebar = child<SettingsSidebar>(settings, QStringLiteral("the settings sidebar"));
        SettingsSidebar* sidebar = co_await std::move(findSidebar);
        QStringList pages;
        for (SettingsSidebarRow* row : sidebar->rows())
            pages.append(row->pageName());
        for (const QString& page : pages) {
            // Rows may be rebuilt as the pages change: each is looked up anew.
            SettingsSidebarRow* row = sidebar->row(page);
            if (!row)
                throw Missing{QStringLiteral("the sidebar row “%1”").arg(page)};
            press(row);
            auto selected = until(QStringLiteral("the page “%1”").arg(page), [row] { return row->selected(); });
            co_await std::move(selected);
            auto shown = step(QStringLiteral("settings-") + slug(page), settingsTitle);
            co_await std::move(shown);
            if (page == SettingsPageName::library) {
                auto library = libraryPage(settings);
                co_await std::move(library);
            }
            if (page == SettingsPageName::preferences) {
                auto preferences = preferencesPage(settings);
                co_await std::move(preferences);
            }
            if (page == SettingsPageName::preDrafts && m_options.signedIn) {
                auto prepared = preparedReply(settings);
                co_await std::move(prepared);
            }
        }
        // The page under the sidebar's utility button.
        press(sidebar->feedbackButton());
        auto feedback = until(QStringLiteral("the page “Feedback & Contact”"), [this] {
            return m_application.coordinator()->settingsSection() == SettingsPageName::feedbackContact;
        });
        co_await std::move(feedback);
        auto shownFeedback = step(QStringLiteral("settings-feedback"), settingsTitle);
        co_await std::move(shownFeedback);
        settings->close();
    }

    // --- A new e-mail from instructions; signed in, opened in Mail.
    QCoro::Task<void> newEmail()
    {
        const QString& title = DraftComposerController::windowTitle;
        m_application.coordinator()->menuCommands().openNewEmail();
        auto findComposer = visibleWindow(title);
        QWidget* composer = co_await std::move(findComposer);
        composer->raise();
        composer->activateWindow();
        auto opened = step(QStringLiteral("composer"), title);
        co_await std::move(opened);

        auto instructed = typeIn<QPlainTextEdit>(
            composer, QStringLiteral("the composer's instructions"),
            QStringLiteral("Invite Tomás to the catalogue shoot on Tuesday at 9 am"),
            QStringLiteral("composer-instructions"), title);
        co_await std::move(instructed);
        if (!m_options.signedIn)
            co_return;

        auto findGenerate = button(composer, ComposerGenerateBar::generateTitle);
        QAbstractButton* generate = co_await std::move(findGenerate);
        auto enabled = until(QStringLiteral("an enabled generate button"), [generate] { return generate->isEnabled(); });
        co_await std::move(enabled);
        press(generate);
        const SimulatedMail::ElementID reply = m_reply;
        auto findDraft = mailWindow(QStringLiteral("the new e-mail in Mail"), [this, reply](SimulatedMail::ElementID window) {
            return window != reply && m_mail->composeWindow(window).has_value();
        });
        const SimulatedMail::ElementID draft = co_await std::move(findDraft);
        auto generated = step(QStringLiteral("composer-generated"), title);
        co_await std::move(generated);
        bringForward(draft);
        auto done = step(QStringLiteral("composer-in-mail"), mailTitle(draft));
        co_await std::move(done);
    }

    // --- New mail in Mail's viewer, unread, as pre-drafts will read it:
    // Mailbox ▸ Get New Mail's keys pressed twice on the X server, as the
    // menu shows them (Ctrl+Shift+N).
    QCoro::Task<void> newMail()
    {
        const SimulatedMail::ElementID viewer = m_viewer;
        bringForward(viewer);
        platform::SimulatedMailWindow* window = m_mailWindows->window(viewer);
        QAction* getNewMail = window ? window->menuAction(QStringLiteral("Get New Mail")) : nullptr;
        if (!getNewMail || getNewMail->shortcut().isEmpty())
            throw Missing{QStringLiteral("Mailbox ▸ Get New Mail and its keys")};
        auto focused = until(QStringLiteral("Mail's viewer with the keyboard"),
                             [window] { return QApplication::activeWindow() == window; });
        co_await std::move(focused);
        const std::size_t listed = m_mail->listedMessages(viewer).size();
        for (int press = 0; press < 2; ++press)
            pressKeys(getNewMail->shortcut()[0], QStringLiteral("Get New Mail"));
        auto arrived = until(QStringLiteral("the new mail in the viewer"), [this, viewer, listed] {
            return m_mail->listedMessages(viewer).size() == listed + 2;
        });
        co_await std::move(arrived);
        auto shown = step(QStringLiteral("predraft-new-mail"), mailTitle(viewer));
        co_await std::move(shown);
    }

    // A click as a person makes it: from the event loop, so a modal dialog it
    // opens does not hold up the walk.
    static void press(QAbstractButton* button)
    {
        QTimer::singleShot(0, button, &QAbstractButton::click);
    }

    // Types `text` into the window's visible `Field` as a person would, then
    // stops at the step for the picture; answers the field.
    template <typename Field>
    QCoro::Task<Field*> typeIn(QWidget* window, QString what, QString text, QString stepName, QString title)
    {
        auto find = child<Field>(window, what);
        Field* field = co_await std::move(find);
        field->setFocus(Qt::OtherFocusReason);
        typeText(field, text);
        auto typed = step(stepName, title);
        co_await std::move(typed);
        co_return field;
    }

    // Key presses carrying each character, as a keyboard sends them; unlike
    // QTest::keyClicks, not limited to ASCII.
    static void typeText(QWidget* widget, const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &release);
        }
    }

    // The "Use after review" button of the alert before an unsupported reply
    // is used, while it shows.
    static QAbstractButton* useConfirmation()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == QStringLiteral("Use after review"))
                        return button;
        return nullptr;
    }

    // "Privacy & Permissions" → "privacy-permissions".
    static QString slug(const QString& name)
    {
        QString slug;
        for (const QChar c : name.toLower()) {
            if (c.isLetterOrNumber())
                slug.append(c);
            else if (!slug.isEmpty() && !slug.endsWith(QLatin1Char('-')))
                slug.append(QLatin1Char('-'));
        }
        while (slug.endsWith(QLatin1Char('-')))
            slug.chop(1);
        return slug;
    }

    QString mailTitle(SimulatedMail::ElementID window) const
    {
        QWidget* widget = m_mailWindows->window(window);
        return widget ? widget->windowTitle() : QString();
    }

    // --- Steps and waits.

    QCoro::Task<void> step(QString name, QString windowTitle)
    {
        // A moment for the windows to paint before anyone looks.
        auto settle = sleepFor(m_clock, 400ms, {});
        co_await std::move(settle);
        // Each text of the step's window that reads below its floor; Mail's
        // windows are Mail's look, not the program's.
        QSet<QWidget*> mailWindows;
        for (SimulatedMail::ElementID window : m_mail->windows())
            if (m_mailWindows)
                mailWindows.insert(m_mailWindows->window(window));
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->windowTitle() != windowTitle || mailWindows.contains(window))
                continue;
            for (const test::FaintText& faint : test::faintTexts(*window)) {
                std::ostringstream said;
                PrintTo(faint, &said);
                QTextStream(stdout) << "faint " << name << ' '
                                    << QString::fromStdString(said.str()).replace(u'\n', u' ') << Qt::endl;
            }
        }
        QTextStream(stdout) << "step " << name << ' ' << windowTitle << Qt::endl;
        if (!m_options.pause)
            co_return;
        // Standard input is looked at between short sleeps, so the event
        // loop runs on while the picture is taken.
        for (;;) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (::poll(&input, 1, 0) > 0) {
                char byte = 0;
                if (::read(STDIN_FILENO, &byte, 1) != 1 || byte == '\n')
                    break;
                continue;
            }
            auto wait = sleepFor(m_clock, 20ms, {});
            co_await std::move(wait);
        }
    }

    // Waits until `probe` gives a true value (a pointer or a bool), for
    // up to a minute (the sanitizer builds are slow), and returns it.
    template <typename Probe>
    auto until(QString what, Probe probe) -> QCoro::Task<decltype(probe())>
    {
        QElapsedTimer elapsed;
        elapsed.start();
        for (;;) {
            if (auto value = probe())
                co_return value;
            if (elapsed.hasExpired(60'000))
                throw Missing{what};
            auto poll = sleepFor(m_clock, 50ms, {});
            co_await std::move(poll);
        }
    }

    QCoro::Task<QWidget*> visibleWindow(QString title)
    {
        auto wait = until(title, [title]() -> QWidget* {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowTitle() == title)
                    return widget;
            return nullptr;
        });
        co_return co_await std::move(wait);
    }

    template <typename Widget>
    QCoro::Task<Widget*> child(QWidget* window, QString what)
    {
        auto wait = until(what, [window]() -> Widget* {
            for (Widget* widget : window->findChildren<Widget*>())
                if (widget->isVisible())
                    return widget;
            return nullptr;
        });
        co_return co_await std::move(wait);
    }

    QCoro::Task<QAbstractButton*> button(QWidget* window, QString text)
    {
        auto wait = until(QStringLiteral("the button “%1”").arg(text), [window, text]() -> QAbstractButton* {
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
                if (button->isVisible() && shownLabel(button->text()) == text)
                    return button;
            return nullptr;
        });
        try {
            co_return co_await std::move(wait);
        } catch (const Missing& missing) {
            // What the window shows instead tells a wait that ran out from a
            // button that came with another label.
            QStringList shown;
            for (const QAbstractButton* other : window->findChildren<QAbstractButton*>())
                if (other->isVisible() && !other->text().isEmpty())
                    shown.append(shownLabel(other->text()));
            throw Missing{missing.what + QStringLiteral(" (the window shows: ") + shown.join(QStringLiteral(", "))
                          + u')'};
        }
    }

    // The first of Mail's windows that `matches` and is shown.
    QCoro::Task<SimulatedMail::ElementID> mailWindow(QString what,
                                                     std::function<bool(SimulatedMail::ElementID)> matches)
    {
        auto wait = until(what, [this, matches]() -> SimulatedMail::ElementID {
            for (SimulatedMail::ElementID window : m_mail->windows())
                if (matches(window) && m_mailWindows->window(window))
                    return window;
            return 0;
        });
        co_return co_await std::move(wait);
    }

    // Mail's window as a click brings it forward.
    void bringForward(SimulatedMail::ElementID window)
    {
        if (QWidget* widget = m_mailWindows->window(window)) {
            widget->raise();
            widget->activateWindow();
        }
        m_mail->activate();
        m_mail->focusWindow(window);
    }

    static void pressReplyShortcut()
    {
        test::XTestKeyboard keyboard(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        if (!keyboard.connected())
            throw Missing{QStringLiteral("the X server for the reply shortcut")};
        const auto key = [](quint32 macKeyCode) { return *platform::xKeyCodeForMacKeyCode(macKeyCode); };
        keyboard.chord({key(59), key(58), key(56), key(15)}); // Control, Option, Shift, R
    }

    // A menu's keys pressed on the X server: its modifiers' keys, then a
    // letter key of the US layout the server runs.
    static void pressKeys(QKeyCombination keys, const QString& what)
    {
        test::XTestKeyboard keyboard(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        if (!keyboard.connected() || keys.key() < Qt::Key_A || keys.key() > Qt::Key_Z)
            throw Missing{QStringLiteral("the X server's keys for ") + what};
        // Mac key codes of the modifiers and of the letters A to Z.
        constexpr std::pair<Qt::KeyboardModifier, quint32> modifierKeys[]{
            {Qt::ControlModifier, 59}, {Qt::AltModifier, 58}, {Qt::ShiftModifier, 56}, {Qt::MetaModifier, 55}};
        constexpr quint32 letterKeys[]{0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46,
                                       45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6};
        const auto key = [](quint32 macKeyCode) { return *platform::xKeyCodeForMacKeyCode(macKeyCode); };
        std::vector<quint32> pressed;
        for (const auto& [modifier, macKeyCode] : modifierKeys)
            if (keys.keyboardModifiers() & modifier)
                pressed.push_back(key(macKeyCode));
        pressed.push_back(key(letterKeys[keys.key() - Qt::Key_A]));
        for (const quint32 code : pressed)
            keyboard.press(code);
        for (auto code = pressed.rbegin(); code != pressed.rend(); ++code)
            keyboard.release(*code);
    }

    qsizetype requestCount(const QByteArray& path) const
    {
        const QList<test::StandInRequest>& requests = m_service.service().requests();
        return std::count_if(requests.begin(), requests.end(),
                             [&path](const test::StandInRequest& request) { return request.target == path; });
    }

    Application& m_application;
    const std::shared_ptr<SimulatedMail>& m_mail;
    const std::unique_ptr<platform::SimulatedMailWindows>& m_mailWindows;
    SampleAccountService& m_service;
    Options m_options;
    SystemClock m_clock;
    SimulatedMail::ElementID m_viewer = 0;
    SimulatedMail::ElementID m_reply = 0;
};

// The sample account's login, saved as the program saves it.
std::shared_ptr<platform::InMemoryKeychain> keychainWithSavedLogin(const Clock& clock)
{
    auto keychain = std::make_shared<platform::InMemoryKeychain>();
    const AccountSessionKeeper::StoredSession record{
        .origin = QUrl(SampleAccountService::baseURL).toString(QUrl::FullyEncoded),
        .session = SampleAccountService::session(clock)};
    keychain->put({KeychainCredentialStore::accountService(), QStringLiteral("api-key")},
                  {.data = json::serialize(record.toJson()), .label = QStringLiteral("Scrivla account")});
    return keychain;
}

} // namespace

int main(int argc, char* argv[])
{
    const Options options = parseOptions(argc, argv);

    choosePreferredDisplayPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scrivla"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(SCRIVLA_VERSION));
    QApplication::setQuitOnLastWindowClosed(Application::applicationShouldTerminateAfterLastWindowClosed());

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, [] { QCoreApplication::quit(); });

    SampleAccountService service;
    SystemClock transportClock;
    const BundleInfo bundle(std::map<QString, QString>{{BundleInfo::scrivlaServiceURLKey, SampleAccountService::baseURL}});

    Application::StartupSteps steps{};
    AppTypography typography(AppTypography::defaultFontFolders());
    steps.registerFonts = [&typography] { typography.registerFonts(); };
    steps.typography = &typography;
    steps.transport = service.transport(transportClock);
    steps.bundle = &bundle;

    std::shared_ptr<SimulatedMail> mail;
    std::unique_ptr<platform::SimulatedMailWindows> mailWindows;
    const auto makeServices = [&mail, &mailWindows, &transportClock, signedIn = options.signedIn] {
        // No sign-in runs here, so the channel never listens.
        auto services = makeLinuxPlatformServices(std::make_shared<platform::LinuxSingleInstanceChannel>(QString()));
        services->keychain = signedIn ? keychainWithSavedLogin(transportClock)
                                      : std::make_shared<platform::InMemoryKeychain>();
        mail = std::dynamic_pointer_cast<SimulatedMail>(services->accessibility);
        mailWindows = SampleMailbox::host(mail, true);
        return services;
    };
    Application application({InstanceLock::defaultFolder(), nullptr}, makeServices, std::move(steps));

    Walker walker(application, mail, mailWindows, service, options);
    TaskHandle walk;
    if (!options.walks.isEmpty()) {
        walk.start([&walker, &service](CancellationToken) -> QCoro::Task<void> {
            int code = 0;
            try {
                auto run = walker.run();
                co_await std::move(run);
                QTextStream(stdout) << "walk: done" << Qt::endl;
            } catch (const Missing& missing) {
                QTextStream errors(stderr);
                errors << "walk: " << missing.what << " did not appear; the service was asked:";
                for (const test::StandInRequest& request : service.service().requests())
                    errors << ' ' << request.method << ' ' << request.target;
                errors << Qt::endl;
                code = 1;
            }
            QCoreApplication::exit(code);
        });
    }
    return application.run();
}
