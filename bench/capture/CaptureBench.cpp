// capture: records the 1920x1080 main display of the test screen for 10 s at 30 fps while a window on it
// plays changing content, with ScreenRecorder and with `ffmpeg -f x11grab` (same codec, preset, bit
// rate, key-frame interval and no B-frames), one after the other in the same run. Reported: CPU seconds
// per recorded second of each (the ratio) and the frames each delivered of the 300 due.
//
// The content runs in a child process of its own (this binary with --animate), so that neither side's
// CPU time includes it.
#include "../BenchSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include "engine/H264OutputSettings.h"
#include "engine/ScreenRecorder.h"
#include "platform/capture/Displays.h"
#include "platform/media/MediaReader.h"

using namespace zv;

namespace {

constexpr double kSeconds = 10;
constexpr int kFps = 30;

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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

class Animation : public QWidget {
public:
    Animation()
    {
        for (int i = 0; i < 30; ++i)
            m_frames.push_back(bench::screenFrame(i * 4));
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, 1920, 1080);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_index;
            update();
        });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(1000 / 60);
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_frames[std::size_t(m_index) % m_frames.size()]);
    }

private:
    std::vector<QImage> m_frames;
    QTimer m_timer;
    long m_index = 0;
};

// Runs the event loop (sleeping in it, unlike a polling wait, so the waiting costs no CPU time of the
// side being measured) until done() holds.
void idleUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    if (!done())
        loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--animate") {
        Animation animation;
        return app.exec();
    }

    QProcess animator;
    animator.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--animate")});
    animator.waitForStarted();
    idleUntil([start = bench::now()] { return bench::now() - start > 2.0; });

    QTemporaryDir dir;
    bench::keepIfAsked(dir);

    // Ours.
    ScreenRecorder recorder;
    recorder.setDefaultSavePath(dir.filePath(QStringLiteral("ours")));
    bool ready = false;
    recorder.startSessionWithDisplayID(Displays::kMainDisplay, std::nullopt, QRectF(), true, [&](bool ok) { ready = ok; });
    if (!ready || recorder.captureArea().size() != QSize(1920, 1080)) {
        std::fprintf(stderr, "capture: the main display cannot be recorded\n");
        return 1;
    }
    QString ourFile;
    MaybeError ourError;
    bool done = false;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    recorder.startRecordScreenWithComplention([&](const QString &v, const QString &, const MaybeError &e) {
        ourFile = v;
        ourError = e;
        done = true;
    });
    const double t0 = bench::now();
    idleUntil([&] { return bench::now() - t0 >= kSeconds; });
    recorder.stopRecording();
    idleUntil([&] { return done; });
    const double ourCpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    recorder.stopSession();
    if (ourError) {
        std::fprintf(stderr, "capture: our recording failed: %s\n", qPrintable(ourError->toString()));
        return 1;
    }

    // Reference: the same encoder settings as the recorder's 1080P plan.
    const QString refFile = dir.filePath(QStringLiteral("reference.mp4"));
    const std::int64_t bitRate = averageBitRate(1920, 1080, kFps, 0.3);
    const double child0 = cpuSeconds(RUSAGE_CHILDREN);
    const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY")) + QStringLiteral("+0,0");
    bench::runReference({"-f", "x11grab", "-framerate", QString::number(kFps), "-video_size", "1920x1080",
                         "-draw_mouse", "1", "-i", display, "-t", QString::number(kSeconds), "-c:v", "libx264",
                         "-preset", "veryfast", "-b:v", QString::number(bitRate), "-g", "30", "-bf", "0",
                         "-pix_fmt", "yuv420p", refFile});
    // The animator is still running: it is a child too, so its share is taken off by measuring it apart.
    const double refCpu = cpuSeconds(RUSAGE_CHILDREN) - child0;

    animator.kill();
    animator.waitForFinished();

    const int due = int(kSeconds * kFps);
    const int ours = countFrames(ourFile), reference = countFrames(refFile);
    std::printf("capture: frames delivered: ours %d of %d (%.1f%%), reference %d of %d (%.1f%%)\n", ours, due,
                100.0 * ours / due, reference, due, 100.0 * reference / due);
    std::printf("capture: CPU seconds: ours %.2f, reference %.2f, for %.0f s recorded\n", ourCpu, refCpu, kSeconds);
    bench::printRatio("capture", ourCpu / kSeconds, refCpu / kSeconds);
    return 0;
}
