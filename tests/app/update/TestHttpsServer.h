/*
 * Gives the update tests a real TLS endpoint inside the test process. start() creates and loads
 * the key pair and listens; after that serve() takes each accepted socket, notes the request's
 * first line and writes the current reply. Tests steer it by setting reply and read requestLines
 * back; neither is locked, so they belong to the thread whose event loop runs the server. start()
 * has to succeed before the address or the trusting configuration is of use.
 */
#pragma once
// A small HTTPS server on 127.0.0.1 with a self-signed certificate made for the test run (by the
// openssl tool), answering every request with the reply the test sets. A client trusts it by adding
// certificate() to its CA certificates.
#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace zv::test {

class TestHttpsServer {
public:
    // Full HTTP responses; an empty one means: never answer.
    static QByteArray ok(const QByteArray &body)
    {
        // Connection: close matches serve(), which ends the connection after a single reply.
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    static QByteArray status(int code)
    {
        return "HTTP/1.1 " + QByteArray::number(code) + " Error\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    }

    bool start()
    {
        const QString keyPath = m_dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // The subjectAltName entry must name the same IP as address(), or the client's host check
        // fails; -nodes leaves the key without a passphrase, so QSslKey can read it.
        openssl.start(QStringLiteral("openssl"),
                                         {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                          "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                          "-keyout", keyPath, "-out", certPath});
        // waitForFinished() also returns false when the tool could not be started.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return false;
        QFile keyFile(keyPath), certFile(certPath);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return false;
        m_certificate = QSslCertificate(&certFile, QSsl::Pem);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(m_certificate);
        conf.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
        // Clients are not asked for a certificate of their own.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(conf);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] {
            // One signal can stand for several waiting sockets, so the queue is emptied.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system pick a free port, which address() reads back.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString address() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QSslCertificate &certificate() const { return m_certificate; }
    QSslConfiguration trustingConfiguration() const
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // This replaces the CA list, so a client using it accepts the test certificate and not the
        // system's authorities.
        conf.setCaCertificates({m_certificate});
        return conf;
    }

    QByteArray reply = status(404);
    QList<QByteArray> requestLines; // the first line of each request

private:
    void serve(QTcpSocket *socket)
    {
        // A request may arrive in pieces; the buffer collects them and lives as long as the
        // connection's handler.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            // Noted before the reply is chosen, so a request that never gets an answer is counted
            // too.
            requestLines << buffer->left(buffer->indexOf("\r\n"));
            buffer->clear();
            if (reply.isEmpty())
                return; // hang
            socket->write(reply);
            // Qt sends the bytes still waiting to be written before it closes.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTemporaryDir m_dir;
    QSslServer m_server;
    QSslCertificate m_certificate;
};

} // namespace zv::test
