// The exporter of AVCombiner: a recording written to a chosen destination at one of three levels.
#include "engine/AVCombiner.h"

#include "engine/H264OutputSettings.h"
#include "engine/TrackJoin.h"
#include "platform/core/Dispatch.h"
#include "platform/media/FileOps.h"
#include "platform/media/MediaReader.h"
#include "platform/media/MovieWriter.h"

#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zv {
namespace {

// Runs the completion inside the call, on the caller's thread, for results known before any work
// is queued.
void reportNow(const AVCombiner::Complention &complention, const QString &path, const MaybeError &error)
{
    if (complention)
        complention(path, error);
}

// The counterpart for background work: the completion runs on the main queue and owns copies of
// the path and error, as the worker's own are gone by then.
void reportLater(AVCombiner::Complention complention, QString path, MaybeError error)
{
    Dispatch::main([complention = std::move(complention), path = std::move(path), error = std::move(error)] {
        if (complention)
            complention(path, error);
    });
}

// Decodes every picture of the recording into the writer; the progress goes to the main queue. The
// decoder runs a few frames ahead on a thread of its own, so that decoding and encoding overlap.
MaybeError reencode(MediaReader &reader, MovieWriter &writer, const AVCombiner::Progress &progress)
{
    struct Decoded {
        PixelBuffer frame;
        double seconds = 0;
    };
    // Bounds the memory held in decoded pictures: at most six wait in the queue, while the decoder
    // may hold a seventh until there is room.
    constexpr size_t kAhead = 6;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Decoded> queue;
    bool ended = false, stop = false;
    MaybeError readError;
    // The thread uses this function's locals by reference, so each way out of the loop below must
    // reach the join before they are destroyed.
    std::thread decoder([&] {
        for (;;) {
            Decoded d;
            // Decoding happens without the lock, so the encoding side can take frames in the
            // meantime.
            const MediaReader::Result result = reader.readVideo(d.frame, d.seconds);
            std::unique_lock lock(mutex);
            if (result != MediaReader::Result::Frame) {
                if (result == MediaReader::Result::Failed)
                    readError = reader.error();
                // Set for a normal end and for a failure alike. Frames already queued are still
                // encoded, because the other side looks at the error once the queue is empty.
                ended = true;
                changed.notify_all();
                return;
            }
            // Waking on stop matters when the writer fails with the queue full: nobody takes
            // frames any more, and without it the decoder would wait for ever and the join would
            // hang.
            changed.wait(lock, [&] { return stop || queue.size() < kAhead; });
            if (stop)
                return;
            queue.push_back(std::move(d));
            changed.notify_all();
        }
    });

    const double duration = reader.duration();
    float reported = -1;
    MaybeError error;
    for (;;) {
        Decoded d;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ended || !queue.empty(); });
            if (queue.empty()) {
                // Empty after a normal end, so the loop then leaves without an error.
                error = readError;
                break;
            }
            d = std::move(queue.front());
            queue.pop_front();
            changed.notify_all();
        }
        if ((error = writer.appendFrame(d.frame, d.seconds, ScaleMode::Stretch)))
            break;
        // With a duration of 10 s, a frame at 2.5 s gives 0.25. An unknown duration gives 0
        // throughout, which is reported once because reported starts at -1. A frame that does not
        // raise the fraction sends nothing, so progress never runs backwards.
        const float fraction = duration > 0 ? float(std::clamp(d.seconds / duration, 0.0, 1.0)) : 0.0f;
        if (progress && fraction > reported) {
            reported = fraction;
            Dispatch::main([progress, fraction] { progress(fraction); });
        }
    }
    {
        // Needed after a writer error; after a normal end the decoder has already left its loop.
        // Setting the flag under the lock keeps the decoder from missing it between its check and
        // its wait.
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    decoder.join();
    // The file is finished only when each frame was read and written without error.
    return error ? error : writer.finish();
}

} // namespace

