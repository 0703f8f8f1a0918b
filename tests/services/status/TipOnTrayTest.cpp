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

// A tray host along one edge of the first monitor, as the test desktop starts one.
struct Tray {
    QProcess process;
    explicit Tray(const QString &edge)
    {
        const bool across = edge == QLatin1String("top") || edge == QLatin1String("bottom");
        process.start(QStringLiteral("trayer"), {"--edge", edge, "--align", across ? "right" : "center", "--widthtype", "request", "--height",
                                                 "28", "--SetDockType", "true", "--SetPartialStrut", "true",
                                                 "--transparent", "false", "--tint", "0x333333", "--monitor", "0"});
    }
    ~Tray()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
};

// The desktop's own tray steps aside while the test runs its own, and comes back afterwards.
struct DesktopTrayAside {
    const qint64 pid = qEnvironmentVariableIntValue("ZV_TRAY_PID");
    DesktopTrayAside()
    {
        if (pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            zv::test::waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, 5);
        }
    }
    ~DesktopTrayAside()
    {
        if (pid > 0)
            QProcess::startDetached(QStringLiteral("trayer"),
                                    {"--edge", qEnvironmentVariable("ZV_TRAY_EDGE", "bottom"), "--align", "right",
                                     "--widthtype", "request", "--height", "28", "--SetDockType", "true",
                                     "--SetPartialStrut", "true", "--transparent", "false", "--tint", "0x333333",
                                     "--monitor", "0"});
    }
};

std::string describe(const QRect &r)
{
    return QString::asprintf("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height()).toStdString();
}

} // namespace

TEST(TipOnTray, BesideATrayAtEachEdgeWhollyOnTheScreenAndOKPressed)
{
    DesktopTrayAside aside;
    zv::test::ProgramWindows pointer;
    QPixmap image(22, 22);
    image.fill(QColor(0x3B, 0x99, 0xFC));
    struct Case { const char *edge; TipSide arrow; };
    const Case cases[] = {{"top", TipSide::Top}, {"bottom", TipSide::Bottom}, {"left", TipSide::Left}, {"right", TipSide::Right}};
    for (const Case &c : cases) {
        Tray tray(c.edge);
        ASSERT_TRUE(tray.process.waitForStarted(10000)) << c.edge;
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
