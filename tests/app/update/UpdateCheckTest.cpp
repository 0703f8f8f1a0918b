// The update check against a local HTTPS service: which answers give a notice, what is stored, which
// failures end quietly while the hourly checks go on, and what the notice's actions open.
#include "TestHttpsServer.h"

#include "app/update/UpdateChecker.h"
#include "app/update/UpdateRules.h"
#include "platform/core/Dispatch.h"
#include "platform/core/UserDefaults.h"
#include "support/EventLoop.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

using namespace zv;
using zv::test::TestHttpsServer;

namespace {

// Records notices instead of showing them. Ids are positions counted from 1, so clearing the shown
// list makes the next notice number 1 again.
struct FakeNotifier : Notifier {
    struct Notice {
        QString summary, body;
        Actions actions;
    };
    std::vector<Notice> shown;
    std::vector<std::uint32_t> removed;
    std::uint32_t deliver(const QString &summary, const QString &body, const Actions &actions) override
    {
        shown.push_back({summary, body, actions});
        return std::uint32_t(shown.size());
    }
    void remove(std::uint32_t id) override { removed.push_back(id); }
};

// An invalid QVariant leaves its key out of the answer, which is how a missing version or build is
// made. Other values keep their type: 12 becomes a JSON number, "12" a JSON string.
QByteArray answer(const QVariant &version, const QVariant &build, const QString &detail = QStringLiteral("Fixes"))
{
    QVariantMap latest{{"detail", detail},
                       {"download_link", "https://example.org/get"},
                       {"detail_page", "https://example.org/notes"}};
    if (version.isValid())
        latest.insert("version_no", version);
    if (build.isValid())
        latest.insert("build_no", build);
    return QJsonDocument(QJsonObject::fromVariantMap({{"latest_version", latest}})).toJson();
}

// The checker is the last member and so the first destroyed, while the defaults, notifier and
// server it works with still exist.
class UpdateCheckTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.ini")};
    FakeNotifier notifier;
    TestHttpsServer server;
    std::optional<UpdateChecker> checker;

    // The server has to be listening first, because its address contains the port chosen at start.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        defaults.setObject(kUpdateServiceAddressKey, server.address());
        make("2.0", 10);
    }
    // Replaces the checker, as the program's version and build are constructor arguments. Whatever
    // a test had set on the old one, such as openUrl or sslConfiguration, is lost, so the settings
    // for a quick local check are applied again here.
    void make(const QString &version, std::int64_t build)
    {
        checker.reset();
        checker.emplace(defaults, notifier, version, build);
        checker->sslConfiguration = server.trustingConfiguration();
        checker->deliveryDelay = 0;
        // Keeps the case of a server that never answers down to about a second and a half, far
        // below the 60 seconds check() waits.
        checker->transferTimeoutMs = 1500;
    }
    // Runs one check to its end and returns the outcome. If none arrives the expectation has
    // already failed, and Off merely gives the function something to return.
    UpdateChecker::Outcome check()
    {
        std::optional<UpdateChecker::Outcome> outcome;
        checker->checkOnce([&](UpdateChecker::Outcome o) { outcome = o; });
        EXPECT_TRUE(zv::test::waitUntil([&] { return outcome.has_value(); }, 60));
        zv::test::spin(0.05); // a notice is handed over on the next pass of the loop
        return outcome.value_or(UpdateChecker::Outcome::Off);
    }
};

} // namespace

