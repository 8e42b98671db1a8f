// A status message that tells how something stands now (a design load in trouble): the next
// one of its kind takes the place of the one before while that is still the newest, so that a
// load tried again and again fills one line of the status messages, not all of them.
#include "TavoConfigMonitor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

void TavoConfigMonitor::replaceStatusMessage(const QString& message, const QString& kind)
{
    QString body;
    if (getConfig("/v2/system/status", body)) {
        OpenAPI::OAISystemStatus shown;
        shown.fromJson(body);
        QList<QString> messages = shown.getUpdateMsg();
        if (!messages.isEmpty() && messages.first().startsWith(kind)) {
            messages.removeFirst();
            // Written by hand: the model writes no member for an empty list, which would
            // leave the list as it is.
            const QJsonObject update{{"updateMsg", QJsonArray::fromStringList(messages)}};
            putConfig("/v2/system/status", QString::fromUtf8(QJsonDocument(update).toJson()),
                      "application/json");
        }
    }
    addStatusMessage(message);
}
