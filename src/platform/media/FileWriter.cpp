/*
 * Encodes pictures and sound as they arrive and muxes both into one file. Each append call holds
 * the mutex of its own encoder, and the packets that encoder hands back go through mux(), which
 * takes the file's mutex inside it. The first failure is kept and ends both tracks. complete()
 * stops the appends, flushes the encoders, finishes the file and, if it is fragmented, may rewrite
 * it into the ordinary layout. Finished setups are also listed globally, so that a shutdown hook
 * can close them.
 */
#include "platform/media/FileWriter.h"

#include "platform/media/Remux.h"

#include "platform/core/ShutdownHooks.h"

#include <QDebug>

#include <mutex>
#include <set>

namespace zv::media {
namespace {
Error closedError() { return Error(QStringLiteral("MovieWriter"), AVERROR(EINVAL), QStringLiteral("the writer is finished")); }

// Every writer that exists. Left to the end of the process on purpose: the shutdown hook may run from
// exit paths after static objects are gone.
std::mutex g_openMutex;
std::set<FileWriter *> &openWriters()
{
    static auto *writers = new std::set<FileWriter *>;
    return *writers;
}

void noteOpen(FileWriter *writer)
{
    static std::once_flag hook;
    // Added before g_openMutex is taken, so that lock is not held inside ShutdownHooks.
    std::call_once(hook, [] { ShutdownHooks::add("recording files", [] { FileWriter::closeUnfinished(); }); });
    std::lock_guard lock(g_openMutex);
    openWriters().insert(writer);
}
} // namespace

std::unique_ptr<FileWriter> FileWriter::create(const QString &path, const FileWriterOptions &options, Error *error)
{
    std::unique_ptr<FileWriter> writer(new FileWriter);
    writer->m_path = path;
    writer->m_options = options;
    // Only the writer's copy of the options is changed, so the video encoder below must be made
    // from m_options and not from the argument.
    if (options.fragmented && writer->m_options.video)
        writer->m_options.video->bFrames = false;
    if (options.video && !(writer->m_video = VideoEncoder::create(*writer->m_options.video, error)))
        return nullptr;
    if (options.sound && !(writer->m_sound = SoundEncoder::create(*options.sound, error)))
        return nullptr;
    writer->m_file = OutputFile::open(path, options.format,
                                      options.fragmented ? OutputFile::Layout::Fragmented : OutputFile::Layout::Plain, error);
    if (!writer->m_file)
        return nullptr;
    // The streams are described by the encoder contexts made above, and both must be added before
    // start().
    if (writer->m_video && !(writer->m_videoStream = writer->m_file->addStream(writer->m_video->context(), error)))
        return nullptr;
    if (writer->m_sound && !(writer->m_soundStream = writer->m_file->addStream(writer->m_sound->context(), error)))
        return nullptr;
    if (auto failed = writer->m_file->start()) {
        if (error)
            *error = *failed;
        return nullptr;
    }
    // Listed last, because closeUnfinished() uses m_file without a check. A writer that failed
    // above is destroyed unlisted, and the erase in its destructor then finds nothing.
    noteOpen(writer.get());
    return writer;
}

FileWriter::~FileWriter()
{
    {
        // Waits for a running closeUnfinished() to end. The lock is let go before the writer's own
        // mutexes are taken.
        std::lock_guard lock(g_openMutex);
        openWriters().erase(this);
    }
    // An unfinished writer leaves what it wrote: with fragments, a playable file up to the last one.
    std::scoped_lock lock(m_videoMutex, m_soundMutex, m_muxMutex);
    m_file.reset();
}

void FileWriter::closeUnfinished()
{
    // Held throughout, so that no writer is destroyed while it is being closed.
    std::lock_guard lock(g_openMutex);
    for (FileWriter *writer : openWriters())
        writer->complete(false);
}

MaybeError FileWriter::error() const
{
    std::lock_guard lock(m_stateMutex);
    return m_error;
}

MaybeError FileWriter::fail(Error error)
{
    std::lock_guard lock(m_stateMutex);
    // The first error stays and is what later callers get, so a follow-up failure does not hide
    // the cause.
    if (!m_error)
        m_error = std::move(error);
    return m_error;
}

MaybeError FileWriter::mux(AVPacket *packet, AVStream *stream, const AVCodecContext *codec)
{
    // Called from an encoder's callback with that encoder's mutex held. The encoder stamps packets
    // in codec->time_base, so that goes along with the packet.
    std::lock_guard lock(m_muxMutex);
    return m_file->write(packet, stream, codec->time_base);
}

MaybeError FileWriter::appendFrame(const PixelBuffer &frame, double seconds, ScaleMode mode)
{
    if (!m_video)
        return Error(QStringLiteral("MovieWriter"), AVERROR(EINVAL), QStringLiteral("no video track"));
    std::lock_guard lock(m_videoMutex);
    // An error on the sound track stops the picture too. m_closed cannot change during the
    // encoding below, since complete() sets it while holding both encoder mutexes.
    if (auto failed = error())
        return failed;
    if (m_closed)
        return closedError();
    auto result = m_video->encode(frame, seconds, mode, [this](AVPacket *p) { return mux(p, m_videoStream, m_video->context()); });
    if (result)
        return fail(*result);
    m_frames = m_video->framesEncoded();
    return std::nullopt;
}

MaybeError FileWriter::appendSound(const void *samples, int frames, SampleFormat format, int rate, int channels, double seconds)
{
    if (!m_sound)
        return Error(QStringLiteral("MovieWriter"), AVERROR(EINVAL), QStringLiteral("no sound track"));
    std::lock_guard lock(m_soundMutex);
    if (auto failed = error())
        return failed;
    if (m_closed)
        return closedError();
    auto result = m_sound->encode(samples, frames, format, rate, channels, seconds,
                                  [this](AVPacket *p) { return mux(p, m_soundStream, m_sound->context()); });
    return result ? fail(*result) : std::nullopt;
}

MaybeError FileWriter::finish() { return complete(true); }

MaybeError FileWriter::complete(bool rewrite)
{
    // Locks both without risk of deadlock: appends already running end first, and later ones find
    // m_closed set.
    std::scoped_lock lock(m_videoMutex, m_soundMutex);
    // A repeated call gets the first outcome, so finish() after closeUnfinished() does no rewrite.
    if (m_finishResult)
        return *m_finishResult;
    m_closed = true;
    MaybeError result = error();
    if (!result && m_video)
        result = m_video->flush([this](AVPacket *p) { return mux(p, m_videoStream, m_video->context()); });
    if (!result && m_sound)
        result = m_sound->flush([this](AVPacket *p) { return mux(p, m_soundStream, m_sound->context()); });
    {
        // Taken only here, since the flushes above lock it themselves in mux(). The file is
        // finished even after an error, and the earlier error is the one reported.
        std::lock_guard muxLock(m_muxMutex);
        MaybeError closed = m_file->finish();
        if (!result)
            result = closed;
    }
    if (!result && m_options.fragmented && rewrite) {
        // Fragments protect the recording while it runs; the finished file gets one ordinary index, which
        // every player seeks in quickly and which states the length up front. The fragmented file is
        // complete already: when the rewrite fails (a full disk), it stays and the recording is whole.
        std::vector<RemuxTrack> tracks;
        if (m_video) {
            const AVRational rate = m_video->context()->framerate;
            // The last value is the length of one frame in seconds: a rate of 30/1 inverts to
            // 1/30, about 0.033. It is 0 when the encoder has no valid rate.
            tracks.push_back({m_path, RemuxTrack::Kind::Video, -1, rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0});
        }
        if (m_sound)
            tracks.push_back({m_path, RemuxTrack::Kind::Sound});
        RemuxOptions options;
        options.format = m_options.format;
        // Input and output are the same path, so this must come after m_file->finish(). A failure
        // here is logged but does not become the result.
        if (auto failed = remuxTracks(tracks, m_path, options)) {
            logFailure(*failed);
            qWarning().noquote() << "the recording" << m_path << "stays in its fragmented layout";
        }
    }
    if (result)
        fail(*result);
    // The outer optional says that complete() has run, the inner one holds the error if there was
    // one.
    m_finishResult = result;
    return result;
}

} // namespace zv::media