TEST_F(UpdateCheckTest, NoticeFollowsTheVersionRules)
{
    // An unset stored value means that nothing was announced before; an invalid QVariant means
    // that the answer lacks the key. Two rules meet in the rows: with 2.1 and build 11 stored, an
    // answer of 2.1 with build 12 stays silent because the version is known, and with build 12
    // stored, 2.2 with build 12 stays silent because the build has not risen.
    struct Case {
        const char *name;
        const char *appVersion;
        int appBuild;
        std::optional<QString> storedVersion;
        std::optional<int> storedBuild;
        QVariant version, build;
        bool notice;
    } cases[] = {
        {"same version as the program", "2.1", 10, {}, {}, "2.1", "99", false},
        {"build below the program's", "2.0", 10, {}, {}, "2.1", "9", false},
        {"equal build, other version", "2.0", 10, {}, {}, "2.1", "10", true},
        {"build as a JSON number", "2.0", 10, {}, {}, "2.1", 12, true},
        {"already announced version", "2.0", 10, QString("2.1"), 11, "2.1", "12", false},
        {"new version, build not above the announced", "2.0", 10, QString("2.1"), 12, "2.2", "12", false},
        {"new version above the announced", "2.0", 10, QString("2.1"), 12, "2.2", "13", true},
        {"missing build counts as 0", "2.0", 1, {}, {}, "2.1", QVariant(), false},
        {"missing version equals nothing", "2.0", 10, QString("2.1"), 3, QVariant(), "11", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case that announces stores its version and build, and all cases share the defaults;
        // without this the next case would be judged against the one before.
        defaults.remove("version_no");
        defaults.remove("build_no");
        if (c.storedVersion)
            defaults.setObject("version_no", *c.storedVersion);
        if (c.storedBuild)
            defaults.setObject("build_no", QString::number(*c.storedBuild));
        make(QString::fromLatin1(c.appVersion), c.appBuild);
        notifier.shown.clear();
        server.reply = TestHttpsServer::ok(answer(c.version, c.build));
        const auto outcome = check();
        EXPECT_EQ(outcome, c.notice ? UpdateChecker::Outcome::Announced : UpdateChecker::Outcome::NoNotice);
        // This stops the test on a mismatch, since the lines below read the first notice and would
        // run past an empty list.
        ASSERT_EQ(notifier.shown.size(), c.notice ? 1u : 0u);
        if (c.notice) {
            EXPECT_EQ(notifier.shown[0].summary, "Detect new version:V" + c.version.toString());
            EXPECT_EQ(notifier.shown[0].body, QStringLiteral("Fixes"));
            // Compared as text, so the build sent as the JSON number 12 must be found again as
            // "12".
            EXPECT_EQ(defaults.object("build_no").toString(), c.build.toString());
            // For an answer without a version, the row makes no demand on what is stored under
            // that key.
            if (c.version.isValid()) {
                EXPECT_EQ(defaults.object("version_no").toString(), c.version.toString());
            }
        }
    }
    ASSERT_FALSE(server.requestLines.isEmpty());
    EXPECT_EQ(server.requestLines.last(),
              "GET /api/auth_devices/latest_version?lang=zh&app_code=com.zorvane.mac&download_lang=zh HTTP/1.1");
}

TEST_F(UpdateCheckTest, TheSameAnswerIsAnnouncedOnce)
{
    // The first check stores version 2.1 and build 11, so the identical second answer meets a
    // version that is already announced.
    server.reply = TestHttpsServer::ok(answer("2.1", "11", "<b>bold</b> & <img src=x>"));
    EXPECT_EQ(check(), UpdateChecker::Outcome::Announced);
    EXPECT_EQ(check(), UpdateChecker::Outcome::NoNotice);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("<b>bold</b> & <img src=x>")) << "handed on as plain text";
    std::vector<QString> keys;
    for (const auto &a : notifier.shown[0].actions)
        keys.push_back(a.first);
    // The comparison covers the order of the actions as well as their keys.
    EXPECT_EQ(keys, (std::vector<QString>{"default", "download", "cancel", "update", "close"}));
}

