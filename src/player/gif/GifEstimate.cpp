/*
 * Extrapolates a GIF's file size from a small trial GIF. start() fetches frames at sampleTimes()
 * on a global queue, writes them, and scales the saved file's size with estimatedBytes(). One
 * shared Sampling object carries the state from callback to callback, and success and failure
 * leave through the same block on the main queue.
 */
#include "player/gif/GifEstimate.h"

#include "engine/QNGCD.h"
#include "player/gif/GifConversion.h"
#include "player/gif/GifSizes.h"
#include "player/gif/VideoDecoder.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace zv::gif {

// Average bytes per sample times the frame count: 300000 bytes from 3 samples and 110 frames give
// 11000000.
std::int64_t estimatedBytes(std::int64_t sampleBytes, int samples, std::uint64_t frames)
{
    if (sampleBytes <= 0 || samples <= 0)
        return -1;
    // The file's own header and loop block are a few hundred bytes: every sample carries a share of them,
    // which is well below the spread between frames.
    return std::int64_t(double(sampleBytes) / samples * double(frames));
}

// A duration of 12 s with 3 samples gives 2, 6 and 10 s; a negative duration puts every sample at
// 0.
std::vector<double> sampleTimes(double duration, int samples)
{
    std::vector<double> times;
    for (int i = 0; i < samples; ++i)
        times.push_back(std::max(0.0, duration) * (i + 0.5) / samples);
    return times;
}

namespace {

// One estimate under way: the grabber's frames go into a GIF in a folder of its own.
struct Sampling {
    std::shared_ptr<VideoDecoder> decoder;
    GifConversion gif;
    QTemporaryDir dir;
    std::vector<double> times;
    std::uint64_t frames = 0;
    unsigned arrived = 0;
    GifEstimate::Done done;
};

} // namespace

void GifEstimate::start(const QString &moviePath, QSize frameSize, std::uint64_t frames, Done done)
{
    auto job = std::make_shared<Sampling>();
    job->decoder = VideoDecoder::decoderWithVideoPath(moviePath);
    job->frames = frames;
    job->done = std::move(done);
    // Holding the job here keeps the temporary folder in place until the last callback is done
    // with it.
    const auto finish = [job](std::int64_t bytes) {
        QNGCD::asyncRunInMainThreadWithBlock([job, bytes] {
            if (job->done)
                job->done(bytes);
        });
    };
    QNGCD::asyncRunInGlobalThreadWithBlock([job, frameSize, finish] {
        job->times = sampleTimes(job->decoder->duration());
        const QString path = job->dir.filePath(QStringLiteral("estimate.gif"));
        job->gif.setLoopCount(0);
        job->gif.setCount(std::int64_t(job->times.size()));
        if (!job->dir.isValid() || job->gif.setGifURL(path) || frameSize.isEmpty()) {
            finish(-1);
            return;
        }
        job->decoder->asyncFetchImageWithtimes(job->times, frameSize, [job, path, finish](unsigned, const QImage &image, const MaybeError &, float) {
            job->gif.addImageToGif(image, 1.0 / kFrameRate);
            // Counts calls, not pictures: the decoder calls back once per time even on failure,
            // one call after another, so the last is always recognised.
            if (++job->arrived < job->times.size())
                return;
            // The divisor is the writer's own count, not the number of times asked for.
            const std::int64_t made = job->gif.framesAdded();
            job->gif.saveWithComplention([job, path, made, finish](const MaybeError &error) {
                finish(error ? -1 : estimatedBytes(QFileInfo(path).size(), int(made), job->frames));
            });
        });
    });
}

} // namespace zv::gif
