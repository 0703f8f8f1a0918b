#pragma once
// Shared by the media benchmarks: wall-clock timing, the reference run of the ffmpeg tool, waiting on the
// main queue, synthetic 1080p material, and the result line.
#include "platform/media/AacFileWriter.h"
#include "platform/media/FrameScaler.h"
#include "platform/media/MovieWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace zv::bench {

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the ffmpeg tool with the arguments and returns its wall time in seconds; exits on failure.
inline double runReference(const QStringList &arguments)
{
    const double start = now();
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-hide_banner", "-loglevel", "error", "-nostdin"} + arguments);
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "reference ffmpeg failed\n");
        std::exit(1);
    }
    return now() - start;
}

// Spins the main event loop until done() holds.
inline void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline long peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A screen-like 1920x1080 BGRA frame: a gradient that drifts, a moving window, and a patch of grain
// (video playing on the screen) so the encoder has real work.
inline QImage screenFrame(int index)
{
    QImage image(1920, 1080, QImage::Format_ARGB32);
    std::uint32_t seed = 2166136261u ^ std::uint32_t(index * 16777619u);
    for (int y = 0; y < 1080; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 1920; ++x) {
            int r = (x + index * 4) & 255, g = (y + index * 2) & 255, b = ((x ^ y) >> 3) & 255;
            const bool window = x > 200 + index * 3 && x < 900 + index * 3 && y > 150 && y < 650;
            if (window) {
                r = g = b = ((y / 18) % 2) ? 240 : 60; // lines of "text"
            }
            if (x > 1100 && x < 1700 && y > 500 && y < 950) {
                seed = seed * 1664525u + 1013904223u;
                r = (seed >> 24) & 255;
                g = (seed >> 16) & 255;
                b = (r + g) / 2;
            }
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

// A clip of `seconds` of screen-like 1080p at 30 fps (and, with `toneHz`, a 48 kHz stereo sine), made
// quickly: a few frames cycle with a moving bar. Used only as input.
inline void makeMaterial(const QString &path, double seconds, double toneHz, const QString &soundPath = {},
                         double soundHz = 440)
{
    MovieWriterOptions options;
    options.video = {1920, 1080, 30, 18662400, 30, QStringLiteral("ultrafast")};
    options.fragmented = false;
    if (toneHz > 0)
        options.sound = SoundSettings{};
    auto writer = MovieWriter::create(path, options);
    std::vector<PixelBuffer> base;
    FrameScaler scaler;
    for (int i = 0; i < 8; ++i)
        base.push_back(scaler.scale(PixelBuffer::fromImage(screenFrame(i * 9)), 1920, 1080, AV_PIX_FMT_YUV420P, ScaleMode::Stretch));
    const int frames = int(seconds * 30);
    std::unique_ptr<AacFileWriter> sound;
    if (!soundPath.isEmpty())
        sound = AacFileWriter::create(soundPath, SoundSettings{}, false);
    auto tone = [](double hz, int block) {
        std::vector<float> pcm(1600 * 2);
        for (int k = 0; k < 1600; ++k)
            pcm[size_t(2 * k)] = pcm[size_t(2 * k + 1)] = 0.3f * float(std::sin(2 * M_PI * hz * (block * 1600 + k) / 48000.0));
        return pcm;
    };
    for (int i = 0; i < frames; ++i) {
        writer->appendFrame(base[size_t(i % 8)], i / 30.0);
        if (toneHz > 0)
            writer->appendSound(tone(toneHz, i).data(), 1600, SampleFormat::Float32, 48000, 2, i / 30.0);
        if (sound)
            sound->appendSound(tone(soundHz, i).data(), 1600, SampleFormat::Float32, 48000, 2, i / 30.0);
    }
    if (auto error = writer->finish()) {
        std::fprintf(stderr, "material: %s\n", qPrintable(error->toString()));
        std::exit(1);
    }
    if (sound && sound->finish())
        std::exit(1);
}

// The work folder; ZV_BENCH_KEEP=1 keeps it (and prints where) for a look at the files afterwards.
inline void keepIfAsked(QTemporaryDir &dir)
{
    if (qEnvironmentVariableIntValue("ZV_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("files in %s\n", qPrintable(dir.path()));
    }
}

// The machine is shared: each side runs `runs` times, alternating with the other, and keeps its best.
inline std::pair<double, double> bestOf(int runs, const std::function<double()> &ours, const std::function<double()> &reference)
{
    double o = 1e9, r = 1e9;
    for (int i = 0; i < runs; ++i) {
        o = std::min(o, ours());
        r = std::min(r, reference());
    }
    return {o, r};
}

inline void printRatio(const char *name, double ours, double reference)
{
    std::printf("%s: ratio=%.2f (ours %.2f s, reference %.2f s)\n", name, ours / reference, ours, reference);
    std::fflush(stdout);
}

} // namespace zv::bench
