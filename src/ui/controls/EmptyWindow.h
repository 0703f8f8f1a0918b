#pragma once
// EmptyWindow: an empty translucent window (white at alpha 0.1) at the normal window level. The
// screen-recording window keeps one over the chosen area.
//
//   EmptyWindow *cover = EmptyWindow::emptyWindow();   // a new window each call, owned by the caller
//
// Translucency needs a compositing window manager on X11; without one the window is drawn opaque.
#include <QWidget>

namespace zv {

class EmptyWindow : public QWidget {
    Q_OBJECT
public:
    static EmptyWindow *emptyWindow();

    explicit EmptyWindow(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zv
