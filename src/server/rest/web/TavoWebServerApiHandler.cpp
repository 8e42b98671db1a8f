// The operations that are more than one store call: the general status with the moment's
// date, time and uptime, library actions, uploads, the dynamic-LUT save, the password change
// and the stamped calibration pattern. The store-backed operations are generated from the
// route table (TavoWebServerApiHandlerStore.cpp).
#include "TavoWebServerApiHandler.h"

#include "OAIDefaultApiRequest.h"
#include "tavoconfig.h"
#include "WebServerAuth.h"
#include "daemonkey.h"
#include "libraryservices.h"
#include "qt/sysstatus.h"
#include "socket.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

using namespace OpenAPI;

namespace {

// Error texts: a quoted text whose line feed is inside the quotes.
QString quoted(const char* text)
{
    return QStringLiteral("\"%1\n\"").arg(QLatin1String(text));
}

} // namespace

TavoWebServerApiHandler::TavoWebServerApiHandler() = default;

TavoWebServerApiHandler::~TavoWebServerApiHandler() = default;

void TavoWebServerApiHandler::init(TavoConfig* config, LibraryHandlerInterface* lib,
                                   const QString& libDir,
                                   std::unique_ptr<LibraryActionsInterface> libraryActions,
                                   std::unique_ptr<UploadReaderInterface> uploadReader)
{
    library = lib;
    actions = std::move(libraryActions);
    store = config;
    libraryFolder = libDir;
    upload = std::move(uploadReader);
    saveTimer = new QTimer(this);
    connect(saveTimer, &QTimer::timeout, this, [this]() {
        if (store)
            store->save();
    });
    saveTimer->start(1000);
}

void TavoWebServerApiHandler::setAuth(WebServerAuth* login)
{
    auth = login;
}

bool TavoWebServerApiHandler::isRequestFromDaemon(QMap<QString, QString> headers)
{
    if (!DaemonKey::inHeaders(headers))
        return false;
    // The map's values are trimmed and cut at a NUL: the key must also match the value exactly
    // as it came over the socket, so a blank, a tab or bytes after a NUL are refused.
    OAIDefaultApiRequest* request = apiRequest();
    if (!request)
        return true;  // called outside a request: the map is all there is
    QHttpEngine::Socket* socket = request->getRawSocket();
    return socket && DaemonKey::matches(socket->rawHeader("X-API-KEY"));
}

OAIDefaultApiRequest* TavoWebServerApiHandler::apiRequest() const
{
    return qobject_cast<OAIDefaultApiRequest*>(sender());
}

bool TavoWebServerApiHandler::hasNetDevice(qint32 index) const
{
    return store && index >= 0 && index < store->allNetDevices().size();
}

QString TavoWebServerApiHandler::notPublicText()
{
    return quoted("Not available for public modification");
}

QString TavoWebServerApiHandler::noNetDeviceText()
{
    return quoted("No network device with that index");
}

