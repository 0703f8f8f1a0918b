// export: the three export levels of a 30 s 1080p desktop recording with its M4A, against the ffmpeg
// tool with the same settings (level 0: stream copy; levels 1 and 2: libx264 veryfast at the level's
// bit rate and key-frame interval, sound copied), each with the index at the front as ours; five pairs
// per level, alternating. Reported per level: wall time of each whole process (the ratio), CPU seconds,
// peak memory.
#include "BenchSupport.h"
#include "Material.h"

#include "engine/AVCombiner.h"
#include "engine/H264OutputSettings.h"

#include <QGuiApplication>

using namespace zv;

namespace {

constexpr double kSeconds = 30;
constexpr int kPairs = 5;

int exportOurs(unsigned level, const QString &video, const QString &sound, const QString &out)
{
    return bench::awaitEnd("export", [&](const bench::EndHandler &ended) {
        AVCombiner::compressVideoPath(video, sound, out, QSizeF(bench::kFrameSize), bench::kFps, level, nullptr,
                                      [ended](const QString &, const MaybeError &e) { ended(e); });
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (bench::isMeasuring(argc, argv))
        return bench::measure(argc, argv);
    if (bench::isOurs(argc, argv)) {
        QCoreApplication app(argc, argv);
        if (argc <= 5)
            return 2;
        return exportOurs(unsigned(std::atoi(argv[2])), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                          QString::fromLocal8Bit(argv[5]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    bench::keepIfAsked(dir);
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a");
    bench::makeRecording(video, bench::Content::Desktop, kSeconds, sound);

    double worst = 0;
    for (unsigned level : {0u, 1u, 2u}) {
        auto ours = [&] {
            return bench::runOurs({QString::number(level), video, sound, dir.filePath(QStringLiteral("ours%1.mp4").arg(level))});
        };
        auto reference = [&] {
            QStringList arguments{"-i", video, "-i", sound, "-map", "0:v:0", "-map", "1:a:0"};
            if (level == 0) {
                arguments << "-c" << "copy";
            } else {
                const VideoSettings s = exportVideoSettings(bench::kFrameSize.width(), bench::kFrameSize.height(), bench::kFps, level);
                arguments << "-c:v" << "libx264" << "-preset" << "veryfast" << "-b:v" << QString::number(s.bitRate)
                          << "-g" << QString::number(s.keyFrameInterval) << "-s" << "1920x1080" << "-pix_fmt"
                          << "yuv420p" << "-c:a" << "copy";
            }
            arguments << "-movflags" << "+faststart" << dir.filePath(QStringLiteral("reference%1.mp4").arg(level));
            return bench::runReference(arguments);
        };
        const QByteArray name = QStringLiteral("export level %1").arg(level).toUtf8();
        worst = std::max(worst, bench::report(name.constData(), bench::Measure{"wall time"},
                                              bench::alternate(kPairs, ours, reference)));
    }
    std::printf("export: ratio=%.2f (the worst level)\n", worst);
    return 0;
}
