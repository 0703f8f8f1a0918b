#pragma once
// The material the benchmarks work on, the same at every run: what users record. A desktop (windows
// with text, one of them playing a video, text being typed, a terminal scrolling) and a camera-like
// scene (a lit landscape panning slowly, soft moving shapes, sensor noise on every pixel).
#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>

class QPainter;

namespace zv::bench {

constexpr int kFps = 30;
constexpr QSize kFrameSize(1920, 1080);

// The desktop at 30 frames a second. Painting needs a QGuiApplication (for the text).
class DesktopScene {
public:
    DesktopScene();
    // Paints frame `index` (clipped to what the painter's clip allows).
    void paint(QPainter &painter, int index) const;
    // What differs between frames `from` and `to`; everything when `from` is negative.
    QRegion changes(int from, int to) const;

private:
    QImage m_wallpaper;
};

// Camera-like frame `index`, 1920x1080.
QImage cameraFrame(int index);

enum class Content { Desktop, Camera };
const char *nameOf(Content content);

// Frames 0 ... count - 1 of the content, in order, each as a 1920x1080 ARGB32 image.
class FrameMaker {
public:
    explicit FrameMaker(Content content);
    QImage next();

private:
    Content m_content;
    DesktopScene m_scene;
    QImage m_canvas;
    int m_index = 0;
};

// A recording as the recorder leaves it: 1080p at 30 frames a second in H.264 at the recorder's
// settings, and with `soundPath` its sound beside it (a tone, AAC in M4A, as a window recording has
// it). Longer than 10 s, the first 10 s repeat (copied by the ffmpeg tool, not encoded again).
void makeRecording(const QString &path, Content content, double seconds, const QString &soundPath = {});

// `count` raw BGRA frames, one after the other.
void writeRawFrames(const QString &path, Content content, int count);

} // namespace zv::bench
