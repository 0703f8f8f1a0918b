// The GIF size estimate against the size of the real export, on the benchmarks' desktop material (windows
// of text, typing, a scrolling terminal, a video playing) and on a recording of the test display showing a
// window of text: each within a factor of 1.5 either way.
#include "Material.h"

#include "engine/ScreenRecorder.h"
#include "platform/capture/Displays.h"
#include "player/gif/GifEstimate.h"
#include "player/gif/GifExport.h"
#include "player/gif/GifSizes.h"
#include "player/gif/VideoDecoder.h"
#include "support/EventLoop.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

using namespace zv;

namespace {

// A window of text lines with a block that moves across it, as a desktop looks while someone works.
class WorkWindow : public QWidget {
public:
    // Repaints every 40 ms, about 25 times a second, so a recording of it has steady motion over
    // still text.
    explicit WorkWindow(QRect frame)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(frame);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            ++m_step;
            update();
        });
        m_tick.start(40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF4, 0xF4, 0xF0));
        p.fillRect(QRect(0, 0, width(), 32), QColor(0x2B, 0x57, 0x9A));
        p.setPen(QColor(0x20, 0x20, 0x20));
        for (int line = 0; line < height() / 18; ++line)
            p.drawText(QPoint(16, 52 + line * 18),
                       QStringLiteral("%1  The quick brown fox jumps over the lazy dog; recording notes, line %2.")
                           .arg(line * 7 % 100, 2).arg(line));
        // The left edge runs from 40 to width - 161, so the 160-pixel block stays inside the
        // window. At width 960 it wraps after 760 pixels, some 85 ticks or 3.4 s. The window must
        // be wider than 200 pixels for the remainder to work.
        p.fillRect(QRect(40 + (m_step * 9) % (width() - 200), 120, 160, 90), QColor(0xE0, 0x55, 0x30));
    }

private:
    QTimer m_tick;
    int m_step = 0;
};

// Shows a moving window over the area, records that area for the given time and returns the
// movie's path, empty if none arrived. QRect::bottom() is the last row inside, hence the extra 1
// in the flip: for y 150 and height 540 it is 689, and 1080 - 689 - 1 = 390.
QString recordScreen(const QString &folder, QRect area, double seconds)
{
    WorkWindow window(area);
    window.show();
    // The window needs time in the event loop to appear and paint before capture starts.
    test::spin(0.5);
    ScreenRecorder recorder;
    recorder.setDefaultSavePath(folder);
    bool ready = false;
    // Capture rectangles are y-up from the bottom of the (1080-high) first monitor.
    EXPECT_TRUE(recorder.startSessionWithDisplayID(Displays::idForName(QStringLiteral("ZV-1")), std::nullopt,
                                                   QRectF(area.x(), 1080 - area.bottom() - 1, area.width(), area.height()),
                                                   false, [&](bool ok) { ready = ok; }));
    // Nothing is waited for here, so the start block must have run before the call returned.
    EXPECT_TRUE(ready);
    QString video;
    int calls = 0;
    EXPECT_TRUE(recorder.startRecordScreenWithComplention([&](const QString &v, const QString &, const MaybeError &) {
        video = v;
        ++calls;
    }));
    test::spin(seconds);
    recorder.stopRecording();
    // The movie is handed over through the block given at the start, so the path is read once that
    // has run.
    EXPECT_TRUE(test::waitUntil([&] { return calls > 0; }, 60));
    return video;
}

// Runs a whole export in the event loop and returns the size of the file. A size of 0 tells the
// caller that no file came out.
std::int64_t exportedBytes(const QString &movie, const QString &gifPath, QSize size)
{
    bool ended = false;
    MaybeError result;
    GifExport::start(movie, gifPath, size, {}, [&](const MaybeError &error) {
        result = error;
        ended = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return ended; }, 280));
    EXPECT_FALSE(result) << (result ? result->toString().toStdString() : "");
    return QFileInfo(gifPath).size();
}

std::int64_t estimate(const QString &movie, QSize size)
{
    std::int64_t bytes = 0;
    bool done = false;
    // The frame count comes from the movie's own duration, so the estimate stands for its whole
    // length.
    const float duration = VideoDecoder::decoderWithVideoPath(movie)->duration();
    gif::GifEstimate::start(movie, size, gif::frameCount(duration), [&](std::int64_t b) {
        bytes = b;
        done = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return done; }, 120));
    return bytes;
}

TEST(GifEstimate, WithinAFactorOfOneAndAHalfOfTheExport)
{
    QTemporaryDir dir;
    const QString material = dir.filePath("material.mp4");
    bench::makeRecording(material, bench::Content::Desktop, 3);
    const QString screen = recordScreen(dir.path(), QRect(200, 150, 960, 540), 2.0);
    ASSERT_FALSE(screen.isEmpty());
    const struct { const char *what; QString movie; QSize size; } cases[] = {
        {"benchmark material at the benchmark's 640x360", material, {640, 360}},
        {"screen recording at its own size", screen, {960, 540}},
        {"screen recording at 480x270", screen, {480, 270}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The exports share one path, so each size must be read before the next case writes there.
        const std::int64_t real = exportedBytes(c.movie, dir.filePath("real.gif"), c.size);
        const std::int64_t guessed = estimate(c.movie, c.size);
        ASSERT_GT(real, 0);
        ASSERT_GT(guessed, 0);
        const double ratio = double(guessed) / double(real);
        std::cout << c.what << ": estimate " << guessed << " bytes, export " << real << " bytes, ratio " << ratio << std::endl;
        // The band is even in both directions: an export of 900,000 bytes allows estimates between
        // 600,000 and 1,350,000.
        EXPECT_GT(ratio, 1 / 1.5);
        EXPECT_LT(ratio, 1.5);
    }
}

} // namespace
