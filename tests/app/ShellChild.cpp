// The whole program, started as main() starts it, with system-sound routing switched on at once.
//   ShellChild <signal|throw>  waits to be ended by a signal, or by an exception that escapes its event
//                              loop 0.3 s after routing is on ("throw").
//   ShellChild serve           takes commands, one a line, on its standard input:
//     route      routing on (answers "routed")
//     record     a screen recording through the status item, as its Start does; the screen window is a
//                stand-in that records a 640 x 480 area of the display at once with the aggregate input
//                (answers "recording" once writing has begun)
//     stop       the status item's Stop of the screen recording
//     card       a "recording stopped" card over a window of its own (answers "card <action>")
//     menu-quit  the main menu's Quit
//     tray-quit  the status item's Quit
#include "services/contracts/AppContext.h"
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/Program.h"
#include "app/WindowFactories.h"
#include "audio/AVCaptureDevice+Plug.h"
#include "audio/AutoAudioCenter.h"
#include "engine/GeneralSettings.h"
#include "engine/ScreenRecorder.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "screen/window/ScreenSoundSource.h"
#include "services/status/OTStatusBar.h"
#include "ui/alerts/ErrorAlertView.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Routing goes on once the loopback device (which the program provisions itself) exists.
void route(int tries, bool throwLater)
{
    if (!zv::AutoAudioCenter::defaultCenter().configAudioForType(0) && tries < 100) {
        zv::Dispatch::after(0.1, [=] { route(tries + 1, throwLater); });
        return;
    }
    say(tries < 100 ? "routed" : "not routed");
    if (throwLater)
        zv::Dispatch::after(0.3, [] { throw std::runtime_error("escaped from an event handler"); });
}

// The screen window's part in the road, without its overlay: the real engine records an area of the
// first display with the "System Sound & Microphone" input as soon as the window starts.
class AreaRecorder final : public zv::Recorder {
public:
    void start() override
    {
        m_engine.setDefaultSavePath(zv::AppContext::program().settings.defaultVideoPath());
        std::vector<zv::CaptureDevice> sound;
        if (auto device = zv::engineSoundDevice(zv::aggDevice()))
            sound.push_back(*device);
        m_engine.startSessionWithDisplayID(0, sound, QRectF(0, 0, 640, 480), false, [this](bool ready) {
            if (!ready) {
                say("not ready");
                return;
            }
            m_recording = m_engine.startRecordScreenWithComplention(
                [this](const QString &video, const QString &audio, const zv::MaybeError &error) {
                    m_recording = false;
                    m_engine.stopSession();
                    if (complention)
                        complention(video, audio, error);
                });
            say(m_recording ? "recording" : "not recording");
        });
    }
    void pauseRecording() override { m_engine.pauseRecording(); }
    void resumeRecording() override { m_engine.resumeRecording(); }
    void pauseAction() override {}
    void finishWithComplention(zv::RecordComplention block) override
    {
        if (m_recording) {
            m_engine.stopRecording();
            return;
        }
        if (complention)
            complention({}, {}, std::nullopt);
        if (block)
            block({}, {}, std::nullopt);
    }
    float fps() const override { return float(m_engine.fps()); }
    bool isRecording() const override { return m_recording; }
    void setIsVisible(bool) override {}
    void close() override {}

private:
    zv::ScreenRecorder m_engine;
    bool m_recording = false;
};

void showCard()
{
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(480, 300);
    window->show();
    zv::ErrorAlertView *card = zv::ErrorAlertView::view();
    card->setAlertTitle(zv::localized("The recording stopped."));
    card->setSupportSave(true);
    card->setHander([](int action) { say(QStringLiteral("card %1").arg(action)); });
    card->showInView(window);
}

void menuQuit()
{
    for (QAction *top : zv::AppDelegate::shared()->menu->actions())
        if (top->menu())
            for (QAction *item : top->menu()->actions())
                if (item->text().startsWith(QLatin1String("Quit"))) {
                    item->trigger();
                    return;
                }
    say("no Quit item");
}

void command(const QByteArray &line)
{
    auto &status = zv::AppContext::program().statusItem();
    if (line == "route")
        route(0, false);
    else if (line == "record")
        status.hander(1, 0, {});
    else if (line == "stop")
        status.hander(1, 2, {});
    else if (line == "card")
        showCard();
    else if (line == "menu-quit")
        menuQuit();
    else if (line == "tray-quit")
        status.quitItem->trigger();
    else
        say("unknown command " + QString::fromUtf8(line));
}

void serve()
{
    zv::WindowFactories::shared().screenRecorderWindow = [] { return std::make_shared<AreaRecorder>(); };
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(input, &QSocketNotifier::activated, qApp, [input] {
        static QByteArray pending;
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        pending.append(buf, n);
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0; pending.remove(0, nl + 1))
            command(pending.left(nl).trimmed());
    });
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "signal";
    return zv::runGuarded(argc, argv, [mode](zv::Application &app) {
        if (!zv::startProgram(app))
            return;
        zv::AutoAudioCenter::installPlgins();
        if (std::strcmp(mode, "serve") == 0)
            serve();
        else
            zv::Dispatch::main([throwLater = std::strcmp(mode, "throw") == 0] { route(0, throwLater); });
    });
}
