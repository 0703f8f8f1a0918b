/*
 * Turns frames arriving from feeding threads into a movie file written in the order they were
 * handed in. A feeder takes an index and reserves bytes, the frame is converted on the pool if it
 * is an image, and store() files it under its index; one drain thread then writes the indexes in
 * sequence. m_mutex guards the queue and its counts, m_stored wakes the drain and m_space the
 * feeders. startSession must come before the first frame, since earlier ones are dropped, and
 * finishSessionWithHander lets the drain write what is queued, close the file and report on the
 * main queue.
 */
#include "engine/AVEncoder.h"

#include "engine/H264OutputSettings.h"
#include "engine/QNThreadManager.h"
#include "platform/core/Dispatch.h"
#include "platform/media/FramePool.h"
#include "platform/media/FrameScaler.h"
#include "platform/media/MovieWriter.h"

#include <QThread>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <thread>

namespace zv {
namespace {

// The program's worker-thread pool: a thread per job, as many at once as there are processors; the
// feeding thread waits for a free slot.
AVEncoder::ConversionPool defaultPool()
{
    return [](std::function<void()> job) { QNThreadManager::startThreadWithContent(std::move(job)); };
}

} // namespace

std::shared_ptr<AVEncoder> AVEncoder::encoderWithFilePath(const QString &filePath, QSizeF videoSize, float fps,
                                                          const QVariantMap &, const QVariantMap &bufferAttributes)
{
    int format = AV_PIX_FMT_YUV420P;
    // The attribute's value is taken as an FFmpeg pixel format number; one FFmpeg does not know
    // leaves the YUV420P default.
    const QVariant asked = bufferAttributes.value(QStringLiteral("kCVPixelBufferPixelFormatTypeKey"));
    if (asked.isValid() && av_pix_fmt_desc_get(AVPixelFormat(asked.toInt())))
        format = asked.toInt();
    std::shared_ptr<AVEncoder> encoder(new AVEncoder(filePath, videoSize, fps, format));
    MovieWriterOptions options;
    options.video = recordingVideoSettings(videoSize.width(), videoSize.height(), fps);
    options.fragmented = true;
    Error error;
    encoder->m_writer = MovieWriter::create(filePath, options, &error);
    // No encoder is handed out without a writer, which is why the other methods use m_writer
    // unchecked.
    if (!encoder->m_writer) {
        qWarning("Error creating AssetWriter %s", qUtf8Printable(error.toString()));
        return nullptr;
    }
    return encoder;
}

std::shared_ptr<AVEncoder> AVEncoder::encoderWithFilePath(const QString &filePath, QSizeF videoSize)
{
    return encoderWithFilePath(filePath, videoSize, 30, {}, {});
}

AVEncoder::AVEncoder(QString filePath, QSizeF videoSize, float fps, int bufferFormat)
    : m_filePath(std::move(filePath)), m_videoSize(videoSize), m_fps(fps), m_bufferFormat(bufferFormat),
      m_pool(defaultPool())
{
}

AVEncoder::~AVEncoder() = default;

void AVEncoder::setConversionPool(ConversionPool pool) { m_pool = std::move(pool); }

// Stays true after the finish request while queued frames are still being written; it turns false
// when the drain ends or the writer fails.
bool AVEncoder::isRecording() const
{
    std::lock_guard lock(m_mutex);
    return m_started && !m_ended && !m_writer->failed();
}

std::shared_ptr<BufferObject> AVEncoder::object() const
{
    std::lock_guard lock(m_mutex);
    return m_object;
}

std::uint64_t AVEncoder::pendingFrames() const
{
    std::lock_guard lock(m_mutex);
    // Counts frames being converted or written as well as those stored: 12 indexes handed out and
    // 9 served give 3.
    return m_processIndex.load() - m_counter;
}

std::size_t AVEncoder::pendingBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_pendingBytes;
}

void AVEncoder::startSession()
{
    {
        // The check and the flag share one lock, so repeated calls start a single drain.
        std::lock_guard lock(m_mutex);
        if (m_started)
            return;
        m_started = true;
        m_store.clear();
        m_counter = 0;
        m_processIndex = 0;
        m_pendingBytes = 0;
    }
    // The drain keeps the encoder alive until it has served the finish.
    std::thread([self = shared_from_this()] { self->drain(); }).detach();
}

