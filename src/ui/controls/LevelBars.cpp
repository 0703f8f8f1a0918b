/*
 * Keeps a newest-first list cut to the number of bars and computes each bar's rectangle from its
 * index and value.
 */
#include "ui/controls/LevelBars.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/SliderGeometry.h"

namespace zv::kit {

unsigned LevelBars::stepForWidth(qreal width)
{
    // Written as a negation so that NaN also gives no bars.
    if (!(width > 0))
        return 0;
    return unsigned(std::floor(width / 7));
}

bool LevelBars::setStep(unsigned n)
{
    if (n == m_step)
        return false;
    m_step = n;
    setItems(m_items);
    return true;
}

void LevelBars::setItems(const std::vector<float> &items)
{
    const std::size_t keep = std::min<std::size_t>(m_step, items.size());
    m_items.assign(items.begin(), items.begin() + std::ptrdiff_t(keep));
}

void LevelBars::addValue(float value)
{
    std::vector<float> items;
    items.reserve(m_items.size() + 1);
    items.push_back(value);
    items.insert(items.end(), m_items.begin(), m_items.end());
    // setItems() cuts the tail, so with zero bars even the new value is dropped.
    setItems(items);
}

QRectF LevelBars::barRect(unsigned index, qreal height) const
{
    qreal h = 3;
    if (index < m_items.size())
        h = 3 + qreal(clampUnit(m_items[index])) * (height - 3);
    // For height 43, value 0.5 at index 2 gives a bar 23 high at x 16, y 10.
    return QRectF(7.0 * index + 2, (height - h) / 2, 3, h);
}

} // namespace zv::kit
