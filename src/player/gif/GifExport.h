#pragma once
// GifExport: one movie into one GIF at 11 frames per second. Frame times go to the grabber in batches of
// at most 20, one batch outstanding at a time; each frame is added to the writer on the grabber's thread
// as it arrives, and the next batch is asked for after the last frame of the current one. Progress and
// the end are told on the main queue; the file is finished on a global queue. A frame the grabber
// cannot make is left out but counts towards progress and the end. The export holds itself until it ends.
//
//   GifExport::start(moviePath, gifPath, QSize(640, 360),
//                    [](float p) { panel->setProgress(p); },
//                    [](const MaybeError &error) { ... });
#include "platform/core/Error.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zv {

class GifConversion;
class VideoDecoder;

class GifExport : public std::enable_shared_from_this<GifExport> {
public:
    using Progress = std::function<void(float fraction)>;
    using End = std::function<void(const MaybeError &error)>;

    static void start(const QString &moviePath, const QString &gifPath, QSize frameSize, Progress progress, End end);
    ~GifExport();

private:
    GifExport() = default;
    void runBatch();
    void frameArrived(unsigned index, const QImage &image);

    std::shared_ptr<VideoDecoder> m_decoder;
    std::unique_ptr<GifConversion> m_gif;
    std::vector<double> m_times;
    std::vector<double> m_batch;
    size_t m_done = 0;
    QSize m_size;
    Progress m_progress;
    End m_end;
    std::shared_ptr<GifExport> m_self; // until the end
};

} // namespace zv
