/*
 * Cuts whole requests out of a connection's bytes and offers views of their headers and body.
 * feed() only stores; next() does the reading: takeHead() searches for the blank line from where
 * the last call stopped, parses the head into m_pending and notes where the body lies, and next()
 * hands the request out once the body is complete. The search state and the body's position are
 * offsets into one buffer, so its front may be cut only before a head or when a request leaves.
 * next() gives nothing both while waiting and after an error; error() tells the two apart.
 */
#include "AirPlay/AirRequest.h"

#include <algorithm>

namespace zv {

namespace {

// A header value as senders' requests are read: from after the first ": " to the next ": " or the end.
void addHeaderLine(const QByteArray &line, QList<QPair<QByteArray, QByteArray>> &out)
{
    const qsizetype colon = line.indexOf(": ");
    if (colon < 0)
        return;
    const qsizetype next = line.indexOf(": ", colon + 2);
    // For "Range: npt: 5" colon is 5 and next is 10, so the value is the 3 bytes "npt"; without a
    // second ": " the length -1 takes the rest of the line.
    out.append({line.left(colon), line.mid(colon + 2, next < 0 ? -1 : next - colon - 2)});
}

// The path of a request URI: "rtsp://host/a?b" and "/a?b" both give "/a".
QByteArray pathOf(const QByteArray &uri)
{
    QByteArray path = uri;
    const qsizetype scheme = path.indexOf("://");
    if (scheme > 0) {
        const qsizetype slash = path.indexOf('/', scheme + 3);
        path = slash < 0 ? QByteArray("/") : path.mid(slash);
    }
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

bool isToken(const QByteArray &word)
{
    if (word.isEmpty())
        return false;
    for (char c : word) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }
    return true;
}

} // namespace

void readHeaderLines(const QByteArray &text, const QByteArray &separator, QList<QPair<QByteArray, QByteArray>> &out)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(separator, start);
        // The last line has no separator after it: it ends with the text, and start then lands
        // past the size, which ends the loop. The separator must not be empty, or start would not
        // advance.
        if (end < 0)
            end = text.size();
        addHeaderLine(text.mid(start, end - start), out);
        start = end + separator.size();
    }
}

QByteArray AirRequest::header(const QByteArray &name) const
{
    for (auto it = headers.crbegin(); it != headers.crend(); ++it) {
        if (it->first.compare(name, Qt::CaseInsensitive) == 0)
            return it->second;
    }
    return {};
}

