/*
 * Converts a slider value into rectangles and a pointer position back into a value. The formulas
 * in knobOffset and valueAt work along one axis, and layout applies the offset to x or to y. Both
 * directions share travel(), so a pointer on the knob's centre gives back the drawn value to
 * within the rounding to whole points.
 */
#include "ui/controls/SliderGeometry.h"

#include <algorithm>
#include <cmath>

namespace zv::kit {

float clampUnit(float value)
{
    // std::clamp would hand NaN back, because comparisons with it are false.
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

SliderGeometry::SliderGeometry(QSizeF size, qreal thickness, QSizeF knob, bool vertical)
    : m_size(size), m_thickness(thickness), m_knob(knob), m_vertical(vertical)
{
}

qreal SliderGeometry::length() const { return m_vertical ? m_size.height() : m_size.width(); }

qreal SliderGeometry::travel() const { return std::max<qreal>(0, length() - 20); }

qreal SliderGeometry::knobOffset(float value) const
{
    // nearbyint rounds in the default mode, to nearest with ties to even.
    return std::nearbyint(double(clampUnit(value)) * travel());
}

float SliderGeometry::valueAt(qreal pos) const
{
    const qreal L = travel();
    // A slider no longer than 20 points has no travel: dividing by L would hand NaN or infinity on.
    if (L <= 0 || std::isnan(pos))
        return 0.0f;
    // With a length of 104, L is 84: position 52 gives (52 - 10) / 84 = 0.5, 3 gives 0 and 100
    // gives 1.
    return float(std::min(std::max(pos - 10, qreal(0)), L) / L);
}

SliderLayout SliderGeometry::layout(float value) const
{
    const qreal L = travel();
    const qreal P = knobOffset(value);
    SliderLayout out;
    if (!m_vertical) {
        const qreal trackY = (m_size.height() - m_thickness) / 2;
        // At length 104 and value 0.5, P is 42: filled runs from 5 to 52, rest from 52 to 99, and
        // the knob is centred on 52 where they meet.
        out.filled = QRectF(5, trackY, P + 5, m_thickness);
        out.rest = QRectF(out.filled.right(), trackY, L + 5 - P, m_thickness);
        out.knob = QRectF(P + 10 - m_knob.width() / 2, (m_size.height() - m_knob.height()) / 2, m_knob.width(),
                          m_knob.height());
    } else {
        const qreal trackX = (m_size.width() - m_thickness) / 2;
        out.filled = QRectF(trackX, 5, m_thickness, P + 5);
        out.rest = QRectF(trackX, out.filled.bottom(), m_thickness, L + 5 - P); // bottom() = y + height
        out.knob = QRectF((m_size.width() - m_knob.width()) / 2, P + 10 - m_knob.height() / 2, m_knob.width(),
                          m_knob.height());
    }
    return out;
}

} // namespace zv::kit
