/*
 * Finds out whether the screen can be read by fetching one pixel of the root window and turning a
 * refusal into an error.
 */
#include "platform/capture/ScreenAccess.h"

#include "platform/capture/CaptureTypes.h"
#include "platform/x11/XConnection.h"

namespace zv {

MaybeError ScreenAccess::check()
{
    MaybeError error;
    auto conn = XConnection::open(&error);
    if (!conn)
        return error;
    xcb_connection_t *c = conn->get();
    xcb_generic_error_t *err = nullptr;
    auto reply = xreply(xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, conn->root(), 0, 0, 1, 1, ~0u), &err));
    if (!reply) {
        // A reply can be missing without an error object, as when the connection breaks; that is
        // reported as code 0.
        const int code = err ? err->error_code : 0;
        std::free(err);
        return captureError(kCaptureGrabFailed, QStringLiteral("The screen cannot be read (X error %1)").arg(code));
    }
    return std::nullopt;
}

} // namespace zv
