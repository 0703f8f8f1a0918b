#pragma once
// The error that completion handlers carry. A handler's error argument is std::optional<zv::Error>:
// empty means success (no error).
#include <QString>
#include <optional>

namespace zv {

struct Error {
    QString domain;   // the layer that failed, e.g. "MovieWriter", "PulseAudio"
    int code = 0;     // the failing call's status code, 0 when there is none
    QString message;  // one line for the log and, where a window shows it, for the user

    Error() = default;
    Error(QString d, int c, QString m) : domain(std::move(d)), code(c), message(std::move(m)) {}
    QString toString() const;
};

using MaybeError = std::optional<Error>;

// Logs "<call>: <status>" the way every failure of the program is logged.
void logFailure(const char *call, int status, const QString &detail = {});
void logFailure(const Error &error);

} // namespace zv
