/*
 * Checks the parsing of hex colour literals and the image encoding helpers against results known
 * beforehand. The colour tests cover accepted literals, rejected ones and the reading of a single
 * component. The image test takes one bitmap through PNG and JPEG and back, then writes the same
 * PNG bytes to a file for the file loader, so its later steps depend on the earlier ones.
 */
#include "ui/NSColor+HexString.h"
#include "ui/NSImage+Mac.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;

TEST(ColorWithHexString, LiteralsOfEveryLength)
{
    // Hash signs are dropped wherever they stand, then 3, 4, 6 or 8 digits must remain; with 4 or
    // 8 the first component is alpha. A single digit is doubled, so A becomes AA, or 170.
    struct Case {
        const char *literal;
        int r, g, b, a;
    } cases[] = {
        {"#FA0", 255, 170, 0, 255},       {"#8000", 0, 0, 0, 0x88},       {"#3B99FC", 59, 153, 252, 255},
        {"#803B99FC", 59, 153, 252, 128}, {"3b99fc", 59, 153, 252, 255}, {"#33#3333", 0x33, 0x33, 0x33, 255},
        {"fa0", 255, 170, 0, 255},        {"#GG0000", 0, 0, 0, 255},      {"#1G0000", 1, 0, 0, 255},
        {"##333", 0x33, 0x33, 0x33, 255},
    };
    for (const Case &c : cases) {
        const QColor color = colorWithHexString(c.literal);
        EXPECT_EQ(color, QColor(c.r, c.g, c.b, c.a)) << c.literal << " " << color.name(QColor::HexArgb).toStdString();
    }
    EXPECT_NEAR(colorWithHexString("#FA0").greenF(), 0.667, 0.001);
}

TEST(ColorWithHexString, MalformedLiteralRaisesInvalidColorValue)
{
    // Without the hash signs these have 5, 0, 0, 7 and 9 digits.
    for (const char *bad : {"#12345", "", "#", "1234567", "#123456789"}) {
        try {
            colorWithHexString(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const InvalidColorValue &e) {
            EXPECT_STREQ(e.what(), "Invalid color value");
            EXPECT_EQ(e.reason(), QString("Color value %1 is invalid.  It should be a hex value of the form #RBG, "
                                          "#ARGB, #RRGGBB, or #AARRGGBB")
                                      .arg(bad));
        }
    }
}

TEST(ColorComponentFrom, LeadingDigitsOfTheSubstring)
{
    EXPECT_DOUBLE_EQ(colorComponentFrom("FF", 0, 2), 1.0);
    EXPECT_DOUBLE_EQ(colorComponentFrom("A", 0, 1), 170 / 255.0);
    // Reading stops at the first character that is no hex digit: XF gives 0, and 1G in the table
    // above gives 1.
    EXPECT_DOUBLE_EQ(colorComponentFrom("XF", 0, 2), 0.0);
    EXPECT_DOUBLE_EQ(colorComponentFrom("3B99FC", 2, 2), 153 / 255.0);
    EXPECT_DOUBLE_EQ(colorComponentFrom("AB", 5, 2), 0.0); // outside the string
}

TEST(ImageHelpers, BitmapsEncodingsAndDecoding)
{
    QImage bitmap(1920, 1080, QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    // The temporary painter ends with this statement, so the drawing is finished before the bitmap
    // is used.
    QPainter(&bitmap).fillRect(0, 0, 960, 540, QColor(59, 153, 252));
    const QImage image = imageWithCGImage(bitmap);
    EXPECT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(1920, 1080));

    const QByteArray png = dataOfPNGFile(image);
    ASSERT_FALSE(png.isEmpty());
    EXPECT_EQ(UIImagePNGRepresentation(image), png);
    const QImage decoded = imageWithData(png);
    EXPECT_EQ(decoded.size(), image.size());
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), CGImage(image));

    const QImage jpeg = imageWithData(dataOfJPEGFile(image));
    EXPECT_EQ(jpeg.size(), image.size());
    // JPEG is lossy, hence the tolerance and a probe well inside the blue quarter.
    EXPECT_NEAR(QColor(jpeg.pixel(100, 100)).blue(), 252, 6);

    EXPECT_TRUE(imageWithData("not an image").isNull());
    EXPECT_TRUE(dataOfPNGFile(QImage()).isEmpty());
    QTemporaryDir dir;
    EXPECT_TRUE(imageWithContentsOfFile(dir.filePath("missing.png")).isNull());
    QFile f(dir.filePath("i.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
    f.close();
    EXPECT_EQ(imageWithContentsOfFile(f.fileName()).size(), QSize(1920, 1080));
}
