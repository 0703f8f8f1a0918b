/*
 * Draws synthetic 1920x1080 frames, a mock desktop or a panning landscape, and turns them into
 * benchmark input: encoded movies with optional sound, or a raw frame dump. A picture depends only
 * on its frame index, with no clock or random source involved, so runs repeat. FrameMaker counts
 * the indices up; for the desktop it keeps one canvas and repaints just the region that
 * DesktopScene::changes() names, so changes() and paint() must agree. makeRecording() encodes at
 * most ten seconds and has ffmpeg repeat that part for longer material. Errors while writing
 * material end the process with status 1.
 */
#include "Material.h"

#include "BenchSupport.h"
#include "engine/H264OutputSettings.h"
#include "platform/media/AacFileWriter.h"
#include "platform/media/MovieWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zv::bench {
namespace {

const QRect kBar(0, 0, 1920, 28);
const QRect kClock(900, 0, 120, 28);
const QRect kEditor(60, 70, 940, 730);
const QRect kTerminal(1040, 70, 820, 470);
const QRect kPlayer(1040, 580, 820, 470);
constexpr int kTitle = 30;
constexpr int kLine = 19;
constexpr int kTypedLine = 23; // the empty line in the middle of kCode
// With the numbers above this is 800x426 pixels at (1050, 614). It is computed from kPlayer during
// static initialisation, so it has to stay below it in this file.
const QRect kVideo = kPlayer.adjusted(10, kTitle + 4, -10, -10);

// Leaves out the title strip and one pixel on the other three sides, where the frame colour stays
// visible as a border.
QRect bodyOf(const QRect &window) { return window.adjusted(1, kTitle, -1, -1); }
QRect editorLine(int line) { return QRect(kEditor.left() + 1, bodyOf(kEditor).top() + 8 + line * kLine, kEditor.width() - 2, kLine); }

const char *const kCode[] = {
    "#include \"platform/capture/ScreenGrabber.h\"",
    "",
    "namespace zv {",
    "",
    "PixelBuffer ScreenGrabber::grabOnce()",
    "{",
    "    if (!m_conn || !m_shm)",
    "        return {};",
    "    if (!m_damage)",
    "        m_converter->markAll();",
    "    // The changes are taken before the picture: what changes after",
    "    // this shows in the picture and is reported again next time.",
    "    if (m_damage)",
    "        markDamage();",
    "    if (m_cursor)",
    "        markCursor();",
    "    if (!fetchMarkedRows())",
    "        return {};",
    "    const int stride = m_area.width() * 4;",
    "    auto *pixels = static_cast<std::uint8_t *>(m_shm->data);",
    "    if (m_cursor && m_cursor->shown) {",
    "        QImage picture(pixels, m_area.width(), m_area.height(), stride,",
    "                       QImage::Format_RGB32);",
    "",
    "    }",
    "    return m_converter->convert(pixels, stride);",
    "}",
    "",
    "} // namespace zv",
};
const QString kTyped = QStringLiteral("        m_cursor->overlay.drawInto(picture); // the pointer goes into the grabbed rows");

QImage makeWallpaper()
{
    QImage image(kFrameSize, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 1920, 1080);
    sky.setColorAt(0, QColor(38, 70, 120));
    sky.setColorAt(0.6, QColor(90, 60, 120));
    sky.setColorAt(1, QColor(200, 110, 90));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        // Beyond its radius a gradient continues with its last colour, here fully transparent, so
        // filling the whole image adds light only within 260 pixels of the centre.
        QRadialGradient glow(QPointF(300 + i * 280, 300 + (i % 3) * 220), 260);
        glow.setColorAt(0, QColor(255, 255, 255, 40));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(image.rect(), glow);
    }
    return image;
}

void paintWindow(QPainter &p, const QRect &window, const QString &title, const QColor &body)
{
    p.fillRect(window, QColor(60, 60, 64));
    p.fillRect(QRect(window.topLeft(), QSize(window.width(), kTitle)), QColor(46, 46, 50));
    p.setPen(QColor(220, 220, 220));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), -1, QFont::Bold));
    p.drawText(QRect(window.left(), window.top(), window.width(), kTitle), Qt::AlignCenter, title);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(i == 0 ? 230 : 120, i == 0 ? 90 : 120, i == 0 ? 80 : 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(window.right() - 18 - i * 22, window.top() + kTitle / 2), 6, 6);
    }
    p.fillRect(bodyOf(window), body);
}

