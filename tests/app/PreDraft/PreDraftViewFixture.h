/*
 * Builds pre-draft pages over fakes that the fixture itself owns: a test fills the store or the
 * account, calls `make()` and drives the view it gets back. SetUp pins the default locale and the
 * clock before a page exists, so times and ages come out the same on each run. The static helpers
 * make states and replies that fit that clock. TearDown takes the page down while the objects it
 * was built over are still there.
 */
#pragma once
// The Pre-Drafts page over the in-memory store and account: a signed-in
// cloud user, en_US, a test clock at 10:02 local time today. `make()` builds
// the page anew; the callbacks count their calls.

#include "FakeInboxPreDraftSource.h"

#include "Scrivla/PreDraft/InboxPreDraftView.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Clock.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace scrivla::test {

class PreDraftViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
        clock.setNow(at(10, 2));
    }
    void TearDown() override
    {
        // The page goes first, then queued events run, and only then does the former locale
        // return. With the last two steps swapped, that queued work would run under the machine's
        // own locale.
        view.reset();
        QApplication::processEvents();
        m_locale.reset();
    }

    // Today at `hour`:`minute` in the system zone.
    static QDateTime at(int hour, int minute)
    {
        // The day is fixed, so results don't depend on when the tests run; only the zone comes
        // from the machine.
        return QDateTime(QDate(2026, 12, 14), QTime(hour, minute), QTimeZone::systemTimeZone());
    }

    InboxPreDraftView& make()
    {
        // Emptied before the new page is built, because a plain assignment would construct the
        // second page while the first still exists over the same store. A reference from an
        // earlier `make()` dangles from here on.
        view.reset();
        view = std::make_unique<InboxPreDraftView>(
            store, ai,
            InboxPreDraftView::Callbacks{.openAccount = [this] { ++accountOpened; },
                                         .openPermissions = [this] { ++permissionsOpened; },
                                         .openMail = [this] { ++mailOpened; }},
            InboxPreDraftView::Services{.typography = typography, .clock = clock, .workspace = nullptr});
        view->resize(720, 900);
        // As in the settings window: dark.
        view->setPalette(VelmTheme::darkPalette());
        view->setAutoFillBackground(true);
        return *view;
    }

    // A loaded state with the given accounts chosen.
    static InboxPreDraftState stateWith(QSet<QString> accounts, bool enabled = false)
    {
        InboxPreDraftState state(QString(64, u'a'));
        state.accountIDs = std::move(accounts);
        state.enabled = enabled;
        return state;
    }

    static InboxPreDraft reply(const QString& sender, std::optional<PreDraftStatus> status, int minutesAgo = 5)
    {
        InboxPreDraft reply;
        // The id is new for each reply, while account and message id are the same, so two replies
        // from here differ by `id` even with equal arguments.
        reply.id = QUuid::createUuid();
        reply.accountID = QStringLiteral("ann");
        reply.messageID = 7;
        reply.sender = sender;
        reply.subject = QStringLiteral("About ") + sender;
        reply.suggestions = {DraftSuggestion{DraftSuggestion::naturalLabel, QStringLiteral("Natural text")},
                             DraftSuggestion{DraftSuggestion::alternativeLabel, QStringLiteral("Alternative text")}};
        // Counted from the time SetUp gives the clock, not from the clock itself: the default 5
        // gives 09:57, also after a test has moved the clock.
        reply.createdAt = at(10, 2).addSecs(-60 * minutesAgo);
        reply.status = status;
        return reply;
    }

    FakeInboxPreDraftSource store;
    FakeAccountSource ai;
    TestClock clock;
    AppTypography typography{{}};
    // Declared after the store, account, clock and typography, so it is destroyed before them even
    // without the reset in TearDown.
    std::unique_ptr<InboxPreDraftView> view;
    int accountOpened = 0;
    int permissionsOpened = 0;
    int mailOpened = 0;

private:
    std::optional<ScopedDefaultLocale> m_locale;
};

} // namespace scrivla::test
