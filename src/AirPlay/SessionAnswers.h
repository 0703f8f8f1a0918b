#pragma once
// The answers of a mirroring session, one function per form: the status line, the headers in this order,
// and the body where there is one (binary property lists unless noted). "CSeq" is the request's.
#include "AirPlay/AirData.h"

namespace zv::SessionAnswers {

AirData headerSetupTcp(long long cseq, quint16 soundTcpPort);                                    // A1
AirData headerSetupUdp(long long cseq, quint16 timingPort, quint16 controlPort, quint16 dataPort); // A2
AirData plain(long long cseq);                                                                    // A3: Content-Length, Date, CSeq
AirData emptyStreams(long long cseq);                                                             // A4
AirData videoSetup(long long cseq, quint16 eventPort, quint16 dataPort, quint16 timingPort);      // A5
// A6 with "eventPort" (sender version below 230), A7 without.
AirData soundSetup(long long cseq, bool withEventPort, quint16 dataPort, quint16 controlPort, quint16 eventPort,
                   quint16 timingPort);
AirData parameter(long long cseq, const QByteArray &requestContentType, const QByteArray &requestBody); // A8
AirData record(long long cseq);                                                                   // A9
AirData flush(long long cseq);                                                                    // A10
AirData setParameter(long long cseq);                                                             // A11
AirData other(long long cseq);                                                                    // A12
AirData playbackInfo(long long cseq);                                                             // A13 (XML)
AirData accessLog(long long cseq, const QString &uri);                                            // A14
AirData property(long long cseq);                                                                 // A15
// A refusal or failure: the status line with Content-Length 0, Date, Server and CSeq.
AirData refused(long long cseq, const QByteArray &status);

} // namespace zv::SessionAnswers
