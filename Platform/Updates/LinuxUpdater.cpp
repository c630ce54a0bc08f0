/*
 * Looks for a newer version by fetching a feed and its detached signature, and offers the feed's
 * page through the prompt. start checks the configuration and sets the timer going; the timer and
 * checkForUpdates both lead to runCheck, which hands the two answers to received. There the
 * signature is verified before the feed is parsed. Every outcome passes through endCycle, which
 * records the time and permits the next check, and only one check runs at a time. Whether the user
 * asked decides if a failure or an up-to-date result is shown or passes silently.
 */
#include "LinuxUpdater.h"

#include "Platform/Workspace/Workspace.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>
#include <QXmlStreamReader>

#include <openssl/evp.h>

namespace scrivla::platform {

namespace {

// The signature travels as base64, in which 64 bytes take 88 characters, so this leaves ample room
// for surrounding whitespace.
constexpr qsizetype maximumSignatureBytes = 1024;
// Ed25519 signatures and public keys have these fixed sizes.
constexpr qsizetype signatureLength = 64;
constexpr qsizetype publicKeyLength = 32;
constexpr auto requestTimeout = std::chrono::seconds(30);
// How often the timer asks whether a check is due, not how often one runs; checkInterval sets
// that. A check may thus start up to about an hour after it falls due.
constexpr auto dueCheckInterval = std::chrono::hours(1);

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    // A missing port counts as 443, so an address without one matches the same host on 443 but not
    // on 8443.
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}

std::optional<QVersionNumber> versionFrom(const QString& text)
{
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &end);
    // Parsing stops at the first character that does not fit, so the whole text must have been
    // used: "1.2.3" ends at 5 of 5 and passes, "1.2b" ends at 3 of 4 and does not.
    if (version.isNull() || end != text.size())
        return std::nullopt;
    return version;
}

} // namespace

QString LinuxUpdater::message(Failure failure)
{
    switch (failure) {
    case Failure::unreachable:
        return QStringLiteral("The update server could not be reached. Check your connection and try again.");
    case Failure::unverified:
        return QStringLiteral("The update information could not be verified, so it was not used.");
    case Failure::unusable:
        return QStringLiteral("The update information could not be read.");
    }
    return {};
}

LinuxUpdater::LinuxUpdater(LinuxUpdaterConfiguration configuration, UpdaterDelegate& delegate,
                           std::shared_ptr<UpdaterSettings> settings, std::shared_ptr<Workspace> workspace,
                           std::shared_ptr<UpdatePrompt> prompt, Now now)
    : m_configuration(std::move(configuration)), m_delegate(&delegate), m_settings(std::move(settings)),
      m_workspace(std::move(workspace)), m_prompt(std::move(prompt)), m_now(std::move(now)),
      m_network(new QNetworkAccessManager(this))
{
    // Without a stored choice automatic checks stay off.
    setAutomaticChecks(m_settings->automaticChecks().value_or(false));
    // Restoring the last date keeps a restart from causing an early check.
    setLastCheck(m_settings->lastCheck());
    m_dailyCheck.setInterval(dueCheckInterval);
    connect(&m_dailyCheck, &QTimer::timeout, this, &LinuxUpdater::checkIfDue);
}

LinuxUpdater::~LinuxUpdater() = default;

void LinuxUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    m_settings->setAutomaticChecks(on);
    setAutomaticChecks(on);
    // Switching on checks at once if one is due; before start it does nothing.
    checkIfDue();
}

std::optional<QString> LinuxUpdater::start()
{
    // A repeated call succeeds without starting anything again.
    if (m_started)
        return std::nullopt;
    const QUrl& feed = m_configuration.feed;
    if (!feed.isValid() || feed.scheme() != QStringLiteral("https") || feed.host().isEmpty())
        return QStringLiteral("The update feed is not an https address.");
    if (m_configuration.publicKey.size() != publicKeyLength)
        return QStringLiteral("The update signing key is not a 32-byte Ed25519 key.");
    // Set only after the feed and key pass, so a failed start leaves the updater idle and can be
    // tried again.
    m_started = true;
    setCanCheck(true);
    m_dailyCheck.start();
    // Runs from the event loop, after the caller of start has its result.
    QTimer::singleShot(0, this, &LinuxUpdater::checkIfDue);
    return std::nullopt;
}

