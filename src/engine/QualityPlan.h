#pragma once
// The quality ladder: how a RecordQuality level becomes a capture size and the H.264 settings of a
// recording. Plain functions, so every rule is tested without a device.
//
// Level 0 "4K" (box 4096 x 2160, the device's highest size), 1 "1080P" (1920 x 1080, the default), 2 and
// any other value "720P" (the first size the device offers of 1280x720, 960x540, 640x480, 352x288,
// 320x240, else its lowest; 1280 x 720 when it offers none of them). A portrait or square source turns
// the box. The average bit rate is 0.3 bit per pixel per frame of the encoded size.
//
// Where sizes are given to the encoder (a display or region, a built-in camera), the picture is fitted
// into the box keeping its aspect and is never enlarged, at even sizes (H.264 4:2:0): a 800 x 300 region
// stays 800 x 300, a 3000 x 2000 one becomes 1620 x 1080. Other devices (USB cameras) are encoded at
// the size they deliver.
#include <QSize>
#include <QString>

#include <vector>

namespace zv {

enum RecordQuality : int { RecordQuality4K = 0, RecordQuality1080P = 1, RecordQuality720P = 2 };

enum class CapturePreset { High, P1920x1080, P1280x720, P960x540, P640x480, P352x288, P320x240, Low };

struct QualityInput {
    int level = RecordQuality1080P;
    unsigned fps = 30;
    bool display = true;                 // a display or region session (no video device)
    QSize sourceSize;                    // the crop, the device's size; empty when not known yet
    std::vector<QSize> deviceSizes;      // sizes the device offers (a display: none)
    QString transportType;               // of the video device; a display counts as built in
    bool highQuality = true;             // ScreenRecorder::useHignQuality()
    bool muxed = false;
};

struct QualityPlan {
    CapturePreset preset = CapturePreset::High;
    QSize box;             // the ladder's target box (turned for portrait sources)
    QSize encodeSize;      // the picture size the encoder writes (even); empty: the source's own
    long long bitRate = 0; // average bit rate, bit/s
    unsigned fps = 30;
    int maxKeyFrameInterval = 30;
    bool sizeKeys = false; // the size is imposed on the encoder
};

QualityPlan planQuality(const QualityInput &input);
// The size a preset stands for on a device offering these sizes (High: its largest, Low: its smallest);
// empty when the device lists none.
QSize presetSize(CapturePreset preset, const std::vector<QSize> &deviceSizes);
// Fits a source into a box keeping its aspect, never enlarging it, rounded down to even sizes (at
// least 2 x 2). An empty source gives the box.
QSize fitEven(QSize source, QSize box);
// The older-machine test on a model name: YES on a current system, for an empty name and for names
// holding "ADP"; otherwise the family words are removed and the remaining leading number must exceed 8.
bool useHignQualityFor(const QString &modelName, bool currentSystem);

} // namespace zv