TEST_F(UpdateCheckTest, FailedChecksShowNothing)
{
    // Failed stands for a check that got no usable reply: an error status, an answer over the size
    // limit or a timeout. An answer that arrives whole but offers no version, even one that is not
    // JSON, counts as NoNotice.
    struct Case {
        const char *name;
        QByteArray reply;
        UpdateChecker::Outcome want;
    } cases[] = {
        {"HTTP error", TestHttpsServer::status(500), UpdateChecker::Outcome::Failed},
        {"not JSON", TestHttpsServer::ok("<html>"), UpdateChecker::Outcome::NoNotice},
        {"no latest_version", TestHttpsServer::ok(R"({"other":1})"), UpdateChecker::Outcome::NoNotice},
        {"null latest_version", TestHttpsServer::ok(R"({"latest_version":null})"), UpdateChecker::Outcome::NoNotice},
        {"too long", TestHttpsServer::ok(QByteArray(kMaxUpdateAnswerBytes + 10, ' ')), UpdateChecker::Outcome::Failed},
        {"never answers", QByteArray(), UpdateChecker::Outcome::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.reply = c.reply;
        EXPECT_EQ(check(), c.want);
        // All cases run on the same checker, so a failure must leave it free for the next check.
        EXPECT_FALSE(checker->isChecking());
    }
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(UpdateCheckTest, OnlyHttpsServicesAreAskedAndAnUntrustedOneFails)
{
    const std::pair<const char *, UpdateChecker::Outcome> addresses[] = {
        {"", UpdateChecker::Outcome::Off},
        {"http://127.0.0.1:1", UpdateChecker::Outcome::Refused},
        {"ftp://127.0.0.1/", UpdateChecker::Outcome::Refused},
        {"127.0.0.1", UpdateChecker::Outcome::Refused},
    };
    // A reply that would be announced is in place, so silence in this test comes from the address
    // or the certificate and not from the answer.
    server.reply = TestHttpsServer::ok(answer("2.1", "11"));
    for (const auto &[address, want] : addresses) {
        defaults.setObject(kUpdateServiceAddressKey, QString::fromLatin1(address));
        EXPECT_EQ(check(), want) << address;
    }
    EXPECT_TRUE(server.requestLines.isEmpty());
    // A path in the configured address is kept, and the service's own path is appended to it.
    EXPECT_EQ(UpdateChecker::requestUrl("https://h.example/base").toString(),
              "https://h.example/base/api/auth_devices/latest_version?lang=zh&app_code=com.zorvane.mac&download_lang=zh");

    defaults.setObject(kUpdateServiceAddressKey, server.address());
    // Address and reply are good at this point and only the trusted authorities differ, so the
    // check has to fail in the TLS handshake.
    checker->sslConfiguration = QSslConfiguration::defaultConfiguration(); // the self-signed certificate is not trusted
    EXPECT_EQ(check(), UpdateChecker::Outcome::Failed);
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(UpdateCheckTest, AFailedCheckStillArmsTheNextOne)
{
    VirtualMainClock clock;
    // Installed before autoCheckUpdate(), so that the next check is armed on this clock and an
    // hour can pass by calling advance().
    setMainClock(&clock);
    server.reply = QByteArray(); // the first check times out
    checker->autoCheckUpdate();
    // The server notes the request on arrival, while the check goes on until its timeout; both
    // conditions are needed to know that the first check has ended.
    ASSERT_TRUE(zv::test::waitUntil([&] { return server.requestLines.size() == 1 && !checker->isChecking(); }, 60));
    ASSERT_TRUE(zv::test::waitUntil([&] { return clock.pending() == 1; }, 10));
    server.reply = TestHttpsServer::ok(answer("2.1", "11"));
    // One second short of the interval: nothing may be sent yet, and the short spin gives a
    // premature request time to show up. The advance by 1 below completes the interval.
    clock.advance(kUpdateCheckInterval - 1);
    zv::test::spin(0.1);
    EXPECT_EQ(server.requestLines.size(), 1);
    clock.advance(1);
    EXPECT_TRUE(zv::test::waitUntil([&] { return server.requestLines.size() == 2 && !checker->isChecking(); }, 60));
    // At least one, because the notice of the second check may be waiting on the clock beside the
    // next check.
    EXPECT_TRUE(zv::test::waitUntil([&] { return clock.pending() >= 1; }, 10));
    // Moves no time but lets work that is already due run, here the notice with its delay of 0.
    clock.advance(0);
    EXPECT_TRUE(zv::test::waitUntil([&] { return notifier.shown.size() == 1; }, 10));
    // The checker goes while the clock still exists, and the global pointer is cleared before the
    // local clock leaves scope.
    checker.reset();
    setMainClock(nullptr);
}

TEST_F(UpdateCheckTest, ActionsOpenOnlyHttpsLinks)
{
    QStringList opened;
    // Announces version 3.0 with the given links and then activates that notice. Stored values and
    // shown notices are cleared first, so the same version is announced on each call and its id is
    // 1. A null link leaves the key out.
    const auto openWith = [&](const char *download, const char *detail, const QString &action) {
        opened.clear();
        QVariantMap latest{{"version_no", "3.0"}, {"build_no", "20"}};
        if (download)
            latest.insert("download_link", download);
        if (detail)
            latest.insert("detail_page", detail);
        server.reply = TestHttpsServer::ok(QJsonDocument(QJsonObject::fromVariantMap({{"latest_version", latest}})).toJson());
        defaults.remove("version_no");
        defaults.remove("build_no");
        notifier.shown.clear();
        check();
        checker->didActivateNotification(std::uint32_t(notifier.shown.size()), action);
        return opened;
    };
    checker->openUrl = [&](const QString &address) { opened << address; };
    checker->productPage = [] { return QStringLiteral("https://zorvane.example/"); };
    struct { const char *download, *detail, *action; QStringList want; } cases[] = {
        {"https://a.example/dl", "https://a.example/notes", "download", {"https://a.example/dl"}},
        {"https://a.example/dl", "https://a.example/notes", "default", {"https://a.example/notes"}},
        {"https://a.example/dl", "https://a.example/notes", "update", {"https://a.example/notes"}},
        {"https://a.example/dl", "https://a.example/notes", "close", {"https://a.example/notes"}},
        {"https://a.example/dl", "https://a.example/notes", "cancel", {}},
        {"file:///etc/passwd", "https://a.example/notes", "download", {"https://zorvane.example/"}},
        {"http://a.example/dl", nullptr, "download", {"https://zorvane.example/"}},
        {"https://a.example/dl", "not a link", "default", {"https://zorvane.example/"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(openWith(c.download, c.detail, QString::fromLatin1(c.action)), c.want) << c.action << " " << c.download;
    // The count is compared with its earlier value because the actions above may have removed
    // notices of their own.
    const std::size_t removedBefore = notifier.removed.size();
    checker->didActivateNotification(999, "download"); // not our notice
    EXPECT_EQ(notifier.removed.size(), removedBefore);
}
