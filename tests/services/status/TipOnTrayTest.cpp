// The status item's tip beside a real tray host (trayer) along each edge of the first monitor, on the
// test desktop: wholly on the screen, off the tray's strip where a window manager keeps one, beside the
// tray icon with its arrow towards it, and its "OK" pressed with the pointer (XTEST) runs the handler.
#include "services/status/MenuAlertWindow.h"
#include "platform/core/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/ProgramWindows.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <csignal>

using namespace zv;

namespace {

// Whether a tray host holds the display's tray (the _NET_SYSTEM_TRAY_S0 selection).
bool trayHeld(zv::test::ProgramWindows &x)
{
    auto *r = xcb_get_selection_owner_reply(x.c, xcb_get_selection_owner(x.c, x.atom("_NET_SYSTEM_TRAY_S0")), nullptr);
    const bool held = r && r->owner != XCB_WINDOW_NONE;
    std::free(r);
    return held;
}

// The arguments of a tray host along one edge of the first monitor, as the test desktop starts one.
QStringList trayArguments(const QString &edge)
{
    const bool across = edge == QLatin1String("top") || edge == QLatin1String("bottom");
    return {"--edge", edge, "--align", across ? "right" : "center", "--widthtype", "request", "--height", "28",
            "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false", "--tint", "0x333333",
            "--monitor", "0"};
}

struct Tray {
    zv::test::ProgramWindows &x;
    QProcess process;
    Tray(zv::test::ProgramWindows &display, const QString &edge) : x(display)
    {
        process.start(QStringLiteral("trayer"), trayArguments(edge));
        zv::test::waitUntil([&] { return trayHeld(x); }, 10);
    }
    ~Tray()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
        zv::test::waitUntil([&] { return !trayHeld(x); }, 5);
    }
};

// The desktop's own tray steps aside while the test runs its own, and a new one takes its place
// afterwards (its output goes nowhere: the test's own output ends with the test).
struct DesktopTrayAside {
    zv::test::ProgramWindows &x;
    const qint64 pid = qEnvironmentVariableIntValue("ZV_TRAY_PID");
    explicit DesktopTrayAside(zv::test::ProgramWindows &display) : x(display)
    {
        if (pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            zv::test::waitUntil([&] { return !trayHeld(x); }, 5);
        }
    }
    ~DesktopTrayAside()
    {
        if (pid <= 0)
            return;
        QProcess again;
        again.setProgram(QStringLiteral("trayer"));
        again.setArguments(trayArguments(qEnvironmentVariable("ZV_TRAY_EDGE", QStringLiteral("bottom"))));
        again.setStandardOutputFile(QProcess::nullDevice());
        again.setStandardErrorFile(QProcess::nullDevice());
        again.startDetached();
        zv::test::waitUntil([&] { return trayHeld(x); }, 10);
    }
};

std::string describe(const QRect &r)
{
    return QString::asprintf("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height()).toStdString();
}

} // namespace

TEST(TipOnTray, BesideATrayAtEachEdgeWhollyOnTheScreenAndOKPressed)
{
    zv::test::ProgramWindows pointer;
    DesktopTrayAside aside(pointer);
    QPixmap image(22, 22);
    image.fill(QColor(0x3B, 0x99, 0xFC));
    struct Case { const char *edge; TipSide arrow; };
    const Case cases[] = {{"top", TipSide::Top}, {"bottom", TipSide::Bottom}, {"left", TipSide::Left}, {"right", TipSide::Right}};
    for (const Case &c : cases) {
        Tray tray(pointer, c.edge);
        ASSERT_TRUE(trayHeld(pointer)) << c.edge << ": the tray host did not start";
        QSystemTrayIcon icon{QIcon(image)};
        ASSERT_TRUE(zv::test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10)) << c.edge;
        icon.show();
        // Docked and placed: the same rectangle twice in a row, on the first monitor's edge.
        QRect item;
        ASSERT_TRUE(zv::test::waitUntil([&] {
            const QRect now = icon.geometry();
            const bool settled = now.isValid() && !now.isEmpty() && now == item;
            item = now;
            zv::test::spin(0.2);
            return settled;
        }, 15)) << c.edge << " no tray icon";
        zv::test::spin(0.5); // a window manager publishes the tray's strip
        QScreen *screen = QGuiApplication::screenAt(item.center());
        ASSERT_TRUE(screen) << c.edge << " " << describe(item);

        UserDefaults::standard().remove(kShowMenuAlertKey); // a new user
        int ran = 0;
        MenuAlertWindow *tip = MenuAlertWindow::window();
        tip->hander = [&] { ++ran; };
        tip->showForMenu(item);
        ASSERT_TRUE(tip->isVisible()) << c.edge;
        zv::test::spin(0.3);
        const QRect f = tip->frameGeometry();
        EXPECT_TRUE(screen->availableGeometry().contains(f)) << c.edge << ": " << describe(f) << " on "
                                                             << describe(screen->availableGeometry());
        EXPECT_FALSE(f.intersects(item)) << c.edge;
        EXPECT_EQ(tip->arrowSide(), c.arrow) << c.edge;

        const QPushButton *ok = tip->closeBtn();
        pointer.move(ok->mapToGlobal(ok->rect().center()));
        zv::test::spin(0.2);
        pointer.button(true);
        pointer.button(false);
        EXPECT_TRUE(zv::test::waitUntil([&] { return ran == 1; }, 5)) << c.edge << ": OK did not take the press";
        EXPECT_FALSE(tip->isVisible()) << c.edge;
        icon.hide();
    }
}
