/*
 * Drives PolkitOwnerAuthentication against a fake polkit authority, using two session-bus
 * connections in one process: one owns polkit's name, the other belongs to the code under test.
 * Each CheckAuthorization call lands in handleMessage, which records it and normally leaves it
 * unanswered until the test calls answer(); an unregistered action or a cancellation is answered
 * with an error from there instead. The tests wait by running the event loop, so both sides can
 * make progress meanwhile. Object and bus name have to be registered before an attempt starts,
 * which the fixture sees to.
 */
#include "Platform/OwnerAuthentication/PolkitOwnerAuthentication.h"

#include "tests/support/TestHelpers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

using Details = QMap<QString, QString>;

// polkit's authority on the session bus: it records each check and holds its
// reply until the test answers it.
class StandInAuthority final : public QDBusVirtualObject {
public:
    // The message is kept along with the decoded arguments because a late reply can only be built
    // from the call it answers.
    struct Check {
        QDBusMessage message;
        QString subjectKind;
        QString subjectName;
        QString action;
        quint32 flags = 0;
        QString cancellationId;
    };

    explicit StandInAuthority(QDBusConnection connection) : m_connection(std::move(connection)) {}

    std::vector<Check> checks;
    QStringList cancels;
    QStringList registeredActions{QString::fromLatin1(PolkitOwnerAuthentication::unlockKnowledgeAction)};

    QString introspect(const QString&) const override { return {}; }

    // Returning true tells QtDBus that the call was dealt with here; false leaves it unhandled, as
    // happens for other members or a wrong number of arguments.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        const QList<QVariant> arguments = message.arguments();
        if (message.member() == u"CheckAuthorization"_s && arguments.size() == 5) {
            Check check;
            check.message = message;
            // The subject is a D-Bus structure of a kind and a map of details, which arrives
            // undecoded and has to be read in exactly that order between beginStructure and
            // endStructure.
            const QDBusArgument subject = arguments[0].value<QDBusArgument>();
            QVariantMap details;
            subject.beginStructure();
            subject >> check.subjectKind >> details;
            subject.endStructure();
            check.subjectName = details.value(u"name"_s).toString();
            check.action = arguments[1].toString();
            check.flags = arguments[3].toUInt();
            check.cancellationId = arguments[4].toString();
            // Marks the reply as coming later, so that answer() can still send it after this
            // handler has returned.
            message.setDelayedReply(true);
            // An unregistered action fails at once, yet the check is still recorded below and
            // counts towards waitForCheck.
            if (!registeredActions.contains(check.action))
                m_connection.send(message.createErrorReply(u"org.freedesktop.PolicyKit1.Error.Failed"_s,
                                                           u"Action %1 is not registered"_s.arg(check.action)));
            checks.push_back(check);
            return true;
        }
        if (message.member() == u"CancelCheckAuthorization"_s && arguments.size() == 1) {
            cancels.append(arguments[0].toString());
            m_connection.send(message.createReply());
            // Answered checks stay in the list, so only the cancellation id singles out the
            // pending one. The cancel call gets its own reply first, then the held check fails
            // with Cancelled.
            for (const Check& check : checks)
                if (check.cancellationId == arguments[0].toString())
                    m_connection.send(check.message.createErrorReply(u"org.freedesktop.PolicyKit1.Error.Cancelled"_s,
                                                                     u"Authorization request was cancelled"_s));
            return true;
        }
        return false;
    }

    // Sends the held reply as one structure: authorized, a second flag that is false here in every
    // case, and the details. Tests vary the first and the last to produce each outcome.
    void answer(const Check& check, bool authorized, const Details& details = {})
    {
        QDBusArgument result;
        result.beginStructure();
        result << authorized << false << details;
        result.endStructure();
        QDBusMessage reply = check.message.createReply();
        reply << QVariant::fromValue(result);
        m_connection.send(reply);
    }

private:
    QDBusConnection m_connection;
};

class DBusNamePolkitAuthorityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!client.isConnected() || !service.isConnected())
            GTEST_SKIP() << "no session bus";
        // Gives the string map a D-Bus signature before messages carry it.
        qDBusRegisterMetaType<Details>();
        ASSERT_TRUE(service.registerVirtualObject(u"/org/freedesktop/PolicyKit1/Authority"_s, &authority));
        ASSERT_TRUE(service.registerService(u"org.freedesktop.PolicyKit1"_s));
    }

    // The connections are dropped by name because connectToBus returns an existing connection of
    // the same name, and the next test would otherwise inherit this one's.
    void TearDown() override
    {
        service.unregisterService(u"org.freedesktop.PolicyKit1"_s);
        service.unregisterObject(u"/org/freedesktop/PolicyKit1/Authority"_s);
        QDBusConnection::disconnectFromBus(u"polkit-stand-in"_s);
        QDBusConnection::disconnectFromBus(u"polkit-client"_s);
    }

    // The code the attempt failed with, or none when it answered true.
    std::optional<int> outcome(test::StartedTask<bool>& task)
    {
        EXPECT_TRUE(QTest::qWaitFor([&task] { return task.done(); }, 10'000));
        try {
            EXPECT_TRUE(task.get());
        } catch (const OwnerAuthenticationError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    // Counts from 1 over all checks since the fixture was built: waitForCheck(2) returns
    // checks[1]. After 10 s without enough checks the test is marked failed and an empty Check
    // comes back, which avoids reading past the end.
    StandInAuthority::Check waitForCheck(std::size_t count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return authority.checks.size() >= count; }, 10'000));
        return authority.checks.size() >= count ? authority.checks[count - 1] : StandInAuthority::Check{};
    }

    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"polkit-stand-in"_s);
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"polkit-client"_s);
    // Declared after the connections, since members are initialised in order and these two are
    // built from them.
    StandInAuthority authority{service};
    PolkitOwnerAuthentication authentication{client};
};

} // namespace

TEST_F(DBusNamePolkitAuthorityTest, AnAuthorizedCheckOfThisConnection)
{
    test::StartedTask<bool> task(authentication.authenticate(u"reason"_s));
    const StandInAuthority::Check check = waitForCheck(1);
    EXPECT_EQ(check.subjectKind, u"system-bus-name"_s);
    EXPECT_EQ(check.subjectName, client.baseService());
    EXPECT_EQ(check.action, u"com.corvane.mac.unlock-knowledge"_s);
    EXPECT_EQ(check.flags, 1u);
    EXPECT_FALSE(check.cancellationId.isEmpty());
    // With the reply still held the attempt has to be pending, which shows that its result comes
    // from the authority's answer.
    EXPECT_FALSE(task.done());
    authority.answer(check, true);
    EXPECT_EQ(outcome(task), std::nullopt);
}

TEST_F(DBusNamePolkitAuthorityTest, RefusalsMapToTheirCodes)
{
    struct Case {
        Details details;
        int code;
    };
    const Case cases[] = {{{{u"polkit.dismissed"_s, u"true"_s}}, OwnerAuthenticationError::userCancel},
                          {{}, OwnerAuthenticationError::failed},
                          {{{u"polkit.retains_authorization_after_challenge"_s, u"1"_s}}, OwnerAuthenticationError::failed}};
    std::size_t count = 0;
    // Checks pile up across the rounds, so the count grows with them: the second case waits for
    // two checks and answers checks[1].
    for (const Case& c : cases) {
        test::StartedTask<bool> task(authentication.authenticate(u"reason"_s));
        authority.answer(waitForCheck(++count), false, c.details);
        EXPECT_EQ(outcome(task), c.code);
    }
}

TEST_F(DBusNamePolkitAuthorityTest, CancelNamesTheAttemptsCancellationId)
{
    test::StartedTask<bool> first(authentication.authenticate(u"reason"_s));
    const QString firstId = waitForCheck(1).cancellationId;
    // The first attempt is finished before the second starts, so cancel() has just one attempt to
    // name.
    authority.answer(authority.checks[0], true);
    EXPECT_EQ(outcome(first), std::nullopt);

    test::StartedTask<bool> second(authentication.authenticate(u"reason"_s));
    const QString secondId = waitForCheck(2).cancellationId;
    EXPECT_NE(secondId, firstId);
    authentication.cancel();
    EXPECT_EQ(outcome(second), OwnerAuthenticationError::appCancel);
    EXPECT_EQ(authority.cancels, QStringList{secondId});
}

TEST_F(DBusNamePolkitAuthorityTest, WithoutTheActionOrTheAuthorityItCannotBeEvaluated)
{
    authority.registeredActions.clear();
    test::StartedTask<bool> unregistered(authentication.authenticate(u"reason"_s));
    EXPECT_EQ(outcome(unregistered), OwnerAuthenticationError::notInteractive);

    // Here the name itself leaves the bus, so the call finds no receiver, whereas above the
    // authority did answer, with an error.
    service.unregisterService(u"org.freedesktop.PolicyKit1"_s);
    test::StartedTask<bool> unreachable(authentication.authenticate(u"reason"_s));
    EXPECT_EQ(outcome(unreachable), OwnerAuthenticationError::notInteractive);
}
