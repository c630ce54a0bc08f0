/*
 * Checks the form model without any page: its defaults, the two ways a message leaves it and the
 * exact texts it builds. A copy goes to an in-memory pasteboard and a draft goes as a mailto URL
 * to an in-memory workspace, and both report through the error and the notice. In the sequences
 * tested, a success clears the error and sets the notice, while a failure sets the error and
 * leaves the notice alone. The fixture can make either route refuse.
 */
#include "Scrivla/Settings/FeedbackFormModel.h"

#include "Platform/Pasteboard/InMemoryPasteboard.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "ScrivlaCore/Support/AppVersion.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString support = u"help@scrivla.example"_s;

class FeedbackFormModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        workspace.setURLHandler(u"mailto"_s, [this](const QUrl&) { return mailAccepts; });
    }

    // The spaces around the subject are there on purpose: the copied text must have them trimmed,
    // while the field itself keeps them.
    void fillValid()
    {
        model.setEmail(u"ada@example.com"_s);
        model.setSubject(u"  Hello  "_s);
        model.setMessage(u"Thanks for the app."_s);
    }

    // Returns nothing both for an empty pasteboard and for a first item without plain text, which
    // keeps "nothing there" apart from an empty string.
    std::optional<QString> pasteboardText() const
    {
        if (pasteboard.items().empty())
            return std::nullopt;
        const auto data = pasteboard.data(0, platform::plainTextPasteboardType);
        return data ? std::optional(QString::fromUtf8(*data)) : std::nullopt;
    }

    platform::InMemoryWorkspace workspace{platform::RunningApplication{
        .processIdentifier = 4242, .bundleIdentifier = u"com.corvane.mac"_s, .localizedName = u"Scrivla"_s,
        .bundleVersion = std::nullopt, .bundleURL = {}, .launchDate = std::nullopt}};
    platform::InMemoryPasteboard pasteboard;
    bool mailAccepts = true;
    // Declared last because it is built from the workspace and the pasteboard above it.
    FeedbackFormModel model{workspace, pasteboard, support, [] { return u"6.1"_s; }};
};

TEST_F(FeedbackFormModelTest, ANewFormHasItsDefaults)
{
    EXPECT_EQ(model.topic(), FeedbackTopic::feedback);
    EXPECT_TRUE(model.name().isEmpty() && model.email().isEmpty() && model.subject().isEmpty());
    EXPECT_TRUE(model.includeAppInfo());
    EXPECT_FALSE(model.error());
    EXPECT_FALSE(model.notice());
    // The line carries three numbers: a missing one becomes 0, so "6.1" gives 6.1.0 and an empty
    // release gives 0.0.0, and whatever follows the third, such as "-18-amd64", is dropped.
    EXPECT_EQ(FeedbackFormModel::systemLine(u"6.1"_s), u"Linux 6.1.0"_s);
    EXPECT_EQ(FeedbackFormModel::systemLine(u"6.1.0-18-amd64"_s), u"Linux 6.1.0"_s);
    EXPECT_EQ(FeedbackFormModel::systemLine(u""_s), u"Linux 0.0.0"_s);
}

