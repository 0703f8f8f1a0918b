#pragma once
// The error that completion handlers carry. A handler's error argument is std::optional<zv::Error>:
// empty means success (no error).
#include <QString>
#include <optional>

namespace zv {

struct Error {
    QString domain;   // the layer that failed, e.g. "MovieWriter", "PulseAudio"
    int code = 0;     // the failing call's status code, 0 when there is none
    QString message;  // one line for the log: the call, the library's own words, ids and paths
    // What happened in plain words, in the user's language, naming devices by their descriptions; set by
    // the layer that knows (a full disk, a sound input that went away). Empty when it has nothing to add
    // to its caller's own words. Windows show this, never message.
    QString userText;

    Error() = default;
    Error(QString d, int c, QString m, QString u = {})
        : domain(std::move(d)), code(c), message(std::move(m)), userText(std::move(u)) {}
    QString toString() const;
};

using MaybeError = std::optional<Error>;

// Plain words for the system's file failures that a user can act on (a full disk, a folder that cannot
// be written to), from an errno value; empty for the others.
QString fileFailureText(int errnoValue);

// Logs "<call>: <status>" the way every failure of the program is logged.
void logFailure(const char *call, int status, const QString &detail = {});
void logFailure(const Error &error);

} // namespace zv
