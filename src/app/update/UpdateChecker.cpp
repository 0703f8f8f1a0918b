/*
 * Asks the update service for the latest version and turns a new one into a desktop notice.
 * autoCheckUpdate wraps checkOnce and re-arms itself from the outcome callback; checkOnce sends
 * the request, and finished judges the answer and calls announce. The notice's id and answer map
 * are kept as members, because the user's click comes back later through the notifier and is
 * resolved against them.
 */
#include "app/update/UpdateChecker.h"

#include "app/DesktopActions.h"
#include "app/update/UpdateRules.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Error.h"
#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace zv {

namespace {
// These names index both the service's answer and the user defaults, so changing one here changes
// both.
const QString kVersionKey = QStringLiteral("version_no");
const QString kBuildKey = QStringLiteral("build_no");
} // namespace

// Strict parsing refuses malformed text instead of repairing it. The host test also refuses an
// address that has the right scheme but names no server.
bool UpdateChecker::isHttpsLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Takes over the notifier's single activated handler. The notifier must outlive the checker, whose
// destructor clears that handler.
UpdateChecker::UpdateChecker(UserDefaults &defaults, Notifier &notifier, QString appVersion, std::int64_t appBuild)
    : m_defaults(defaults), m_notifier(notifier), m_appVersion(std::move(appVersion)), m_appBuild(appBuild),
      m_network(std::make_unique<QNetworkAccessManager>())
{
    openUrl = [](const QString &address) { openWebPage(address); };
    QPointer<UpdateChecker> self(this);
    m_notifier.activated = [self](std::uint32_t id, const QString &key) {
        if (self)
            self->didActivateNotification(id, key);
    };
}

UpdateChecker::~UpdateChecker()
{
    Dispatch::cancel(m_rearm);
    m_notifier.activated = nullptr;
    if (m_reply)
        m_reply->abort();
}

// Keeps the address's host and path prefix but replaces its query and drops its fragment. A path
// of /v1 or /v1/ becomes /v1/api/auth_devices/latest_version, and an empty path gets the leading
// slash it needs.
QUrl UpdateChecker::requestUrl(const QString &serviceAddress)
{
    QUrl url(serviceAddress.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("api/auth_devices/latest_version"));
    url.setQuery(QStringLiteral("lang=zh&app_code=com.zorvane.mac&download_lang=zh"));
    url.setFragment(QString());
    return url;
}

void UpdateChecker::autoCheckUpdate()
{
    // Drops a check that is already armed, so calling this by hand does not leave two timers
    // running side by side.
    Dispatch::cancel(m_rearm);
    m_rearm = 0;
    checkOnce([this](Outcome) {
        // Armed after every check, whatever its outcome: one failure never ends the hourly checks.
        m_rearm = Dispatch::after(kUpdateCheckInterval, this, [this] { autoCheckUpdate(); });
    });
}

void UpdateChecker::checkOnce(std::function<void(Outcome)> done)
{
    // Read anew at every check, so a changed address takes effect at the next one without a
    // restart.
    const QString address = m_defaults.object(QString::fromLatin1(kUpdateServiceAddressKey)).toString();
    if (address.trimmed().isEmpty()) {
        Dispatch::main(this, [done] { done(Outcome::Off); });
        return;
    }
    const QUrl url = requestUrl(address);
    if (url.isEmpty()) {
        logFailure("update check", 0, QStringLiteral("the service address is not an https address"));
        Dispatch::main(this, [done] { done(Outcome::Refused); });
        return;
    }
    if (m_reply) // a check still running answers for this one too
        m_reply->abort();
    QNetworkRequest request(url);
    request.setSslConfiguration(sslConfiguration);
    request.setTransferTimeout(transferTimeoutMs);
    // Refuses a redirect from https to http, so the scheme test made on the first address also
    // holds after redirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    // Stops an oversized answer while it is still arriving; the abort then ends in finished as an
    // error. The reply is also the context object, so the connection goes away with it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxUpdateAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, done] { finished(reply, done); });
}