TEST_F(FeedbackFormModelTest, OutcomesOfTheTwoRoutes)
{
    // A validation error leaves the pasteboard untouched.
    pasteboard.setString(u"the user's own"_s);
    model.copyMessage();
    EXPECT_EQ(model.error(), u"Enter a valid email address so we can reply."_s);
    EXPECT_FALSE(model.notice());
    EXPECT_EQ(pasteboardText(), u"the user's own"_s);

    fillValid();
    model.copyMessage();
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.notice(), u"Copied. You can paste this into an email to help@scrivla.example."_s);

    // A refused draft after a successful copy shows both lines.
    mailAccepts = false;
    model.openEmailDraft();
    EXPECT_EQ(model.error(),
              u"Your email app couldn’t open the draft. Copy your message and email help@scrivla.example."_s);
    EXPECT_EQ(model.notice(), u"Copied. You can paste this into an email to help@scrivla.example."_s);

    mailAccepts = true;
    // Once the draft opens, the error of the refused attempt goes and the copy's notice is
    // replaced by the draft's.
    model.openEmailDraft();
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.notice(), FeedbackFormModel::draftOpenedNotice);
    ASSERT_FALSE(workspace.openedURLs().empty());
    EXPECT_TRUE(workspace.openedURLs().back().toString().startsWith(u"mailto:help@scrivla.example?subject="_s));

    // A refused copy: its own message; the notice stays; nothing written.
    pasteboard.setStringAccepted(false);
    // The fields are still valid, so the failure comes from the pasteboard and not from
    // validation.
    model.copyMessage();
    EXPECT_EQ(model.error(), FeedbackFormModel::copyFailedMessage);
    EXPECT_EQ(model.notice(), FeedbackFormModel::draftOpenedNotice);
}

TEST_F(FeedbackFormModelTest, TheCopiedTextIsExactAndRepeatable)
{
    fillValid();
    // Without the app details the text ends with the message, so the whole of it can be compared.
    model.setIncludeAppInfo(false);
    model.copyMessage();
    const QString expected = u"To: help@scrivla.example\nSubject: Scrivla · Feedback: Hello\n\n"
                             u"Topic: Feedback\nReply to: ada@example.com\n\nThanks for the app."_s;
    EXPECT_EQ(pasteboardText(), expected);
    // The second copy must match the first. Were the trimmed or prefixed subject written back into
    // the form, the prefix would pile up.
    model.copyMessage();
    EXPECT_EQ(pasteboardText(), expected);
    EXPECT_EQ(model.subject(), u"  Hello  "_s) << "fields are never changed";

    model.setIncludeAppInfo(true);
    // The product line is asked for at run time, so the expectation holds for any app version.
    EXPECT_TRUE(model.feedbackMessage().body().endsWith(u"\n\n—\n"_s + appProductVersionLabel() + u"\nLinux 6.1.0"_s));
}

TEST_F(FeedbackFormModelTest, TheTextsNameTheSupportAddressOnlyWhenThereIsOne)
{
    struct Case {
        QString address;
        QString notice;
        QString copiedStart;
        QString draftError;
    };
    // Without an address no draft can be addressed: no URL is opened.
    const Case cases[] = {
        {QString(), u"Copied. You can paste this into an email."_s, u"Subject: Scrivla · Feedback: Hi\n\n"_s,
         u"The contact address could not be opened. Copy your message and send it by email."_s},
        {support, u"Copied. You can paste this into an email to help@scrivla.example."_s,
         u"To: help@scrivla.example\nSubject: Scrivla · Feedback: Hi\n\n"_s,
         u"Your email app couldn’t open the draft. Copy your message and email help@scrivla.example."_s},
    };
    // Mail refuses in both cases, but the first one does not get that far: with no address the
    // draft fails before a URL is opened.
    mailAccepts = false;
    for (const Case& c : cases) {
        // Each case has its own model, while the workspace and the pasteboard are shared.
        FeedbackFormModel form(workspace, pasteboard, c.address, [] { return u"6.1"_s; });
        form.setEmail(u"ada@example.com"_s);
        form.setSubject(u"Hi"_s);
        form.setMessage(u"Text"_s);
        form.copyMessage();
        EXPECT_EQ(form.notice(), c.notice);
        EXPECT_TRUE(pasteboardText().value_or(QString()).startsWith(c.copiedStart)) << c.address.toStdString();
        form.openEmailDraft();
        EXPECT_EQ(form.error(), c.draftError);
        // The opened URLs pile up in the shared workspace, so the case without an address has to
        // run first. After the other case the list would no longer be empty.
        EXPECT_EQ(workspace.openedURLs().empty(), c.address.isEmpty());
    }
}

} // namespace
