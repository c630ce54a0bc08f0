#pragma once
// The program's own updater on Linux. It never downloads or runs code: it
// tells the user of a newer version and opens its download page.
//
// The feed is ours. At the feed URL (HTTPS only) lies a small XML document
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <update>
//     <version>1.4.0</version>
//     <page>https://<the feed's host>/downloads/scrivla-1.4.0</page>
//   </update>
//
// and at the feed URL + ".sig" its detached Ed25519 signature over the exact
// bytes of that document, as standard Base64 text (64 bytes). The signature
// is checked with the build's 32-byte public key before anything in the
// document is read. Both come from the feed's own origin: a redirect to
// another origin is refused. The page must be an https page of the feed's
// host.
//
// `canCheck` is false before `start()` and while a check runs. Automatic
// checks are the updater's own setting, off until the user turns them on;
// while on, it checks at most once a day and tells the user only of a newer
// version. The last check is the end of the last cycle, whatever its outcome.

#include "Platform/Updates/UpdatePrompt.h"
#include "Platform/Updates/Updates.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace scrivla::platform {

class Workspace;

struct LinuxUpdaterConfiguration {
    QUrl feed;
    // The raw 32-byte Ed25519 public key.
    QByteArray publicKey;
    // This build's version ("1.2.0").
    QString currentVersion;
    // The TLS settings of the feed's requests; the system's when absent.
    std::optional<QSslConfiguration> ssl;
};

class LinuxUpdater final : public Updater {
    Q_OBJECT

public:
    enum class Failure { unreachable, unverified, unusable };
    static QString message(Failure failure);
    static constexpr qsizetype maximumFeedBytes = 64 * 1024;
    static constexpr auto checkInterval = std::chrono::hours(24);

    using Now = std::function<QDateTime()>;

    LinuxUpdater(LinuxUpdaterConfiguration configuration, UpdaterDelegate& delegate,
                 std::shared_ptr<UpdaterSettings> settings, std::shared_ptr<Workspace> workspace,
                 std::shared_ptr<UpdatePrompt> prompt, Now now);
    ~LinuxUpdater() override;

    void setAutomaticallyChecksForUpdates(bool on) override;
    std::optional<QString> start() override;
    void checkForUpdates() override;

    // Whether `signature` is `publicKey`'s Ed25519 signature of `bytes`.
    static bool verify(const QByteArray& bytes, const QByteArray& signature, const QByteArray& publicKey);

private:
    struct Offer {
        QString version;
        QUrl page;
    };
    void checkIfDue();
    void runCheck(bool askedByUser);
    QNetworkReply* fetch(const QUrl& url, qsizetype limit);
    void received(bool askedByUser, const QByteArray& feed, const QByteArray& signature);
    std::optional<Offer> readFeed(const QByteArray& feed) const;
    void fail(bool askedByUser, Failure failure);
    void endCycle();

    LinuxUpdaterConfiguration m_configuration;
    UpdaterDelegate* m_delegate;
    std::shared_ptr<UpdaterSettings> m_settings;
    std::shared_ptr<Workspace> m_workspace;
    std::shared_ptr<UpdatePrompt> m_prompt;
    Now m_now;
    bool m_started = false;
    bool m_checking = false;
    QNetworkAccessManager* m_network;
    QTimer m_dailyCheck;
};

class LinuxUpdateFramework final : public UpdateFramework {
public:
    LinuxUpdateFramework(LinuxUpdaterConfiguration configuration, std::shared_ptr<UpdaterSettings> settings,
                         std::shared_ptr<Workspace> workspace, std::shared_ptr<UpdatePrompt> prompt);
    std::unique_ptr<Updater> makeUpdater(UpdaterDelegate& delegate) override;

private:
    LinuxUpdaterConfiguration m_configuration;
    std::shared_ptr<UpdaterSettings> m_settings;
    std::shared_ptr<Workspace> m_workspace;
    std::shared_ptr<UpdatePrompt> m_prompt;
};

} // namespace scrivla::platform
