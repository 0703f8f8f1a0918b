// Feeds arbitrary bytes to the control connection's framing, as TCP might deliver them, and reads every
// request it takes out the way the receiver does: its views, and its body as a property list walked for
// the keys of SETUP, TEARDOWN and "play". The input's first byte chooses how the bytes are cut into reads.
#include "AirPlay/AirRequest.h"
#include "platform/net/Plist.h"

#include <cstddef>
#include <cstdint>

namespace {

// Touches what the session reads of a list, with the types it checks.
std::size_t walk(const zv::PlistValue &v, int depth = 0)
{
    std::size_t seen = 1 + v.toString().size() + std::size_t(v.toData().size());
    for (const char *key : {"streams", "type", "streamConnectionID", "ekey", "eiv", "name", "model", "timingPort",
                            "controlPort", "audioFormat", "Content-Location"})
        seen += v.value(QString::fromLatin1(key)).toUInt64() & 1;
    if (depth < 64) {
        for (const auto &item : v.items())
            seen += walk(item, depth + 1);
        for (const auto &entry : v.entries())
            seen += walk(entry.second, depth + 1);
    }
    return seen;
}

std::size_t read(const zv::AirRequest &r)
{
    std::size_t seen = std::size_t(r.cseq() & 1) + std::size_t(r.path.size());
    for (const char *name : {"Content-Type", "User-Agent", "Transport", "RTP-Info", "Content-Length"})
        seen += std::size_t(r.header(name).size());
    seen += std::size_t(r.infos().size()) + std::size_t(r.bytes().size());
    if (auto list = zv::plistFromBytes(r.contentData))
        seen += walk(*list);
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Small bounds, so that the fuzzer reaches them with short inputs.
    zv::RequestFramer::Limits limits;
    limits.maxLine = 512;
    limits.maxHeaders = 16;
    limits.maxHead = 2048;
    limits.maxBody = 8192;
    zv::RequestFramer framer(limits);
    volatile std::size_t seen = 0;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        framer.feed(bytes.mid(at, piece));
        while (auto request = framer.next())
            seen = seen + read(*request);
    }
    // The whole input as a body of its own, in both forms.
    if (auto list = zv::plistFromBytes(bytes))
        seen = seen + walk(*list);
    return 0;
}
