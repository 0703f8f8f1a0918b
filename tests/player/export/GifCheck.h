#pragma once
// Reading a GIF back for the export tests: its frames (as RGB32 images with their delays), its loop count,
// and the structural similarity of two pictures.
#include <QImage>
#include <QString>

#include <algorithm>
#include <vector>

namespace zv::test {

struct GifFile {
    std::vector<QImage> frames;
    std::vector<int> delays; // hundredths of a second
    int loopCount = -1;      // from the NETSCAPE2.0 block; -1 when there is none (played once)
    int transparentFrames = 0; // frames whose graphic control block declares a transparent colour
};
GifFile readGif(const QString &path);
// Mean SSIM of the luma of two pictures of one size, over 8x8 windows.
double ssim(const QImage &a, const QImage &b);
// The same for each colour channel on its own.
struct RgbSsim {
    double red = 0, green = 0, blue = 0;
    double lowest() const { return std::min({red, green, blue}); }
};
RgbSsim ssimRgb(const QImage &a, const QImage &b);

} // namespace zv::test
