#pragma once
// What a media file holds, read with libavformat: its streams, their sizes, rates and lengths. Safe to
// call from any thread; it opens and closes the file itself.
#include "platform/core/Error.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

struct StreamInfo {
    enum class Kind { Video, Sound, Other };
    Kind kind = Kind::Other;
    QString codec;           // FFmpeg's codec name: "h264", "aac"
    QSize size;              // video
    double fps = 0;          // video: average frame rate
    std::int64_t bitRate = 0;
    int sampleRate = 0;      // sound
    int channels = 0;        // sound
    double duration = 0;     // seconds (the file's length when the stream does not say)
};

struct MediaInfo {
    QString format;          // the demuxer's name list, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    QString brand;           // MP4 major brand ("isom", "M4A ", "qt  "), empty when unknown
    double duration = 0;     // seconds
    std::vector<StreamInfo> streams;
    const StreamInfo *video() const { return first(StreamInfo::Kind::Video); }
    const StreamInfo *sound() const { return first(StreamInfo::Kind::Sound); }
    const StreamInfo *first(StreamInfo::Kind kind) const;
};

// Empty (and the error filled) when the file is missing, unreadable or not a media file.
std::optional<MediaInfo> probeMedia(const QString &path, Error *error = nullptr);

} // namespace zv
