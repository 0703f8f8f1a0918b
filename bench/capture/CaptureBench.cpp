// capture: records the 1920x1080 main display of the test screen for 10 s at 30 fps while a desktop
// plays on it (windows with text, typing, a scrolling terminal, a video playing, the pointer moving),
// with ScreenRecorder and with `ffmpeg -f x11grab` (same codec, preset, bit rate, key-frame interval,
// no B-frames, the pointer drawn in), three pairs, alternating. Reported: CPU seconds per recorded
// second of each whole process (the ratio), its peak memory, and the frames each delivered of the 300
// due.
//
// The desktop runs in a process of its own (this binary with --animate), so that neither side's
// accounting includes it.
#include "BenchSupport.h"
#include "Material.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <thread>

#include "engine/H264OutputSettings.h"
#include "engine/ScreenRecorder.h"
#include "platform/capture/Displays.h"
#include "platform/media/MediaReader.h"

using namespace zv;

namespace {

constexpr double kSeconds = 10;
constexpr int kPairs = 3;

int countFrames(const QString &path)
{
    auto reader = MediaReader::open(path, MediaReader::Kind::Video);
    if (!reader)
        return 0;
    PixelBuffer frame;
    double t;
    int n = 0;
    while (reader->readVideo(frame, t) == MediaReader::Result::Frame)
        ++n;
    return n;
}

// The desktop, repainted where it changed at 30 frames a second, and the pointer going round.
class Desktop : public QWidget {
public:
    Desktop()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::ArrowCursor);
        setGeometry(QRect(QPoint(0, 0), bench::kFrameSize));
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(1000 / (2 * bench::kFps));
        m_clock.start();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_scene.paint(p, m_index);
    }

private:
    void tick()
    {
        const double t = m_clock.elapsed() / 1000.0;
        const int index = int(t * bench::kFps);
        if (index == m_index)
            return;
        update(m_scene.changes(m_index, index));
        m_index = index;
        QCursor::setPos(int(500 + 300 * std::cos(t * 1.3)), int(450 + 250 * std::sin(t * 1.3)));
    }

    bench::DesktopScene m_scene;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_index = 0;
};

// Ours: a display session on the main display, recording for kSeconds.
int recordOurs(const QString &folder)
{
    ScreenRecorder recorder;
    recorder.setDefaultSavePath(folder);
    bool ready = false;
    recorder.startSessionWithDisplayID(Displays::kMainDisplay, std::nullopt, QRectF(), true, [&](bool ok) { ready = ok; });
    if (!ready || recorder.captureArea().size() != bench::kFrameSize) {
        std::fprintf(stderr, "capture: the main display cannot be recorded\n");
        return 1;
    }
    const int status = bench::awaitEnd("our recording", [&](const bench::EndHandler &ended) {
        recorder.startRecordScreenWithComplention([ended](const QString &, const QString &, const MaybeError &e) { ended(e); });
        QTimer::singleShot(int(kSeconds * 1000), Qt::PreciseTimer, [&] { recorder.stopRecording(); });
    });
    recorder.stopSession();
    return status;
}

QString onlyMovieIn(const QString &folder)
{
    const QStringList movies = QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files);
    return movies.size() == 1 ? QDir(folder).filePath(movies.first()) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    if (bench::isMeasuring(argc, argv))
        return bench::measure(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--animate") {
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        Desktop desktop;
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    if (bench::isOurs(argc, argv))
        return argc > 2 ? recordOurs(QString::fromLocal8Bit(argv[2])) : 2;

    QProcess desktop;
    desktop.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--animate")});
    if (!desktop.waitForStarted()) {
        std::fprintf(stderr, "capture: the desktop does not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));

    QTemporaryDir dir;
    bench::keepIfAsked(dir);
    const int due = int(kSeconds * bench::kFps);
    const std::int64_t bitRate = averageBitRate(bench::kFrameSize.width(), bench::kFrameSize.height(), bench::kFps, 0.3);
    const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY")) + QStringLiteral("+0,0");
    std::vector<int> oursFrames, referenceFrames;
    int run = 0;
    auto ours = [&] {
        const QString folder = dir.filePath(QStringLiteral("ours%1").arg(run++));
        const bench::Run r = bench::runOurs({folder});
        oursFrames.push_back(countFrames(onlyMovieIn(folder)));
        return r;
    };
    auto reference = [&] {
        const QString file = dir.filePath(QStringLiteral("reference%1.mp4").arg(run++));
        const bench::Run r = bench::runReference(
            {"-f", "x11grab", "-framerate", QString::number(bench::kFps), "-video_size", "1920x1080", "-draw_mouse", "1",
             "-i", display, "-t", QString::number(kSeconds), "-c:v", "libx264", "-preset", "veryfast", "-b:v",
             QString::number(bitRate), "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", file});
        referenceFrames.push_back(countFrames(file));
        return r;
    };
    const bench::Pairs pairs = bench::alternate(kPairs, ours, reference);
    desktop.kill();
    desktop.waitForFinished();

    const int fewestOurs = *std::min_element(oursFrames.begin(), oursFrames.end());
    const int fewestReference = *std::min_element(referenceFrames.begin(), referenceFrames.end());
    std::printf("capture: frames delivered, fewest of %d runs: ours %d of %d (%.1f%%), reference %d of %d (%.1f%%)\n",
                kPairs, fewestOurs, due, 100.0 * fewestOurs / due, fewestReference, due, 100.0 * fewestReference / due);
    bench::report("capture", bench::Measure{"CPU seconds per recorded second", true, kSeconds}, pairs);
    return 0;
}
