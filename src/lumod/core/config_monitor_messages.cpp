// Messages lumod adds to the system status's status messages ("updateMsg"), newest first, each
// with the UTC time it was added, as portad adds its own.
#include "TavoConfigMonitor.h"

#include <QDateTime>

namespace {

// As many as portad keeps; older ones are dropped.
constexpr int kMaxStatusMessages = 50;

} // namespace

void TavoConfigMonitor::addStatusMessage(const QString& message)
{
    QString body;
    if (!getConfig("/v2/system/status", body))
        return;
    OpenAPI::OAISystemStatus shown;
    shown.fromJson(body);
    QList<QString> messages = shown.getUpdateMsg();
    messages.prepend(message + QDateTime::currentDateTimeUtc().toString(QStringLiteral(" (yyyy-MM-dd HH:mm:ss 'UTC')")));
    while (messages.size() > kMaxStatusMessages)
        messages.removeLast();
    // Only the messages: the other members stay as portad holds them.
    OpenAPI::OAISystemStatus update;
    update.setUpdateMsg(messages);
    putConfig("/v2/system/status", update.asJson(), "application/json");
}
