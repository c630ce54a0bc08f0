/*
 * Sends drag and drop events to a plain widget and checks what the DocumentFileDropTarget on it
 * accepts, hands on and highlights. The fixture's callback records each list of URLs in calls and
 * returns answer, so a test sets the verdict beforehand and reads the record afterwards. A
 * simulated drag starts with enter(), which fills the mime data that drop() sends again, so
 * enter() has to come before drop().
 */
#include "Scrivla/Library/DocumentFileDropTarget.h"

#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class DropTargetTest : public ::testing::Test {
protected:
    DropTargetTest()
    {
        view.resize(300, 160);
        // Records before it answers, so a refused drop leaves an entry in calls too.
        target = new DocumentFileDropTarget(&view, 16, [this](const QList<QUrl>& urls) {
            calls.append(urls);
            return answer;
        });
        // A child widget counts as visible only while its ancestors are shown; without this,
        // highlighted() could not become true.
        view.show();
        test::processEvents();
    }

    // Whether the drag was offered a drop.
    bool enter(const QList<QUrl>& urls)
    {
        data.setUrls(urls);
        // The event keeps a pointer to the mime data, not a copy, which is why data is a member
        // that outlives the call.
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }

    void leave()
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(&view, &event);
    }

    // Whether the drop was taken.
    bool drop()
    {
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }

    bool highlighted() const { return target->highlight()->isVisible(); }

    QWidget view;
    QMimeData data;
    DocumentFileDropTarget* target;
    QList<QList<QUrl>> calls;
    bool answer = true;
    const QList<QUrl> three = {QUrl::fromLocalFile(u"/tmp/a.pdf"_s), QUrl::fromLocalFile(u"/tmp/b.txt"_s),
                               QUrl::fromLocalFile(u"/tmp/c.png"_s)};
};

} // namespace

TEST_F(DropTargetTest, ADisabledTargetRefusesWithoutAskingOrHighlighting)
{
    target->setEnabled(false);
    EXPECT_TRUE(enter(three)) << "the drag is followed, the drop is what is refused";
    EXPECT_TRUE(target->isTargeted()) << "the drag is followed whatever enabled says";
    EXPECT_FALSE(highlighted());
    // answer is still true here, so the refusal comes from the target itself.
    EXPECT_FALSE(drop());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(target->isTargeted());
}

TEST_F(DropTargetTest, TheHighlightFollowsTheDragAndEnabled)
{
    EXPECT_TRUE(enter(three));
    EXPECT_TRUE(highlighted());
    EXPECT_EQ(target->highlight()->geometry(), view.rect());
    // The drag stays followed while the target is disabled, so enabling it again brings the
    // highlight back without a second enter event.
    target->setEnabled(false);
    EXPECT_FALSE(highlighted()) << "a change of enabled shows at once";
    target->setEnabled(true);
    EXPECT_TRUE(highlighted());
    leave();
    EXPECT_FALSE(target->isTargeted());
    EXPECT_FALSE(highlighted());

    // Text without URLs is no drag of ours.
    QMimeData text;
    text.setText(u"words"_s);
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_FALSE(highlighted());
}

// The highlight hides what lies under it: the target's own texts do not show
// through its label.
TEST_F(DropTargetTest, TheHighlightCoversTheTargetsTexts)
{
    auto* label = new QLabel(u"Drop documents here"_s, &view);
    label->setGeometry(view.rect());
    label->setAlignment(Qt::AlignCenter);
    label->show();
    // An assertion, because without the highlight the comparison below would only look at the bare
    // label.
    ASSERT_TRUE(enter(three));
    test::processEvents();
    // Taken with the highlight up. The label's text changes afterwards, so equal pixels mean that
    // nothing of it shows through.
    const QImage covering = view.grab().toImage();
    label->setText(u"Something else entirely, longer than before"_s);
    test::processEvents();
    EXPECT_EQ(view.grab().toImage(), covering);
}

TEST_F(DropTargetTest, EveryURLGoesToAcceptInOneCall)
{
    const QUrl web(u"https://example.org/report.pdf"_s);
    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool answer;
    };
    const Case cases[] = {
        {"three files", three, true},
        {"a web address reaches accept", {web}, true},
        {"refused by accept", three, false},
    };
    for (const Case& c : cases) {
        // The cases share one fixture; without this the second case would compare against two
        // recorded lists.
        calls.clear();
        answer = c.answer;
        ASSERT_TRUE(enter(c.urls)) << c.name;
        EXPECT_EQ(drop(), c.answer) << c.name;
        // One list holding all the URLs: three files give one call with three, not three calls
        // with one each.
        EXPECT_EQ(calls, QList<QList<QUrl>>{c.urls}) << c.name;
        EXPECT_FALSE(highlighted()) << c.name << ": gone after the drop";
        EXPECT_FALSE(target->isTargeted()) << c.name;
    }
}
