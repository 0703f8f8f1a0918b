// gif: a 10 s 1080p recording to a 640x360 GIF at 11 frames a second with GifExport, against the ffmpeg
// tool doing the same work (it writes the same bytes): the same frames (the one on screen at each
// 1/11 s), the same Lanczos scaling and colour conversion, a palette of its own for every frame with the same palettegen and paletteuse
// settings, no transparency and no cropping to the changed area; on a desktop and on a camera-like
// recording. A last line puts ours against the tool's plain one-palette command (fps=11, lanczos,
// palettegen/paletteuse over the whole clip) on the desktop. Five pairs each, alternating. Reported:
// wall time of each whole process (the ratio), CPU seconds, peak memory, and each GIF's mean SSIM:
// every GIF frame against the source frame it stands for (the best of the frames on screen around its
// time), decoded with the file's own colour matrix.
#include "BenchSupport.h"
#include "Material.h"

#include "platform/media/FrameScaler.h"
#include "platform/media/MediaReader.h"
#include "player/gif/GifExport.h"
#include "player/export/GifCheck.h"

#include <QFile>
#include <QGuiApplication>

using namespace zv;

namespace {

constexpr double kSeconds = 10;
constexpr int kPairs = 5;
const QSize kGifSize(640, 360);

int gifOurs(const QString &video, const QString &out)
{
    return bench::awaitEnd("gif", [&](const bench::EndHandler &ended) { GifExport::start(video, out, kGifSize, nullptr, ended); });
}

struct SourceFrame {
    double seconds;
    QImage image; // at the GIF's size
};

// Every picture of the movie at the GIF's size, converted with the colours the file is tagged with.
std::vector<SourceFrame> sourceFrames(const QString &video)
{
    std::vector<SourceFrame> frames;
    auto reader = MediaReader::open(video, MediaReader::Kind::Video);
    FrameScaler scaler;
    PixelBuffer frame;
    double seconds = 0;
    while (reader && reader->readVideo(frame, seconds) == MediaReader::Result::Frame)
        frames.push_back({seconds, scaler.scale(frame, kGifSize.width(), kGifSize.height(), AV_PIX_FMT_BGRA,
                                                ScaleMode::Stretch).toImage()});
    return frames;
}

// Mean SSIM of the GIF's frames, each against the best of the source frames on screen just before, at
// and just after the time the GIF shows it.
double meanSsim(const QString &gifPath, const std::vector<SourceFrame> &source)
{
    const test::GifFile gif = test::readGif(gifPath);
    double sum = 0;
    int start = 0; // hundredths
    for (std::size_t i = 0; i < gif.frames.size(); ++i) {
        std::size_t shown = 0;
        while (shown + 1 < source.size() && source[shown + 1].seconds <= start / 100.0 + 1e-6)
            ++shown;
        double best = 0;
        for (std::size_t k = shown ? shown - 1 : 0; k <= std::min(shown + 1, source.size() - 1); ++k)
            best = std::max(best, test::ssim(gif.frames[i], source[k].image));
        sum += best;
        start += i < gif.delays.size() ? gif.delays[i] : 0;
    }
    return gif.frames.empty() ? 0 : sum / double(gif.frames.size());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    if (bench::isMeasuring(argc, argv))
        return bench::measure(argc, argv);
    if (bench::isOurs(argc, argv)) {
        QCoreApplication app(argc, argv);
        return argc > 3 ? gifOurs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) : 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    bench::keepIfAsked(dir);

    // GifExport's choices: the frame on screen at each 1/11 s up to and including the movie's end
    // (fps rounding up picks the last frame not after each tick; the last frame, held one more frame,
    // gives the tick at the very end), Lanczos with accurate rounding from BT.709 (the material is tagged so,
    // and the player reads it with the tagged matrix), and palettegen/paletteuse per frame as GifConversion sets
    // them up.
    const QString sameWork = QStringLiteral(
        "tpad=stop=1:stop_mode=clone,fps=11:round=up,scale=640:360:flags=lanczos+accurate_rnd:in_color_matrix=bt709,"
        "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];[b][p]paletteuse=new=1");
    const QString onePalette = QStringLiteral("fps=11,scale=640:-1:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse");
    struct Line {
        bench::Content content;
        const QString *filters;
        const char *name;
        bool sameFlags;
    };
    const Line lines[] = {
        {bench::Content::Desktop, &sameWork, "gif desktop, same work", true},
        {bench::Content::Camera, &sameWork, "gif camera, same work", true},
        {bench::Content::Desktop, &onePalette, "gif desktop, against one palette for the clip", false},
    };
    double worst = 0;
    for (const Line &line : lines) {
        const QString video = dir.filePath(QStringLiteral("%1.mp4").arg(QLatin1String(bench::nameOf(line.content))));
        if (!QFile::exists(video))
            bench::makeRecording(video, line.content, kSeconds);
        const QString oursGif = dir.filePath("ours.gif"), referenceGif = dir.filePath("reference.gif");
        auto ours = [&] { return bench::runOurs({video, oursGif}); };
        auto reference = [&] {
            QStringList arguments{"-i", video, "-vf", *line.filters};
            if (line.sameFlags)
                arguments << "-gifflags" << "0";
            return bench::runReference(arguments << "-loop" << "0" << referenceGif);
        };
        const double ratio = bench::report(line.name, bench::Measure{"wall time"}, bench::alternate(kPairs, ours, reference));
        if (line.sameFlags)
            worst = std::max(worst, ratio);
        const std::vector<SourceFrame> source = sourceFrames(video);
        std::printf("%s: SSIM against the source ours=%.4f reference=%.4f; %s\n", line.name, meanSsim(oursGif, source),
                    meanSsim(referenceGif, source),
                    fileBytes(oursGif) == fileBytes(referenceGif) ? "the two files are identical" : "the files differ");
    }
    std::printf("gif: ratio=%.2f (the worse same-work line)\n", worst);
    return 0;
}
