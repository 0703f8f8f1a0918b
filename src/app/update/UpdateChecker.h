#pragma once
// The update check: shortly after launch and then every hour, one GET to the maker's update service asks
// for the latest version; a version that the rules of UpdateRules.h call new is announced once by a
// desktop notice whose buttons open the download link or the detail page.
//
// The service address is the user default "UpdateServiceAddress"; empty (the default) switches the check
// off. Only an https address is asked, with certificate checks and a transfer time-out; a failed check
// (refused address, no network, time-out, an HTTP error, an answer that is not JSON or too long) shows
// nothing, and the next check comes an hour after it ended all the same. Links of the notice are opened
// only when they are https; anything else opens the product page instead.
//
// The announced "version_no" and "build_no" are stored under those user-defaults keys. Main thread only:
// the request runs asynchronously on the main thread's event loop.
#include "app/update/DesktopNotifier.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

class QNetworkAccessManager;


namespace zv {

class UserDefaults;

inline constexpr char kUpdateServiceAddressKey[] = "UpdateServiceAddress";
inline constexpr double kUpdateCheckInterval = 3600;

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Off, Refused, Failed, NoNotice, Announced };

    UpdateChecker(UserDefaults &defaults, Notifier &notifier, QString appVersion, std::int64_t appBuild);
    ~UpdateChecker() override;

    // One check now; the next one is armed kUpdateCheckInterval seconds after this one ends.
    void autoCheckUpdate();
    // One check without re-arming; done runs once with its outcome.
    void checkOnce(std::function<void(Outcome)> done);

    // The request address of a service address; an empty URL when the address is not https.
    static QUrl requestUrl(const QString &serviceAddress);

    static bool isHttpsLink(const QString &link);
    // A click on a notice of ours: "download" opens the download link, every other action the detail page.
    void didActivateNotification(std::uint32_t id, const QString &actionKey);

    // Ports and knobs.
    std::function<void(const QString &address)> openUrl; // opens a page in the browser (DesktopActions.h)
    std::function<QString()> productPage;                 // the fallback page
    QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();
    int transferTimeoutMs = 30000;
    double deliveryDelay = 5; // seconds from the decision to the notice

    bool isChecking() const { return m_reply != nullptr; }

private:
    void finished(QNetworkReply *reply, const std::function<void(Outcome)> &done);
    void announce(const QVariantMap &latest);

    UserDefaults &m_defaults;
    Notifier &m_notifier;
    const QString m_appVersion;
    const std::int64_t m_appBuild;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    std::uint64_t m_rearm = 0;
    std::uint32_t m_noticeId = 0;
    QVariantMap m_noticeInfo;
};

} // namespace zv
