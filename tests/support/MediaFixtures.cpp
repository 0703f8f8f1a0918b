/*
 * Makes small clips and tones for tests and reads media files back for comparison. makeClip draws
 * each frame with indexImage or colourImage and feeds picture and sound to a MovieWriter in step;
 * decodeFrameIndices later recovers the numbers through readIndex, which must use the same bar
 * layout as indexImage. Sound comes from sine and is judged by decodeSound with pitch and rms. The
 * remaining readers look at packets and stream headers through libav without decoding. Readers
 * answer with an empty or zero result when a file cannot be opened, while the two makers return an
 * error.
 */
#include "support/MediaFixtures.h"

#include "platform/media/AacFileWriter.h"
#include "platform/media/LibAv.h"
#include "platform/media/MediaReader.h"
#include "platform/media/MovieWriter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace zv::test {
namespace {
// Shared by the writer and the reader of the bars; twelve bits reach 4095, and higher bits of an
// index are not drawn.
constexpr int kBits = 12;

// Interleaved samples at half of full scale, the same in every channel. offset counts frames
// already produced, so that successive blocks continue the wave without a jump in phase.
std::vector<float> sine(double seconds, double hz, int rate, int channels, long long offset = 0)
{
    // Rounding matters because makeClip passes a frame count divided by the rate; truncation could
    // lose a frame to floating-point error.
    const long long frames = std::llround(seconds * rate);
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (long long i = 0; i < frames; ++i) {
        const float v = 0.5f * float(std::sin(2 * M_PI * hz * double(i + offset) / rate));
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * size_t(channels) + size_t(c)] = v;
    }
    return out;
}
} // namespace

QImage indexImage(int index, QSize size, QImage::Format format)
{
    QImage image(size, format);
    image.fill(Qt::black);
    QPainter p(&image);
    for (int bit = 0; bit < kBits; ++bit) {
        // The leftmost bar is the highest bit, so index 5 (binary 101) makes bars 9 and 11 white,
        // counted from 0.
        if (index & (1 << (kBits - 1 - bit))) {
            // Both edges come from the same formula, so bars meet without gaps even when the width
            // is no multiple of 12: at 320 px they start at 0, 26, 53 and so on.
            const int x0 = bit * size.width() / kBits, x1 = (bit + 1) * size.width() / kBits;
            p.fillRect(x0, 0, x1 - x0, size.height(), Qt::white);
        }
    }
    return image;
}

int readIndex(const QImage &image)
{
    if (image.isNull())
        return -1;
    int index = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // The middle of each bar is sampled, farthest from edges blurred by scaling or
        // compression: x = 13, 40, ... at 320 px.
        const int x = (2 * bit + 1) * image.width() / (2 * kBits);
        const int v = qGray(image.pixel(x, image.height() / 2));
        // A grey in the middle range could be either bit, so the whole index is given up and no
        // wrong number is returned.
        if (v > 96 && v < 160)
            return -1;
        // Bars are read from the left, so each new bit goes in at the bottom: 1, 0, 1 builds 1, 2,
        // 5.
        index = index << 1 | (v >= 160 ? 1 : 0);
    }
    return index;
}

QImage colourImage(int index, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    const int w = size.width(), h = size.height();
    // Lower half: the hue sweep, from full to half brightness downwards, moving right.
    for (int y = h / 2; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int value = 255 - 128 * (y - h / 2) / std::max(1, h - h / 2);
        // The second modulo lifts negative remainders back into the width. For index 1, x = 0 and
        // width 320, -2 becomes 318 and the hue 357.
        for (int x = 0; x < w; ++x)
            row[x] = QColor::fromHsv(((x - 2 * index) % w + w) % w * 359 / std::max(1, w - 1), 255, value).rgb();
    }
    QPainter p(&image);
    // Upper half: seven bars of saturated colours, moving left.
    const QColor bars[] = {QColor(230, 30, 30), QColor(30, 200, 40), QColor(30, 60, 230), QColor(240, 220, 20),
                           QColor(20, 210, 220), QColor(220, 30, 200), QColor(250, 140, 10)};
    const int barWidth = std::max(1, w / 7);
    // The shift wraps after seven bars, the length of the colour pattern, so the start jumps back
    // without a visible seam.
    const int shift = (3 * index) % (7 * barWidth);
    // Drawing starts left of the image by the shift and goes on past seven bars until the full
    // width is covered.
    for (int x = -shift, k = 0; x < w; x += barWidth, ++k)
        p.fillRect(x, 0, barWidth, h / 2, bars[k % 7]);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((index * 7) % 360, 200, 240));
    const int r = std::max(2, h / 6);
    // Centred on the line between the halves, so the disc overlaps both the bars and the sweep.
    p.drawEllipse(QPoint((index * 5) % std::max(1, w), h / 2), r, r);
    return image;
}