// Derives the whole line from n, so a line keeps its text while it scrolls up. For n = 75 it reads
// 10:01:15, build 75/512, Part40 (525 % 97) and 115 ms (40 + 2775 % 900).
QString terminalLine(int n)
{
    return QStringLiteral("[10:%1:%2] build %3/512: compiling src/platform/capture/Part%4.cpp (%5 ms)")
        .arg((n / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(n % 60, 2, 10, QLatin1Char('0'))
        .arg(n % 512)
        .arg((n * 7) % 97)
        .arg(40 + (n * 37) % 900);
}

void paintVideo(QPainter &p, int index)
{
    const double t = index / double(kFps);
    QLinearGradient sky(kVideo.topLeft(), kVideo.bottomLeft());
    // fmod wraps the drifting hue, since fromHsvF accepts only 0 to 1.
    sky.setColorAt(0, QColor::fromHsvF(std::fmod(0.55 + t * 0.01, 1.0), 0.6, 0.9));
    sky.setColorAt(1, QColor::fromHsvF(std::fmod(0.08 + t * 0.01, 1.0), 0.7, 0.8));
    p.fillRect(kVideo, sky);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 5; ++i) {
        // Each ball has its own speed and phase through i, so the five do not move in step. Their
        // centres stay within 40 % of the width and 35 % of the height from the middle.
        const QPointF c(kVideo.left() + kVideo.width() * (0.5 + 0.4 * std::sin(t * (0.7 + i * 0.23) + i)),
                        kVideo.top() + kVideo.height() * (0.5 + 0.35 * std::cos(t * (0.9 + i * 0.17) + 2 * i)));
        QRadialGradient ball(c, 40 + i * 12);
        ball.setColorAt(0, QColor::fromHsv((i * 67 + index) % 360, 200, 255));
        ball.setColorAt(1, QColor::fromHsv((i * 67 + index) % 360, 255, 90, 0));
        p.setBrush(ball);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, 40 + i * 12, 40 + i * 12);
    }
    // The hint is painter state and would otherwise stay on for whatever the caller draws next.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 18));
    p.drawText(kVideo.adjusted(0, 0, 0, -20), Qt::AlignHCenter | Qt::AlignBottom,
               QStringLiteral("%1:%2").arg(int(t) / 60).arg(int(t) % 60, 2, 10, QLatin1Char('0')));
}

} // namespace

DesktopScene::DesktopScene() : m_wallpaper(makeWallpaper()) {}

