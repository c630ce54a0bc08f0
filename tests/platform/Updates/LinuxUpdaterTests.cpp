#include "Platform/Updates/InMemoryUpdates.h"
#include "Platform/Updates/LinuxUpdater.h"
#include "Platform/Workspace/InMemoryWorkspace.h"

#include "tests/support/StandInService.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <openssl/evp.h>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using test::StandInReply;

namespace {

// A fresh Ed25519 key pair of the test, signing like the release process.
class SigningKey {
public:
    // Key generation has to be initialised before it runs; it then allocates m_key, which the
    // destructor frees. Every instance generates its own pair, so two instances give a mismatching
    // key and signature.
    SigningKey()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &m_key);
        EVP_PKEY_CTX_free(context);
    }
    ~SigningKey() { EVP_PKEY_free(m_key); }

    // Returns the raw 32 bytes of an Ed25519 public key, with no encoding around them. The length
    // goes in as the buffer's capacity and comes back as the number of bytes written.
    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        std::size_t length = std::size_t(raw.size());
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }

    // Returns the Base64 text of the signature, as the feed's signature file carries it: 64 raw
    // bytes become 88 characters.
    QByteArray sign(const QByteArray& bytes) const
    {
        QByteArray signature(64, '\0');
        std::size_t length = std::size_t(signature.size());
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Ed25519 hashes internally, so the digest argument must be null and the whole message is
        // signed in a single call.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
        EVP_MD_CTX_free(context);
        return signature.toBase64();
    }

private:
    EVP_PKEY* m_key = nullptr;
};

// Stands in for the person. An offer is recorded and answered at once, inside the call, with the
// value of accept, so a test sets that before it runs the check.
struct RecordingPrompt final : UpdatePrompt {
    void showUpToDate(const QString& version) override { upToDate.push_back(version); }
    void offerUpdate(const QString& version, std::function<void(bool)> answer) override
    {
        offers.push_back(version);
        answer(accept);
    }
    void showFailure(const QString& message) override { failures.push_back(message); }

    bool accept = true;
    std::vector<QString> upToDate, offers, failures;
};

// The count of finished cycles is how check() knows that an asynchronous check has ended, whatever
// its outcome.
struct CountingDelegate final : UpdaterDelegate {
    QStringList allowedSystemProfileKeys() override { return {}; }
    void updateCycleFinished() override { ++cycles; }
    int cycles = 0;
};

// service is declared before feedURL, whose initialiser asks it for an address.
class LinuxUpdaterTest : public ::testing::Test {
protected:
    std::unique_ptr<LinuxUpdater> makeUpdater(const QUrl& feed, const QByteArray& publicKey)
    {
        // The running version is 1.2.0, which is what feeds are compared with. The clock lambda
        // reads now at each call, so a test can move the time after the updater has been built.
        return std::make_unique<LinuxUpdater>(
            LinuxUpdaterConfiguration{feed, publicKey, QStringLiteral("1.2.0"), service.clientConfiguration()},
            delegate, settings, workspace, prompt, [this] { return now; });
    }

    QByteArray feed(const QString& version, const QString& page) const
    {
        // Both placeholders are filled in one pass, so a percent sign within the version would not
        // be taken for a placeholder.
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<update>\n  <version>%1</version>\n"
                              "  <page>%2</page>\n</update>\n")
            .arg(version, page)
            .toUtf8();
    }
    QString page(const QString& version) const { return service.url(QStringLiteral("downloads/scrivla-") + version).toString(); }

    // Without a signature the signature path is left as it was, including any reply set up
    // earlier.
    void serve(const QByteArray& document, std::optional<QByteArray> signature)
    {
        service.on("GET", "/updates/appcast.xml", StandInReply::body(200, document, "application/xml"));
        if (signature)
            service.on("GET", "/updates/appcast.xml.sig", StandInReply::body(200, *signature, "text/plain"));
    }

    // Runs one check the user asked for to its end.
    void check(LinuxUpdater& updater)
    {
        // Remembering the count first lets the helper be used repeatedly on one updater. A second
        // check must not be possible while one is running, and the time of the check is recorded
        // when it ends.
        const int before = delegate.cycles;
        updater.checkForUpdates();
        EXPECT_FALSE(updater.canCheckForUpdates());
        ASSERT_TRUE(test::waitUntil([&] { return delegate.cycles > before; }));
        EXPECT_TRUE(updater.canCheckForUpdates());
        EXPECT_EQ(updater.lastUpdateCheckDate(), now);
    }

    test::StandInService service;
    SigningKey key;
    CountingDelegate delegate;
    std::shared_ptr<InMemoryUpdaterSettings> settings = std::make_shared<InMemoryUpdaterSettings>();
    std::shared_ptr<InMemoryWorkspace> workspace = std::make_shared<InMemoryWorkspace>(RunningApplication{
        100, QStringLiteral("com.corvane.mac"), QStringLiteral("Scrivla"), std::nullopt, QUrl(), std::nullopt});
    std::shared_ptr<RecordingPrompt> prompt = std::make_shared<RecordingPrompt>();
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc());
    QUrl feedURL = service.url(QStringLiteral("updates/appcast.xml"));
};

