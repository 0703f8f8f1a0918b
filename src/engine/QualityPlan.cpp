/*
 * Turns a quality level and what is known of the source into a preset, a target box, an encoded
 * size and a bit rate. planQuality first takes preset and box from a ladder, then turns the box
 * for an upright source, then may replace both for an external device, and only after that derives
 * the encoded size and from it the bit rate, so the order of these steps matters. Nothing is kept
 * between calls.
 */
#include "engine/QualityPlan.h"

#include "engine/H264OutputSettings.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

bool offers(const std::vector<QSize> &sizes, QSize s) { return std::find(sizes.begin(), sizes.end(), s) != sizes.end(); }

long long area(QSize s) { return (long long)s.width() * s.height(); }

} // namespace

QSize presetSize(CapturePreset preset, const std::vector<QSize> &sizes)
{
    switch (preset) {
    case CapturePreset::P1920x1080: return {1920, 1080};
    case CapturePreset::P1280x720: return {1280, 720};
    case CapturePreset::P960x540: return {960, 540};
    case CapturePreset::P640x480: return {640, 480};
    case CapturePreset::P352x288: return {352, 288};
    case CapturePreset::P320x240: return {320, 240};
    case CapturePreset::High:
    case CapturePreset::Low: break;
    }
    // Only High and Low depend on the list; a fixed preset has already answered, which lets
    // planQuality ask for its size with an empty list.
    if (sizes.empty())
        return {};
    auto cmp = [](QSize a, QSize b) { return area(a) < area(b); };
    return preset == CapturePreset::High ? *std::max_element(sizes.begin(), sizes.end(), cmp)
                                         : *std::min_element(sizes.begin(), sizes.end(), cmp);
}

QSize fitEven(QSize source, QSize box)
{
    if (source.width() <= 0 || source.height() <= 0)
        return QSize(box.width() & ~1, box.height() & ~1);
    double scale = std::min(double(box.width()) / source.width(), double(box.height()) / source.height());
    scale = std::min(scale, 1.0);
    // 1366 x 768 in a 1280 x 720 box: the scale is 1280/1366, the height 719.6 becomes 719 and
    // then 718, giving 1280 x 718. The 1e-9 keeps a product just under 1280 from dropping to 1278.
    const int w = std::max(2, int(std::floor(source.width() * scale + 1e-9)) & ~1);
    const int h = std::max(2, int(std::floor(source.height() * scale + 1e-9)) & ~1);
    return {w, h};
}

QualityPlan planQuality(const QualityInput &in)
{
    QualityPlan plan;
    plan.fps = in.fps;
    // The ladder; for a device "accepts" means it offers that size.
    switch (in.level) {
    case RecordQuality4K:
        plan.preset = CapturePreset::High;
        plan.box = {4096, 2160};
        break;
    case RecordQuality1080P:
        plan.preset = in.display || offers(in.deviceSizes, {1920, 1080}) ? CapturePreset::P1920x1080 : CapturePreset::High;
        plan.box = {1920, 1080};
        break;
    default: {
        plan.preset = CapturePreset::P1280x720;
        plan.box = {1280, 720};
        if (!in.display) {
            bool found = false;
            for (CapturePreset p : {CapturePreset::P1280x720, CapturePreset::P960x540, CapturePreset::P640x480,
                                    CapturePreset::P352x288, CapturePreset::P320x240}) {
                if (offers(in.deviceSizes, presetSize(p, {}))) {
                    plan.preset = p;
                    plan.box = presetSize(p, {});
                    found = true;
                    break;
                }
            }
            // A device with an empty size list keeps the 1280 x 720 preset and box set above.
            if (!found && !in.deviceSizes.empty()) {
                plan.preset = CapturePreset::Low;
                plan.box = QSize(320, 240);
            }
        }
        break;
    }
    }
    if (in.sourceSize.width() > 0 && in.sourceSize.width() <= in.sourceSize.height())
        plan.box.transpose();

    const bool builtIn = in.display || in.transportType.isEmpty() || in.transportType == QStringLiteral("bltn");
    if (!in.highQuality && !builtIn) {
        plan.preset = CapturePreset::P640x480;
        plan.box = {640, 480};
    }
    plan.sizeKeys = builtIn && !in.muxed;
    if (plan.sizeKeys) {
        plan.encodeSize = fitEven(in.sourceSize, plan.box);
    } else if (in.sourceSize.width() > 0 && in.sourceSize.height() > 0) {
        // The size is the device's own, only made even: 1281 x 721 becomes 1280 x 720. While it is
        // unknown, encodeSize stays empty and the box stands in for the bit rate.
        plan.encodeSize = QSize(std::max(2, in.sourceSize.width() & ~1), std::max(2, in.sourceSize.height() & ~1));
    }
    const QSize coded = plan.encodeSize.isEmpty() ? plan.box : plan.encodeSize;
    plan.bitRate = averageBitRate(coded.width(), coded.height(), in.fps, 0.3);
    return plan;
}

bool useHignQualityFor(const QString &modelName, bool currentSystem)
{
    if (currentSystem)
        return true;
    QString name = modelName.toUpper();
    if (name.isEmpty() || name.contains(QStringLiteral("ADP")))
        return true;
    // "MacBook" comes last: removed first, it would leave "PRO" before the number and the digit
    // loop would read 0. "MacBookPro11,4" leaves "11,4", so 11 passes; "MacBookPro8,1" gives 8 and
    // fails.
    for (const char *word : {"Macmini", "MacBookPro", "MacBookAir", "MacPro", "iMac", "MacBook"})
        name.remove(QString::fromLatin1(word).toUpper());
    int i = 0, value = 0;
    // The bound on value ends the loop at six digits at most, well before an int could overflow.
    while (i < name.size() && name[i].isDigit() && value < 100000)
        value = value * 10 + name[i++].digitValue();
    return value > 8;
}

} // namespace zv
