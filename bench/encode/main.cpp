// encode: 300 frames of 1920x1080 BGRA through AVEncoder, handed in as images the way a window recording
// does, against the ffmpeg tool encoding the same raw frames into an MP4 with the same codec, preset,
// bit rate, key-frame interval and no B-frames; on desktop frames and on camera-like frames, five pairs
// each, alternating. Reported: wall time of each whole process (the ratio), CPU seconds, peak memory.
#include "BenchSupport.h"
#include "Material.h"

#include "engine/AVEncoder.h"
#include "engine/H264OutputSettings.h"

#include <QFile>
#include <QGuiApplication>

using namespace zv;

namespace {

constexpr int kFrames = 300;
constexpr int kPairs = 5;

// Ours: the raw frames read into images one by one and handed to the encoder.
int encodeOurs(const QString &raw, const QString &out)
{
    auto encoder = AVEncoder::encoderWithFilePath(out, QSizeF(bench::kFrameSize), bench::kFps);
    QFile in(raw);
    if (!encoder || !in.open(QIODevice::ReadOnly))
        return 1;
    encoder->startSession();
    for (int i = 0; i < kFrames; ++i) {
        QImage image(bench::kFrameSize, QImage::Format_ARGB32);
        if (in.read(reinterpret_cast<char *>(image.bits()), image.sizeInBytes()) != image.sizeInBytes())
            return 1;
        encoder->encodeFrameWithImage(image, MediaTime{i, bench::kFps});
    }
    return bench::awaitEnd("encode", [&](const bench::EndHandler &ended) {
        encoder->finishSessionWithHander([ended](const QString &, const MaybeError &e) { ended(e); });
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (bench::isMeasuring(argc, argv))
        return bench::measure(argc, argv);
    if (bench::isOurs(argc, argv)) {
        QCoreApplication app(argc, argv);
        return argc > 3 ? encodeOurs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) : 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    bench::keepIfAsked(dir);
    const long long bitRate = averageBitRate(bench::kFrameSize.width(), bench::kFrameSize.height(), bench::kFps, 0.3);
    double worst = 0;
    for (bench::Content content : {bench::Content::Desktop, bench::Content::Camera}) {
        const QString raw = dir.filePath(QStringLiteral("frames.bgra"));
        bench::writeRawFrames(raw, content, kFrames);
        auto ours = [&] { return bench::runOurs({raw, dir.filePath("ours.mp4")}); };
        auto reference = [&] {
            return bench::runReference({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080", "-r",
                                        QString::number(bench::kFps), "-i", raw, "-c:v", "libx264", "-preset",
                                        "veryfast", "-b:v", QString::number(bitRate), "-g", "30", "-bf", "0",
                                        "-pix_fmt", "yuv420p", dir.filePath("reference.mp4")});
        };
        const QByteArray name = QStringLiteral("encode %1").arg(QLatin1String(bench::nameOf(content))).toUtf8();
        worst = std::max(worst, bench::report(name.constData(), bench::Measure{"wall time"},
                                              bench::alternate(kPairs, ours, reference)));
        QFile::remove(raw);
    }
    std::printf("encode: ratio=%.2f (the worse of the two contents)\n", worst);
    return 0;
}
