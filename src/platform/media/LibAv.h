#pragma once
// FFmpeg headers and the small helpers every file of the media layer shares: owning pointers for the
// library's objects and the translation of its status codes into zv::Error.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/core/Error.h"

#include <memory>

namespace zv::media {

struct FrameDeleter { void operator()(AVFrame *f) const { av_frame_free(&f); } };
struct PacketDeleter { void operator()(AVPacket *p) const { av_packet_free(&p); } };
struct CodecDeleter { void operator()(AVCodecContext *c) const { avcodec_free_context(&c); } };
struct InputDeleter { void operator()(AVFormatContext *f) const { avformat_close_input(&f); } };
struct SwrDeleter { void operator()(SwrContext *s) const { swr_free(&s); } };
struct FifoDeleter { void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); } };
struct SwsDeleter { void operator()(SwsContext *s) const { sws_freeContext(s); } };

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

// "call: text of status" as an Error of the given layer.
Error avError(const char *domain, const char *call, int status);
// How much opening a file for reading learns of its streams: Decode also reads and decodes its first
// packets (libavformat's stream probing; what a decoder or a description of the file needs), Headers
// takes what the container's headers say, which is all that copying packets needs, without a decoder.
enum class Probe { Decode, Headers };
// Opens a file for reading and finds its streams; the error names the path.
InputPtr openInput(const QString &path, Error *error, Probe probe = Probe::Decode);

} // namespace zv::media