void UpdateChecker::finished(QNetworkReply *reply, const std::function<void(Outcome)> &done)
{
    // Deletion is deferred because this runs inside the reply's own signal and the body is still
    // to be read.
    reply->deleteLater();
    // m_reply may already hold a newer check's reply, which must stay registered.
    if (m_reply == reply)
        m_reply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        logFailure("update check", int(reply->error()), reply->errorString());
        done(Outcome::Failed);
        return;
    }
    // Reading one byte beyond the limit tells an answer of exactly the limit, which passes, from a
    // longer one, which is refused.
    const QByteArray body = reply->read(kMaxUpdateAnswerBytes + 1);
    if (body.size() > kMaxUpdateAnswerBytes) {
        logFailure("update check", 0, QStringLiteral("the answer is too long"));
        done(Outcome::Failed);
        return;
    }
    const std::optional<QVariantMap> latest = latestVersionOfAnswer(body);
    if (!latest) {
        done(Outcome::NoNotice);
        return;
    }
    AnnouncedVersion announced;
    // With nothing stored, the version keeps its initial state instead of becoming an empty
    // string.
    if (const QVariant v = m_defaults.object(kVersionKey); v.isValid())
        announced.version = v.toString();
    announced.build = buildNumber(m_defaults.object(kBuildKey));
    if (!shouldAnnounce(*latest, m_appVersion, m_appBuild, announced)) {
        done(Outcome::NoNotice);
        return;
    }
    announce(*latest);
    // Stored once the notice is scheduled, without waiting for the delivery delay, so that the
    // next check compares against this version.
    m_defaults.setObject(kVersionKey, latest->value(kVersionKey));
    m_defaults.setObject(kBuildKey, latest->value(kBuildKey));
    m_defaults.synchronize();
    done(Outcome::Announced);
}

// Replaces any earlier notice: the old one is withdrawn first, and its id is forgotten so that a
// late click on it no longer matches.
void UpdateChecker::announce(const QVariantMap &latest)
{
    m_notifier.remove(m_noticeId);
    m_noticeId = 0;
    const QString title =
        QStringLiteral("%1V%2").arg(localized("Detect new version:"), latest.value(kVersionKey).toString());
    const QString body = latest.value(QStringLiteral("detail")).toString();
    const Notifier::Actions actions{{QStringLiteral("default"), localized("Detail")},
                                    {QStringLiteral("download"), localized("Update")},
                                    {QStringLiteral("cancel"), localized("Cancel")},
                                    {QStringLiteral("update"), localized("Detail")},
                                    {QStringLiteral("close"), localized("Close")}};
    // Kept because the links are looked up only when the user picks an action.
    m_noticeInfo = latest;
    // Until this runs, m_noticeId stays 0 and didActivateNotification ignores every click.
    Dispatch::after(deliveryDelay, this, [this, title, body, actions] {
        m_noticeId = m_notifier.deliver(title, body, actions);
    });
}

// Accepts one action per notice: the id is reset before acting, so a second signal for the same
// notice is dropped. The test for 0 is needed because m_noticeId is also 0 while no notice is
// shown.
void UpdateChecker::didActivateNotification(std::uint32_t id, const QString &actionKey)
{
    if (id == 0 || id != m_noticeId)
        return;
    m_notifier.remove(id);
    m_noticeId = 0;
    if (actionKey == QLatin1String("cancel"))
        return;
    // A missing field yields an empty string, which isHttpsLink refuses, so the product page is
    // tried instead.
    const QString link = m_noticeInfo.value(actionKey == QLatin1String("download") ? QStringLiteral("download_link")
                                                                                   : QStringLiteral("detail_page"))
                             .toString();
    // Links come from the network: only an https page is opened, anything else gives the product page.
    if (isHttpsLink(link))
        openUrl(link);
    else if (productPage && isHttpsLink(productPage()))
        openUrl(productPage());
}

} // namespace zv
