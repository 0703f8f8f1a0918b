#include "platform/media/LibAv.h"

namespace zv::media {
namespace {
// FFmpeg's libraries chat at "info" level (encoder statistics on every close); keep warnings and errors.
const bool quietLibraries = [] {
    av_log_set_level(AV_LOG_WARNING);
    return true;
}();
} // namespace

Error avError(const char *domain, const char *call, int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    // FFmpeg hands the system's errno values on negated (a full disk at a write is AVERROR(ENOSPC)).
    return Error(QString::fromLatin1(domain), status,
                 QStringLiteral("%1: %2").arg(QString::fromLatin1(call), QString::fromUtf8(text)),
                 status < 0 ? fileFailureText(-status) : QString());
}

InputPtr openInput(const QString &path, Error *error, Probe probe)
{
    AVFormatContext *raw = nullptr;
    const QByteArray name = path.toUtf8();
    int status = avformat_open_input(&raw, name.constData(), nullptr, nullptr);
    if (status < 0) {
        if (error) {
            *error = avError("MediaReader", "avformat_open_input", status);
            error->message += QStringLiteral(" (%1)").arg(path);
        }
        return nullptr;
    }
    InputPtr input(raw);
    if (probe == Probe::Headers)
        return input;
    status = avformat_find_stream_info(input.get(), nullptr);
    if (status < 0) {
        if (error)
            *error = avError("MediaReader", "avformat_find_stream_info", status);
        return nullptr;
    }
    return input;
}

} // namespace zv::media