// Draws the complete frame back to front and leaves it to the painter's clip to limit what lands.
// Whatever is made to depend on index here must also be covered by changes(), or a canvas that is
// updated piecewise keeps stale pixels.
void DesktopScene::paint(QPainter &p, int index) const
{
    p.drawImage(0, 0, m_wallpaper);
    p.fillRect(kBar, QColor(24, 24, 26));
    p.setPen(QColor(230, 230, 230));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    p.drawText(kBar.adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Activities    Files    Editor    Terminal"));
    const int second = index / kFps;
    p.drawText(kClock, Qt::AlignCenter, QStringLiteral("Tue 10:%1:%2").arg((second / 60) % 60, 2, 10, QLatin1Char('0')).arg(second % 60, 2, 10, QLatin1Char('0')));

    paintWindow(p, kEditor, QStringLiteral("ScreenGrabber.cpp - Editor"), QColor(250, 250, 248));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    // A size in pixels keeps the text in proportion to the fixed 19-pixel lines, whatever the
    // screen's resolution setting.
    mono.setPixelSize(14);
    p.setFont(mono);
    const int lines = int(sizeof kCode / sizeof *kCode);
    for (int i = 0; i < lines; ++i) {
        const QRect r = editorLine(i);
        p.setPen(QColor(150, 150, 150));
        p.drawText(r.adjusted(8, 0, 0, 0), Qt::AlignVCenter, QString::number(i + 1).rightJustified(3));
        p.setPen(i == kTypedLine ? QColor(20, 20, 20) : QColor(40, 60, 120));
        // One more character appears every 3 frames. The text has 86 characters and the cycle 116
        // steps, so the finished line stands for the last 30 steps (90 frames) before typing
        // restarts; left() returns the whole text for a count past its end.
        const QString text = i == kTypedLine ? kTyped.left((index / 3) % (kTyped.size() + 30)) : QString::fromLatin1(kCode[i]);
        p.drawText(r.adjusted(48, 0, 0, 0), Qt::AlignVCenter, text);
        // The caret is on for 15 frames and off for 15, placed right behind the text typed so far.
        if (i == kTypedLine && (index / 15) % 2 == 0) {
            const int x = r.left() + 48 + p.fontMetrics().horizontalAdvance(text);
            p.fillRect(QRect(x, r.top() + 2, 2, kLine - 4), QColor(20, 20, 20));
        }
    }

    paintWindow(p, kTerminal, QStringLiteral("Terminal"), QColor(24, 26, 30));
    p.setFont(mono);
    // The terminal moves up one line every 6 frames, five lines a second. The colour below goes by
    // row and not by line number, so the yellow rows stay in place while the text moves through
    // them.
    const int first = index / 6;
    const QRect body = bodyOf(kTerminal);
    for (int i = 0; i < (body.height() - 12) / kLine; ++i) {
        p.setPen(i % 5 == 4 ? QColor(230, 200, 90) : QColor(180, 220, 180));
        p.drawText(QRect(body.left() + 10, body.top() + 6 + i * kLine, body.width() - 20, kLine), Qt::AlignVCenter,
                   terminalLine(first + i));
    }

    paintWindow(p, kPlayer, QStringLiteral("holiday.mp4 - Videos"), QColor(0, 0, 0));
    paintVideo(p, index);
}

// Repeats the integer divisions paint() uses: a part has changed when its quotient differs between
// the two frames. From 5 to 6 that is the typed line (1 to 2) and the terminal (0 to 1); from 29
// to 30 the clock joins them. Skipped frames work too, since only the two end points are compared.
// Change a divisor in paint() and it must change here.
QRegion DesktopScene::changes(int from, int to) const
{
    if (from < 0)
        return QRegion(QRect(QPoint(0, 0), kFrameSize));
    // The video moves with every frame, so its area is included unconditionally.
    QRegion region(kVideo);
    if (from / 3 != to / 3 || from / 15 != to / 15)
        region += editorLine(kTypedLine);
    if (from / 6 != to / 6)
        region += bodyOf(kTerminal);
    if (from / kFps != to / kFps)
        region += kClock;
    return region;
}

QImage cameraFrame(int index)
{
    QImage image(kFrameSize, QImage::Format_ARGB32);
    const int w = kFrameSize.width(), h = kFrameSize.height();
    const double pan = index * 2.0;
    // The sines that depend on the column alone are computed once per frame, and those for the row
    // once per row, which leaves multiplications and additions for the two million pixels. The
    // ground pans 2 pixels a frame, the clouds 0.6.
    std::vector<double> across(static_cast<std::size_t>(w)), clouds(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        across[std::size_t(x)] = std::sin((x + pan) / 23.0);
        clouds[std::size_t(x)] = std::sin((x + pan * 0.3) / 90.0);
    }
    // Seeding from the index gives each frame its own noise, yet the same noise on every run.
    // Unsigned arithmetic makes the overflow here and in the generator below a defined wrap.
    std::uint32_t seed = 2166136261u ^ std::uint32_t(index) * 16777619u;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double down = std::cos(y / 11.0), puff = std::sin(y / 40.0);
        for (int x = 0; x < w; ++x) {
            double r, g, b;
            if (y < 560) {
                const double c = 14 * clouds[std::size_t(x)] * puff;
                r = 110 + y * 0.09 + c;
                g = 150 + y * 0.08 + c;
                b = 225 - y * 0.05 + c;
            } else {
                const double t = across[std::size_t(x)] * down;
                r = 70 + 25 * t + (y - 560) * 0.05;
                g = 110 + 30 * t;
                b = 50 + 10 * t;
            }
            seed = seed * 1664525u + 1013904223u;
            // The top four bits are taken because the low bits of such a generator repeat after
            // short periods. One value serves all three channels, so the noise changes brightness
            // rather than hue.
            const int n = int(seed >> 28) - 8; // sensor noise, -8 ... 7
            // qRgb keeps only the low eight bits of a channel, so a value outside 0 to 255 would
            // wrap to a wrong colour without the clamp.
            row[x] = qRgb(std::clamp(int(r) + n, 0, 255), std::clamp(int(g) + n, 0, 255), std::clamp(int(b) + n, 0, 255));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = index / double(kFps);
    for (int i = 0; i < 4; ++i) {
        const QPointF c(w * (0.2 + 0.2 * i) + 120 * std::sin(t * (0.5 + 0.2 * i)), 700 + 90 * std::cos(t * (0.8 + 0.1 * i) + i));
        QRadialGradient blob(c, 150);
        blob.setColorAt(0, QColor::fromHsv(20 + i * 40, 160, 200, 230));
        blob.setColorAt(1, QColor::fromHsv(20 + i * 40, 160, 120, 0));
        p.setBrush(blob);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, 150, 220);
    }
    return image;
}

const char *nameOf(Content content) { return content == Content::Desktop ? "desktop" : "camera"; }

FrameMaker::FrameMaker(Content content) : m_content(content)
{
    // The canvas starts with undefined pixels; the first next() covers them all. Camera frames are
    // built from nothing each time and need no canvas.
    if (content == Content::Desktop)
        m_canvas = QImage(kFrameSize, QImage::Format_ARGB32);
}

QImage FrameMaker::next()
{
    const int index = m_index++;
    if (m_content == Content::Camera)
        return cameraFrame(index);
    QPainter p(&m_canvas);
    // For index 0 this asks for changes(-1, 0), the whole frame. After that the canvas must hold
    // exactly frame index - 1, which is why frames come only in order.
    p.setClipRegion(m_scene.changes(index - 1, index));
    m_scene.paint(p, index);
    // Copying a QImage that is still being painted on makes a deep copy, so the painter ends first
    // and the return merely shares the pixels. If the caller still holds that image at the next
    // call, painting detaches the canvas and the caller's frame stays as it was.
    p.end();
    return m_canvas;
}

namespace {

// Repeats `part` into `path` `times` times over, copying the packets.
void repeat(const QString &part, const QString &path, int times)
{
    const QString list = path + QStringLiteral(".list");
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "material: cannot write %s\n", qPrintable(list));
        std::exit(1);
    }
    for (int i = 0; i < times; ++i)
        file.write(QStringLiteral("file '%1'\n").arg(QFileInfo(part).absoluteFilePath()).toUtf8());
    // Closing flushes the list to disk before ffmpeg reads it.
    file.close();
    // The concat input refuses absolute paths unless told "-safe 0". runReference() exits the
    // process when ffmpeg fails, so the list and the part are removed only after a successful
    // copy.
    runReference({"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", path});
    QFile::remove(list);
    QFile::remove(part);
}

} // namespace

