#pragma once
// QNMoveView: a view that follows the mouse while dragged, kept inside a bounding rectangle of its
// parent. Dragging is off by default; while it is off the view passes every mouse event on untouched,
// so the controls inside it work as usual.
//
// Geometry is in the kit's y-up frame (KitGeometry.h): frame and visableRect are rectangles of the
// parent with the origin at its bottom-left corner. A view without a parent measures in the y-up frame
// of the screens.
//
// While moveEnable is on, an application-wide filter takes the left-button press, drag and release that
// land inside the view (in its own window) before any child sees them, and moves the view by the
// pointer's travel. Main thread only.
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <utility>

namespace zv {

class QNMoveView : public QWidget {
    Q_OBJECT
public:
    explicit QNMoveView(QWidget *parent = nullptr);
    ~QNMoveView() override;

    bool moveEnable() const { return m_moveEnable; }
    void setMoveEnable(bool on) { m_moveEnable = on; }
    // Called after every move with the view and its new frame (y-up).
    std::function<void(QNMoveView *view, const QRectF &frame)> moveHander;
    // The view in whose coordinates the pointer is measured; the view itself unless set.
    QWidget *moveView() const { return m_moveView ? m_moveView.data() : const_cast<QNMoveView *>(this); }
    void setMoveView(QWidget *view) { m_moveView = view; }
    QPointF lastPos() const { return m_lastPos; }
    void setLastPos(QPointF pos) { m_lastPos = pos; }
    QRectF visableRect() const { return m_visableRect; }
    void setVisableRect(const QRectF &rect) { m_visableRect = rect; }

    // The event filter: added once at construction, removed by removeMonitor() or destruction.
    void addMonitor();
    void removeMonitor();

    // The view's frame in its parent, y-up.
    QRectF frame() const;
    void setFrame(const QRectF &frame);
    // Moves the view by offset (y-up) as far as visableRect allows; answers the part not applied.
    QPointF move(QPointF offset);
    // The rule behind move(): the frame moved by offset and clamped into bounds, and the offset left over.
    static std::pair<QRectF, QPointF> movedFrame(const QRectF &frame, QPointF offset, const QRectF &bounds);

    // Mouse steps (the filter calls them); each does nothing while moveEnable is off.
    void mouseDown(QPointF globalPos);
    void mouseDragged(QPointF globalPos);
    void mouseUp(QPointF globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A global position in moveView's own coordinates, y-up.
    QPointF inMoveView(QPointF globalPos) const;
    qreal parentHeight() const;

    bool m_moveEnable = false;
    QPointer<QWidget> m_moveView;
    QPointF m_lastPos;
    QRectF m_visableRect;
    bool m_monitoring = false;
};

} // namespace zv
