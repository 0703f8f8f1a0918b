#pragma once
// One request of a sender's control connection, and the framer that cuts requests out of the byte stream.
//
// Senders speak RTSP-style requests: a request line "METHOD URI PROTOCOL", header lines "Name: value", a
// blank line and a body of Content-Length bytes. TCP may split a request over many reads or join several
// into one, so the connection keeps what has arrived and takes each request out whole: the head up to the
// blank line, then exactly Content-Length bytes; what follows belongs to the next request.
//
// Everything from the wire is bounded: the line lengths, the header count, the head and the body. A request
// over a bound, with a request line that is not three words or a Content-Length that is not a number, is
// an error; the framer then stops (the connection answers it and closes). Plain values; any thread.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

#include <optional>

namespace zv {

struct AirRequest {
    QByteArray head;       // the request line and the header lines, without the blank line
    QByteArray headString; // the request line
    QByteArray method, uri, protocol;
    QByteArray path;       // the URI's path: no scheme and host, no query
    QByteArray contentData; // the body
    // The headers: name (as sent) and value. A value is the text after the first ": " up to the next ": "
    // or the end of its line; lines without ": " are not headers.
    QList<QPair<QByteArray, QByteArray>> headers;

    // The value of a header (names compared without regard to case; a later line wins), or a null array.
    QByteArray header(const QByteArray &name) const;
    // "CSeq" as an integer; 0 when absent or not a number.
    long long cseq() const;
    // The parameters of a "text/parameters" body: its lines (split at "\n") read like header lines.
    QMap<QByteArray, QByteArray> infos() const;
    // The whole request as it came (head, blank line, body).
    QByteArray bytes() const;
};

// The header views of a head: request line first, header lines after it (split at "\r\n").
void readHeaderLines(const QByteArray &text, const QByteArray &separator, QList<QPair<QByteArray, QByteArray>> &out);

class RequestFramer {
public:
    struct Limits {
        int maxLine = 8 * 1024;          // any one line of the head
        int maxHeaders = 64;             // header lines
        qsizetype maxHead = 32 * 1024;   // request line and headers together
        qsizetype maxBody = 1024 * 1024; // Content-Length
    };
    enum class Error {
        None,
        RequestLineTooLong,
        LineTooLong,
        TooManyHeaders,
        HeadTooLarge,
        BodyTooLarge,
        BadContentLength,
        BadRequestLine,
        TooMuchWaiting, // more bytes arrived than one largest request while a request was in hand
    };

    RequestFramer() = default;
    explicit RequestFramer(const Limits &limits) : m_limits(limits) {}

    // Keeps the bytes; past what one largest request can take (head, blank line, body), an error.
    void feed(const QByteArray &bytes);
    // The next whole request; nothing while more bytes are needed or after an error.
    std::optional<AirRequest> next();
    Error error() const { return m_error; }
    // Bytes kept for requests not taken out yet.
    qsizetype buffered() const { return m_buffer.size(); }

private:
    bool takeHead();
    bool fail(Error error);

    Limits m_limits;
    QByteArray m_buffer;
    // The search for the end of the head: where it resumes, where the current line starts, lines so far.
    qsizetype m_scanned = 0, m_lineStart = 0;
    int m_lines = 0;
    // A request whose head is read and whose body is still coming.
    std::optional<AirRequest> m_pending;
    qsizetype m_bodyStart = 0, m_length = 0;
    Error m_error = Error::None;
};

// The status line an error of the framer is answered with.
QByteArray statusForFramingError(RequestFramer::Error error);

} // namespace zv
