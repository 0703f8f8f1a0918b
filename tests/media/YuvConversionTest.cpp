// The conversion of 32-bit pictures into the encoder's YUV 4:2:0, against the BT.709 formulas in floating
// point, and through FrameScaler, which takes it for same-size conversions.
#include "platform/media/FrameScaler.h"
#include "platform/media/YuvConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

using namespace zv;

namespace {

// Converts small pictures and compares the planes that come out with reference values. Planes
// holds the tightly packed output and runs the conversion over the whole picture, so its size must
// equal the image's. The first two tests judge it against fixed numbers and against luma,
// blueDifference and redDifference. The last treats it as the reference for what FrameScaler
// returns.
struct Planes {
    int width, height;
    std::vector<std::uint8_t> y, u, v;
    // Chroma sides round up, so an odd last column or row still gets a sample: 37x21 needs 19 * 11
    // = 209 bytes in u. v takes its length from u, which works because u is declared, and so
    // built, first.
    Planes(int w, int h)
        : width(w), height(h), y(std::size_t(w * h)), u(std::size_t((w + 1) / 2 * ((h + 1) / 2))), v(u.size())
    {
    }
    void convert(const QImage &image)
    {
        std::uint8_t *planes[3] = {y.data(), u.data(), v.data()};
        const int strides[3] = {width, (width + 1) / 2, (width + 1) / 2};
        bgrxRowsToYuv420(image.constBits(), image.bytesPerLine(), width, height, 0, height, planes, strides);
    }
};

// The three weights add up to 1, so black gives 16 and white 16 + 219 = 235. The result stays
// unrounded.
double luma(QRgb c) { return 16 + 219 * (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255; }
// Dividing by 1.8556, twice 0.9278, limits the weighted sum to half of full scale either way: pure
// blue gives 128 + 112 = 240. The channels are doubles because block means can be fractional.
double blueDifference(double r, double g, double b) { return 128 + 224 * (-0.2126 * r - 0.7152 * g + 0.9278 * b) / 1.8556 / 255; }
double redDifference(double r, double g, double b) { return 128 + 224 * (0.7874 * r - 0.7152 * g - 0.0722 * b) / 1.5748 / 255; }

TEST(YuvConversion, PrimariesGreysAndAlphaGiveTheBt709LimitedRangeValues)
{
    struct Case {
        QRgb pixel;
        int y, u, v;
    };
    // Expected values are the formulas rounded to the nearest integer. For pure green, y is 16 +
    // 156.6, so 173, and u is 128 - 86.3, so 42.
    const Case cases[] = {
        {qRgb(0, 0, 0), 16, 128, 128},
        {qRgb(255, 255, 255), 235, 128, 128},
        {qRgb(128, 128, 128), 126, 128, 128},
        {qRgb(255, 0, 0), 63, 102, 240},
        {qRgb(0, 255, 0), 173, 42, 26},
        {qRgb(0, 0, 255), 32, 240, 118},
        {qRgba(255, 0, 0, 0), 63, 102, 240}, // alpha plays no part
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::number(c.pixel, 16).toStdString());
        // This format stores alpha, so the last case really puts a zero there.
        QImage image(4, 2, QImage::Format_ARGB32);
        image.fill(c.pixel);
        Planes p(4, 2);
        p.convert(image);
        EXPECT_EQ(p.y[0], c.y);
        EXPECT_EQ(p.u[0], c.u);
        EXPECT_EQ(p.v[0], c.v);
    }
}

TEST(YuvConversion, EveryPixelIsWithinOneOfTheFormulasAlsoAtOddEdges)
{
    // Even sides, odd sides, and a single pixel that is its own chroma block.
    for (const QSize size : {QSize(64, 32), QSize(37, 21), QSize(1, 1)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        QImage image(size, QImage::Format_RGB32);
        std::uint32_t seed = 12345;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Unsigned overflow wraps, and the fixed seed repeats the same picture on every
                // run. The lowest byte is left unused.
                seed = seed * 1664525u + 1013904223u;
                image.setPixel(x, y, qRgb(int(seed >> 24), int(seed >> 16) & 255, int(seed >> 8) & 255));
            }
        Planes p(size.width(), size.height());
        p.convert(image);
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                worst = std::max(worst, int(std::abs(p.y[std::size_t(y * size.width() + x)] - luma(image.pixel(x, y)))));
        // A chroma sample is the mean of the pixels of its 2 x 2 block that lie inside the picture.
        const int cw = (size.width() + 1) / 2;
        for (int cy = 0; cy < (size.height() + 1) / 2; ++cy)
            for (int cx = 0; cx < cw; ++cx) {
                double r = 0, g = 0, b = 0;
                int n = 0;
                // The bounds clip the block at odd edges: at 37x21 the corner block holds only
                // pixel (36, 20), so n is 1.
                for (int y = 2 * cy; y < std::min(2 * cy + 2, size.height()); ++y)
                    for (int x = 2 * cx; x < std::min(2 * cx + 2, size.width()); ++x) {
                        r += qRed(image.pixel(x, y));
                        g += qGreen(image.pixel(x, y));
                        b += qBlue(image.pixel(x, y));
                        ++n;
                    }
                worst = std::max(worst, int(std::abs(p.u[std::size_t(cy * cw + cx)] - blueDifference(r / n, g / n, b / n))));
                worst = std::max(worst, int(std::abs(p.v[std::size_t(cy * cw + cx)] - redDifference(r / n, g / n, b / n))));
            }
        EXPECT_LE(worst, 1);
    }
}

TEST(YuvConversion, FrameScalerTakesItForSameSizeImagesAndTagsTheColours)
{
    QImage image(37, 21, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7, y * 12, (x * y) % 256));
    FrameScaler scaler;
    const PixelBuffer out = scaler.scale(PixelBuffer::fromImage(image), 37, 21, AV_PIX_FMT_YUV420P, ScaleMode::Stretch);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.frame()->colorspace, AVCOL_SPC_BT709);
    EXPECT_EQ(out.frame()->color_range, AVCOL_RANGE_MPEG);
    Planes expected(37, 21);
    // Equality without tolerance is expected, as both sides should come from the same conversion.
    expected.convert(image);
    // The frame's rows may be padded, so they are stepped by linesize, while the expected rows are
    // exactly 37 bytes apart.
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(out.frame()->data[0][y * out.frame()->linesize[0] + x], expected.y[std::size_t(y * 37 + x)]) << x << "," << y;
    // Back to an image, the colours come back within the rounding of the two conversions.
    const QImage back = out.toImage();
    EXPECT_LE(std::abs(qGreen(back.pixel(20, 10)) - qGreen(image.pixel(20, 10))), 8);
}

} // namespace
