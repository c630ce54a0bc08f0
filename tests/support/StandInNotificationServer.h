#pragma once
// The desktop's notification server (org.freedesktop.Notifications) on the
// session bus: answers the server information and each notification with a
// new id, and records the notifications; or, silent, holds every call. It has
// a connection of its own; the calls are taken in on the thread that made it,
// which must serve its event loop meanwhile.

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

namespace scrivla::test {

class StandInNotificationServer {
public:
    // One `Notify` call as the server received it.
    struct Notice {
        QString appName;
        quint32 replaces = 0;
        QString title;
        QString body;
        // Its "image-data" hint as an image; null without one.
        QImage icon;
        bool operator==(const Notice&) const = default;
    };

    StandInNotificationServer();
    ~StandInNotificationServer();
    StandInNotificationServer(const StandInNotificationServer&) = delete;
    StandInNotificationServer& operator=(const StandInNotificationServer&) = delete;

    // False without a session bus.
    bool connected() const;
    // Takes the desktop's name on the bus; whether it worked. The name goes
    // with the server.
    bool takeName();
    // From now on, every call is held unanswered.
    void fallSilent();
    const QList<Notice>& notices() const;
    // The notices one connection sent (its unique name on the bus): the
    // session bus is shared with the suites running beside a test.
    QList<Notice> noticesFrom(const QString& sender) const;
    // The notices with this title, whoever sent them.
    QList<Notice> noticesTitled(const QString& title) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace scrivla::test