bool AVCombiner::compressVideoPath(const QString &videoPath, const QString &audioPath, const QString &toPath,
                                   QSizeF videoSize, float fps, unsigned compress, Progress progress,
                                   Complention complention)
{
    // The sound path counts as an input only when a file is there; otherwise it neither blocks the
    // destination nor supplies the sound.
    const bool withSoundFile = join::isFile(audioPath);
    const bool intoItself = files::sameFile(toPath, videoPath) || (withSoundFile && files::sameFile(toPath, audioPath));

    if (compress == 0 && !withSoundFile) {
        // The destination becomes a byte copy of the video; choosing the video itself leaves it as it is.
        reportNow(complention, toPath, intoItself ? std::nullopt : files::copyOver(videoPath, toPath));
        return true;
    }
    if (intoItself) {
        reportNow(complention, toPath,
                  Error(QStringLiteral("AVCombiner"), EEXIST, QStringLiteral("the export would replace the recording it reads")));
        return false;
    }

    if (compress == 0) {
        // Joined into a file of its own beside the destination, which it then replaces.
        const QString joined = files::uniqueSibling(toPath);
        if (joined.isEmpty()) {
            reportNow(complention, toPath, Error(QStringLiteral("AVCombiner"), EACCES, QStringLiteral("cannot write beside %1").arg(toPath)));
            return false;
        }
        join::JoinRequest request;
        request.video = videoPath;
        request.sound = audioPath;
        request.output = joined;
        request.fastStart = true;
        request.progress = progress;
        // The join reports its temporary path, but the caller is told toPath. The destination is
        // replaced only after a join without error, and the temporary file is removed whichever
        // step failed.
        request.complention = [toPath, complention](const QString &path, const MaybeError &joinError) {
            MaybeError error = joinError;
            if (!error)
                error = files::replace(path, toPath);
            QFile::remove(path);
            if (complention)
                complention(toPath, error);
        };
        join::start(std::move(request));
        return true;
    }

    Error error;
    // Opened before the temporary names are asked for, so an unreadable video leaves nothing to
    // clean up.
    auto reader = MediaReader::open(videoPath, MediaReader::Kind::Video, &error);
    if (!reader) {
        reportNow(complention, toPath, error);
        return false;
    }
    // Two steps need two files: the first takes the re-encoded picture, the second that picture
    // joined with the sound. Both lie beside the destination.
    const QString intermediate = files::uniqueSibling(toPath);
    const QString joined = files::uniqueSibling(toPath);
    MovieWriterOptions options;
    options.video = exportVideoSettings(videoSize.width(), videoSize.height(), fps, compress);
    options.fragmented = false;
    std::shared_ptr<MovieWriter> writer;
    if (!intermediate.isEmpty() && !joined.isEmpty())
        writer = MovieWriter::create(intermediate, options, &error);
    else
        error = Error(QStringLiteral("AVCombiner"), EACCES, QStringLiteral("cannot write beside %1").arg(toPath));
    if (!writer) {
        qWarning("Error creating AssetWriter %s", qUtf8Printable(error.toString()));
        QFile::remove(intermediate);
        QFile::remove(joined);
        reportNow(complention, toPath, error);
        return false;
    }
    // The recording's own sound is carried over when there is no sound file.
    const QString soundSource = withSoundFile ? audioPath : videoPath;
    // The job below captures by copy, so the reader needs an owner that can be shared; it lives
    // until the job is done.
    std::shared_ptr<MediaReader> sharedReader(std::move(reader));
    // Each step runs only if those before it succeeded, and the destination is touched by the last
    // one alone. Both temporary files are removed before the result is posted, whatever it is.
    Dispatch::global([=] {
        MaybeError failure = reencode(*sharedReader, *writer, progress);
        if (!failure)
            failure = join::joinTracks(intermediate, soundSource, joined, true, nullptr);
        if (!failure)
            failure = files::replace(joined, toPath);
        QFile::remove(intermediate);
        QFile::remove(joined);
        reportLater(complention, toPath, failure);
    });
    return true;
}

} // namespace zv