TEST_F(LinuxUpdaterTest, OffersANewerVersionOnlyFromAVerifiedFeed)
{
    auto updater = makeUpdater(feedURL, key.publicKey());
    // No check is possible until start() has accepted the configuration.
    EXPECT_FALSE(updater->canCheckForUpdates());
    ASSERT_EQ(updater->start(), std::nullopt);
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());

    const QByteArray good = feed(QStringLiteral("1.3.0"), page(QStringLiteral("1.3.0")));
    serve(good, key.sign(good));
    check(*updater);
    EXPECT_EQ(prompt->offers, std::vector<QString>{QStringLiteral("1.3.0")});
    // Accepting the offer opens the page named in the feed; the workspace records the URL.
    EXPECT_EQ(workspace->openedURLs(), std::vector<QUrl>{QUrl(page(QStringLiteral("1.3.0")))});
    EXPECT_EQ(settings->lastCheck(), now);
    // Nothing about this machine goes with the request.
    EXPECT_EQ(service.requests().front().target, QByteArrayLiteral("/updates/appcast.xml"));

    // Declined: nothing opened.
    prompt->accept = false;
    check(*updater);
    // The one URL is still that of the accepted offer.
    EXPECT_EQ(workspace->openedURLs().size(), 1u);

    // The same version: up to date.
    const QByteArray same = feed(QStringLiteral("1.2.0"), page(QStringLiteral("1.2.0")));
    serve(same, key.sign(same));
    check(*updater);
    EXPECT_EQ(prompt->upToDate, std::vector<QString>{QStringLiteral("1.2.0")});
    // One offer accepted and one declined; the feed with the running version must add none.
    EXPECT_EQ(prompt->offers.size(), 2u);
    EXPECT_TRUE(prompt->failures.empty());
}

TEST_F(LinuxUpdaterTest, NeverActsOnAFeedItCannotVerify)
{
    auto updater = makeUpdater(feedURL, key.publicKey());
    ASSERT_EQ(updater->start(), std::nullopt);
    // 9.0 is well above the running 1.2.0, so a missing offer can only come from the feed being
    // refused.
    const QByteArray good = feed(QStringLiteral("9.0"), page(QStringLiteral("9.0")));
    QByteArray changed = good;
    // The closing tag in the pattern limits the change to the version element and leaves the page
    // address alone.
    changed.replace("9.0</version>", "9.1</version>");
    const SigningKey otherKey;
    // This feed is signed with the right key, so the page's host is the one thing left to refuse.
    const QByteArray foreignPage = feed(QStringLiteral("9.0"), QStringLiteral("https://downloads.example/scrivla"));

    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a changed byte", [&] { serve(changed, key.sign(good)); }},
        {"another key's signature", [&] { serve(good, otherKey.sign(good)); }},
        {"no signature", [&] {
             // The earlier cases have left a signature on this path and serve() does not remove
             // it, so a 404 has to be put there explicitly.
             service.on("GET", "/updates/appcast.xml.sig", StandInReply::serviceError(404, "not_found"));
             serve(good, std::nullopt);
         }},
        {"a signature that is no Base64", [&] { serve(good, QByteArrayLiteral("not base64!")); }},
        {"a page on another host", [&] { serve(foreignPage, key.sign(foreignPage)); }},
    };
    std::size_t failures = 0;
    for (const auto& [name, setUp] : cases) {
        setUp();
        check(*updater);
        // Each case must add exactly one failure message, which the running count checks.
        EXPECT_EQ(prompt->failures.size(), ++failures) << name;
    }
    // The order of the cases matters here: the first is a feed that fails verification, the last a
    // verified one whose page is not acceptable. They give different messages.
    EXPECT_EQ(prompt->failures.front(), LinuxUpdater::message(LinuxUpdater::Failure::unverified));
    EXPECT_EQ(prompt->failures.back(), LinuxUpdater::message(LinuxUpdater::Failure::unusable));
    EXPECT_TRUE(prompt->offers.empty());
    EXPECT_TRUE(workspace->openedURLs().empty());
}

