// join: a 300 s 1080p desktop recording and its M4A joined by AVCombiner (as the program joins a window
// recording and its sound) against `ffmpeg -c copy` of the pair, five pairs, alternating. Reported: wall
// time of each whole process (the ratio), CPU seconds, peak memory.
#include "BenchSupport.h"
#include "Material.h"

#include "engine/AVCombiner.h"

#include <QGuiApplication>

using namespace zv;

namespace {

constexpr double kSeconds = 300;
constexpr int kPairs = 5;

int joinOurs(const QString &video, const QString &sound)
{
    AVCombiner combiner;
    return bench::awaitEnd("join", [&](const bench::EndHandler &ended) {
        combiner.combinerWithVideoPath(video, sound, true, kAVAssetExportPresetPassthrough, nullptr,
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
        return argc > 3 ? joinOurs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) : 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    bench::keepIfAsked(dir);
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a");
    bench::makeRecording(video, bench::Content::Desktop, kSeconds, sound);
    auto ours = [&] { return bench::runOurs({video, sound}); };
    auto reference = [&] {
        return bench::runReference(
            {"-i", video, "-i", sound, "-map", "0:v:0", "-map", "1:a:0", "-c", "copy", dir.filePath("reference.mp4")});
    };
    bench::report("join", bench::Measure{"wall time"}, bench::alternate(kPairs, ours, reference));
    return 0;
}
