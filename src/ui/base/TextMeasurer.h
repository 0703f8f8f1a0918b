#pragma once
// Text measuring for kit layouts, replaceable so that layout rules can be tested without fonts.
//
// Every kit size that depends on text (menu rows and headers, bubbles, fields) asks textMeasurer() for
// the size of a text laid out in a bounding box of a given width and unbounded height, wrapping at
// words. Production uses FontMetricsMeasurer; a test installs a FixedWidthMeasurer with
// ScopedTextMeasurer for the length of the test, which gives exact, font-independent numbers:
//
//   zv::kit::FixedWidthMeasurer fake;              // char width = pixel size / 2, line = pixel size + 2
//   zv::kit::ScopedTextMeasurer use(fake);
//   EXPECT_EQ(BasePopMenuCell::sizeForTitle("abcd"), QSizeF(4 * 7 + 50, 35));
//
// Fonts: the kit's faces are "Helvetica Neue" at a size in points of the kit's geometry, which are
// logical pixels here; kitFont() gives that face, or the application font of the same size when the
// face is missing (it is not part of Debian).
// Main thread only.
#include <QFont>
#include <QSizeF>
#include <QString>

namespace zv::kit {

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Size of text laid out within maxWidth (unbounded height), word-wrapped. Empty text is (0, 0).
    QSizeF sizeOf(const QString &text, const QFont &font, qreal maxWidth) const
    {
        if (text.isEmpty())
            return {0, 0};
        return measure(text, font, maxWidth);
    }

protected:
    virtual QSizeF measure(const QString &text, const QFont &font, qreal maxWidth) const = 0;
};

// Real measuring through QFontMetricsF.
class FontMetricsMeasurer final : public TextMeasurer {
protected:
    QSizeF measure(const QString &text, const QFont &font, qreal maxWidth) const override;
};

// Fake for tests: every character is pixelSize * charFactor wide, every line pixelSize + lineExtra
// high; lines break at '\n' and wherever the next character would pass maxWidth (at least one
// character per line).
class FixedWidthMeasurer final : public TextMeasurer {
public:
    explicit FixedWidthMeasurer(qreal charFactor = 0.5, qreal lineExtra = 2)
        : m_charFactor(charFactor), m_lineExtra(lineExtra) {}
    qreal charWidth(const QFont &font) const;
    qreal lineHeight(const QFont &font) const;

protected:
    QSizeF measure(const QString &text, const QFont &font, qreal maxWidth) const override;

private:
    qreal m_charFactor;
    qreal m_lineExtra;
};

// The measurer in force (a FontMetricsMeasurer unless replaced).
const TextMeasurer &textMeasurer();
// Installs a measurer (not owned); nullptr restores the real one.
void setTextMeasurer(const TextMeasurer *measurer);

// Installs a measurer for the lifetime of this object, then restores the previous one.
class ScopedTextMeasurer {
public:
    explicit ScopedTextMeasurer(const TextMeasurer &measurer);
    ~ScopedTextMeasurer();
    ScopedTextMeasurer(const ScopedTextMeasurer &) = delete;
    ScopedTextMeasurer &operator=(const ScopedTextMeasurer &) = delete;

private:
    const TextMeasurer *m_previous;
};

// "Helvetica Neue" at pixelSize, or the application font at that size when the face is missing.
QFont kitFont(int pixelSize);

} // namespace zv::kit
