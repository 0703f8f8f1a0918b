/*
 * Shapes, stacks and covers the program's own windows with raw X requests. setWindowShape() and
 * stackBelow() work on a widget's existing native window, while X11InputCatcher keeps one
 * input-only window that it creates on the first show() and then moves, restacks and maps.
 * Stacking goes through topLevelOf(), since the server orders only windows with the same parent.
 * Requests are flushed at the end because xcb buffers them.
 */
#include "platform/desktop/X11OwnWindows.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace zv {

namespace {

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Finds the window Qt has already made and creates none: winId() is called only once the platform
// window exists. Otherwise the answer is XCB_WINDOW_NONE, on which the callers return early.
xcb_window_t nativeWindow(const QWidget *w)
{
    const QWindow *handle = w ? w->windowHandle() : nullptr;
    return handle && handle->handle() ? xcb_window_t(handle->winId()) : xcb_window_t(XCB_WINDOW_NONE);
}

// The window's ancestor that is a child of the root window (the window manager's frame, or itself).
xcb_window_t topLevelOf(xcb_connection_t *c, xcb_window_t w)
{
    // For a client inside a frame, the first pass steps up to the frame, and the second sees that
    // the frame's parent is the root and returns the frame. Each pass is a round trip, and 16
    // levels bound the walk.
    for (int depth = 0; w && depth < 16; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent, root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return w;
        w = parent;
    }
    return XCB_WINDOW_NONE;
}

bool viewable(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    // Viewable means that the window and its ancestors are all mapped; a window that no longer
    // exists gives no reply and counts as not viewable.
    const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return v;
}

void restackBelow(xcb_connection_t *c, xcb_window_t window, xcb_window_t sibling)
{
    // The values must follow the order of the mask bits: sibling, then stack mode.
    const std::uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
}

} // namespace

void setWindowShape(QWidget *window, const std::optional<QRegion> &region)
{
    xcb_connection_t *c = qtConnection();
    const xcb_window_t w = nativeWindow(window);
    if (!c || !w)
        return;
    if (!region) {
        // Setting no pixmap removes the shape and brings the full window back. An empty region
        // instead reaches the request below with zero rectangles.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, w, 0, 0, XCB_PIXMAP_NONE);
        xcb_flush(c);
        return;
    }
    // Widget points to the window's pixels.
    const qreal k = window->devicePixelRatio();
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(std::size_t(region->rectCount()));
    for (const QRect &r : *region) {
        // right() is the last column inside, hence the + 1. Edges round outward so that neighbours
        // leave no gap: at ratio 1.25, columns 1 to 2 span 1.25 to 3.75 and give x0 = 1, x1 = 4,
        // width 3.
        const int x0 = int(std::floor(r.left() * k)), y0 = int(std::floor(r.top() * k));
        const int x1 = int(std::ceil((r.right() + 1) * k)), y1 = int(std::ceil((r.bottom() + 1) * k));
        rects.push_back({std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0), std::uint16_t(y1 - y0)});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0,
                         std::uint32_t(rects.size()), rects.data());
    xcb_flush(c);
}

bool stackBelow(QWidget *window, QWidget *front)
{
    xcb_connection_t *c = qtConnection();
    const xcb_window_t w = nativeWindow(window), f = nativeWindow(front);
    // isVisible() is Qt's view only; the server may not have mapped the frame yet, which
    // viewable() asks below.
    if (!c || !w || !f || !front->isVisible())
        return false;
    const xcb_window_t frame = topLevelOf(c, f);
    if (!frame || !viewable(c, frame))
        return false;
    restackBelow(c, w, frame);
    xcb_flush(c);
    return true;
}

X11InputCatcher::~X11InputCatcher()
{
    xcb_connection_t *c = qtConnection();
    if (c && m_window) {
        xcb_destroy_window(c, m_window);
        xcb_flush(c);
    }
}

void X11InputCatcher::show(const QRect &rootRect, QWidget *above)
{
    xcb_connection_t *c = qtConnection();
    const xcb_window_t top = nativeWindow(above);
    // The server rejects a window of zero width or height, so an empty rectangle ends here and the
    // catcher stays as it was.
    if (!c || !top || rootRect.isEmpty())
        return;
    if (!m_window) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_window = xcb_generate_id(c);
        // Never managed; the pointer's events stop here: nobody selects them, and they do not go on to
        // the root window (where a window manager would open its menu).
        const std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                               XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_MOTION};
        // An input-only window must have depth 0 and border 0. The 1x1 size only serves until the
        // configure request below.
        xcb_create_window(c, 0, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_DONT_PROPAGATE, values);
    }
    // A negative position survives the cast: -10 becomes 0xFFFFFFF6, whose low 16 bits the server
    // reads as -10.
    const std::uint32_t geometry[] = {std::uint32_t(rootRect.x()), std::uint32_t(rootRect.y()),
                                      std::uint32_t(rootRect.width()), std::uint32_t(rootRect.height())};
    xcb_configure_window(c, m_window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         geometry);
    restackBelow(c, m_window, topLevelOf(c, top));
    // Mapped only after it is placed and stacked, so it does not appear at an old position first.
    if (!m_shown)
        xcb_map_window(c, m_window);
    m_shown = true;
    xcb_flush(c);
}

void X11InputCatcher::hide()
{
    xcb_connection_t *c = qtConnection();
    if (!c || !m_window || !m_shown)
        return;
    // The window is only unmapped, and the next show() reuses it.
    xcb_unmap_window(c, m_window);
    xcb_flush(c);
    m_shown = false;
}

} // namespace zv
