// The real program on the test display, used as a new user would: the Screen card opens the screen
// window, a dragged region is recorded with system sound and microphone while a tone plays, and the
// control window's stop button ends it; the final movie lands in the video folder under the date-pattern
// name and enters the recent list (the road that hands it to the player).
#include "audio/recording/TonePlayer.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <optional>
#include <set>
#include <thread>

namespace {

struct X {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    ~X() { xcb_disconnect(c); }
    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    std::optional<uint32_t> pidOf(xcb_window_t w)
    {
        auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<uint32_t> v;
        if (r && xcb_get_property_value_length(r) >= 4)
            v = *static_cast<uint32_t *>(xcb_get_property_value(r));
        free(r);
        return v;
    }
    QString name(xcb_window_t w)
    {
        auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
        QString s;
        if (r)
            s = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        free(r);
        return s;
    }
    bool viewable(xcb_window_t w)
    {
        auto *r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        free(r);
        return v;
    }
    QRect frame(xcb_window_t w)
    {
        auto *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        auto *t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr);
        const QRect r = g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
        free(g);
        free(t);
        return r;
    }
    // The viewable top-level windows of the process.
    std::vector<xcb_window_t> windows(qint64 pid)
    {
        std::vector<xcb_window_t> out;
        auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
        if (tree) {
            const xcb_window_t *kids = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                if (pidOf(kids[i]) == uint32_t(pid) && viewable(kids[i]))
                    out.push_back(kids[i]);
        }
        free(tree);
        return out;
    }
    xcb_window_t find(qint64 pid, const QString &title)
    {
        for (xcb_window_t w : windows(pid))
            if (name(w) == title)
                return w;
        return XCB_WINDOW_NONE;
    }
    void move(QPoint p)
    {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, int16_t(p.x()), int16_t(p.y()), 0);
        xcb_flush(c);
    }
    void button(bool press)
    {
        xcb_test_fake_input(c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    void click(QPoint p)
    {
        move(p);
        zv::test::spin(0.15);
        button(true);
        zv::test::spin(0.05);
        button(false);
        zv::test::spin(0.3);
    }
    void drag(QPoint from, QPoint to)
    {
        move(from);
        zv::test::spin(0.3);
        button(true);
        zv::test::spin(0.1);
        for (int i = 1; i <= 10; ++i) {
            move(from + (to - from) * i / 10);
            zv::test::spin(0.05);
        }
        button(false);
        zv::test::spin(0.5);
    }
};

struct Movie {
    bool h264 = false, aac = false;
    int width = 0, height = 0;
    double seconds = 0;
};

Movie probe(const QString &path)
{
    Movie m;
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return m;
    avformat_find_stream_info(fmt, nullptr);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream *s = fmt->streams[i];
        if (s->codecpar->codec_id == AV_CODEC_ID_H264) {
            m.h264 = true;
            m.width = s->codecpar->width;
            m.height = s->codecpar->height;
            m.seconds = s->duration != AV_NOPTS_VALUE ? double(s->duration) * av_q2d(s->time_base) : 0;
        }
        if (s->codecpar->codec_id == AV_CODEC_ID_AAC)
            m.aac = true;
    }
    avformat_close_input(&fmt);
    return m;
}

// The screen window's layout for the region dragged below (a 640 x 480 region at (200, 200) on the first
// monitor of 1920 x 1080): the panel sits below it, its right edge 5 points inside the region's, and the
// control window below the region's bottom-right corner.
const QPoint kFrom{200, 200}, kTo{840, 680};
const QPoint kPanel{840 - 330 - 5, 680 + 5};
const QPoint kSoundFace = kPanel + QPoint(12 + 150, 58 + 13);
const QPoint kRecordButton = kPanel + QPoint(330 - 87 + 37, 149 - 34 + 14);
const QPoint kControlStop{840 - 210 - 5 + 178, 680 + 5 + 20};

class ScreenRecordingProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        env.remove("QT_QPA_PLATFORM");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(ZORVANE_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        ASSERT_TRUE(zv::test::waitUntil([&] { return (main = x.find(program.processId(), "Veltrin Zorvane")) != 0; }, 60));
        videoFolder = home.filePath("Videos/Zorvane/Video");
    }
    void TearDown() override
    {
        tone.stop();
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
        // The loopback stays after the program, as an installed driver would; the sound server is
        // shared with the tests that follow, so it goes here.
        for (const QString &line : pactl({"list", "short", "modules"}).split('\n'))
            if (line.contains("zorvane_loopback") || line.contains("Veltrin"))
                QProcess::execute("pactl", {"unload-module", line.section('\t', 0, 0)});
        QProcess::execute("pactl", {"set-default-sink", "zv_speakers"});
        QProcess::execute("pactl", {"set-default-source", "zv_mic"});
    }
    static QString pactl(const QStringList &args)
    {
        QProcess p;
        p.start("pactl", args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    xcb_window_t screenWindow() { return x.find(program.processId(), "Screen Recorder"); }
    // The Screen card's button, then a region dragged on the overlay.
    void openAndDrag()
    {
        zv::test::waitUntil([&] { return x.viewable(main); }, 30);
        zv::test::spin(1.5);
        const QRect m = x.frame(main);
        x.click(m.topLeft() + QPoint(110, 19 + 224));
        const bool opened = zv::test::waitUntil([&] { return screenWindow() != 0; }, 30);
        if (!opened)
            for (xcb_window_t w : x.windows(program.processId()))
                ADD_FAILURE() << x.name(w).toStdString() << " " << x.frame(w).x() << "," << x.frame(w).y() << " "
                              << x.frame(w).width() << "x" << x.frame(w).height();
        ASSERT_TRUE(opened) << m.x() << "," << m.y();
        zv::test::spin(1.5);
        x.drag(kFrom, kTo);
        // The panel shows beside the region once the overlay has taken the drag.
        ASSERT_TRUE(zv::test::waitUntil([&] { return panelShown(); }, 20));
        zv::test::spin(0.5);
    }
    bool panelShown()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QImage shot = screen->grabWindow(0, kPanel.x() + 4, kPanel.y() + 40, 4, 4).toImage();
        const QRgb p = shot.isNull() ? 0 : shot.pixel(1, 1);
        return std::abs(qRed(p) - 51) <= 3 && std::abs(qGreen(p) - 51) <= 3 && std::abs(qBlue(p) - 51) <= 3;
    }
    // A new window of the program that was not there before (a menu, a bubble).
    xcb_window_t newWindow(const std::set<xcb_window_t> &before)
    {
        xcb_window_t found = 0;
        zv::test::waitUntil([&] {
            for (xcb_window_t w : x.windows(program.processId()))
                if (!before.count(w))
                    found = w;
            return found != 0;
        }, 10);
        return found;
    }
    std::set<xcb_window_t> shown()
    {
        const auto w = x.windows(program.processId());
        return {w.begin(), w.end()};
    }
    // "System Sound & Microphone", the third row of the first group of the sound menu.
    void chooseSystemSoundAndMicrophone()
    {
        const auto before = shown();
        x.click(kSoundFace);
        const xcb_window_t menu = newWindow(before);
        ASSERT_NE(menu, 0u);
        // Placed and painted: the same frame twice in a row.
        QRect f;
        ASSERT_TRUE(zv::test::waitUntil([&] {
            const QRect now = x.frame(menu);
            const bool settled = now == f && now.height() > 150;
            f = now;
            zv::test::spin(0.2);
            return settled;
        }, 10));
        x.click(f.topLeft() + QPoint(60, 3 + 34 + 2 * 35 + 17));
    }
    QStringList raw() { return QDir(videoFolder).entryList({"*-*.mp4"}, QDir::Files); }
    QStringList finals() { return QDir(videoFolder).entryList({"*.mp4"}, QDir::Files).filter(QRegularExpression("^\\d{17}\\.mp4$")); }
    QStringList recent()
    {
        QSettings s(home.filePath(".config/Zorvane/Zorvane.conf"), QSettings::IniFormat);
        return s.value("kGeneralSettingsInfoKey").toMap().value("kGeneralSettingsLastEditFilePathKey").toStringList();
    }
    void checkFinal(double seconds)
    {
        ASSERT_TRUE(zv::test::waitUntil([&] { return finals().size() == 1; }, 60));
        const QString file = QDir(videoFolder).filePath(finals().first());
        ASSERT_TRUE(zv::test::waitUntil([&] { return recent().contains(file); }, 30)) << recent().join(",").toStdString();
        const Movie m = probe(file);
        EXPECT_TRUE(m.h264);
        EXPECT_TRUE(m.aac);
        EXPECT_EQ(m.width, 640);
        EXPECT_EQ(m.height, 480);
        EXPECT_NEAR(m.seconds, seconds, 0.2);
        const zv::test::DecodedSound sound = zv::test::decodeSound(file);
        EXPECT_NEAR(sound.pitch(), 660, 60); // a busy machine may drop bits of the played tone
        EXPECT_GT(sound.rms(), 0.01);
        EXPECT_TRUE(raw().isEmpty()) << raw().join(",").toStdString();
    }

    QTemporaryDir home;
    QProcessEnvironment env;
    QProcess program;
    X x;
    xcb_window_t main = 0;
    QString videoFolder;
    zv::test::TonePlayer tone{0.5f, 660};
};

TEST_F(ScreenRecordingProgram, RegionWithSystemSoundAndMicrophoneIsJoinedAndListed)
{
    // Without a loopback yet (a new user), choosing the source provides it and closes the window; the
    // user opens it again and chooses once more.
    ASSERT_NO_FATAL_FAILURE(openAndDrag());
    ASSERT_NO_FATAL_FAILURE(chooseSystemSoundAndMicrophone());
    if (zv::test::waitUntil([&] { return screenWindow() == 0; }, 8)) {
        zv::test::spin(2.0);
        ASSERT_NO_FATAL_FAILURE(openAndDrag());
        ASSERT_NO_FATAL_FAILURE(chooseSystemSoundAndMicrophone());
    }
    // The routing centre builds the aggregate input on the sound server when the source is chosen.
    ASSERT_TRUE(zv::test::waitUntil([&] { return pactl({"list", "short", "sources"}).contains("Aggregate"); }, 20));
    ASSERT_TRUE(tone.start(QString())); // the default output
    const auto before = shown();
    x.click(kRecordButton);
    // The first recording of a new user: the tip under the status item waits for its "OK".
    xcb_window_t tip = 0;
    zv::test::waitUntil([&] {
        for (xcb_window_t w : x.windows(program.processId()))
            if (!before.count(w))
                tip = w;
        return tip != 0;
    }, 8);
    if (tip) {
        zv::test::spin(0.5);
        const QRect f = x.frame(tip);
        x.click({f.right() - 30, f.bottom() - 20});
    }
    ASSERT_TRUE(zv::test::waitUntil([&] { return !raw().isEmpty(); }, 30)); // writing has begun
    x.move(kControlStop); // ready on the stop button, then pressed 3 s after writing began
    zv::test::spin(3.0);
    x.button(true);
    x.button(false);
    ASSERT_NO_FATAL_FAILURE(checkFinal(3.0));
}

} // namespace