MaybeError makeClip(const QString &path, const ClipParams &params)
{
    MovieWriterOptions options;
    options.video.width = params.size.width();
    options.video.height = params.size.height();
    options.video.fps = params.fps;
    // By default the rate grows with picture size and speed: 320 x 240 at 30 fps gives 691200 bits
    // per second.
    options.video.bitRate = params.bitRate ? params.bitRate
                                         : (long long)(double(params.size.width() * params.size.height()) * (params.fps * 0.3));
    options.fragmented = params.fragmented;
    if (params.toneHz > 0)
        options.sound = SoundSettings{};
    Error error;
    auto writer = MovieWriter::create(path, options, &error);
    if (!writer)
        return error;
    const double length = params.frames / params.fps;
    const double soundLength = params.soundSeconds >= 0 ? params.soundSeconds : length;
    const int rate = 48000;
    long long soundDone = 0;
    // A fixed seed gives the same grain on every run, so results can be repeated.
    QRandomGenerator random(7);
    for (int i = 0; i < params.frames; ++i) {
        QImage image = params.colour ? colourImage(i, params.size) : indexImage(i, params.size);
        if (params.noise) {
            // Grain below the bars' threshold: it costs bits without blurring the index.
            for (int y = 0; y < image.height(); ++y) {
                auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    // At most 47, so black bars stay at 47 or below and white ones at 208 or
                    // above, both clear of the range that readIndex rejects.
                    const int g = int(random.bounded(48));
                    const int v = qRed(row[x]) ? 255 - g : g;
                    row[x] = qRgb(v, v, v);
                }
            }
        }
        if (auto e = writer->appendImage(image, i / params.fps))
            return e;
        if (params.toneHz > 0) {
            // The target is computed from the start of the clip and not added up per frame, so
            // rounding does not build up: at 29.97 fps the totals are 1602, then 3203. The second
            // term ends the sound early when soundSeconds is shorter than the picture.
            const long long until = std::min(std::llround((i + 1) / params.fps * rate), std::llround(soundLength * rate));
            if (until > soundDone) {
                // soundDone is passed as the offset, which keeps the tone continuous from one
                // picture's block to the next.
                auto pcm = sine(double(until - soundDone) / rate, params.toneHz, rate, 2, soundDone);
                if (auto e = writer->appendSound(pcm.data(), int(until - soundDone), SampleFormat::Float32, rate, 2,
                                                 double(soundDone) / rate))
                    return e;
                soundDone = until;
            }
        }
    }
    return writer->finish();
}

MaybeError makeTone(const QString &path, double seconds, double hz, int rate, int channels)
{
    const auto pcm = sine(seconds, hz, rate, channels);
    if (path.endsWith(QLatin1String(".wav"))) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return Error(QStringLiteral("Test"), 0, file.errorString());
        // These write the value's bytes as they lie in memory, which is the little-endian order of
        // RIFF on a little-endian host.
        auto u32 = [&](quint32 v) { file.write(reinterpret_cast<const char *>(&v), 4); };
        auto u16 = [&](quint16 v) { file.write(reinterpret_cast<const char *>(&v), 2); };
        const quint32 bytes = quint32(pcm.size() * 2);
        file.write("RIFF");
        // The RIFF size counts what follows its own field: 36 more header bytes plus the samples.
        // One second of 48 kHz stereo has 192000 bytes of samples, so 192036 is written.
        u32(36 + bytes);
        file.write("WAVEfmt ");
        u32(16);
        u16(1);
        u16(quint16(channels));
        u32(quint32(rate));
        u32(quint32(rate * channels * 2));
        u16(quint16(channels * 2));
        u16(16);
        file.write("data");
        u32(bytes);
        // sine peaks at 0.5, so scaled values stay near 16384 and fit 16 bits without clamping.
        for (float v : pcm)
            u16(quint16(qint16(std::lround(v * 32767))));
        return std::nullopt;
    }
    Error error;
    auto writer = AacFileWriter::create(path, SoundSettings{rate, channels, 128000}, false, &error);
    if (!writer)
        return error;
    // The writer takes a count of frames, so the interleaved samples are divided by the channels.
    if (auto e = writer->appendSound(pcm.data(), int(pcm.size() / size_t(channels)), SampleFormat::Float32, rate, channels, 0))
        return e;
    return writer->finish();
}

std::vector<DecodedFrame> decodeFrameIndices(const QString &path)
{
    std::vector<DecodedFrame> frames;
    auto reader = MediaReader::open(path, MediaReader::Kind::Video);
    if (!reader)
        return frames;
    PixelBuffer frame;
    double seconds = 0;
    // Anything other than a frame ends the loop, so a decoding error returns the pictures read up
    // to then.
    while (reader->readVideo(frame, seconds) == MediaReader::Result::Frame)
        frames.push_back({seconds, readIndex(frame.toImage())});
    return frames;
}

