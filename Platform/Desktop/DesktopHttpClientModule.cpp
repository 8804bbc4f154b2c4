// The HTTP client on Qt Network in its module beside the executable, and the symbol DesktopHttpClient looks up.
#include "Platform/Desktop/DesktopHttpClient.hpp"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::desktop {

namespace {

// Keeps nothing: a request that allows cookies still starts from none and leaves none behind.
class NoCookies final : public QNetworkCookieJar {
public:
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

HttpErrorCode codeOf(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::TimeoutError: return HttpErrorCode::timedOut;
    // Qt ends a reply with this error when its transfer timeout runs out. A caller's cancel gives
    // it too, but the finished handler returns on the emptied slot before it asks for a code.
    case QNetworkReply::OperationCanceledError: return HttpErrorCode::timedOut;
    case QNetworkReply::ProtocolUnknownError: return HttpErrorCode::badURL;
    // A certificate that fails verification, or a handshake that cannot complete.
    case QNetworkReply::SslHandshakeFailedError: return HttpErrorCode::secureConnectionFailed;
    default: return HttpErrorCode::cannotConnect;
    }
}

// Runs a request as one reply, or as one reply per hop when it has a redirect check. The
// completion sits in a shared slot that the first outcome empties, so a later signal finds nothing
// to call.
class QtHttpClient final : public HttpClient {
public:
    explicit QtHttpClient(std::vector<std::string> extraAuthoritiesPem)
        : m_manager(std::make_unique<QNetworkAccessManager>()), m_extraAuthorities(std::move(extraAuthoritiesPem)) {
        m_manager->setCookieJar(new NoCookies);
        m_manager->setCache(nullptr);
    }
    Cancellable send(const HttpRequest& request, Completion completion) override;

private:
    // `done` and `current` are the same objects on every hop, so the Cancellable returned by send
    // reaches whichever reply is in flight. `hops` counts the redirects already followed.
    void start(HttpRequest request, std::shared_ptr<Completion> done, std::shared_ptr<QPointer<QNetworkReply>> current, int hops);

    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::vector<std::string> m_extraAuthorities;
};

Cancellable QtHttpClient::send(const HttpRequest& request, Completion completion) {
    auto done = std::make_shared<Completion>(std::move(completion));
    auto current = std::make_shared<QPointer<QNetworkReply>>();
    start(request, done, current, 0);
    // The slot is emptied before the abort because abort emits finished, whose handler must find
    // it empty and return. The QPointer reads null once the reply is deleted.
    return Cancellable([done, current] {
        *done = nullptr;
        if (*current) (*current)->abort();
    });
}

void QtHttpClient::start(HttpRequest request, std::shared_ptr<Completion> done, std::shared_ptr<QPointer<QNetworkReply>> current,
                         int hops) {
    // Delivers at most one result. It goes through the main queue, so the completion does not run
    // inside a Qt signal handler, nor inside send when the URL is bad.
    auto finish = [done](Result<HttpResponse> result) {
        if (!*done) return;
        // A moved-from function may still hold a target, so the slot is also set to null.
        auto fn = std::move(*done);
        *done = nullptr;
        MainQueue::shared().async([fn = std::move(fn), result = std::move(result)]() mutable { fn(std::move(result)); });
    };
    // Redirect hops followed here pass this test too: a target with another scheme ends as badURL
    // even if the check allowed it.
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
        finish(httpError(HttpErrorCode::badURL, "The URL is not valid: " + request.url));
        return;
    }
    QNetworkRequest q(url);
    for (const auto& [name, value] : request.headers) q.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    q.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    q.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    q.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // With a check, each hop is followed here (below), after the check allowed it.
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   request.redirectCheck ? QNetworkRequest::ManualRedirectPolicy : QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!m_extraAuthorities.empty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Added to the default configuration, so the system's authorities still count. One PEM
        // string may hold several certificates.
        for (const auto& pem : m_extraAuthorities) tls.addCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(pem)));
        q.setSslConfiguration(tls);
    }
    // Seconds to milliseconds: 2.5 becomes 2500. Qt restarts the count whenever bytes move, so
    // this bounds a silence and not the whole transfer, and each hop gets its own.
    if (request.timeout > 0) q.setTransferTimeout(int(request.timeout * 1000));
    const QByteArray body(reinterpret_cast<const char*>(request.body.data()), qsizetype(request.body.size()));
    QNetworkReply* reply = m_manager->sendCustomRequest(q, QByteArray::fromStdString(request.method), body);
    *current = reply;

    // A new buffer for each hop, so the body of a redirect followed here does not end up in the
    // final response.
    auto received = std::make_shared<Bytes>();
    const std::size_t limit = request.maxBodyBytes;
    // Set once the body grew past its limit: the request has failed and its finish is silent.
    auto ended = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received, limit, ended, finish] {
        const QByteArray chunk = reply->readAll();
        // Tested before the chunk is kept. With a limit of 100 and 90 bytes received, a chunk of
        // 10 is accepted and one of 11 fails the request.
        if (received->size() + std::size_t(chunk.size()) > limit) {
            *ended = true;
            finish(httpError(HttpErrorCode::bodyTooLarge, "The response is larger than " + std::to_string(limit) + " bytes."));
            reply->abort();
            return;
        }
        received->insert(received->end(), chunk.begin(), chunk.end());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, received, ended, finish, request, done, current, hops] {
        // Deletion waits for the event loop, so the reply can still be read below, and every
        // return path is covered.
        reply->deleteLater();
        if (*ended || !*done) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt reports a 404 as an error as well, but its status is not 0, so it goes on as a
        // response for the caller to judge.
        if (reply->error() != QNetworkReply::NoError && status == 0) {
            finish(httpError(codeOf(reply->error()), reply->errorString().toStdString()));
            return;
        }
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (request.redirectCheck && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
            && location.isValid() && !location.isEmpty()) {
            const std::string target = reply->url().resolved(location).toString(QUrl::FullyEncoded).toStdString();
            // The first request has `hops` 0. The tenth redirect arrives with 9 and may be
            // followed; the eleventh arrives with 10 and fails.
            if (hops >= DesktopHttpClient::kMaxRedirects) {
                finish(httpError(HttpErrorCode::redirectRefused, "Too many redirects."));
                return;
            }
            if (!request.redirectCheck(target)) {
                finish(httpError(HttpErrorCode::redirectRefused, "A redirect to " + target + " was refused."));
                return;
            }
            HttpRequest next = request;
            next.url = target;
            // 303, and 301 or 302 after a POST, continue as a GET without the body.
            if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
                next.method = "GET";
                next.body.clear();
            }
            start(std::move(next), done, current, hops + 1);
            return;
        }
        const QByteArray rest = reply->readAll();
        received->insert(received->end(), rest.begin(), rest.end());
        HttpResponse response;
        response.statusCode = status;
        response.url = reply->url().toString().toStdString();
        for (const auto& [name, value] : reply->rawHeaderPairs()) response.headers.emplace_back(name.toStdString(), value.toStdString());
        response.body = std::move(*received);
        finish(std::move(response));
    });
}

}
}

// C linkage keeps the name as written, since DesktopHttpClient looks it up as a string and casts
// the result. A change of name or parameters here must be made there too, as the compiler cannot
// compare them. The client's code lives in this module, which must stay loaded while the client
// exists.
extern "C" __attribute__((visibility("default"))) void
tarnwickMakeHttpClient(const std::vector<std::string>* extraAuthoritiesPem, std::shared_ptr<tarnwick::platform::HttpClient>* client) {
    *client = std::make_shared<tarnwick::platform::desktop::QtHttpClient>(*extraAuthoritiesPem);
}
