#include "platform/media/SoundPacketDecoders.h"

#include "platform/media/LibAv.h"

#include <fdk-aac/aacdecoder_lib.h>

#include <cstdio>
#include <cstring>

namespace zv {

// --- ALAC ---

std::unique_ptr<AlacDecoder> AlacDecoder::create(const std::uint8_t config[kConfigSize])
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_ALAC);
    if (!codec)
        return nullptr;
    std::unique_ptr<AlacDecoder> decoder(new AlacDecoder);
    decoder->m_codec = avcodec_alloc_context3(codec);
    decoder->m_packet = av_packet_alloc();
    decoder->m_frame = av_frame_alloc();
    if (!decoder->m_codec || !decoder->m_packet || !decoder->m_frame)
        return nullptr;
    // libavcodec takes the configuration in the form of an MP4 "alac" atom: its size, its name, a version
    // and flags word, then the 24 bytes.
    constexpr int kAtom = 12 + int(kConfigSize);
    auto *extradata = static_cast<std::uint8_t *>(av_mallocz(kAtom + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!extradata)
        return nullptr;
    const std::uint8_t head[12] = {0, 0, 0, kAtom, 'a', 'l', 'a', 'c', 0, 0, 0, 0};
    std::memcpy(extradata, head, sizeof head);
    std::memcpy(extradata + 12, config, kConfigSize);
    decoder->m_codec->extradata = extradata;
    decoder->m_codec->extradata_size = kAtom;
    decoder->m_codec->sample_rate = int(std::uint32_t(config[20]) << 24 | config[21] << 16 | config[22] << 8 | config[23]);
    av_channel_layout_default(&decoder->m_codec->ch_layout, config[9]);
    if (avcodec_open2(decoder->m_codec, codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

AlacDecoder::~AlacDecoder()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
}

int AlacDecoder::decode(const std::uint8_t *packet, std::size_t length, std::uint8_t *out, std::size_t capacity)
{
    if (length == 0 || length > std::size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
        return -1;
    m_input.assign(packet, packet + length);
    m_input.resize(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    m_packet->data = m_input.data();
    m_packet->size = int(length);
    int status = avcodec_send_packet(m_codec, m_packet);
    av_packet_unref(m_packet);
    if (status < 0)
        return -1;
    int written = -1;
    while ((status = avcodec_receive_frame(m_codec, m_frame)) == 0) {
        const int channels = m_frame->ch_layout.nb_channels;
        const std::size_t bytes = std::size_t(m_frame->nb_samples) * std::size_t(channels) * 2;
        if (written < 0 && channels > 0 && bytes <= capacity) {
            auto *pcm = reinterpret_cast<std::int16_t *>(out);
            const bool planar = av_sample_fmt_is_planar(AVSampleFormat(m_frame->format));
            const AVSampleFormat packed = av_get_packed_sample_fmt(AVSampleFormat(m_frame->format));
            for (int i = 0; i < m_frame->nb_samples; ++i) {
                for (int c = 0; c < channels; ++c) {
                    const std::uint8_t *plane = m_frame->extended_data[planar ? c : 0];
                    const int index = planar ? i : i * channels + c;
                    std::int16_t sample = 0;
                    if (packed == AV_SAMPLE_FMT_S16)
                        sample = reinterpret_cast<const std::int16_t *>(plane)[index];
                    else if (packed == AV_SAMPLE_FMT_S32)
                        sample = std::int16_t(reinterpret_cast<const std::int32_t *>(plane)[index] >> 16);
                    pcm[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = sample;
                }
            }
            written = int(bytes);
        }
        av_frame_unref(m_frame);
    }
    return written;
}

// --- AAC-ELD ---

struct aac_eld_file {
    HANDLE_AACDECODER decoder = nullptr;
};

aac_eld_file *create_aac_eld()
{
    auto *file = new aac_eld_file;
    file->decoder = aacDecoder_Open(TT_MP4_RAW, 1);
    if (!file->decoder) {
        std::printf("aacDecoder open faild!\n");
        delete file;
        return nullptr;
    }
    UCHAR config[4] = {0xF8, 0xE8, 0x50, 0x00};
    UCHAR *configs[1] = {config};
    UINT lengths[1] = {sizeof config};
    std::printf("conf_len = %d\n", int(sizeof config));
    if (aacDecoder_ConfigRaw(file->decoder, configs, lengths) != AAC_DEC_OK) {
        std::fprintf(stderr, "Unable to set configRaw\n");
        destroy_aac_eld(file);
        return nullptr;
    }
    const CStreamInfo *info = aacDecoder_GetStreamInfo(file->decoder);
    if (!info) {
        std::printf("aacDecoder_GetStreamInfo failed!\n");
        destroy_aac_eld(file);
        return nullptr;
    }
    std::printf("> stream info: channel = %d\tsample_rate = %d\tframe_size = %d\taot = %d\tbitrate = %d\n",
                info->channelConfig, info->aacSampleRate, info->aacSamplesPerFrame, info->aot, info->bitRate);
    std::fflush(stdout);
    return file;
}

int aac_eld_decode_frame(aac_eld_file *file, const std::uint8_t *in, int inLength, void *out, int capacity,
                         int *outLength)
{
    *outLength = 0;
    if (!file || inLength <= 0)
        return -1;
    // One frame is 480 stereo samples; fdk-aac wants room for that many at least.
    constexpr int kFrameBytes = 480 * 2 * 2;
    if (capacity < kFrameBytes)
        return -1;
    UCHAR *buffer = const_cast<UCHAR *>(in);
    UINT size = UINT(inLength), valid = UINT(inLength);
    AAC_DECODER_ERROR error = aacDecoder_Fill(file->decoder, &buffer, &size, &valid);
    if (error == AAC_DEC_OK && valid != 0)
        error = AAC_DEC_UNKNOWN; // more than the decoder holds: no single access unit is that long
    if (error != AAC_DEC_OK) {
        std::fprintf(stderr, "Fill failed: %x\n", unsigned(error));
        aacDecoder_SetParam(file->decoder, AAC_TPDEC_CLEAR_BUFFER, 1);
        return -1;
    }
    error = aacDecoder_DecodeFrame(file->decoder, static_cast<INT_PCM *>(out), capacity / int(sizeof(INT_PCM)), 0);
    const CStreamInfo *info = aacDecoder_GetStreamInfo(file->decoder);
    if (error != AAC_DEC_OK || !info || info->numChannels <= 0 || info->frameSize <= 0) {
        std::fprintf(stderr, "aacDecoder_DecodeFrame : 0x%x -- inputsize: %d\n", unsigned(error), inLength);
        aacDecoder_SetParam(file->decoder, AAC_TPDEC_CLEAR_BUFFER, 1);
        return -1;
    }
    const int bytes = info->frameSize * info->numChannels * int(sizeof(INT_PCM));
    if (bytes > capacity)
        return -1;
    *outLength = bytes;
    return 0;
}

void destroy_aac_eld(aac_eld_file *file)
{
    if (!file)
        return;
    if (file->decoder)
        aacDecoder_Close(file->decoder);
    delete file;
}

} // namespace zv