// Gives a frame its place in the file and reserves its bytes, holding the calling thread while the
// queue is over its budget.
std::optional<std::uint64_t> AVEncoder::takeIndex(std::size_t bytes)
{
    std::unique_lock lock(m_mutex);
    // Before startSession there is no drain; starting empties the store anyway.
    if (!m_started)
        return std::nullopt;
    // A frame larger than the whole budget is let in when nothing else is pending; otherwise it
    // would wait for ever.
    m_space.wait(lock, [&] {
        return m_ended || m_processIndex.load() == m_counter || m_pendingBytes + bytes <= kMaxPendingBytes;
    });
    // Once the drain has ended it has zeroed the count, and nobody would give back a new
    // reservation. The index is still handed out, and store() discards the frame.
    if (!m_ended)
        m_pendingBytes += bytes;
    return m_processIndex.fetch_add(1);
}

void AVEncoder::store(std::uint64_t index, Entry entry, std::size_t reserved)
{
    bool freed = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        // What was set aside for the image and its conversion shrinks to the converted frame alone;
        // the drain gives back exactly what stays set aside.
        entry.bytes = std::min(entry.bytes, reserved);
        // For a 1920x1080 ARGB32 image and the same codec size, 8294400 + 3110400 = 11404800 bytes
        // are reserved. If the converted frame takes 3110400, the other 8294400 are given back
        // here and waiting feeders are woken.
        if (reserved > entry.bytes) {
            m_pendingBytes -= reserved - entry.bytes;
            freed = true;
        }
        // Conversions may finish out of order; the index as key restores the order.
        m_store.emplace(index, std::move(entry));
    }
    m_stored.notify_one();
    if (freed)
        m_space.notify_all();
}

void AVEncoder::encodeFrameWithImage(const QImage &image, MediaTime time)
{
    if (m_isStop)
        return;
    const QSize codec = m_writer->codecSize();
    // The image and its converted copy exist side by side for a while, so both are reserved. The
    // copy is estimated at 12 bits per pixel, the size of an 8-bit 4:2:0 picture.
    const std::size_t bytes = std::size_t(std::max<qsizetype>(image.sizeInBytes(), 0))
                              + std::size_t(codec.width()) * std::size_t(codec.height()) * 3 / 2;
    // Taken on the feeding thread, before the conversion is queued, so the order of calls decides
    // the order in the file.
    const std::optional<std::uint64_t> index = takeIndex(bytes);
    if (!index)
        return;
    const float seconds = time.secondsFloat();
    // An index once taken must reach store(), even with an empty buffer: the drain waits at a gap
    // and would write nothing after it.
    m_pool([self = shared_from_this(), picture = image, index = *index, seconds, bytes]() mutable {
        Entry entry;
        entry.buffer = self->pixelBufferFromImage(picture);
        picture = QImage(); // its memory is free again before the frame waits its turn
        entry.object = BufferObject::objectForPixbuffer(entry.buffer);
        entry.object->setDuration(seconds);
        entry.seconds = seconds;
        entry.bytes = entry.buffer.byteSize();
        self->store(index, std::move(entry), bytes);
    });
}

void AVEncoder::encodeFrameWithBuffer(const std::shared_ptr<BufferObject> &object, MediaTime time)
{
    if (!object || m_isStop)
        return;
    const float seconds = time.secondsFloat();
    object->setDuration(seconds);
    // The entry keeps its own time and buffer: the same object queued again with another time must not
    // change the frame already waiting.
    const PixelBuffer buffer = object->pixBuffer();
    if (const auto index = takeIndex(buffer.byteSize()))
        store(*index, Entry{object, buffer, seconds, buffer.byteSize()}, buffer.byteSize());
}

void AVEncoder::finishSessionWithHander(FinishedHander hander)
{
    {
        std::lock_guard lock(m_mutex);
        // The handler is in place before the stop flag is raised, so the drain cannot finish
        // without it.
        m_hander = std::move(hander);
    }
    m_isStop = true;
    m_stored.notify_one();
}

