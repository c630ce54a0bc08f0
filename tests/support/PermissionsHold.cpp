/*
 * Lets tests that depend on file permissions run under root too. Where permissionsHold() is false,
 * a test calls rerunWherePermissionsHold(), which starts the same program again with one
 * environment variable set and a filter for that test alone. In the child,
 * giveUpPermissionOverrideWhenAsked() sees the variable and drops the capabilities for good.
 * runWithoutOwnersRights() is the lighter way: one call, on a thread that lowers its own rights.
 */
#include "PermissionsHold.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace scrivla::test {

namespace {

constexpr const char* askedVariable = "SCRIVLA_TEST_PERMISSIONS_HOLD";
// All in the first word of the capability sets. Changing the mode of another
// user's file or folder is an override too: a person's account cannot.
constexpr __u32 overrides = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER);

// Version 3 of the call splits a set over two 32-bit words, hence the array; the 0 in the header
// means the calling thread.
struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

// The calling thread's sets (a thread starts with its maker's).
bool read(Capabilities& sets)
{
    return ::syscall(SYS_capget, &sets.header, sets.data) == 0;
}

} // namespace

bool permissionsHold()
{
    Capabilities sets;
    // A failed read counts as "does not hold", so the caller takes the child process instead of
    // relying on an unknown state.
    return read(sets) && (sets.data[0].effective & overrides) == 0;
}

void giveUpPermissionOverrideWhenAsked()
{
    if (qEnvironmentVariableIsEmpty(askedVariable))
        return;
    Capabilities sets;
    bool given = read(sets);
    if (given) {
        // The permitted set is cleared too, since a capability left there could be raised into the
        // effective set again.
        sets.data[0].effective &= ~overrides;
        sets.data[0].permitted &= ~overrides;
        sets.data[0].inheritable &= ~overrides;
        given = ::syscall(SYS_capset, &sets.header, sets.data) == 0;
    }
    if (!given) {
        std::fprintf(stderr, "The override of file permissions could not be given up: %s\n", std::strerror(errno));
        std::exit(EXIT_FAILURE);
    }
}

bool runWithoutOwnersRights(const std::function<void()>& call)
{
    bool given = false;
    std::thread([&] {
        Capabilities sets;
        given = read(sets);
        if (given) {
            // Clearing the effective set is enough here, as the kernel checks that one; the change
            // ends with the thread.
            sets.data[0].effective &= ~(overrides | (1U << CAP_FOWNER));
            given = ::syscall(SYS_capset, &sets.header, sets.data) == 0;
        }
        if (given)
            call();
    }).join();
    return given;
}

void rerunWherePermissionsHold()
{
    // The variable is already set in the child, so failing here keeps it from starting a child of
    // its own, and so on without end.
    if (!qEnvironmentVariableIsEmpty(askedVariable)) {
        ADD_FAILURE() << "the child process still overrides file permissions";
        return;
    }
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QStringLiteral("%1.%2").arg(QString::fromUtf8(test.test_suite_name()),
                                                     QString::fromUtf8(test.name()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(askedVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
    // A child that never ends is a failure of its own, not a hung suite.
    if (!child.waitForFinished(5 * 60 * 1000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the child process where permissions hold did not end:\n"
                      << child.readAll().toStdString();
        return;
    }
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    // Exit code 0 is not enough by itself: a skipped test gives it too, hence the check of the
    // text below.
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Ran, and was not skipped.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.") && !output.contains("[  SKIPPED ]")) << output.toStdString();
}

} // namespace scrivla::test