int eachPicture(const QString &path, const std::function<void(double seconds, const QImage &picture)> &visit)
{
    auto reader = MediaReader::open(path, MediaReader::Kind::Video);
    if (!reader)
        return 0;
    PixelBuffer frame;
    double seconds = 0;
    int count = 0;
    while (reader->readVideo(frame, seconds) == MediaReader::Result::Frame) {
        visit(seconds, frame.toImage());
        ++count;
    }
    return count;
}

// The packets are hashed still encoded, so equal lists mean that the compressed data was copied
// and not encoded again.
std::vector<QByteArray> packetHashes(const QString &path, bool video)
{
    std::vector<QByteArray> hashes;
    media::InputPtr input = media::openInput(path, nullptr);
    if (!input)
        return hashes;
    const int index = av_find_best_stream(input.get(), video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return hashes;
    media::PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index)
            hashes.push_back(QCryptographicHash::hash(
                QByteArrayView(reinterpret_cast<const char *>(packet->data), packet->size), QCryptographicHash::Sha1));
        // Every packet read holds a reference to its data and has to release it before the next
        // read, whichever stream it belongs to.
        av_packet_unref(packet.get());
    }
    return hashes;
}

double DecodedSound::pitch() const
{
    if (!channels || !rate || samples.size() < size_t(channels) * 2)
        return 0;
    // Rising crossings with hysteresis, so coding noise around zero does not count twice; timed from
    // the first to the last, so silence at either end (coder delay, padding) does not count.
    long long cycles = 0;
    size_t first = 0, last = 0;
    // Starting in the high state keeps a recording that begins mid-wave from counting a crossing
    // it does not contain.
    bool high = samples[0] > 0;
    // Steps over whole frames, so channel 0 alone is looked at.
    for (size_t i = 0; i < samples.size(); i += size_t(channels)) {
        if (!high && samples[i] > 0.05f) {
            high = true;
            if (cycles++ == 0)
                first = i;
            last = i;
        } else if (high && samples[i] < -0.05f) {
            high = false;
        }
    }
    if (cycles < 2)
        return 0;
    // n crossings enclose n - 1 full cycles, and first and last count interleaved samples, hence
    // the factor channels. At 480 Hz in 48 kHz stereo a cycle spans 200 samples, so three
    // crossings give 2 * 48000 * 2 / 400 = 480.
    return double(cycles - 1) * rate * channels / double(last - first);
}

// Taken over all channels together; a sine peaking at 0.5 gives about 0.354.
double DecodedSound::rms() const
{
    double sum = 0;
    for (float v : samples)
        sum += double(v) * v;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

DecodedSound decodeSound(const QString &path)
{
    DecodedSound sound;
    auto reader = MediaReader::open(path, MediaReader::Kind::Sound);
    if (!reader)
        return sound;
    sound.rate = reader->sampleRate();
    sound.channels = reader->channels();
    std::vector<float> block;
    double seconds = 0;
    while (reader->readSound(block, seconds) == MediaReader::Result::Frame)
        sound.samples.insert(sound.samples.end(), block.begin(), block.end());
    return sound;
}

MovieStreams probeMovie(const QString &path)
{
    MovieStreams m;
    media::InputPtr input = media::openInput(path, nullptr);
    if (!input)
        return m;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream *s = input->streams[i];
        if (s->codecpar->codec_id == AV_CODEC_ID_H264) {
            m.h264 = true;
            m.width = s->codecpar->width;
            m.height = s->codecpar->height;
            // A stream's duration is counted in units of its time base: 30720 units of 1/15360 s
            // make 2 seconds. It is 0 when the container states none.
            m.seconds = s->duration != AV_NOPTS_VALUE ? double(s->duration) * av_q2d(s->time_base) : 0;
        }
        if (s->codecpar->codec_id == AV_CODEC_ID_AAC)
            m.aac = true;
    }
    return m;
}

QMap<QString, QString> x264Options(const QString &path)
{
    QMap<QString, QString> options;
    media::InputPtr input = media::openInput(path, nullptr);
    if (!input)
        return options;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    media::PacketPtr packet(av_packet_alloc());
    while (index >= 0 && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // This constructor copies the bytes, so the packet can be released before the text is
            // searched.
            const QByteArray data(reinterpret_cast<const char *>(packet->data), packet->size);
            av_packet_unref(packet.get());
            // libx264 leaves its settings as readable text in the stream, ended by a zero byte.
            // The search covers the first video packet and then stops, whether or not the text was
            // there.
            const qsizetype at = data.indexOf("x264 - core");
            if (at < 0)
                break;
            const QByteArray text = data.mid(at, data.indexOf('\0', at) - at);
            for (const QByteArray &word : text.split(' ')) {
                const qsizetype eq = word.indexOf('=');
                // Words without "=" belong to the banner and are skipped; "keyint=250" becomes the
                // key "keyint" with the value "250".
                if (eq > 0)
                    options.insert(QString::fromLatin1(word.left(eq)), QString::fromLatin1(word.mid(eq + 1)));
            }
            break;
        }
        av_packet_unref(packet.get());
    }
    return options;
}

} // namespace zv::test
