#pragma once
// GraphView: a scrolling bar graph of sound levels, newest at the left. Owners hand it each level report
// divided by 100 (levels run 0 to 50, so a full-scale signal fills half the height):
//
//   graph->addValue(level / 100.0f);
//
// The number of bars follows the width (one per 7 points); resizing adds or removes bars at the right
// and keeps the newest values. Bars are white, 3 points wide, rounded, with a half-point border in white
// at alpha 0.5; the background is left to the parent. Main thread only.
#include <QWidget>

#include <vector>

#include "ui/controls/LevelBars.h"

namespace zv {

class GraphView : public QWidget {
    Q_OBJECT
public:
    explicit GraphView(QWidget *parent = nullptr);

    void addValue(float value);
    void setItems(const std::vector<float> &items);
    const std::vector<float> &items() const { return m_bars.items(); }
    void setStep(unsigned step);
    unsigned step() const { return m_bars.step(); }
    // Re-reads the number of bars from the width.
    void reloadViews();
    // The bars as drawn, left to right, in the widget's coordinates.
    std::vector<QRectF> views() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    kit::LevelBars m_bars;
};

} // namespace zv
