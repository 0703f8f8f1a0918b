#pragma once
// MovieWriter: H.264 picture (libx264) and an optional AAC sound track (FFmpeg's "aac" encoder) into one
// MP4 file.
//
// File layout. While recording, the file is fragmented MP4: a fragment is written and handed to the
// kernel at every key frame, so a crash, a SIGKILL or a power cut leaves a file that plays up to the last
// complete fragment. finish() turns it into an ordinary MP4 (one index at the end) by copying its
// packets into a new file beside it that then replaces it; when that copy fails (a full disk), the
// fragmented file, complete by then, stays as the recording and finish() succeeds. A process that ends
// with writers still open closes them as their files stand (a shutdown hook; FileWriter::closeUnfinished).
// `fragmented = false` writes the ordinary layout from the start (exports, where a half file is useless).
//
// Frames. Every frame is scaled to the codec size (the asked size rounded down to even sides, as H.264
// 4:2:0 needs), whatever size and pixel format it comes in, with the given ScaleMode. Frames carry their
// own presentation time in seconds; a frame whose time is not later than the previous one's is dropped.
// Sound is interleaved S16 or float PCM of any rate and channel count, resampled to the track's format;
// its time is that of its first sample.
//
// Threading contract:
//  - create() may be called on any thread; it opens the file and writes the header (it blocks on I/O).
//  - appendFrame() and appendSound() may be called from any thread, and from two threads at once (one
//    feeding picture, one sound): each track has its own lock, and the file a third one taken briefly.
//    Calls on one track are serialised. They block while the frame is converted and encoded (a few
//    milliseconds at 1080p); don't call them on the GUI thread at high rates.
//  - finish() may be called from any thread, once the feeders have stopped (later appends fail). It
//    blocks until the file is complete, including the final copy, which takes about a second per GB:
//    call it from a worker, not from the GUI thread. Later calls return the same result.
//  - Destroying an unfinished writer closes the file as it stands (fragmented: playable up to the last
//    fragment). Never destroy it while another thread is inside one of its calls.
//
// Errors. The first failure (a full disk, an I/O error, a muxer error, an unconvertible frame) is kept:
// that call and every later append and finish() return it, nothing further is written, and the file
// keeps what was already in it.
#include "platform/core/Error.h"
#include "platform/media/FrameScaler.h"
#include "platform/media/MediaSettings.h"

#include <memory>
#include <optional>

namespace zv {
namespace media { class FileWriter; }

struct MovieWriterOptions {
    VideoSettings video;
    std::optional<SoundSettings> sound; // no value: picture only
    bool fragmented = true;
};

class MovieWriter {
public:
    // nullptr, with the error filled, when the file cannot be created (missing or unwritable folder) or
    // the settings cannot be encoded.
    static std::unique_ptr<MovieWriter> create(const QString &path, const MovieWriterOptions &options,
                                               Error *error = nullptr);
    ~MovieWriter();

    MaybeError appendFrame(const PixelBuffer &frame, double seconds, ScaleMode mode = ScaleMode::Stretch);
    MaybeError appendImage(const QImage &image, double seconds, ScaleMode mode = ScaleMode::Stretch);
    MaybeError appendSound(const void *samples, int frames, SampleFormat format, int sampleRate, int channels,
                           double seconds);
    MaybeError finish();

    // The first failure so far, if any.
    MaybeError error() const;
    bool failed() const { return error().has_value(); }
    QSize codecSize() const;
    std::int64_t framesWritten() const; // frames handed to the encoder
    const QString &path() const;

private:
    explicit MovieWriter(std::unique_ptr<media::FileWriter> writer);
    std::unique_ptr<media::FileWriter> m_writer;
};

} // namespace zv
