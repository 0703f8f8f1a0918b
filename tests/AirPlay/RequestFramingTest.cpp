// Requests cut out of the byte stream whatever TCP does to them, the views of one request, and the bounds
// on every length from the wire.
#include "AirPlay/AirRequest.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

const QByteArray kBinaryBody = QByteArray("bplist00\0\r\n\r\n\x01\x02", 16);

QList<QByteArray> requests()
{
    return {
        "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n",
        "SETUP rtsp://127.0.0.1/1 RTSP/1.0\r\nCSeq: 2\r\nContent-Length: 16\r\n\r\n" + kBinaryBody,
        "\r\nPOST /feedback RTSP/1.0\r\ncontent-length: 0\r\n\r\n", // a blank line first, a lower-case header
        "GET_PARAMETER rtsp://h/1 RTSP/1.0\r\nContent-Type: text/parameters\r\nContent-Length: 8\r\n\r\nvolume\r\n",
    };
}

QList<AirRequest> frame(const QList<QByteArray> &chunks)
{
    RequestFramer framer;
    QList<AirRequest> out;
    for (const auto &chunk : chunks) {
        framer.feed(chunk);
        while (auto r = framer.next())
            out.append(*r);
    }
    EXPECT_EQ(framer.error(), RequestFramer::Error::None);
    EXPECT_EQ(framer.buffered(), 0);
    return out;
}

TEST(RequestFraming, TakesEachRequestWholeHoweverTheBytesArrive)
{
    const QByteArray all = requests().join();
    QList<QList<QByteArray>> arrivals{{all}}; // all joined in one read
    QList<QByteArray> bytes;
    for (char c : all)
        bytes.append(QByteArray(1, c)); // one byte per read
    arrivals.append(bytes);
    for (qsizetype cut = 1; cut < all.size(); cut += 7)
        arrivals.append({all.left(cut), all.mid(cut)}); // split anywhere, also inside "\r\n\r\n"
    for (const auto &chunks : arrivals) {
        const auto got = frame(chunks);
        ASSERT_EQ(got.size(), 4);
        EXPECT_EQ(got[0].method, "OPTIONS");
        EXPECT_EQ(got[1].contentData, kBinaryBody);
        EXPECT_EQ(got[1].cseq(), 2);
        EXPECT_EQ(got[2].path, "/feedback");
        EXPECT_EQ(got[3].contentData, "volume\r\n");
    }
}

TEST(RequestFraming, ViewsOfARequest)
{
    RequestFramer framer;
    framer.feed("POST rtsp://10.0.0.2:7000/play?x=1 RTSP/1.0\r\nCSeq: 12\r\nX-A: one: two\r\nCSeq: 13\r\nNo colon here\r\n"
                "Content-Length: 42\r\n\r\nContent-Location: http://h/v.m3u8\nStart: 0");
    const auto r = framer.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->headString, "POST rtsp://10.0.0.2:7000/play?x=1 RTSP/1.0");
    EXPECT_EQ(r->method, "POST");
    EXPECT_EQ(r->path, "/play");
    EXPECT_EQ(r->protocol, "RTSP/1.0");
    EXPECT_EQ(r->cseq(), 13); // a later line wins
    EXPECT_EQ(r->header("x-a"), "one");
    EXPECT_TRUE(r->header("Missing").isNull());
    const auto params = r->infos();
    EXPECT_EQ(params.value("Content-Location"), "http://h/v.m3u8");
    EXPECT_EQ(params.value("Start"), "0");
    AirRequest noCSeq;
    noCSeq.headers.append({QByteArray("CSeq"), QByteArray("x")});
    EXPECT_EQ(noCSeq.cseq(), 0);
}

TEST(RequestFraming, StopsAtTheFirstBrokenBound)
{
    using E = RequestFramer::Error;
    const QByteArray line(9000, 'a');
    QByteArray manyHeaders = "OPTIONS * RTSP/1.0\r\n";
    for (int i = 0; i < 200; ++i)
        manyHeaders += "X-" + QByteArray::number(i) + ": v\r\n";
    QByteArray bigHead = "OPTIONS * RTSP/1.0\r\n";
    while (bigHead.size() < 40000)
        bigHead += "X-Long: " + QByteArray(7000, 'v') + "\r\n";
    struct Case {
        const char *what;
        QByteArray bytes;
        E error;
        bool taking = true; // whether requests are taken out as they come
    } cases[] = {
        {"request line of 64 KiB", "GET /" + QByteArray(64 * 1024, 'x') + " RTSP/1.0\r\n\r\n", E::RequestLineTooLong},
        {"request line without end", "GET /" + line, E::RequestLineTooLong},
        {"header line too long", "OPTIONS * RTSP/1.0\r\nX: " + line + "\r\n\r\n", E::LineTooLong},
        {"200 headers", manyHeaders + "\r\n", E::TooManyHeaders},
        {"head too large", bigHead + "\r\n", E::HeadTooLarge},
        {"body too large", "SETUP x RTSP/1.0\r\nContent-Length: 1048577\r\n\r\n", E::BodyTooLarge},
        {"length of eleven digits", "SETUP x RTSP/1.0\r\nContent-Length: 99999999999\r\n\r\n", E::BodyTooLarge},
        {"length not a number", "SETUP x RTSP/1.0\r\nContent-Length: 12a\r\n\r\n", E::BadContentLength},
        {"negative length", "SETUP x RTSP/1.0\r\nContent-Length: -1\r\n\r\n", E::BadContentLength},
        {"empty length", "SETUP x RTSP/1.0\r\nContent-Length: \r\n\r\n", E::BadContentLength},
        {"one word", "HELLO\r\n\r\n", E::BadRequestLine},
        {"four words", "GET / RTSP/1.0 extra\r\n\r\n", E::BadRequestLine},
        {"method with a slash", "GE/T / RTSP/1.0\r\n\r\n", E::BadRequestLine},
        // While a request is in hand nothing is taken out; more than the largest request is refused.
        {"more waiting than one request", "OPTIONS * RTSP/1.0\r\n\r\n" + QByteArray(1100000, 'b'), E::TooMuchWaiting, false},
    };
    for (const auto &c : cases) {
        RequestFramer framer;
        // In pieces, as a peer would send them; the error comes as soon as it shows.
        for (qsizetype at = 0; at < c.bytes.size() && framer.error() == E::None; at += 4096) {
            framer.feed(c.bytes.mid(at, 4096));
            while (c.taking && framer.next()) {
            }
        }
        EXPECT_EQ(framer.error(), c.error) << c.what;
        EXPECT_FALSE(framer.next()) << c.what;
        EXPECT_EQ(framer.buffered(), 0) << c.what;
    }
}

} // namespace
} // namespace zv
