/*
 * Provides the capture layer's clock, read from steady_clock as seconds, and builds its errors
 * under one domain.
 */
#include "platform/capture/CaptureTypes.h"

#include <chrono>

namespace zv {

double captureNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Error captureError(int code, const QString &message)
{
    return Error(QStringLiteral("Capture"), code, message);
}

} // namespace zv
