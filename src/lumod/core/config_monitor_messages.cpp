// Messages lumod adds to the system status's status messages ("updateMsg", newest first).
// portad adds each in one step, with the UTC time, as it adds its own: a read of the list
// here and a write of it back would lose a message portad added in between.
#include "TavoConfigMonitor.h"

#include "OAIStatusMessage.h"
#include "OAISystemStatus.h"

#include <QMetaMethod>

void TavoConfigMonitor::postStatusMessage(const QString& message, const QString& replaces)
{
    OpenAPI::OAIStatusMessage body;
    body.setMessage(message);
    if (!replaces.isEmpty())
        body.setReplaces(replaces);
    postConfig("/v2/system/status/updateMsg", body.asJson(), "application/json");
}

void TavoConfigMonitor::addStatusMessage(const QString& message)
{
    postStatusMessage(message, QString());
}

// A message that tells how something stands now (a design load in trouble): the next one of
// its kind takes the place of the one before while that is still the newest, so that a load
// tried again and again fills one line of the status messages, not all of them.
void TavoConfigMonitor::replaceStatusMessage(const QString& message, const QString& kind)
{
    postStatusMessage(message, kind);
}

void TavoConfigMonitor::sendShownMessages()
{
    // Read only for a personality that takes them.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TavoConfigMonitor::statusMessagesShown)))
        return;
    QString body;
    if (!getConfig("/v2/system/status", body))
        return;
    _messagesDue = false;
    OpenAPI::OAISystemStatus shown;
    shown.fromJson(body);
    emit statusMessagesShown(shown.getUpdateMsg());
}
