#pragma once
// VideoDecoder: still frames of one movie file at given times, scaled to fit a size, handed back one by
// one. A frame "at" a time is the picture on screen then: the last one whose presentation time is not
// after it (times are taken in whole ticks of 1/300 s, truncated), never the nearest key frame.
//
//   auto decoder = VideoDecoder::decoderWithVideoPath(path);
//   decoder->asyncFetchImageWithtimes({0, 1.0 / 11}, QSize(640, 360),
//       [](unsigned index, const QImage &image, const MaybeError &error, float seconds) { ... });
//
// The file and its decoder are opened on the first request and kept for all later ones. Each request
// runs on a global queue and calls its block there, once per time, in the order of the times; the block
// never runs on the main thread. Requests on one decoder are served one after another.
#include "platform/core/Error.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zv {

class VideoDecoder : public std::enable_shared_from_this<VideoDecoder> {
public:
    using FrameBlock = std::function<void(unsigned index, const QImage &image, const MaybeError &error, float seconds)>;
    static constexpr int kTimeScale = 300;

    static std::shared_ptr<VideoDecoder> decoderWithVideoPath(const QString &path);
    ~VideoDecoder();

    const QString &videoPath() const { return m_videoPath; }
    // Drops the open file; the next request opens the new path.
    void setVideoPath(const QString &path);
    // Seconds; 0 when the file cannot be opened.
    float duration();

    // Returns at once. Images are Format_RGB32, within maximumSize with the picture's aspect (its
    // rotation applied); a time that cannot be rendered comes with a null image and an error. The
    // seconds told with each frame are its time as asked of the file, in whole ticks.
    void asyncFetchImageWithtimes(const std::vector<double> &times, QSize maximumSize, FrameBlock block);

    // The size a picture of `picture` is scaled to so that it fits within `maximum`, aspect kept.
    static QSize fitWithin(QSize picture, QSize maximum);

private:
    VideoDecoder() = default;
    struct Generator;
    // Opens the generator when missing; false (and the error) when the file cannot be read.
    bool ensureGenerator(Error *error);

    std::mutex m_lock; // one request at a time; guards everything below
    QString m_videoPath;
    std::unique_ptr<Generator> m_generator;
};

} // namespace zv
