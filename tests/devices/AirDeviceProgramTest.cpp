// The real program with a phone mirrored to it over 127.0.0.1 by the receiver's test sender: it pairs,
// streams a picture of four known colours at 30 frames a second and a 1 kHz tone, and is listed as
// "[WiFi]<name>"; the iOS card opens the mirrored-device window, whose screen shows the picture. A 3 s
// recording gives one movie in the video folder with the picture and the tone, which opens in the
// player; a sender that goes away in the middle of a recording brings the save question, and "Save"
// keeps what was recorded as one movie.
#include "AirPlay/sender/SenderStreams.h"
#include "AirPlay/sender/TestSender.h"
#include "platform/media/MediaReader.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/ProgramEnvironment.h"
#include "support/ProgramWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace zv::test {
namespace {

constexpr QSize kPicture{390, 844};
// Top left red, top right green, bottom left blue, bottom right yellow.
const QColor kQuadrants[4] = {QColor(220, 40, 40), QColor(40, 200, 60), QColor(40, 70, 220), QColor(235, 220, 40)};

int quadrantOf(QPoint p, QSize size) { return (p.x() >= size.width() / 2 ? 1 : 0) + (p.y() >= size.height() / 2 ? 2 : 0); }

bool near(QColor a, QColor b, int tolerance = 32)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The middle of each quadrant of a rectangle.
QPoint quadrantMiddle(QRect r, int q) { return r.topLeft() + QPoint((q % 2 ? 3 : 1) * r.width() / 4, (q / 2 ? 3 : 1) * r.height() / 4); }

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int numberAfter(const QString &text, const QString &key)
{
    const auto m = QRegularExpression(QRegularExpression::escape(key) + QStringLiteral("=int:(\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A phone mirroring itself: pairs, sets up its session, video and sound, then streams from a thread of
// its own until it is told to stop or to go away (it then closes every connection).
class Phone {
public:
    explicit Phone(quint16 port) : m_port(port) {}
    ~Phone() { leave(); }

    bool connect(const QString &name)
    {
        m_sender.pump = nullptr; // the receiver runs in another process
        if (!m_sender.connectTo(m_port) || !m_sender.pairSetup() || !m_sender.pairVerify1())
            return false;
        const auto verified = m_sender.pairVerify2();
        if (!verified || verified->statusLine != "RTSP/1.0 200 OK")
            return false;
        const auto session = m_sender.setupSession(m_key, m_eiv, name, QStringLiteral("iPhone14,2"));
        if (!session || session->statusLine != "RTSP/1.0 200 OK")
            return false;
        const auto video = m_sender.setupVideo(m_streamId);
        if (!video)
            return false;
        const StreamKeys keys = videoStreamKeys(m_key, m_sender.sharedSecret, m_streamId, m_sender.version());
        m_video = std::make_unique<VideoSender>(keys.key, keys.iv);
        if (!m_video->connectTo(quint16(numberAfter(plist::describe(video->body), QStringLiteral("dataPort")))))
            return false;
        const auto sound = m_sender.setupSound(0x40000, m_sender.controlUdpPort());
        if (!sound)
            return false;
        m_sound = std::make_unique<SoundSender>(soundKey(m_key, m_sender.sharedSecret, m_sender.version()), m_eiv,
                                                quint16(numberAfter(plist::describe(sound->body), QStringLiteral("dataPort"))),
                                                m_sender.controlFd());
        m_encoder = std::make_unique<H264TestEncoder>(kPicture.width(), kPicture.height(), 30, 30);
        if (!m_encoder->isOpen() || !m_video->send(1, m_encoder->codecRecord()))
            return false;
        m_thread = std::thread([this] { stream(); });
        return true;
    }
    // Closes the control connection and the streams, as a phone that stops mirroring does.
    void leave()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        m_sender.disconnect();
        m_video.reset();
        m_sound.reset();
    }

private:
    void stream()
    {
        QImage picture(kPicture, QImage::Format_ARGB32);
        for (int y = 0; y < kPicture.height(); ++y)
            for (int x = 0; x < kPicture.width(); ++x)
                picture.setPixelColor(x, y, kQuadrants[quadrantOf({x, y}, kPicture)]);
        SoundTestEncoder alac(SoundTestEncoder::Codec::Alac);
        const auto start = std::chrono::steady_clock::now();
        int frame = 0, packet = 0;
        double keepAlive = 1.0;
        while (!m_stop) {
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            while (packet * 352.0 / 44100.0 <= t) {
                const auto pcm = tone(1000, 9000, packet * 352, 352);
                const QByteArray payload = alac.encode(pcm.data());
                if (!payload.isEmpty())
                    m_sound->send(m_sound->packet(std::uint16_t(packet), std::uint32_t(packet * 352), payload));
                ++packet;
            }
            if (frame / 30.0 <= t) {
                m_video->send(0, m_encoder->encodeBgra(picture.constBits(), int(picture.bytesPerLine()), frame));
                ++frame;
            }
            if (t >= keepAlive) { // a request now and then keeps the control connection open
                m_sender.request("POST", "/feedback");
                keepAlive += 2.0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    quint16 m_port;
    TestSender m_sender;
    const QByteArray m_key = fromHex("00112233445566778899aabbccddeeff");
    const QByteArray m_eiv = fromHex("0f0e0d0c0b0a09080706050403020100");
    const std::int64_t m_streamId = 4242;
    std::unique_ptr<VideoSender> m_video;
    std::unique_ptr<SoundSender> m_sound;
    std::unique_ptr<H264TestEncoder> m_encoder;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The colours of a movie's picture half way through it.
QList<QColor> movieQuadrants(const QString &path, double at)
{
    Error error;
    auto reader = MediaReader::open(path, MediaReader::Kind::Video, &error);
    QList<QColor> out;
    if (!reader)
        return out;
    PixelBuffer frame;
    double seconds = 0;
    while (reader->readVideo(frame, seconds) == MediaReader::Result::Frame && seconds < at) {
    }
    const QImage image = frame.toImage();
    for (int q = 0; q < 4 && !image.isNull(); ++q)
        out << image.pixelColor(quadrantMiddle(image.rect(), q));
    return out;
}

class AirDeviceProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = freeLoopbackPort();
        QProcessEnvironment env = programEnvironment(home.path());
        env.insert("ZV_RECEIVER_ADDRESS", QStringLiteral("127.0.0.1:%1").arg(port));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(ZORVANE_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        ASSERT_TRUE(waitUntil([&] { return (main = x.find(program.processId(), "Veltrin Zorvane")) != 0; }, 60));
        ASSERT_TRUE(waitUntil([&] { return x.viewable(main); }, 30));
        videoFolder = home.filePath("Videos/Zorvane/Video");
        spin(1.5);
    }
    void TearDown() override
    {
        phone.reset();
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
    }
    // Pairs the phone and opens its window from the iOS card; the window's picture area.
    QRect openWindow()
    {
        // The iOS card's drop-down (below the card's image) shows the sender's name once the main window
        // lists it; the card's button opens the sender's window only then, and before that it shows a tip.
        const QRect dropDown(x.frame(main).topLeft() + QPoint(440, 19 + 64 + 98), QSize(140, 28));
        const auto settledLook = [&](const std::function<bool(const QImage &)> &wanted) {
            QImage last;
            return waitUntil([&] {
                const QImage now = grab(dropDown);
                const bool settled = now == last && wanted(now);
                last = now;
                spin(0.2);
                return settled;
            }, 30);
        };
        QImage empty;
        EXPECT_TRUE(settledLook([&](const QImage &now) { empty = now; return true; })) << "the main window is not drawn";
        phone = std::make_unique<Phone>(port);
        EXPECT_TRUE(phone->connect(QStringLiteral("Test Phone")));
        EXPECT_TRUE(settledLook([&](const QImage &now) { return now != empty; })) << "the iOS card does not list the sender";
        click(x.frame(main).topLeft() + QPoint(510, 19 + 224));
        xcb_window_t window = 0;
        EXPECT_TRUE(waitUntil([&] { return (window = x.find(program.processId(), "[WiFi]Test Phone")) != 0; }, 30))
            << "no window titled [WiFi]Test Phone";
        QRect frame;
        EXPECT_TRUE(waitUntil([&] {
            const QRect now = x.frame(window);
            const bool settled = now == frame && now.size() == kPicture;
            frame = now;
            spin(0.3);
            return settled;
        }, 20)) << "the window is not fitted to the picture: " << frame.width() << "x" << frame.height();
        return frame;
    }
    void click(QPoint p)
    {
        x.move(p);
        spin(0.15);
        x.press();
        spin(0.3);
    }
    static QImage grab(QRect r) { return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage(); }
    void keep(const QImage &shot, const char *what)
    {
        const QString dir = qEnvironmentVariable("ZV_TEST_SCREENSHOTS");
        if (!dir.isEmpty())
            shot.save(QDir(dir).filePath(QStringLiteral("AirDevice-%1.png").arg(what)));
    }
    // The record button of the window's bar (centred 16 points above its bottom, the button 12 points in).
    static QPoint recordButton(QRect window)
    {
        const int width = std::min(424, window.width() - 16);
        return {window.x() + (window.width() - width) / 2 + 12 + 16, window.bottom() + 1 - 16 - 44 + 22};
    }
    QStringList finals()
    {
        return QDir(videoFolder).entryList({"*.mp4"}, QDir::Files).filter(QRegularExpression("^\\d{17}\\.mp4$"));
    }
    QStringList others()
    {
        QStringList all = QDir(videoFolder).entryList(QDir::Files);
        for (const QString &f : finals())
            all.removeAll(f);
        return all;
    }
    QStringList recent()
    {
        QSettings s(home.filePath(".config/Zorvane/Zorvane.conf"), QSettings::IniFormat);
        return s.value("kGeneralSettingsInfoKey").toMap().value("kGeneralSettingsLastEditFilePathKey").toStringList();
    }
    // The one finished movie: in the recent list, the raw files gone, open in the player; its path.
    QString finishedMovie(double seconds)
    {
        EXPECT_TRUE(waitUntil([&] { return finals().size() == 1; }, 60)) << others().join(",").toStdString();
        if (finals().size() != 1)
            return {};
        const QString file = QDir(videoFolder).filePath(finals().first());
        EXPECT_TRUE(waitUntil([&] { return recent().value(0) == file; }, 30));
        EXPECT_TRUE(waitUntil([&] { return others().isEmpty(); }, 10)) << others().join(",").toStdString();
        const MovieStreams m = probeMovie(file);
        EXPECT_TRUE(m.h264);
        EXPECT_TRUE(m.aac);
        EXPECT_EQ(QSize(m.width, m.height), kPicture);
        EXPECT_NEAR(m.seconds, seconds, 0.3);
        const DecodedSound sound = decodeSound(file);
        EXPECT_NEAR(sound.pitch(), 1000, 60);
        EXPECT_GT(sound.rms(), 0.05);
        const QList<QColor> colours = movieQuadrants(file, m.seconds / 2);
        EXPECT_EQ(colours.size(), 4);
        for (int q = 0; q < colours.size(); ++q)
            EXPECT_TRUE(near(colours[q], kQuadrants[q])) << "movie quadrant " << q << ": " << colours[q].name().toStdString();
        const QString title = QFileInfo(file).completeBaseName();
        EXPECT_TRUE(waitUntil([&] { return x.find(program.processId(), title) != 0; }, 30))
            << "no player window titled " << title.toStdString();
        EXPECT_TRUE(waitUntil([&] { return x.find(program.processId(), "[WiFi]Test Phone") == 0; }, 10))
            << "the mirrored-device window stays";
        return file;
    }

    QTemporaryDir home;
    quint16 port = 0;
    QProcess program;
    ProgramWindows x;
    xcb_window_t main = 0;
    QString videoFolder;
    std::unique_ptr<Phone> phone;
};

TEST_F(AirDeviceProgram, MirroredPictureShowsAndThreeSecondsRecordedGiveOneMovieInThePlayer)
{
    const QRect window = openWindow();
    ASSERT_FALSE(window.isEmpty());
    // The screen shows the phone's picture in its colours.
    const bool shown = waitUntil([&] {
        const QImage shot = grab(window);
        for (int q = 0; q < 4; ++q)
            if (!near(shot.pixelColor(quadrantMiddle(shot.rect(), q)), kQuadrants[q]))
                return false;
        return true;
    }, 20);
    keep(grab(window), "opened");
    keep(grab(QRect(0, 0, 1920, 1080)), "screen");
    ASSERT_TRUE(shown) << "the window does not show the mirrored picture";
    x.move(window.center());
    spin(0.5);
    keep(grab(window), "preview");

    x.move(recordButton(window));
    spin(0.3);
    QElapsedTimer recording;
    x.press();
    recording.start();
    ASSERT_TRUE(waitUntil([&] { return !others().isEmpty(); }, 10)) << "nothing is written";
    spin(1.0);
    keep(grab(window), "recording");
    waitUntil([&] { return recording.elapsed() >= 3000; }, 10);
    x.press(); // stop
    spin(0.3);
    keep(grab(window), "processing");
    finishedMovie(3.0);
}

TEST_F(AirDeviceProgram, SenderLeavingDuringARecordingAsksAndSaveKeepsTheMovie)
{
    const QRect window = openWindow();
    ASSERT_FALSE(window.isEmpty());
    x.move(recordButton(window));
    spin(1.0);
    QElapsedTimer recording;
    x.press();
    recording.start();
    ASSERT_TRUE(waitUntil([&] { return !others().isEmpty(); }, 10)) << "nothing is written";
    waitUntil([&] { return recording.elapsed() >= 2000; }, 10);
    phone->leave();
    // The save question covers the picture: its card (420 x 230, narrower in a narrower window) is
    // centred, "Save" the right one of its two centred buttons (at most 160 wide, 20 apart).
    const QPoint topLeftQuadrant = quadrantMiddle(window, 0);
    ASSERT_TRUE(waitUntil([&] { return !near(grab(QRect(topLeftQuadrant, QSize(1, 1))).pixelColor(0, 0), kQuadrants[0], 60); }, 30))
        << "no question over the window";
    const int cardWidth = std::min(420, window.width());
    const int buttonWidth = std::min(160, (cardWidth - 52) / 2);
    const QPoint save = window.topLeft() + QPoint(window.width() / 2 + 10 + buttonWidth / 2, (window.height() - 230) / 2 + 184);
    spin(0.5);
    keep(grab(window), "question");
    click(save);
    finishedMovie(2.0);
}

} // namespace
} // namespace zv::test
