#pragma once
// The kit's rounded panel: a plain view that fills itself with one colour, its corners rounded by a
// radius (0: square), antialiased. The countdown's card, the size field's face, the volume slider's card
// and the error alert's dimmer and card are all this one view.
#include <QColor>
#include <QWidget>

class QPainter;

namespace zv::kit {

class RoundedPanel final : public QWidget {
public:
    RoundedPanel(QColor fill, qreal radius, QWidget *parent = nullptr);

    QColor fill() const { return m_fill; }
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_fill;
    qreal m_radius;
};

// The same face painted into a rectangle of a view that draws itself.
void fillRounded(QPainter &p, const QRectF &rect, qreal radius, const QColor &fill);

} // namespace zv::kit