PixelBuffer AVEncoder::pixelBufferFromImage(const QImage &image) const
{
    const int width = int(m_writer->codecSize().width()), height = int(m_writer->codecSize().height());
    const AVPixelFormat format = AVPixelFormat(m_bufferFormat);
    // An image whose shorter side is 10 pixels or less becomes a black frame: 10x200 is black,
    // 11x200 is scaled. The frame still takes its time in the movie.
    if (image.isNull() || std::min(image.width(), image.height()) <= 10)
        return FrameScaler::black(width, height, format);
    // One scaler per thread, so conversions running at once do not share its state.
    thread_local FrameScaler scaler;
    return scaler.scale(PixelBuffer::fromImage(image), width, height, format,
                        m_scaleType.load() == 1 ? ScaleMode::Fit : ScaleMode::Stretch, &m_framePool);
}

// Called by the drain without the lock, so feeders can go on storing while a frame is encoded. An
// error is only logged here; the drain asks the writer itself whether it has failed.
void AVEncoder::append(const Entry &entry)
{
    {
        std::lock_guard lock(m_mutex);
        m_object = entry.object;
    }
    if (entry.buffer.isNull())
        return; // a conversion that gave nothing keeps its place and is skipped
    const MediaTime pts = presentationTime(entry.seconds);
    if (auto error = m_writer->appendFrame(entry.buffer, pts.seconds(),
                                           m_scaleType.load() == 1 ? ScaleMode::Fit : ScaleMode::Stretch))
        qWarning("测试日志：编码失败:%s", qUtf8Printable(error->toString()));
}

void AVEncoder::drain()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        for (auto it = m_store.find(m_counter); it != m_store.end() && !m_writer->failed();
             it = m_store.find(m_counter)) {
            Entry entry = std::move(it->second);
            m_store.erase(it);
            lock.unlock();
            append(entry);
            const std::size_t written = entry.bytes;
            entry = Entry{};
            lock.lock();
            // Counted after the write, so the frame being encoded still shows as pending and its
            // bytes stay reserved until then.
            ++m_counter;
            m_pendingBytes -= written;
            m_space.notify_all();
        }
        if (m_writer->failed())
            break;
        // Stored frames alone do not decide the end: with 5 indexes handed out and 3 served, the
        // drain waits for the two still being converted.
        if (m_isStop && m_processIndex.load() <= m_counter)
            break;
        // The stop flag is raised outside the lock, so its wake-up can fall between the check and
        // this wait; the timeout limits that delay to 10 ms.
        m_stored.wait_for(lock, std::chrono::milliseconds(10));
    }
    // No more frames are taken: drop what is queued and let waiting feeders go.
    m_ended = true;
    m_store.clear();
    m_pendingBytes = 0;
    lock.unlock();
    m_space.notify_all();

    // A failed writer still waits for the finish request, so that the handler reports the failure.
    while (!m_isStop) {
        lock.lock();
        m_stored.wait_for(lock, std::chrono::milliseconds(10));
        lock.unlock();
    }
    const MaybeError error = m_writer->finish();
    Dispatch::main([self = shared_from_this(), error] {
        FinishedHander hander;
        {
            std::lock_guard lock(self->m_mutex);
            self->m_object.reset();
            // Moved out under the lock but called after its release, so the handler may call the
            // encoder's locking methods without a deadlock.
            hander = std::move(self->m_hander);
        }
        self->m_finished = true;
        if (hander)
            hander(self->m_filePath, error);
    });
}

unsigned AVEncoder::defaultFPSForVideoSize(QSizeF size, bool supportCameraPreview)
{
    // Both sides must be below the limit: 1280x720 is not small and gets 15. With camera preview,
    // 1920x1080 gets 15 and 2560x1440 gets 11.
    const bool small = size.width() < 1280 && size.height() < 1280;
    if (!supportCameraPreview)
        return small ? 20 : 15;
    // No Metal device here, so the camera-preview row without one applies.
    if (small)
        return 20;
    return size.width() < 2000 && size.height() < 2000 ? 15 : 11;
}

bool AVEncoder::enableEncodeAccelerationForImage(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
        return true;
    default:
        return false;
    }
}

MediaTime AVEncoder::presentationTime(float seconds)
{
    // Times are whole ticks of 1/300 s, truncated. Above 0.01 s one tick is added: 0.5 s gives 150
    // + 1 = 151 ticks, while 0 stays 0.
    float value = seconds * 300.0f;
    if (seconds > 0.01f)
        value += 1.0f;
    return MediaTime{std::int64_t(value), 300};
}

} // namespace zv
