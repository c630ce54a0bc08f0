/*
 * Sets up the simulated machine and fills its Mail with content for tests. The constructor ties
 * Mail to the world's own clock and pasteboard, so waits, timers, dates and copied text all pass
 * through objects the test can reach. `openReply` and `openInbox` each launch Mail before they add
 * anything to it, then hand back the windows and ids by which a test addresses what was made.
 */
#include "SimulatedMailWorld.h"

namespace scrivla::test {

using platform::RunningApplication;
using platform::SimulatedMail;

SimulatedMailWorld::SimulatedMailWorld()
    : workspace(std::make_shared<platform::InMemoryWorkspace>(
          RunningApplication{100, QStringLiteral("com.corvane.mac"), QStringLiteral("Scrivla"), QStringLiteral("1"),
                             QUrl(), QDateTime::fromSecsSinceEpoch(1'800'000'000)})),
      mail(std::make_shared<SimulatedMail>(workspace))
{
    // These hooks hold the address of this world, so Mail uses the clock of this very object.
    mail->setBlockingHook([this](std::chrono::nanoseconds waited) { clock.block(waited); });
    mail->setCurrentDate([this] { return clock.now(); });
    // `pasteboard` is declared after `mail`, but its default initializer has already run when the
    // constructor body starts.
    mail->setPasteboard(SimulatedMail::PasteboardAccess::of(pasteboard));
    // A Mail kept past the world leaves its gone clock alone when it ends.
    mail->setTimers({[this](std::chrono::nanoseconds delay,
                            std::function<void()> callback) { return clock.startTimer(delay, std::move(callback)); },
                     [this, alive = clock.aliveFlag()](quint64 id) {
                         // The flag is captured on its own and tested before `this` is touched,
                         // because the clock is a member of the world.
                         if (*alive)
                             clock.cancelTimer(id);
                     }});
}

std::optional<QString> SimulatedMailWorld::pasteboardText() const
{
    const auto bytes = pasteboard->data(0, platform::plainTextPasteboardType);
    // Empty text on the pasteboard gives an empty string, not an absent one.
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

SimulatedMail::Message SimulatedMailWorld::sampleMessage()
{
    return SimulatedMail::Message{
        {QStringLiteral("Bob Sender"), QStringLiteral("bob@example.org")},
        {{QStringLiteral("Ann Example"), QStringLiteral("ann@example.com")}},
        {{QStringLiteral("Cleo Copied"), QStringLiteral("cleo@example.net")}},
        QStringLiteral("Quarterly numbers"),
        QStringLiteral("12 May 2026 at 09:30"),
        QStringLiteral("Hi Ann,\n\nCould you send the quarterly numbers by Friday?\n\nThanks,\nBob")};
}

SimulatedMail::ComposeWindow SimulatedMailWorld::openReply()
{
    mail->launch(true);
    return mail->openCompose(SimulatedMail::ComposeSetup::reply(
        sampleMessage(), {QStringLiteral("Ann Example"), QStringLiteral("ann@example.com")}));
}

SimulatedMailWorld::Inbox SimulatedMailWorld::openInbox(const std::vector<SimulatedMail::Message>& messages,
                                                       const std::vector<std::size_t>& selected)
{
    mail->launch(true);
    mail->addAccount({accountID, QStringLiteral("Example"), {QStringLiteral("Ann Example"), QStringLiteral("ann@example.com")}});
    Inbox inbox;
    // The order matters from here: messages need the mailbox id, and the viewer's selection needs
    // the ids of messages already filed.
    inbox.mailbox = mail->addMailbox({QStringLiteral("Inbox"), accountID});
    for (const SimulatedMail::Message& message : messages)
        inbox.messages.push_back(mail->addMessage(inbox.mailbox, message));
    SimulatedMail::ViewerSetup setup{inbox.mailbox, {}};
    // Indexes refer to `messages`, so {2, 0} selects the third and then the first; one past the
    // end makes `at` throw.
    for (const std::size_t index : selected)
        setup.selection.push_back(inbox.messages.at(index));
    inbox.viewer = mail->openViewer(setup);
    return inbox;
}

} // namespace scrivla::test
