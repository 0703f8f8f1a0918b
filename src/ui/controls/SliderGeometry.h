#pragma once
// The slider's rules, free of widgets: where the track parts and the knob lie for a value, and which
// value a pointer position stands for.
//
// Geometry is written in the kit's y-up frame (origin at the bottom-left of the slider) along the
// slider's length: the track runs from 5 to length - 5, the knob's centre travels from 10 to
// length - 10, so the travel is L = length - 20 and a value v puts the knob at P = round(v * L)
// (whole points, ties to even). A vertical slider runs bottom to top with its filled part at the bottom.
#include <QRectF>
#include <QSizeF>

namespace zv::kit {

// A value clamped to 0..1; NaN counts as 0 so that it never reaches a caller's volume.
float clampUnit(float value);

struct SliderLayout {
    QRectF filled; // start of the track to the knob ("leftView")
    QRectF rest;   // knob to the end of the track ("rightView")
    QRectF knob;   // "barView"
};

class SliderGeometry {
public:
    // size: the slider's size; thickness: the track parts' own thickness across the slider;
    // knob: the knob's own size.
    SliderGeometry(QSizeF size, qreal thickness, QSizeF knob, bool vertical);

    qreal length() const;
    // L = length - 20; 0 for a slider too short to travel.
    qreal travel() const;
    // P for a value: round(value * L), ties to even.
    qreal knobOffset(float value) const;
    // The value for a pointer position measured along the slider from its start (y-up for a vertical
    // slider): min(max(pos - 10, 0), L) / L; 0 when the slider cannot travel.
    float valueAt(qreal pos) const;
    // The parts for a value (clamped first), in the y-up frame.
    SliderLayout layout(float value) const;

private:
    QSizeF m_size;
    qreal m_thickness;
    QSizeF m_knob;
    bool m_vertical;
};

} // namespace zv::kit