void makeRecording(const QString &path, Content content, double seconds, const QString &soundPath)
{
    const double partSeconds = std::min(seconds, 10.0);
    // Whole parts only, so the length rounds up: 25 s gives 3 parts and a 30 s file. The 1e-9
    // keeps a rounding error just above a whole number from adding a part. Up to 10 s the quotient
    // is 1 and the files are written directly under their final names. seconds must be above zero,
    // as it ends up as the divisor.
    const int times = int(std::ceil(seconds / partSeconds - 1e-9));
    const QString videoPart = times > 1 ? path + QStringLiteral(".part.mp4") : path;
    // With an empty soundPath this name is meaningless, but it is used only where a sound writer
    // exists.
    const QString soundPart = times > 1 ? soundPath + QStringLiteral(".part.m4a") : soundPath;

    MovieWriterOptions options;
    options.video = recordingVideoSettings(kFrameSize.width(), kFrameSize.height(), kFps);
    options.video.bFrames = false; // as every recording is written (fragmented while it runs)
    options.fragmented = false;
    Error error;
    auto writer = MovieWriter::create(videoPart, options, &error);
    std::unique_ptr<AacFileWriter> sound;
    if (writer && !soundPath.isEmpty())
        sound = AacFileWriter::create(soundPart, SoundSettings{44100, 2, 256000}, false, &error);
    if (!writer || (!soundPath.isEmpty() && !sound)) {
        std::fprintf(stderr, "material: %s\n", qPrintable(error.toString()));
        std::exit(1);
    }
    FrameMaker frames(content);
    const int count = int(partSeconds * kFps);
    // 44100 / 30 is exactly 1470, so one block of sound lasts as long as one picture. A frame rate
    // that does not divide 44100 would make the sound fall behind its time stamps.
    constexpr int kBlock = 44100 / kFps;
    std::vector<float> pcm(std::size_t(kBlock) * 2);
    for (int i = 0; i < count; ++i) {
        MaybeError failed = writer->appendImage(frames.next(), double(i) / kFps);
        if (sound && !failed) {
            // The sample number runs on across blocks (i * kBlock + k), which keeps the tone's
            // phase continuous. Left and right get the same value, interleaved.
            for (int k = 0; k < kBlock; ++k)
                pcm[std::size_t(2 * k)] = pcm[std::size_t(2 * k + 1)] =
                    0.3f * float(std::sin(2 * M_PI * 440 * (i * kBlock + k) / 44100.0));
            failed = sound->appendSound(pcm.data(), kBlock, SampleFormat::Float32, 44100, 2, double(i) / kFps);
        }
        if (failed) {
            std::fprintf(stderr, "material: %s\n", qPrintable(failed->toString()));
            std::exit(1);
        }
    }
    // Both files have to be finished before repeat() hands them to ffmpeg.
    MaybeError failed = writer->finish();
    if (!failed && sound)
        failed = sound->finish();
    if (failed) {
        std::fprintf(stderr, "material: %s\n", qPrintable(failed->toString()));
        std::exit(1);
    }
    if (times > 1) {
        repeat(videoPart, path, times);
        if (sound)
            repeat(soundPart, soundPath, times);
    }
}

void writeRawFrames(const QString &path, Content content, int count)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "material: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    FrameMaker frames(content);
    for (int i = 0; i < count; ++i) {
        const QImage image = frames.next();
        // A frame is 1920 * 1080 * 4 = 8294400 bytes with no header and no row padding, so a
        // reader has to know size and format beforehand; 300 frames take about 2.5 GB. A short
        // write, such as on a full disk, counts as failure.
        if (out.write(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()) != image.sizeInBytes()) {
            std::fprintf(stderr, "material: cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    }
}

} // namespace zv::bench
