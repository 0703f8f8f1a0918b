#pragma once
// ProgressView: the program's slider. A thin white track, filled from the start to a round knob and at
// alpha 0.3 beyond it, horizontal or vertical (taller than wide), holding a value from 0 to 1.
//
//   auto *slider = new ProgressView(parent);          // value 1.0, enabled
//   slider->setValueHander([](float value, ProgressViewState state) { ... });
//   slider->setCurrentValue(0.5f);                    // moves the knob, never calls the block
//
// Every mouse-down, drag and mouse-up while enabled moves the knob to the pointer and then calls
// valueHander with (currentValue, state). A disabled slider (setEnabled(false), drawn at alpha 0.5)
// takes no mouse input; setCurrentValue still moves it. Main thread only.
#include <QWidget>

#include <cstdint>
#include <functional>

#include "ui/controls/SliderGeometry.h"

namespace zv {

// The drag phase handed to a slider's block (the volume button also hands MouseUp when its slider opens).
enum class ProgressViewState : std::int32_t { MouseDown = 0, Dragged = 1, MouseUp = 2 };

class ProgressView : public QWidget {
    Q_OBJECT
public:
    using ValueHander = std::function<void(float value, ProgressViewState state)>;

    // The track parts' thickness and the knob's size.
    static constexpr qreal kTrackThickness = 4;
    static constexpr qreal kKnobSize = 12;

    explicit ProgressView(QWidget *parent = nullptr);

    void setCurrentValue(float value);
    float currentValue() const { return m_value; }
    // Follows the widget's shape until set explicitly (awakeFromNib's "taller than wide").
    void setIsVertical(bool vertical);
    bool isVertical() const { return m_verticalSet ? m_vertical : height() > width(); }
    // enabled is QWidget's enabled state; the alpha follows it (1.0 or 0.5).
    bool enabled() const { return isEnabled(); }
    void setValueHander(ValueHander hander) { m_valueHander = std::move(hander); }
    const ValueHander &valueHander() const { return m_valueHander; }
    ProgressViewState state() const { return m_state; }
    void setState(ProgressViewState state) { m_state = state; }

    // The parts as laid out now, in the widget's own (Qt, y-down) coordinates.
    QRectF leftFrame() const;
    QRectF rightFrame() const;
    QRectF barFrame() const;

    QSize sizeHint() const override { return {120, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    kit::SliderGeometry geometry() const;
    QRectF toQt(const QRectF &upRect) const;
    void track(QMouseEvent *event, ProgressViewState state);

    float m_value = 1.0f;
    bool m_vertical = false;
    bool m_verticalSet = false;
    ProgressViewState m_state = ProgressViewState::MouseDown;
    ValueHander m_valueHander;
};

} // namespace zv
