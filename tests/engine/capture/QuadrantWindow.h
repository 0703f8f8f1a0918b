#pragma once
// A frameless window painted in four solid quadrants (red top-left, green top-right, blue bottom-left,
// yellow bottom-right), for tests that check captured pixels against what is on the screen.
#include <QColor>
#include <QWidget>

namespace zv::test {

class QuadrantWindow : public QWidget {
public:
    static inline const QColor kTopLeft{255, 0, 0}, kTopRight{0, 255, 0}, kBottomLeft{0, 0, 255},
        kBottomRight{255, 255, 0};
    // Shows the window at a root-window position (y down) and waits until it is on the screen.
    QuadrantWindow(QRect geometry, QColor solid = QColor());
    // The colour expected at a point inside the window (window pixels, y down).
    QColor colorAt(QPoint p) const;
    void setSolid(QColor c);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_solid;
};

// Whether two colours match within a small tolerance (encoders and scalers round).
bool near(QColor a, QColor b, int tolerance = 24);

} // namespace zv::test
