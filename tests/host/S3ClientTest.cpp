// Requests to an object store over TLS: the store's certificate is checked, by name, against the
// system's certificate authorities.
#include "host/S3Store.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

// A store that answers every request with 200, over TLS with a certificate of its own for
// 127.0.0.1.
class TlsStore {
public:
    TlsStore() {
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       dir_.filePath("key.pem"), "-out", certificate()});
        openssl.waitForFinished(30000);
        server_ = std::make_unique<httplib::SSLServer>(
            certificate().toUtf8().constData(), dir_.filePath("key.pem").toUtf8().constData());
        const auto ok = [](const httplib::Request&, httplib::Response& res) { res.status = 200; };
        server_->Get(".*", ok);
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TlsStore() {
        server_->stop();
        thread_.join();
    }
    QString certificate() const { return dir_.filePath("certificate.pem"); }
    S3Client::Config config(const QString& host) const {
        S3Client::Config config;
        config.endpoint = QStringLiteral("https://%1:%2").arg(host).arg(port_);
        config.bucket = "shots";
        config.credentials.accessKey = "key";
        config.credentials.secretKey = "secret";
        return config;
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace

TEST(S3Tls, TheStoresCertificateIsCheckedByName) {
    TlsStore store;
    ASSERT_TRUE(QFile::exists(store.certificate()));
    const struct {
        const char* what;
        bool trusted;
        const char* host;
        bool reached;
    } cases[] = {{"a certificate no authority signed", false, "127.0.0.1", false},
                 {"a trusted certificate", true, "127.0.0.1", true},
                 {"a trusted certificate for another name", true, "localhost", false}};
    for (const auto& c : cases) {
        // OpenSSL's default authorities are read from SSL_CERT_FILE when it is set.
        if (c.trusted) {
            ::setenv("SSL_CERT_FILE", store.certificate().toUtf8().constData(), 1);
        } else {
            ::unsetenv("SSL_CERT_FILE");
        }
        S3Store s3(store.config(QString::fromLatin1(c.host)), {});
        EXPECT_EQ(s3.reachable().ok(), c.reached) << c.what;
    }
    ::unsetenv("SSL_CERT_FILE");
}