long long AirRequest::cseq() const
{
    bool ok = false;
    const long long value = header("CSeq").trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QMap<QByteArray, QByteArray> AirRequest::infos() const
{
    QList<QPair<QByteArray, QByteArray>> lines;
    // Only the "\n" is cut off, so a body line that ends in CR LF keeps the CR at the end of its
    // value. A repeated name keeps its last value.
    readHeaderLines(contentData, "\n", lines);
    QMap<QByteArray, QByteArray> out;
    for (const auto &line : lines)
        out.insert(line.first, line.second);
    return out;
}

QByteArray AirRequest::bytes() const { return head + "\r\n\r\n" + contentData; }

// --- framing ---

void RequestFramer::feed(const QByteArray &bytes)
{
    if (m_error != Error::None)
        return;
    // Checked before appending, so with the default limits the buffer never grows past 32768 + 4 +
    // 1048576 = 1081348 bytes.
    if (m_buffer.size() + bytes.size() > m_limits.maxHead + 4 + m_limits.maxBody) {
        fail(Error::TooMuchWaiting);
        return;
    }
    m_buffer.append(bytes);
}

std::optional<AirRequest> RequestFramer::next()
{
    if (m_error != Error::None)
        return std::nullopt;
    if (!m_pending && !takeHead())
        return std::nullopt;
    // The head is read; the body is exactly Content-Length bytes after the blank line.
    if (m_buffer.size() - m_bodyStart < m_length)
        return std::nullopt;
    AirRequest request = std::move(*m_pending);
    m_pending.reset();
    request.contentData = m_buffer.mid(m_bodyStart, m_length);
    m_buffer.remove(0, m_bodyStart + m_length);
    return request;
}

bool RequestFramer::takeHead()
{
    // Blank lines before a request are not part of it.
    while (m_lines == 0 && m_lineStart == 0 && m_buffer.startsWith("\r\n")) {
        m_buffer.remove(0, 2);
        m_scanned = 0;
    }
    qsizetype headEnd = -1;
    for (qsizetype i = m_scanned; i + 1 < m_buffer.size(); ++i) {
        if (m_buffer[i] != '\r' || m_buffer[i + 1] != '\n')
            continue;
        // A line break right at the start of a line is the blank line. For "GET /info RTSP/1.0"
        // and a blank line the breaks are at 18 and 20: headEnd is 20, the head is the first 18
        // bytes and the body starts at 22.
        if (i == m_lineStart && m_lines > 0) {
            headEnd = i;
            break;
        }
        if (i - m_lineStart > m_limits.maxLine)
            return fail(m_lines == 0 ? Error::RequestLineTooLong : Error::LineTooLong);
        // The count includes the request line, hence the + 1: with 64 headers allowed, the 66th
        // line fails.
        if (++m_lines > m_limits.maxHeaders + 1)
            return fail(Error::TooManyHeaders);
        m_lineStart = i + 2;
        ++i;
    }
    if (headEnd < 0) {
        // The search resumes here when more bytes come (a CR at the very end may still start a break).
        m_scanned = std::max(m_lineStart, m_buffer.size() - 1);
        // An unfinished line is measured too, so an endless one fails without waiting for its line
        // break.
        if (m_buffer.size() - m_lineStart > m_limits.maxLine)
            return fail(m_lines == 0 ? Error::RequestLineTooLong : Error::LineTooLong);
        if (m_buffer.size() > m_limits.maxHead)
            return fail(Error::HeadTooLarge);
        return false;
    }
    m_scanned = 0;
    m_lines = 0;
    m_lineStart = 0;
    if (headEnd - 2 > m_limits.maxHead)
        return fail(Error::HeadTooLarge);

    AirRequest request;
    request.head = m_buffer.left(headEnd - 2);
    const qsizetype lineEnd = request.head.indexOf("\r\n");
    request.headString = lineEnd < 0 ? request.head : request.head.left(lineEnd);
    // split() keeps empty parts, so two spaces in a row make four words and the line is refused.
    const QList<QByteArray> words = request.headString.split(' ');
    if (words.size() != 3 || !isToken(words[0]) || words[1].isEmpty() || !words[2].contains('/'))
        return fail(Error::BadRequestLine);
    request.method = words[0];
    request.uri = words[1];
    request.protocol = words[2];
    request.path = pathOf(request.uri);
    if (lineEnd >= 0)
        readHeaderLines(request.head.mid(lineEnd + 2), "\r\n", request.headers);

    m_length = 0;
    const QByteArray declared = request.header("Content-Length").trimmed();
    if (!declared.isNull()) {
        // At most ten characters reach toLongLong(), so it cannot overflow; leading zeros count
        // towards the ten, and a sign fails the digit test below.
        if (declared.size() > 10)
            return fail(Error::BodyTooLarge);
        if (declared.isEmpty() || !std::all_of(declared.begin(), declared.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return fail(Error::BadContentLength);
        m_length = qsizetype(declared.toLongLong());
        if (m_length > m_limits.maxBody)
            return fail(Error::BodyTooLarge);
    }
    m_bodyStart = headEnd + 2;
    m_pending = std::move(request);
    return true;
}

// Returns false so that takeHead() can record the error and leave in one statement.
bool RequestFramer::fail(Error error)
{
    m_error = error;
    m_buffer.clear();
    m_pending.reset();
    return false;
}

QByteArray statusForFramingError(RequestFramer::Error error)
{
    switch (error) {
    case RequestFramer::Error::RequestLineTooLong:
        return "RTSP/1.0 414 Request-URI Too Long";
    case RequestFramer::Error::LineTooLong:
    case RequestFramer::Error::TooManyHeaders:
    case RequestFramer::Error::HeadTooLarge:
        return "RTSP/1.0 431 Request Header Fields Too Large";
    case RequestFramer::Error::BodyTooLarge:
    case RequestFramer::Error::TooMuchWaiting:
        return "RTSP/1.0 413 Request Entity Too Large";
    case RequestFramer::Error::BadContentLength:
    case RequestFramer::Error::BadRequestLine:
    case RequestFramer::Error::None:
        break;
    }
    return "RTSP/1.0 400 Bad Request";
}

} // namespace zv