void LinuxUpdater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    runCheck(true);
}

void LinuxUpdater::checkIfDue()
{
    if (!m_started || m_checking || !automaticallyChecksForUpdates())
        return;
    const std::optional<QDateTime> last = lastUpdateCheckDate();
    const auto day = std::chrono::duration_cast<std::chrono::milliseconds>(checkInterval).count();
    // Without a last date a check is due immediately. The comparison is strict, so the exact
    // moment the interval ends counts as due.
    if (last && m_now() < last->addMSecs(day))
        return;
    runCheck(false);
}

QNetworkReply* LinuxUpdater::fetch(const QUrl& url, qsizetype limit)
{
    QNetworkRequest request(url);
    // A redirect to another scheme, host or port makes the request fail.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Every check asks the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(std::chrono::duration_cast<std::chrono::milliseconds>(requestTimeout).count()));
    if (m_configuration.ssl)
        request.setSslConfiguration(*m_configuration.ssl);
    QNetworkReply* reply = m_network->get(request);
    // Stops an oversized body while it is still arriving: with a limit of 1024, the request is
    // aborted once 1025 bytes are in. The abort ends the reply with an error, which bodyOf turns
    // into no answer.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit)
            reply->abort();
    });
    return reply;
}

void LinuxUpdater::runCheck(bool askedByUser)
{
    // Both go first, so neither the timer nor the user can start a second check while the requests
    // run.
    m_checking = true;
    setCanCheck(false);
    const QUrl feedURL = m_configuration.feed;
    // The body of a complete 200 answer from the feed's own origin.
    auto bodyOf = [feedURL](QNetworkReply* reply, qsizetype limit) -> std::optional<QByteArray> {
        if (reply->error() != QNetworkReply::NoError
            || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200
            || !sameOrigin(reply->url(), feedURL))
            return std::nullopt;
        // Asking for one byte more than allowed shows whether the body is too long: a limit of
        // 1024 accepts 1024 bytes and refuses 1025.
        QByteArray bytes = reply->read(limit + 1);
        if (bytes.size() > limit)
            return std::nullopt;
        return bytes;
    };
    QNetworkReply* feedReply = fetch(feedURL, maximumFeedBytes);
    // With this as context, the handler is dropped if the updater is destroyed before the answer
    // comes.
    connect(feedReply, &QNetworkReply::finished, this, [this, askedByUser, feedURL, feedReply, bodyOf] {
        feedReply->deleteLater();
        const std::optional<QByteArray> feed = bodyOf(feedReply, maximumFeedBytes);
        if (!feed) {
            fail(askedByUser, Failure::unreachable);
            return;
        }
        QUrl signatureURL = feedURL;
        // Only the path grows: "/feed.xml" becomes "/feed.xml.sig", and a query in the address is
        // kept.
        signatureURL.setPath(feedURL.path() + QStringLiteral(".sig"));
        QNetworkReply* signatureReply = fetch(signatureURL, maximumSignatureBytes);
        // The feed is captured by value, since its reply is on the way to deletion while the
        // signature is fetched.
        connect(signatureReply, &QNetworkReply::finished, this, [this, askedByUser, feed, signatureReply, bodyOf] {
            signatureReply->deleteLater();
            const std::optional<QByteArray> signature = bodyOf(signatureReply, maximumSignatureBytes);
            if (!signature) {
                // A feed without a usable signature answer counts as unverified, even if the cause
                // was the network.
                fail(askedByUser, Failure::unverified);
                return;
            }
            received(askedByUser, *feed, *signature);
        });
    });
}

