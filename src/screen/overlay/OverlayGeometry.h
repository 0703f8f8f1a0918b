#pragma once
// The geometry rules of the region-selection overlay, as pure functions.
//
// Every rectangle here is in the overlay view's own frame: whole points, origin at the bottom-left corner
// of the screen the overlay covers, y growing upwards (the frame the recording windows work in). The
// widget converts to Qt's y-down frame only when it paints (kit::flipRect). F is the view's size.
//
// The edges of a rectangle (L left, B bottom, R right, T top) are held in single precision, as the rules
// compute them; nearbyint rounds halves to the even neighbour.
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

namespace zv::overlay {

// The smallest side a region may have.
constexpr float kMinSide = 20;
// Handle size, the pointer marker's size.
constexpr qreal kHandleSide = 10;

// What a press grabbed: one of the eight handles (l left, r right, t top, b bottom) or the move area.
// The order is the order in which a press tests them.
enum class Grab { None = -1, LT, L, LB, RT, R, RB, T, B, Move };
constexpr int kHandleCount = 8;

struct Edges {
    float L = 0, B = 0, R = 0, T = 0;
    static Edges of(const QRectF &r) { return {float(r.left()), float(r.top()), float(r.right()), float(r.bottom())}; }
    QRectF rect() const { return QRectF(L, B, R - L, T - B); }
    bool operator==(const Edges &) const = default;
};

// Each of x, y, width and height rounded to the nearest whole point, halves to even.
QRectF roundedRect(const QRectF &r);
// Half-open containment ([x, x + w) x [y, y + h)), as the pointer tests use it.
bool containsPoint(const QRectF &r, const QPointF &p);

// A handle or move-area drag by (dx, dy) whole points: the new edges, clamped to the view and to the
// smallest side. The move area keeps the size.
Edges dragEdges(Grab grab, const Edges &e, float dx, float dy, const QSizeF &F);
// The aspect-lock correction of a handle drag: original are the edges before the drag, primed the ones
// dragEdges gave; lock is the proportion (width : height).
Edges lockEdges(Grab grab, const Edges &original, const Edges &primed, const QSizeF &lock, const QSizeF &F);

// The smallest size of the proportion with both sides at least 20, and the largest that fits F.
QSizeF minSizeForLockScale(const QSizeF &lock);
QSizeF maxSizeForLockScale(const QSizeF &lock, const QSizeF &F);

// A typed size applied to the current rectangle: the change spread around the centre (low side first),
// clamped to the view and the smallest side. The result is not yet rounded. lock is null without the
// aspect lock.
QRectF typedCropRect(const QRectF &current, const QSizeF &typed, const QSizeF &F, const QSizeF &lock = {});

// Where every part of the overlay goes for a crop rectangle c (already rounded).
struct SelectRectLayout {
    QRectF cropView;                        // c grown by 2: carries the dashed border
    QRectF topView, leftView, rightView, bottomView; // dimming; topView is the strip BELOW c (y-up)
    std::array<QRectF, kHandleCount> handles; // in Grab order
    QRectF moveView;
    QRectF qualityView;                     // the size label
    QString qualityText;                    // "%.0fx%.0f"
    QRectF windowAlertView;                 // the window notice (one line: height 25, two: 40)
};

// Sizes the layout takes from the overlay's own look.
struct LayoutMetrics {
    QSizeF moveSize{40, 40};
    QSizeF qualitySize{90, 24};
    // Width of the window notice's text laid out 1000 and 200 points wide (0 without text).
    qreal noticeWide = 0, noticeNarrow = 0;
};

SelectRectLayout layoutFor(const QRectF &c, const QSizeF &F, const LayoutMetrics &m);

} // namespace zv::overlay
