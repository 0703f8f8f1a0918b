#pragma once
// One MP4/M4A file being written by libavformat: streams, header, interleaved packets, trailer. Used by
// the writers and by the remuxer; not thread-safe (its owners serialise their calls).
#include "platform/media/LibAv.h"

#include <QString>

namespace zv::media {

class OutputFile {
public:
    enum class Layout {
        Fragmented, // a fragment at every key frame: a killed process leaves all but the last fragment
        Plain,      // one index at the end (ordinary MP4)
        FastStart,  // the index moved to the front when finishing (for progressive download)
    };

    // `format` is a libavformat muxer name ("mp4", "ipod").
    static std::unique_ptr<OutputFile> open(const QString &path, const char *format, Layout layout, Error *error);
    ~OutputFile();

    AVStream *addStream(const AVCodecContext *encoder, Error *error);
    AVStream *addStream(const AVStream *copyOf, Error *error);
    MaybeError start();
    // Writes the packet (timestamps in `from`) to `stream`; the packet is consumed.
    MaybeError write(AVPacket *packet, AVStream *stream, AVRational from);
    MaybeError finish();
    const QString &path() const { return m_path; }

private:
    OutputFile() = default;
    QString m_path;
    Layout m_layout = Layout::Plain;
    AVFormatContext *m_context = nullptr;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace zv::media
