#pragma once
// The level graph's rules, free of widgets: how many bars fit, which values they show and where each
// bar stands.
//
// One bar per 7 points of width (truncated). Values are kept newest first, never more than there are
// bars; bar i (from the left) shows value i. Bar i is 3 points wide at x = 7 i + 2; its height is
// 3 + v (H - 3) for its value clamped to 0..1, or 3 without a value, centred vertically. Rectangles are
// in the y-up frame of the graph (centring makes them the same in Qt's frame).
#include <QRectF>

#include <vector>

namespace zv::kit {

class LevelBars {
public:
    static unsigned stepForWidth(qreal width);

    unsigned step() const { return m_step; }
    // Changes the number of bars (and drops values beyond it); false when n is the current number.
    bool setStep(unsigned n);
    const std::vector<float> &items() const { return m_items; }
    void setItems(const std::vector<float> &items);
    // The value goes in front; the oldest fall off beyond step().
    void addValue(float value);

    QRectF barRect(unsigned index, qreal height) const;

private:
    unsigned m_step = 0;
    std::vector<float> m_items;
};

} // namespace zv::kit
