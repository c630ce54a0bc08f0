#include "Scrivla/ReplyPanel/MailReplyWindow.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QSignalSpy>

using namespace scrivla;
using scrivla::test::processEvents;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(MailReplyWindow, IsAFramelessFloatingToolWindowKeptAcrossCloses)
{
    QPointer<MailReplyWindow> window = new MailReplyWindow;
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window->windowTitle(), u"Scrivla · Quick reply"_s);
    EXPECT_EQ(window->minimumSize(), QSize(440, 180));
    EXPECT_FALSE(window->isVisible());

    QSignalSpy closing(window.data(), &MailReplyWindow::closing);
    window->show();
    processEvents();
    window->close();
    processEvents();
    EXPECT_EQ(closing.size(), 1);
    ASSERT_FALSE(window.isNull());
    window->show();
    window->close();
    EXPECT_EQ(closing.size(), 2);
    delete window.data();
}

TEST(MailReplyWindow, FindsTheOpenSheetOfItsContent)
{
    MailReplyWindow window;
    auto* content = new QWidget;
    window.setContent(content);
    window.show();
    EXPECT_EQ(window.attachedSheet(), nullptr);
    auto* sheet = new QDialog(content);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    EXPECT_EQ(window.attachedSheet(), sheet);
    sheet->hide();
    EXPECT_EQ(window.attachedSheet(), nullptr);
}

} // namespace
