#include "platform/media/YuvConversion.h"

#include <bit>
#include <cstring>

// The row loops are built twice on x86-64, for AVX2 and for the baseline, and the better one is picked
// when the program loads: twice as fast on the machines that have AVX2, with one binary for all. Not under
// ThreadSanitizer: the loader runs the picking code before the sanitizer's runtime is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ZV_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define ZV_ROW_LOOP
#endif

namespace zv {
namespace {

// BT.709 weights in 16-bit fixed point, scaled to limited range (luma 16..235, chroma 16..240). Each
// chroma row adds up to zero, so that greys carry no colour; the luma row adds up to 219/255.
constexpr int kYr = 11966, kYg = 40254, kYb = 4064;
constexpr int kUr = -6596, kUg = -22188, kUb = 28784;
constexpr int kVr = 28784, kVg = -26145, kVb = -2639;

// Where the channels of a BGRX pixel sit in the 32-bit word read from memory.
constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr int kBlueShift = kLittle ? 0 : 24, kGreenShift = kLittle ? 8 : 16, kRedShift = kLittle ? 16 : 8;

inline std::uint32_t pixel(const std::uint8_t *row, int x)
{
    std::uint32_t p;
    std::memcpy(&p, row + 4 * std::ptrdiff_t(x), 4);
    return p;
}
inline int red(std::uint32_t p) { return int((p >> kRedShift) & 0xFF); }
inline int green(std::uint32_t p) { return int((p >> kGreenShift) & 0xFF); }
inline int blue(std::uint32_t p) { return int((p >> kBlueShift) & 0xFF); }

inline std::uint8_t luma(std::uint32_t p)
{
    return std::uint8_t((kYr * red(p) + kYg * green(p) + kYb * blue(p) + (16 << 16) + (1 << 15)) >> 16);
}
// From the sums of four pixels' channels.
inline std::uint8_t blueDifference(int r, int g, int b)
{
    return std::uint8_t((kUr * r + kUg * g + kUb * b + (128 << 18) + (1 << 17)) >> 18);
}
inline std::uint8_t redDifference(int r, int g, int b)
{
    return std::uint8_t((kVr * r + kVg * g + kVb * b + (128 << 18) + (1 << 17)) >> 18);
}

ZV_ROW_LOOP void lumaRow(const std::uint8_t *__restrict source, int width, std::uint8_t *__restrict out)
{
    for (int x = 0; x < width; ++x)
        out[x] = luma(pixel(source, x));
}

// One chroma row from two source rows (the same row twice for an odd last one).
ZV_ROW_LOOP void chromaRow(const std::uint8_t *__restrict first, const std::uint8_t *__restrict second, int width,
                           std::uint8_t *__restrict u, std::uint8_t *__restrict v)
{
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        const std::uint32_t a = pixel(first, 2 * x), b = pixel(first, 2 * x + 1);
        const std::uint32_t c = pixel(second, 2 * x), d = pixel(second, 2 * x + 1);
        const int r = red(a) + red(b) + red(c) + red(d);
        const int g = green(a) + green(b) + green(c) + green(d);
        const int bl = blue(a) + blue(b) + blue(c) + blue(d);
        u[x] = blueDifference(r, g, bl);
        v[x] = redDifference(r, g, bl);
    }
    if (width % 2) {
        // The last column alone: its two pixels count twice.
        const std::uint32_t a = pixel(first, width - 1), c = pixel(second, width - 1);
        const int r = 2 * (red(a) + red(c)), g = 2 * (green(a) + green(c)), bl = 2 * (blue(a) + blue(c));
        u[pairs] = blueDifference(r, g, bl);
        v[pairs] = redDifference(r, g, bl);
    }
}

} // namespace

void bgrxRowsToYuv420(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width, int height, int top,
                      int bottom, std::uint8_t *const planes[3], const int strides[3])
{
    for (int y = top; y < bottom; y += 2) {
        const std::uint8_t *first = source + std::ptrdiff_t(y) * sourceStride;
        const bool pair = y + 1 < height;
        const std::uint8_t *second = pair ? first + sourceStride : first;
        lumaRow(first, width, planes[0] + std::ptrdiff_t(y) * strides[0]);
        if (pair)
            lumaRow(second, width, planes[0] + std::ptrdiff_t(y + 1) * strides[0]);
        chromaRow(first, second, width, planes[1] + std::ptrdiff_t(y / 2) * strides[1],
                  planes[2] + std::ptrdiff_t(y / 2) * strides[2]);
    }
}

} // namespace zv