namespace {

QString httpDate(const QDateTime& time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

} // namespace

void TavoWebServerApiHandler::noteWritten(const QString& path)
{
    lastWritten.insert(path, QDateTime::currentDateTimeUtc());
}

QMultiMap<QString, QString> TavoWebServerApiHandler::writeTimeHeaders(const QString& path) const
{
    QMultiMap<QString, QString> headers;
    headers.insert(QStringLiteral("Date"), httpDate(QDateTime::currentDateTimeUtc()));
    const auto written = lastWritten.constFind(path);
    if (written != lastWritten.constEnd())
        headers.insert(QStringLiteral("Last-Modified"), httpDate(written.value()));
    return headers;
}

void TavoWebServerApiHandler::getAllStatus()
{
    OAIDefaultApiRequest* request = apiRequest();
    if (!request)
        return;
    request->setResponseHeaders(writeTimeHeaders(QStringLiteral("/v2/status")));
    if (!store) {
        request->getAllStatusResponse(OAIStatus());
        return;
    }
    // The stored status as JSON, kept until a store changes, completed by the clock and the
    // uptime.
    statusSplicer.setFrame(store->memoAnswer(
        "getAllStatus", [this] { return statusanswer::frame(store->status().asJsonObject()); }));
    QString texts[statusanswer::kMomentFields];
    momentTexts.make(QDateTime::currentDateTime(), orvu::SysStatus::uptime(), texts);
    request->writeJsonBytes(statusSplicer.fill(texts));
}

void TavoWebServerApiHandler::addSystemStatusMessage(OAIStatusMessage body)
{
    OAIDefaultApiRequest* request = apiRequest();
    if (!request)
        return;
    if (!isRequestFromDaemon(request->getRequestHeaders())) {
        QString text = notPublicText();
        request->addSystemStatusMessageError(QNetworkReply::AuthenticationRequiredError, text);
        return;
    }
    if (body.getMessage().isEmpty()) {
        QString text = quoted("A status message needs a text");
        request->addSystemStatusMessageError(QNetworkReply::UnknownContentError, text);
        return;
    }
    // Read, changed and stored within this one call: nothing another request adds can come
    // in between and be lost.
    if (store)
        store->addStatusMessage(body.getMessage(), body.getReplaces());
    request->addSystemStatusMessageResponse();
}

void TavoWebServerApiHandler::setLibraryControl(OAILibraryControl body)
{
    OAIDefaultApiRequest* request = apiRequest();
    if (!request)
        return;
    bool done = false;
    if (actions) {
        done = actions->setLibraryControl(body);
    } else if (store) {
        body.setErrorMsg(QStringLiteral("The library is not available."));
        store->setLibraryControl(body);
    }
    if (done) {
        request->setLibraryControlResponse();
        return;
    }
    QString text = quoted("Problems encountered with the library control call");
    request->setLibraryControlError(QNetworkReply::UnknownContentError, text);
}

void TavoWebServerApiHandler::uploadFile(OAIHttpFileElement, QString, qint32)
{
    OAIDefaultApiRequest* request = apiRequest();
    if (!request)
        return;
    if (upload)
        upload->uploadFile(request);
    else
        request->uploadFileHttpStatusCode(503, QString(), quoted("Uploads are not available").toUtf8());
}

void TavoWebServerApiHandler::uploadMultipleFiles(QList<OAIHttpFileElement>, QString, qint32, QString)
{
    OAIDefaultApiRequest* request = apiRequest();
    if (!request)
        return;
    if (upload)
        upload->uploadMultipleFiles(request);
    else
        request->uploadMultipleFilesHttpStatusCode(503, QString(),
                                                   quoted("Uploads are not available").toUtf8());
}

void TavoWebServerApiHandler::saveDynamicLutRequest()
{
    OAIDefaultApiRequest* request = apiRequest();
    if (!request)
        return;
    if (actions && actions->saveDynamicLuts()) {
        request->saveDynamicLutRequestResponse();
        return;
    }
    QString text = quoted("The dynamic LUTs could not be saved");
    request->saveDynamicLutRequestError(QNetworkReply::UnknownContentError, text);
}

void TavoWebServerApiHandler::setSystemPassword(OAISystemPassword body)
{
    OAIDefaultApiRequest* request = apiRequest();
    if (!request)
        return;
    OAISystemPasswordResponse result;
    result.setSuccessful(false);
    QString message;
    if (!store) {
        message = QStringLiteral("Not available for public modification");
    } else if (!auth) {
        // Nothing to change the password of.
    } else if (body.is_current_password_Set() && body.is_new_password_Set()) {
        result.setSuccessful(auth->updatePassword(QString::fromLatin1(WebServerAuth::kWebUser),
                                                  body.getCurrentPassword(), body.getNewPassword(),
                                                  message));
    } else {
        message = QStringLiteral("Missing param, either current or new password missing.");
    }
    result.setMessage(message);
    request->setSystemPasswordResponse(result);
}

void TavoWebServerApiHandler::setWiFiConfig(OAIWiFiDeviceConfig body)
{
    OAIDefaultApiRequest* request = apiRequest();
    if (!request)
        return;
    // The store keeps the old password when the new one cannot be handed to the system;
    // the client hears so instead of a success.
    if (store && !store->setWiFiConfig(body)) {
        request->getRawSocket()->writeText(
            QHttpEngine::Socket::InternalServerError,
            "Error: the Wi-Fi password cannot be written to " + store->wifiPassPath().toUtf8() + "\r\n");
        return;
    }
    request->setWiFiConfigResponse();
}

void TavoWebServerApiHandler::setCalibrationPattern(OAICalibrationPattern body)
{
    OAIDefaultApiRequest* request = apiRequest();
    if (!request)
        return;
    if (store) {
        body.setStamp(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh.mm.ss.zzz")));
        store->setCalibrationPattern(body);
    }
    request->setCalibrationPatternResponse();
}
