#pragma once
// The writer behind MovieWriter and AacFileWriter: optional H.264 picture, optional AAC sound, one
// MP4-family file. See MovieWriter.h for the threading contract, which this class implements.
#include "platform/media/Encoders.h"
#include "platform/media/OutputFile.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace zv::media {

struct FileWriterOptions {
    std::optional<VideoSettings> video;
    std::optional<SoundSettings> sound;
    const char *format = "mp4";
    bool fragmented = true;
};

class FileWriter {
public:
    static std::unique_ptr<FileWriter> create(const QString &path, const FileWriterOptions &options, Error *error);
    ~FileWriter();

    MaybeError appendFrame(const PixelBuffer &frame, double seconds, ScaleMode mode);
    MaybeError appendSound(const void *samples, int frames, SampleFormat format, int rate, int channels, double seconds);
    MaybeError finish();
    // Closes every writer not finished yet as its file stands (the last fragment and the index written,
    // no rewrite): for a process that ends now. Registered as a shutdown hook with the first writer.
    static void closeUnfinished();

    MaybeError error() const;
    QSize videoSize() const { return m_video ? m_video->size() : QSize(); }
    std::int64_t framesWritten() const { return m_frames.load(); }
    const QString &path() const { return m_path; }

private:
    FileWriter() = default;
    MaybeError fail(Error error);
    // finish(), with or without the rewrite of a fragmented file into the ordinary layout.
    MaybeError complete(bool rewrite);
    MaybeError mux(AVPacket *packet, AVStream *stream, const AVCodecContext *codec);

    QString m_path;
    FileWriterOptions m_options;
    std::unique_ptr<VideoEncoder> m_video;
    std::unique_ptr<SoundEncoder> m_sound;
    std::unique_ptr<OutputFile> m_file;
    AVStream *m_videoStream = nullptr;
    AVStream *m_soundStream = nullptr;

    std::mutex m_videoMutex;  // the picture encoder
    std::mutex m_soundMutex;  // the sound encoder
    std::mutex m_muxMutex;    // the file; taken inside either of the two above, never the other way
    mutable std::mutex m_stateMutex;
    std::optional<Error> m_error;
    std::optional<MaybeError> m_finishResult;
    std::atomic<bool> m_closed{false};
    std::atomic<std::int64_t> m_frames{0};
};

} // namespace zv::media
