/*
 * Supplies text sizes from real font metrics or from plain character arithmetic, chosen by one
 * process-wide pointer. textMeasurer() reads that pointer on each call, so a swap affects later
 * measurements only. Scoped replacements nest and must end in reverse order.
 */
#include "ui/base/TextMeasurer.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zv::kit {

namespace {

// Null stands for the real measurer, which is built on first use.
const TextMeasurer *g_measurer = nullptr;

const TextMeasurer &realMeasurer()
{
    static const FontMetricsMeasurer real;
    return real;
}

} // namespace

QSizeF FontMetricsMeasurer::measure(const QString &text, const QFont &font, qreal maxWidth) const
{
    const QFontMetricsF metrics(font);
    // The width is at least 1, and the height is large enough not to limit wrapped text.
    const QRectF box(0, 0, std::max<qreal>(maxWidth, 1), 1e7);
    return metrics.boundingRect(box, Qt::TextWordWrap, text).size();
}

qreal FixedWidthMeasurer::charWidth(const QFont &font) const { return font.pixelSize() * m_charFactor; }

qreal FixedWidthMeasurer::lineHeight(const QFont &font) const { return font.pixelSize() + m_lineExtra; }

QSizeF FixedWidthMeasurer::measure(const QString &text, const QFont &font, qreal maxWidth) const
{
    const qreal cw = charWidth(font);
    const qsizetype perLine = cw > 0 ? std::max<qsizetype>(1, qsizetype(std::floor(maxWidth / cw))) : 1;
    qsizetype lines = 0;
    qsizetype widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype n = line.size();
        // Rounds up, and an empty line still counts as one. At pixel size 14 with the defaults,
        // ten characters in width 30 fit 4 per line, giving 3 lines and a size of 28 by 48.
        lines += std::max<qsizetype>(1, (n + perLine - 1) / perLine);
        widest = std::max(widest, std::min(n, perLine));
    }
    return {widest * cw, lines * lineHeight(font)};
}

const TextMeasurer &textMeasurer() { return g_measurer ? *g_measurer : realMeasurer(); }

void setTextMeasurer(const TextMeasurer *measurer) { g_measurer = measurer; }

ScopedTextMeasurer::ScopedTextMeasurer(const TextMeasurer &measurer) : m_previous(g_measurer)
{
    g_measurer = &measurer;
}

ScopedTextMeasurer::~ScopedTextMeasurer() { g_measurer = m_previous; }

QFont kitFont(int pixelSize)
{
    static const bool haveFace = [] {
        QFont probe(QStringLiteral("Helvetica Neue"));
        // QFontInfo reports the font actually matched, not the one requested; the answer is kept
        // for the process.
        return QFontInfo(probe).family() == QLatin1String("Helvetica Neue");
    }();
    QFont font = haveFace ? QFont(QStringLiteral("Helvetica Neue")) : QGuiApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace zv::kit
