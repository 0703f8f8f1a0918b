/*
 * Drives a movie through the decoder into the GIF writer, batch by batch. start() computes the
 * frame times, runBatch() requests a slice of them, and frameArrived() either requests the next
 * slice or saves the file. m_done is the index of the current batch's first frame, which turns
 * batch indexes into movie indexes.
 */
#include "player/gif/GifExport.h"

#include "engine/QNGCD.h"
#include "player/gif/GifConversion.h"
#include "player/gif/GifSizes.h"
#include "player/gif/VideoDecoder.h"

namespace zv {

GifExport::~GifExport() = default;

void GifExport::start(const QString &moviePath, const QString &gifPath, QSize frameSize, Progress progress, End end)
{
    std::shared_ptr<GifExport> job(new GifExport);
    // This self-reference keeps the object alive while the decoder's block holds only a raw this.
    job->m_self = job;
    job->m_progress = std::move(progress);
    job->m_end = std::move(end);
    job->m_size = frameSize;
    job->m_decoder = VideoDecoder::decoderWithVideoPath(moviePath);
    job->m_gif = std::make_unique<GifConversion>();
    job->m_gif->setLoopCount(0);
    // The movie is opened on a global queue: the main thread only starts the export.
    QNGCD::asyncRunInGlobalThreadWithBlock([job, gifPath] {
        job->m_times = gif::frameTimes(job->m_decoder->duration());
        job->m_gif->setCount(int64_t(job->m_times.size()));
        job->m_gif->setGifURL(gifPath);
        job->runBatch();
    });
}

void GifExport::runBatch()
{
    if (m_done >= m_times.size())
        return;
    const size_t end = std::min(m_done + gif::kBatchSize, m_times.size());
    m_batch.assign(m_times.begin() + long(m_done), m_times.begin() + long(end));
    m_decoder->asyncFetchImageWithtimes(m_batch, m_size, [this](unsigned index, const QImage &image, const MaybeError &, float) {
        frameArrived(index, image);
    });
}

void GifExport::frameArrived(unsigned index, const QImage &image)
{
    if (!image.isNull())
        m_gif->addImageToGif(image, 1.0 / gif::kFrameRate);
    const size_t n = m_times.size();
    const size_t g = index + m_done;
    // The callback is copied, so this block does not touch the export. The fraction is g / n,
    // starting at 0 and ending just below 1.
    QNGCD::asyncRunInMainThreadWithBlock([progress = m_progress, fraction = float(g) / float(n)] {
        if (progress)
            progress(fraction);
    });
    // With 45 frames the third batch starts at 40, so its index 4 gives g = 44 and ends the
    // export.
    if (g + 1 >= n) {
        QNGCD::asyncRunInGlobalThreadWithBlock([self = m_self] {
            self->m_gif->saveWithComplention([self](const MaybeError &error) {
                QNGCD::asyncRunInMainThreadWithBlock([self, error] {
                    End end = std::move(self->m_end);
                    self->m_self.reset();
                    if (end)
                        end(error);
                });
            });
        });
        return;
    }
    if (index + 1 >= m_batch.size()) {
        // Advance before runBatch(), which slices from m_done.
        m_done += m_batch.size();
        runBatch();
    }
}

} // namespace zv
