// encode: 300 frames of 1920x1080 BGRA through AVEncoder against the ffmpeg tool encoding the same raw
// frames with the same codec, preset, bit rate and key-frame interval.
#include "../BenchSupport.h"

#include "engine/AVEncoder.h"
#include "engine/H264OutputSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace zv;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    bench::keepIfAsked(dir);
    const int frames = 300;
    const QString raw = dir.filePath("frames.bgra");
    {
        QFile out(raw);
        out.open(QIODevice::WriteOnly);
        for (int i = 0; i < frames; ++i) {
            const QImage image = bench::screenFrame(i);
            out.write(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
        }
    }
    const long long bitRate = averageBitRate(1920, 1080, 30, 0.3);

    // Ours: frames read from the same raw file into images, handed in as a capture would.
    std::uint64_t mostPending = 0, bound = 0;
    auto ours = [&] {
        const double start = bench::now();
        auto encoder = AVEncoder::encoderWithFilePath(dir.filePath("ours.mp4"), QSizeF(1920, 1080), 30);
        encoder->startSession();
        QFile in(raw);
        in.open(QIODevice::ReadOnly);
        for (int i = 0; i < frames; ++i) {
            QImage image(1920, 1080, QImage::Format_ARGB32);
            in.read(reinterpret_cast<char *>(image.bits()), image.sizeInBytes());
            encoder->encodeFrameWithImage(image, MediaTime{i, 30});
            mostPending = std::max(mostPending, encoder->pendingFrames());
        }
        bool finished = false;
        MaybeError error;
        encoder->finishSessionWithHander([&](const QString &, const MaybeError &e) {
            finished = true;
            error = e;
        });
        bench::waitFor([&] { return finished; });
        if (error) {
            std::fprintf(stderr, "encode failed: %s\n", qPrintable(error->toString()));
            std::exit(1);
        }
        bound = encoder->maxPendingFrames();
        return bench::now() - start;
    };
    auto reference = [&] {
        return bench::runReference(
            {"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080", "-r", "30", "-i", raw, "-c:v", "libx264",
             "-preset", "veryfast", "-b:v", QString::number(bitRate), "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p",
             "-movflags", "frag_keyframe+empty_moov+default_base_moof", dir.filePath("reference.mp4")});
    };
    const auto [oursSeconds, referenceSeconds] = bench::bestOf(3, ours, reference);
    std::printf("encode: peak RSS %ld MB, at most %llu frames pending (bound %llu)\n", bench::peakRssMb(),
                (unsigned long long)mostPending, (unsigned long long)bound);
    bench::printRatio("encode", oursSeconds, referenceSeconds);
    return 0;
}
