// export: the three export levels of a 30 s 1080p recording with its M4A, against the ffmpeg tool with
// the same settings (level 0: stream copy; levels 1 and 2: libx264 veryfast at the level's bit rate and
// key-frame interval, sound copied), each with the index at the front as ours.
#include "../BenchSupport.h"

#include "engine/AVCombiner.h"
#include "engine/H264OutputSettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace zv;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    bench::keepIfAsked(dir);
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a");
    bench::makeMaterial(video, qEnvironmentVariableIsSet("ZV_BENCH_SECONDS") ? qEnvironmentVariableIntValue("ZV_BENCH_SECONDS") : 30, 0, sound);

    double oursTotal = 0, referenceTotal = 0, worst = 0;
    for (unsigned level : {0u, 1u, 2u}) {
        auto ours = [&] {
            const double start = bench::now();
            bool finished = false;
            MaybeError error;
            AVCombiner::compressVideoPath(video, sound, dir.filePath(QStringLiteral("ours%1.mp4").arg(level)),
                                          QSizeF(1920, 1080), 30, level, nullptr,
                                          [&](const QString &, const MaybeError &e) {
                                              finished = true;
                                              error = e;
                                          });
            bench::waitFor([&] { return finished; });
            if (error) {
                std::fprintf(stderr, "export %u failed: %s\n", level, qPrintable(error->toString()));
                std::exit(1);
            }
            return bench::now() - start;
        };
        auto reference = [&] {
            QStringList arguments{"-i", video, "-i", sound, "-map", "0:v:0", "-map", "1:a:0"};
            if (level == 0) {
                arguments << "-c" << "copy";
            } else {
                const VideoSettings s = exportVideoSettings(1920, 1080, 30, level);
                arguments << "-c:v" << "libx264" << "-preset" << "veryfast" << "-b:v" << QString::number(s.bitRate)
                          << "-g" << "300" << "-s" << "1920x1080" << "-pix_fmt" << "yuv420p" << "-c:a" << "copy";
            }
            arguments << "-movflags" << "+faststart" << dir.filePath(QStringLiteral("reference%1.mp4").arg(level));
            return bench::runReference(arguments);
        };
        const auto [o, r] = bench::bestOf(level == 0 ? 3 : 2, ours, reference);
        const QByteArray name = QStringLiteral("export level %1").arg(level).toUtf8();
        bench::printRatio(name.constData(), o, r);
        oursTotal += o;
        referenceTotal += r;
        worst = std::max(worst, o / r);
    }
    std::printf("export: worst level ratio=%.2f\n", worst);
    bench::printRatio("export", oursTotal, referenceTotal);
    return 0;
}
