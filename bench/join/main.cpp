// join: a 60 s 1080p recording and its M4A joined by AVCombiner against `ffmpeg -c copy` of the pair.
#include "../BenchSupport.h"

#include "engine/AVCombiner.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace zv;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    bench::keepIfAsked(dir);
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a");
    bench::makeMaterial(video, 60, 0, sound);

    auto ours = [&] {
        const double start = bench::now();
        AVCombiner combiner;
        bool finished = false;
        MaybeError error;
        combiner.combinerWithVideoPath(video, sound, true, kAVAssetExportPresetPassthrough, nullptr,
                                       [&](const QString &, const MaybeError &e) {
                                           finished = true;
                                           error = e;
                                       });
        bench::waitFor([&] { return finished; });
        if (error) {
            std::fprintf(stderr, "join failed: %s\n", qPrintable(error->toString()));
            std::exit(1);
        }
        return bench::now() - start;
    };
    auto reference = [&] {
        return bench::runReference(
            {"-i", video, "-i", sound, "-map", "0:v:0", "-map", "1:a:0", "-c", "copy", dir.filePath("reference.mp4")});
    };
    const auto [oursSeconds, referenceSeconds] = bench::bestOf(3, ours, reference);
    bench::printRatio("join", oursSeconds, referenceSeconds);
    return 0;
}
