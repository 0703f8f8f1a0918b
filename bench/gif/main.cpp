// gif: a 10 s 1080p recording to a 640-wide GIF at 11 frames per second, against the ffmpeg tool's
// fps=11, lanczos scaling and palettegen/paletteuse in the same run; both files are compared with the
// source frames at the same times (mean SSIM of the luma).
#include "../BenchSupport.h"

#include "player/gif/GifExport.h"
#include "player/gif/GifSizes.h"
#include "player/gif/VideoDecoder.h"
#include "../../tests/player/export/GifCheck.cpp"

#include <QApplication>

#include <atomic>

using namespace zv;

static double meanSsim(const QString &gifPath, const std::vector<QImage> &source)
{
    const test::GifFile gif = test::readGif(gifPath);
    double sum = 0;
    size_t n = std::min(gif.frames.size(), source.size());
    for (size_t i = 0; i < n; ++i)
        sum += test::ssim(gif.frames[i], source[i]);
    return n ? sum / double(source.size()) : 0;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    bench::keepIfAsked(dir);
    const QString video = dir.filePath("rec.mp4");
    bench::makeMaterial(video, 10, 0);
    const QSize size(640, 360);

    auto ours = [&] {
        const double start = bench::now();
        bool finished = false;
        MaybeError error;
        GifExport::start(video, dir.filePath("ours.gif"), size, nullptr, [&](const MaybeError &e) {
            error = e;
            finished = true;
        });
        bench::waitFor([&] { return finished; });
        if (error) {
            std::fprintf(stderr, "gif failed: %s\n", qPrintable(error->toString()));
            std::exit(1);
        }
        return bench::now() - start;
    };
    auto reference = [&] {
        return bench::runReference({"-i", video, "-vf",
                                    "fps=11,scale=640:-1:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse",
                                    dir.filePath("reference.gif")});
    };
    const auto [o, r] = bench::bestOf(2, ours, reference);

    auto decoder = VideoDecoder::decoderWithVideoPath(video);
    const std::vector<double> times = gif::frameTimes(decoder->duration());
    std::vector<QImage> source(times.size());
    std::atomic<size_t> fetched{0};
    decoder->asyncFetchImageWithtimes(times, size, [&](unsigned i, const QImage &image, const MaybeError &, float) {
        source[i] = image;
        ++fetched;
    });
    bench::waitFor([&] { return fetched == times.size(); });
    std::printf("gif: SSIM against the source ours=%.4f reference=%.4f\n", meanSsim(dir.filePath("ours.gif"), source),
                meanSsim(dir.filePath("reference.gif"), source));
    bench::printRatio("gif", o, r);
    return 0;
}
