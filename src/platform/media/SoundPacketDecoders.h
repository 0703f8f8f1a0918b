#pragma once
// Decoders for the packets of a mirrored sound stream: one packet in, interleaved signed 16-bit PCM out.
//
//  - AlacDecoder: Apple Lossless on libavcodec, set up from the 24-byte ALAC specific configuration.
//  - create_aac_eld / aac_eld_decode_frame / destroy_aac_eld: AAC-ELD on fdk-aac, raw transport (one
//    access unit per packet, no ADTS or LATM framing), configured with the AudioSpecificConfig F8 E8 50 00
//    (AAC-ELD, 44100 Hz, 2 channels, 480-sample frames).
//
// Packets come from the network: neither decoder reads past the packet it is given nor writes past the
// capacity it is given, and a packet that does not decode only fails that packet. Not thread-safe: one
// thread at a time per decoder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace zv {

class AlacDecoder {
public:
    static constexpr std::size_t kConfigSize = 24;
    // A decoder for 16-bit stereo frames of the configuration (frame length, compatible version, bit
    // depth, pb, mb, kb, channels, max run, max frame bytes, average bit rate, sample rate; multi-byte
    // values big-endian); null when libavcodec refuses it.
    static std::unique_ptr<AlacDecoder> create(const std::uint8_t config[kConfigSize]);
    ~AlacDecoder();

    // Decodes one frame into out; the number of bytes written, or -1 when the frame does not decode or its
    // PCM would not fit in capacity bytes.
    int decode(const std::uint8_t *packet, std::size_t length, std::uint8_t *out, std::size_t capacity);

private:
    AlacDecoder() = default;
    AVCodecContext *m_codec = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    std::vector<std::uint8_t> m_input; // the packet with the zeroed tail libavcodec may read ahead into
};

// The AAC-ELD decoder. create_aac_eld reports on standard output what it was configured with; failures
// give null with a line naming the step.
struct aac_eld_file;
aac_eld_file *create_aac_eld();
// Decodes one access unit into out (capacity bytes); 0 with *outLength the bytes written (1920 for one
// frame of 480 stereo samples), or -1 with *outLength 0 when it does not decode (a line on standard error).
int aac_eld_decode_frame(aac_eld_file *decoder, const std::uint8_t *in, int inLength, void *out, int capacity,
                         int *outLength);
void destroy_aac_eld(aac_eld_file *decoder);

} // namespace zv