TEST_F(LinuxUpdaterTest, RefusesAnythingButTheFeedsOwnHttpsOrigin)
{
    // Another origin (another port of the same host) the feed redirects to.
    test::StandInService elsewhere;
    // The other origin offers a correctly signed, newer feed, so following the redirect would lead
    // to an offer. The refusal rests on the origin alone, and no request may arrive there.
    const QByteArray good = feed(QStringLiteral("9.0"), page(QStringLiteral("9.0")));
    elsewhere.on("GET", "/updates/appcast.xml", StandInReply::body(200, good, "application/xml"));
    elsewhere.on("GET", "/updates/appcast.xml.sig", StandInReply::body(200, key.sign(good), "text/plain"));
    service.on("GET", "/updates/appcast.xml",
               StandInReply::redirect(302, elsewhere.url(QStringLiteral("updates/appcast.xml")).toEncoded()));
    auto updater = makeUpdater(feedURL, key.publicKey());
    ASSERT_EQ(updater->start(), std::nullopt);
    check(*updater);
    EXPECT_EQ(prompt->failures, std::vector<QString>{LinuxUpdater::message(LinuxUpdater::Failure::unreachable)});
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_TRUE(prompt->offers.empty());

    QUrl plain = feedURL;
    plain.setScheme(QStringLiteral("http"));
    // Two configurations that start() must reject: a plain http feed, and a public key of 31 bytes
    // instead of 32.
    for (const auto& [url, publicKey] : {std::pair{plain, key.publicKey()}, std::pair{feedURL, key.publicKey().left(31)}}) {
        auto refused = makeUpdater(url, publicKey);
        EXPECT_NE(refused->start(), std::nullopt);
        EXPECT_FALSE(refused->canCheckForUpdates());
        // Asking for a check after a rejected start must have no effect. The total below stays at
        // the single request that was answered with the redirect.
        refused->checkForUpdates();
    }
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(LinuxUpdaterTest, ChecksByItselfAtMostOnceADayWhileAutomaticChecksAreOn)
{
    const QByteArray good = feed(QStringLiteral("1.3.0"), page(QStringLiteral("1.3.0")));
    serve(good, key.sign(good));
    settings->setAutomaticChecks(true);
    // An hour ago, well within the day, so starting must not lead to a check.
    settings->setLastCheck(now.addSecs(-3600));
    auto updater = makeUpdater(feedURL, key.publicKey());
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    EXPECT_EQ(updater->lastUpdateCheckDate(), now.addSecs(-3600));
    ASSERT_EQ(updater->start(), std::nullopt);
    // Gives an automatic check the chance to begin, so that the empty request list means
    // something.
    test::processEvents();
    EXPECT_TRUE(service.requests().empty());

    // A day after the last check.
    now = now.addSecs(23 * 3600);
    // Moving the test's clock raises no event, so the switch is set again, though it is already
    // on, and a check has to follow.
    updater->setAutomaticallyChecksForUpdates(true);
    // Exactly one cycle also confirms that none had finished before the day was over.
    ASSERT_TRUE(test::waitUntil([&] { return delegate.cycles == 1; }));
    EXPECT_EQ(prompt->offers, std::vector<QString>{QStringLiteral("1.3.0")});
    updater->setAutomaticallyChecksForUpdates(false);
    // The choice has to reach the stored settings and not just the updater.
    EXPECT_EQ(settings->automaticChecks(), false);
}

} // namespace
