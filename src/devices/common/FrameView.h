#pragma once
// FrameView: the live picture of a device window. It draws the newest picture it was given, scaled to
// fit inside the view with its aspect kept and centred, on black; before the first picture, and for a
// picture or view without area, only black. An opacity below 1 lets the black show through (a preview
// hidden while its format settles draws nothing at 0).
//
//   view->setFrame(image);     // main thread; the image is shared, not copied
//   view->setOpacity(0.0);
//
// Main thread only.
#include <QImage>
#include <QWidget>

#include <optional>

namespace zv {

// Where a picture of that size is drawn in a view of that size: the largest rectangle of the picture's
// aspect inside the view (its sides truncated to whole pixels), centred (rounded to the nearest pixel);
// nothing when either has no area or the picture would be thinner than a pixel.
std::optional<QRect> aspectFitRect(QSize picture, QSize view);

class FrameView : public QWidget {
    Q_OBJECT
public:
    explicit FrameView(QWidget *parent = nullptr);

    void setFrame(const QImage &frame);
    const QImage &frame() const { return m_frame; }
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
    double m_opacity = 1.0;
};

} // namespace zv