void LinuxUpdater::received(bool askedByUser, const QByteArray& feed, const QByteArray& signatureText)
{
    // Trimming permits a final newline; any other character outside base64 fails the decoding
    // instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // The signature covers the exact bytes received, and nothing in them is parsed until it holds.
    if (!decoded || !verify(feed, *decoded, m_configuration.publicKey)) {
        fail(askedByUser, Failure::unverified);
        return;
    }
    const std::optional<Offer> offer = readFeed(feed);
    if (!offer) {
        fail(askedByUser, Failure::unusable);
        return;
    }
    // A current version that does not parse becomes the null version, which sorts below any offer.
    const QVersionNumber current = versionFrom(m_configuration.currentVersion).value_or(QVersionNumber());
    // Segments compare as numbers, so 1.10 is newer than 1.9. readFeed has already made sure that
    // the offered version parses.
    if (QVersionNumber::compare(*versionFrom(offer->version), current) > 0) {
        // The callback owns the workspace and page, not the updater, so the answer may come after
        // this cycle has ended.
        m_prompt->offerUpdate(offer->version, [workspace = m_workspace, page = offer->page](bool open) {
            if (open)
                workspace->openURL(page);
        });
    } else if (askedByUser) {
        m_prompt->showUpToDate(m_configuration.currentVersion);
    }
    endCycle();
}

std::optional<LinuxUpdater::Offer> LinuxUpdater::readFeed(const QByteArray& feed) const
{
    QXmlStreamReader reader(feed);
    if (!reader.readNextStartElement() || reader.name() != QStringLiteral("update"))
        return std::nullopt;
    std::optional<QString> version;
    std::optional<QString> page;
    // The first version and the first page count; repeats and unknown elements are skipped, so a
    // feed may carry more than is read here.
    while (reader.readNextStartElement()) {
        if (reader.name() == QStringLiteral("version") && !version)
            version = reader.readElementText();
        else if (reader.name() == QStringLiteral("page") && !page)
            page = reader.readElementText();
        else
            reader.skipCurrentElement();
    }
    // A reader error also ends the loop above, so it has to be told apart from the normal end of
    // the root element.
    if (reader.hasError() || !version || !page || !versionFrom(*version))
        return std::nullopt;
    const QUrl url(*page, QUrl::StrictMode);
    // Only a page of the feed's own host, over https, without credentials.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host() != m_configuration.feed.host()
        || !url.userInfo().isEmpty())
        return std::nullopt;
    return Offer{*version, url};
}

void LinuxUpdater::fail(bool askedByUser, Failure failure)
{
    if (askedByUser)
        m_prompt->showFailure(message(failure));
    endCycle();
}

void LinuxUpdater::endCycle()
{
    const QDateTime now = m_now();
    // Failed checks are recorded too: after one, the next automatic check waits the full interval.
    m_settings->setLastCheck(now);
    setLastCheck(now);
    m_checking = false;
    setCanCheck(true);
    // Comes last, with the state already reset, so the delegate can ask for a new check from
    // within the call.
    m_delegate->updateCycleFinished();
}

bool LinuxUpdater::verify(const QByteArray& bytes, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != signatureLength || publicKey.size() != publicKeyLength)
        return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                                std::size_t(publicKey.size()));
    if (!key)
        return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing and takes the message in one call.
    // Success is exactly 1; a bad signature gives 0 and errors may be negative, so testing for
    // nonzero would accept some failures.
    const bool valid = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1
                       && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                                           std::size_t(signature.size()),
                                           reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           std::size_t(bytes.size()))
                              == 1;
    // Reached on every outcome once the key exists; freeing a null context is allowed.
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return valid;
}

LinuxUpdateFramework::LinuxUpdateFramework(LinuxUpdaterConfiguration configuration,
                                           std::shared_ptr<UpdaterSettings> settings,
                                           std::shared_ptr<Workspace> workspace, std::shared_ptr<UpdatePrompt> prompt)
    : m_configuration(std::move(configuration)), m_settings(std::move(settings)), m_workspace(std::move(workspace)),
      m_prompt(std::move(prompt))
{
}

// Each updater gets its own copy of the configuration but shares settings, workspace and prompt.
// The delegate is kept as a pointer, so it must outlive the updater.
std::unique_ptr<Updater> LinuxUpdateFramework::makeUpdater(UpdaterDelegate& delegate)
{
    return std::make_unique<LinuxUpdater>(m_configuration, delegate, m_settings, m_workspace, m_prompt,
                                          [] { return QDateTime::currentDateTimeUtc(); });
}

} // namespace scrivla::platform
