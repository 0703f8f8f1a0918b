// installPlgins: on Linux the loopback "driver" is a null sink of the program, made on the spot.
#include "audio/AutoAudioCenter.h"

#include "audio/AudioDeviceWords.h"
#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"

#include <QDesktopServices>
#include <QUrl>

namespace zv {

namespace {
bool g_installing = false; // main thread only
} // namespace

void AutoAudioCenter::installPlgins()
{
    // Ignores further calls until the running job has finished, so two jobs cannot both miss the
    // loopback and both create it.
    if (g_installing)
        return;
    g_installing = true;
    QString site = UserDefaults::standard().object(QStringLiteral("kMakerWebSiteKey")).toString();
    if (!site.isEmpty()) {
        if (!site.endsWith(QLatin1Char('/')))
            site += QLatin1Char('/');
        const QString address = site + QStringLiteral("bangzhu/plug-in.html");
        const QUrl url(localized(address.toUtf8().constData()));
        // The address is built from a stored setting, so only web schemes reach the desktop's URL
        // handler.
        if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
            QDesktopServices::openUrl(url);
    }
    Dispatch::global([] {
        AudioSystem &sys = AudioSystem::shared();
        bool present = false;
        // A device list that cannot be read counts as empty, and creation is then tried.
        for (const AudioDeviceInfo &d : sys.devices(false).value_or(std::vector<AudioDeviceInfo>{}))
            present = present || d.uid == kZorvaneLoopbackUID;
        // A loopback that already exists counts as installed. The flag is what makes the centre
        // create the loopback again at a later start or after it disappears.
        if (present || sys.createOwnDevice(OwnDeviceKind::Loopback, kZorvaneLoopbackUID, kZorvaneLoopbackName, {})) {
            UserDefaults::standard().setBool(QStringLiteral("kAudioLoopbackInstalledKey"), true);
            UserDefaults::standard().synchronize();
        }
        // Runs after a failed creation too, so that installing can be tried again.
        Dispatch::main([] { g_installing = false; });
    });
}

} // namespace zv
