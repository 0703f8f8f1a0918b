#pragma once
// AVEncoder: an H.264 video track, without sound, written frame by frame into an MP4 file (through
// MovieWriter, fragmented while it runs). Each frame carries its own presentation time.
//
// Threads:
//  - the feeding thread (any one thread; the main thread for the program's callers) calls the encode
//    calls and finishSessionWithHander. An encode call blocks while the frames handed in but not yet
//    written would hold more than maxPendingBytes() (so memory stays bounded when the encoder falls
//    behind; one frame is always taken, however large) and while every conversion slot of the worker
//    pool is busy. An image counts with itself and the buffer it is converted into until it is
//    converted, then with that buffer alone;
//  - worker-pool threads convert images to pixel buffers of the codec's size and store them;
//  - the encoder's drain thread appends stored frames strictly in hand-in order (looking every 10 ms,
//    and at once when a frame is stored), and finishes the file;
//  - the main queue runs the finish handler, exactly once.
// The frame store is shared by the three first under one lock, held only for each store operation.
//
// Failures: when the writer fails (a full disk, an I/O or muxer error) the drain stops, the frames still
// queued are dropped, feeders are no longer held up, and the finish handler receives the error once the
// finish has been asked for. The file keeps what was written before (up to its last fragment).
#include "engine/BufferObject.h"
#include "platform/core/Error.h"
#include "platform/media/FramePool.h"
#include "platform/media/MediaTime.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace zv {

class MovieWriter;

class AVEncoder : public std::enable_shared_from_this<AVEncoder> {
public:
    using FinishedHander = std::function<void(const QString &path, const MaybeError &error)>;
    // Runs one conversion job somewhere off the feeding thread; may block while no slot is free.
    using ConversionPool = std::function<void(std::function<void()> job)>;

    // nullptr (and "Error creating AssetWriter ..." logged) when the file cannot be created. `settings`
    // is not consulted. From `bufferAttributes` only "kCVPixelBufferPixelFormatTypeKey" is used: an
    // AVPixelFormat number for the buffers that images are converted into (default: the codec's own
    // YUV 4:2:0, so that each image is converted once).
    static std::shared_ptr<AVEncoder> encoderWithFilePath(const QString &filePath, QSizeF videoSize, float fps,
                                                          const QVariantMap &settings = {},
                                                          const QVariantMap &bufferAttributes = {});
    // 30 frames per second, no dictionaries.
    static std::shared_ptr<AVEncoder> encoderWithFilePath(const QString &filePath, QSizeF videoSize);
    ~AVEncoder();

    // Starts writing at time zero and starts the drain. A second call does nothing.
    void startSession();
    // Queues an image; it is converted on the worker pool. Ignored before startSession and after
    // finishSessionWithHander.
    void encodeFrameWithImage(const QImage &image, MediaTime time);
    // Queues a ready frame (its buffer as it is now); the object's duration is set to the time in
    // seconds. Ignored for a null object and after finishSessionWithHander.
    void encodeFrameWithBuffer(const std::shared_ptr<BufferObject> &object, MediaTime time);
    // Asks to finish: queued and converting frames are still written, then the file is finished and the
    // handler runs on the main queue with (filePath, error or nothing).
    void finishSessionWithHander(FinishedHander hander);

    // 1: fit keeping the aspect ratio, centred on black; any other value: stretch to fill.
    void setScaleType(int scaleType) { m_scaleType.store(scaleType); }
    int scaleType() const { return m_scaleType.load(); }
    QSizeF videoSize() const { return m_videoSize; }
    QString filePath() const { return m_filePath; }
    // Writing has started and neither finished nor failed.
    bool isRecording() const;
    // The frame being appended, kept until the file is finished.
    std::shared_ptr<BufferObject> object() const;

    // Frames handed in and not yet written, the bytes they hold, and the most bytes there may be before
    // encode calls wait.
    std::uint64_t pendingFrames() const;
    std::size_t pendingBytes() const;
    static constexpr std::size_t maxPendingBytes() { return kMaxPendingBytes; }
    // The pool that converts images; the program's worker-thread pool unless replaced (tests).
    void setConversionPool(ConversionPool pool);

    // A size is small when both sides are under 1280. With camera preview: 20 small, else 15 when both
    // sides are under 2000, else 11. Without: 20 small, else 15.
    static unsigned defaultFPSForVideoSize(QSizeF size, bool supportCameraPreview);
    // Whether the image's pixels are taken as they are (32-bit, alpha or padding first in ARGB order).
    static bool enableEncodeAccelerationForImage(const QImage &image);
    static bool supportHardwareAcceleratedVideoEncoder() { return false; }
    // The time a frame of `seconds` is written at: trunc(t x 300, plus 1 when t > 0.01), single
    // precision, over 300.
    static MediaTime presentationTime(float seconds);

private:
    // Enough to keep the encoder fed, which holds frames of its own for its look-ahead and threads and
    // takes a frame in far longer than its conversion lasts: a 1080p image being converted (8 MB, and
    // the 3 MB it becomes) beside a few converted ones; one 4K frame at a time.
    static constexpr std::size_t kMaxPendingBytes = std::size_t(16) << 20;
    struct Entry {
        std::shared_ptr<BufferObject> object;
        PixelBuffer buffer;
        float seconds = 0;
        std::size_t bytes = 0; // counted in pendingBytes until written
    };
    AVEncoder(QString filePath, QSizeF videoSize, float fps, int bufferFormat);
    PixelBuffer pixelBufferFromImage(const QImage &image) const;
    // Files a frame; `reserved` is what its hand-in set aside in pendingBytes.
    void store(std::uint64_t index, Entry entry, std::size_t reserved);
    std::optional<std::uint64_t> takeIndex(std::size_t bytes);
    void drain();
    void append(const Entry &entry);

    const QString m_filePath;
    const QSizeF m_videoSize;
    const float m_fps;
    const int m_bufferFormat;
    std::unique_ptr<MovieWriter> m_writer;
    // The converted frames' memory, used again from frame to frame whichever pool thread converts.
    mutable FramePool m_framePool;
    std::atomic<int> m_scaleType{0};
    ConversionPool m_pool;

    mutable std::mutex m_mutex; // the frame store and the fields below
    std::condition_variable m_stored;
    std::condition_variable m_space;
    std::map<std::uint64_t, Entry> m_store;
    std::uint64_t m_counter = 0;       // the drain's next frame
    std::size_t m_pendingBytes = 0;
    bool m_started = false;
    bool m_ended = false;              // the drain has stopped (finished or failed)
    FinishedHander m_hander;
    std::shared_ptr<BufferObject> m_object;

    std::atomic<std::uint64_t> m_processIndex{0};
    std::atomic<bool> m_isStop{false};
    std::atomic<bool> m_finished{false};
};

} // namespace zv
