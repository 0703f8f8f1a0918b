#pragma once
// Media made and inspected by tests: clips whose frames show their own index, tones, and readers that
// decode what a writer produced (frame indices, packet hashes, samples, the encoder's own settings).
#include "platform/core/Error.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace zv::test {

// A frame whose index (0...4095) is written as 12 vertical bars, white for a set bit (most significant
// first), black otherwise; survives H.264 at any sensible quality and any scaling.
QImage indexImage(int index, QSize size, QImage::Format format = QImage::Format_ARGB32);
// The index read back from such a frame; -1 when the bars are not clear black or white.
int readIndex(const QImage &image);
// A colourful frame for checks of colour: saturated bars scrolling left over a hue sweep scrolling
// right, with a disc of a changing colour; each frame differs from the last.
QImage colourImage(int index, QSize size);

struct ClipParams {
    QSize size{320, 240};
    double fps = 30;
    int frames = 60;          // frame i shows index i and is timed i / fps
    double toneHz = 0;        // > 0: a sine sound track of that pitch, as long as the picture
    double soundSeconds = -1; // with a tone: its length (-1: the picture's length)
    bool fragmented = false;
    long long bitRate = 0;    // 0: width x height x fps x 0.3
    bool noise = false;       // grain on the picture, so the encoder has to spend its bit rate
    bool colour = false;      // colourImage frames in place of the index bars (no index to read back)
};
// Writes the clip with MovieWriter.
MaybeError makeClip(const QString &path, const ClipParams &params);
// A sine tone: ".wav" is 16-bit PCM written by hand, anything else AAC in M4A through AacFileWriter.
MaybeError makeTone(const QString &path, double seconds, double hz, int rate = 48000, int channels = 2);

struct DecodedFrame {
    double seconds = 0;
    int index = -1;
};
// Every picture of the file's video stream in presentation order, with its index bars read back.
std::vector<DecodedFrame> decodeFrameIndices(const QString &path);
// Hands every picture of the file's video stream to `visit`, in presentation order, with its time; the
// number of pictures (0 when the file has no video that decodes).
int eachPicture(const QString &path, const std::function<void(double seconds, const QImage &picture)> &visit);

// SHA-1 of every packet of the first video (or sound) stream, in file order.
std::vector<QByteArray> packetHashes(const QString &path, bool video);

struct DecodedSound {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    double seconds() const { return rate && channels ? double(samples.size()) / channels / rate : 0; }
    // Cycles of channel 0 per second: the pitch of a sine.
    double pitch() const;
    double rms() const;
};
DecodedSound decodeSound(const QString &path);

// What a finished movie holds: an H.264 picture stream (its size and length) and an AAC sound stream.
struct MovieStreams {
    bool h264 = false, aac = false;
    int width = 0, height = 0;
    double seconds = 0; // of the picture stream
};
MovieStreams probeMovie(const QString &path);

// The options libx264 wrote into the stream ("bitrate" in kbit/s, "keyint", "rc", ...).
QMap<QString, QString> x264Options(const QString &path);

} // namespace zv::test
