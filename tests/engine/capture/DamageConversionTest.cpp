// The screen grabber's damage-based conversion without a display: synthetic BGRX pictures that change
// where the test says, the changed rows marked as the X server would report them, and every frame
// compared byte by byte with a full conversion of the same picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <deque>

#include "platform/capture/DamageConverter.h"
#include "platform/media/YuvConversion.h"

extern "C" {
#include <libavutil/frame.h>
}

using namespace zv;

namespace {

// The planes of a frame, row by row without padding.
std::vector<std::uint8_t> planesOf(const PixelBuffer &buffer)
{
    const AVFrame *f = buffer.frame();
    std::vector<std::uint8_t> out;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? (f->width + 1) / 2 : f->width, h = plane ? (f->height + 1) / 2 : f->height;
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), f->data[plane] + y * f->linesize[plane], f->data[plane] + y * f->linesize[plane] + w);
    }
    return out;
}

std::vector<std::uint8_t> fullConversion(const QImage &picture)
{
    const int w = picture.width(), h = picture.height(), cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<std::uint8_t> out(std::size_t(w * h + 2 * cw * ch));
    std::uint8_t *planes[3] = {out.data(), out.data() + w * h, out.data() + w * h + cw * ch};
    const int strides[3] = {w, cw, cw};
    bgrxRowsToYuv420(picture.constBits(), picture.bytesPerLine(), w, h, 0, h, planes, strides);
    return out;
}

struct Step {
    const char *what;
    QRect changed;   // painted with a new colour (empty: nothing changes)
    bool reported;   // whether its rows are marked
};

void paint(QImage &picture, const QRect &r, int n)
{
    QPainter p(&picture);
    // A gradient, so that rows and columns differ and a row taken from the wrong frame shows.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor::fromHsv((n * 47) % 360, 200, 250));
    g.setColorAt(1, QColor::fromHsv((n * 47 + 120) % 360, 255, 60));
    p.fillRect(r, g);
}

} // namespace

TEST(DamageConverter, FramesFromMarkedRowsEqualAFullConversion)
{
    // An odd size: the last band is short and the last chroma column stands alone.
    const QSize size(333, 250);
    const Step steps[] = {
        {"first frame", {}, false},
        {"a window repaints", {40, 30, 120, 80}, true},
        {"nothing changes", {}, false},
        {"the pointer moves into the next band", {200, 14, 12, 19}, true},
        {"a change in the last short band", {300, 245, 33, 5}, true},
        {"two windows at once", {0, 100, 50, 10}, true},
        {"the whole screen", {0, 0, 333, 250}, true},
        {"a single row", {10, 160, 300, 1}, true},
    };
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        DamageConverter converter(size, threads);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        paint(picture, QRect(0, 0, 333, 250), 0);
        int n = 1;
        for (const Step &s : steps) {
            SCOPED_TRACE(s.what);
            if (!s.changed.isEmpty()) {
                paint(picture, s.changed, n++);
                converter.markRows(s.changed.top(), s.changed.bottom() + 1);
            }
            const PixelBuffer frame = converter.convert(picture.constBits(), picture.bytesPerLine());
            ASSERT_FALSE(frame.isNull());
            EXPECT_EQ(frame.size(), size);
            EXPECT_EQ(planesOf(frame), fullConversion(picture));
        }
    }
}

TEST(DamageConverter, FramesStayAsTheyWereWhileHeldAndReusedOnesCatchUp)
{
    // The encoder holds frames for a while, a varying number of them: pooled frames are reused at
    // different ages, and extra ones are made while every pooled frame is held. Each new frame must
    // still equal a full conversion, and no held frame may change.
    const QSize size(160, 130);
    DamageConverter converter(size, 2);
    QImage picture(size, QImage::Format_RGB32);
    paint(picture, picture.rect(), 0);
    struct Held {
        PixelBuffer frame;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<Held> held;
    std::uint32_t seed = 99;
    auto random = [&](int below) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 16) % std::uint32_t(below));
    };
    for (int n = 1; n <= 80; ++n) {
        SCOPED_TRACE(n);
        const QRect changed(random(140), random(120), 1 + random(40), 1 + random(30));
        paint(picture, changed, n);
        converter.markRows(changed.top(), changed.bottom() + 1);
        const PixelBuffer frame = converter.convert(picture.constBits(), picture.bytesPerLine());
        ASSERT_FALSE(frame.isNull());
        ASSERT_EQ(planesOf(frame), fullConversion(picture));
        held.push_back({frame, planesOf(frame)});
        while (int(held.size()) > random(8)) {
            ASSERT_EQ(planesOf(held.front().frame), held.front().bytes);
            held.pop_front();
        }
    }
    for (const Held &h : held)
        EXPECT_EQ(planesOf(h.frame), h.bytes);
}

TEST(DamageConverter, UnmarkedPicturesGiveTheLastFrameAgainAndUnreportedChangesAreNotSeen)
{
    const QSize size(64, 48);
    DamageConverter converter(size, 1);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const PixelBuffer first = converter.convert(picture.constBits(), picture.bytesPerLine());
    const PixelBuffer again = converter.convert(picture.constBits(), picture.bytesPerLine());
    EXPECT_EQ(again.frame(), first.frame());
    // What the server does not report is not converted: the damage is all the converter goes by.
    picture.fill(Qt::red);
    EXPECT_EQ(planesOf(converter.convert(picture.constBits(), picture.bytesPerLine())), planesOf(first));
    converter.markAll();
    EXPECT_EQ(planesOf(converter.convert(picture.constBits(), picture.bytesPerLine())), fullConversion(picture));
}

TEST(DamageConverter, MarkedRowsAreFetchedAsWholeBandsClippedToThePicture)
{
    constexpr int b = DamageConverter::kBandRows;
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> marks;
        std::vector<std::pair<int, int>> spans;
    };
    const Case cases[] = {
        {"one row", {{5, 6}}, {{0, b}}},
        {"across a band border", {{b - 1, b + 1}}, {{0, 2 * b}}},
        {"touching bands merge", {{0, 1}, {b, b + 1}}, {{0, 2 * b}}},
        {"apart stay apart", {{0, 1}, {3 * b, 3 * b + 1}}, {{0, b}, {3 * b, 4 * b}}},
        {"the short last band", {{97, 100}}, {{6 * b, 100}}},
        {"outside the picture", {{-20, -1}, {100, 140}}, {}},
        {"reaching outside", {{-5, 3}, {99, 300}}, {{0, b}, {6 * b, 100}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DamageConverter converter(QSize(40, 100), 1);
        QImage picture(40, 100, QImage::Format_RGB32);
        picture.fill(Qt::white);
        EXPECT_EQ(converter.markedSpans(), (std::vector<std::pair<int, int>>{{0, 100}})); // the first frame: all
        converter.convert(picture.constBits(), picture.bytesPerLine());
        EXPECT_TRUE(converter.markedSpans().empty());
        for (const auto &[top, bottom] : c.marks)
            converter.markRows(top, bottom);
        EXPECT_EQ(converter.markedSpans(), c.spans);
    }
}
