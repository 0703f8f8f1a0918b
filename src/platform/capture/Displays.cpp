/*
 * Asks the X server for its monitors and converts crops into root-window pixels. Each lookup goes
 * through list and takes a new snapshot, so nothing is cached and a monitor that has gone is
 * simply not found. The overloads without a connection open one themselves and pass it to those
 * that take one.
 */
#include "platform/capture/Displays.h"

#include <xcb/randr.h>

#include <cmath>

#include "platform/x11/XConnection.h"

namespace zv {

std::vector<DisplayInfo> Displays::list(MaybeError *error)
{
    auto conn = XConnection::open(error);
    if (!conn)
        return {};
    return list(*conn);
}

std::vector<DisplayInfo> Displays::list(XConnection &conn)
{
    std::vector<DisplayInfo> out;
    xcb_connection_t *c = conn.get();
    if (conn.hasExtension(&xcb_randr_id)) {
        auto version = xreply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        // The monitor request arrived with RandR 1.5. A server that answers 1.4 skips it and gets
        // the single entry below, as does one whose reply fails.
        if (version && (version->major_version > 1 || version->minor_version >= 5)) {
            auto reply = xreply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, conn.root(), 1), nullptr));
            if (reply) {
                for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                     xcb_randr_monitor_info_next(&it)) {
                    const xcb_randr_monitor_info_t *m = it.data;
                    DisplayInfo d;
                    d.id = m->name;
                    d.name = atomName(c, m->name);
                    d.bounds = QRect(m->x, m->y, m->width, m->height);
                    d.primary = m->primary;
                    out.push_back(d);
                }
            }
        }
    }
    // Also covers a server that lists no monitors, so a list made over an open connection is never
    // empty.
    if (out.empty()) {
        DisplayInfo d;
        d.id = 1;
        d.name = QStringLiteral("screen");
        d.bounds = QRect(0, 0, conn.screen()->width_in_pixels, conn.screen()->height_in_pixels);
        d.primary = true;
        out.push_back(d);
    }
    return out;
}

// The result points into the given vector and is valid only while that vector lives unchanged;
// find therefore returns a copy.
const DisplayInfo *Displays::mainOf(const std::vector<DisplayInfo> &displays)
{
    for (const auto &d : displays)
        if (d.primary)
            return &d;
    for (const auto &d : displays)
        if (d.bounds.topLeft() == QPoint(0, 0))
            return &d;
    return displays.empty() ? nullptr : &displays.front();
}

std::optional<DisplayInfo> Displays::find(XConnection &conn, std::uint32_t id)
{
    const auto all = list(conn);
    if (id == kMainDisplay) {
        if (const DisplayInfo *m = mainOf(all))
            return *m;
        return std::nullopt;
    }
    for (const auto &d : all)
        if (d.id == id)
            return d;
    return std::nullopt;
}

std::optional<DisplayInfo> Displays::find(std::uint32_t id, MaybeError *error)
{
    auto conn = XConnection::open(error);
    if (!conn)
        return std::nullopt;
    return find(*conn, id);
}

std::uint32_t Displays::idForName(const QString &name)
{
    for (const auto &d : list())
        if (d.name == name)
            return d.id;
    return 0;
}

QRect cropToRootPixels(const QRectF &crop, const QRect &displayBounds)
{
    if (crop.isNull() || crop.isEmpty())
        return displayBounds;
    // y up from the display's bottom edge -> y down from its top edge, then into root pixels.
    const double top = displayBounds.height() - (crop.y() + crop.height());
    // On a 1920x1080 display at (1920, 0), a crop at (10.5, 100) of 200x50 has top = 1080 - 150 =
    // 930. It covers columns 10 to 210 and rows 930 to 979, and starts at root pixel (1930, 930).
    const int x0 = int(std::floor(crop.x())), y0 = int(std::floor(top));
    const int x1 = int(std::ceil(crop.x() + crop.width())), y1 = int(std::ceil(top + crop.height()));
    // QRect's two-point constructor takes an inclusive bottom-right corner, while x1 and y1 are
    // one past the end.
    const QRect local(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
    const QRect clipped = local.intersected(QRect(QPoint(0, 0), displayBounds.size()));
    if (clipped.isEmpty())
        return {};
    return clipped.translated(displayBounds.topLeft());
}

} // namespace zv
