// The status that lumod owns in portad: kept there across a portad restart, whether or not a
// failed request met the restart, and across a write that did not arrive.
#include "TavoConfigMonitor.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Whether every field of `written` shows with the same value in `shown`; portad fills the
// fields lumod did not write with defaults of its own.
bool shows(const QString& shown, const QString& written)
{
    const QJsonObject there = QJsonDocument::fromJson(shown.toUtf8()).object();
    const QJsonObject ours = QJsonDocument::fromJson(written.toUtf8()).object();
    for (auto it = ours.constBegin(); it != ours.constEnd(); ++it) {
        if (there.value(it.key()) != it.value())
            return false;
    }
    return true;
}

} // namespace

const QStringList TavoConfigMonitor::kOwnedStatus = {"/v2/sdiInputStatus", "/v2/outputStatus",
                                                     "/v2/preview", "/v2/status"};

void TavoConfigMonitor::putOwnedStatus()
{
    _ownedUnsent.clear();
    for (auto it = _ownedStatus.cbegin(); it != _ownedStatus.cend(); ++it) {
        if (!putConfig(it.key(), it.value(), "application/json"))
            _ownedUnsent.insert(it.key());
    }
}

void TavoConfigMonitor::keepOwnedStatus()
{
    // The input status, or else the output status, stands for all of it: small, written only
    // on a change, and a portad that lost it is a new one, which lost the rest too. (The device
    // status comes again every half second; a preview portad keeps in a form of its own.)
    for (const QString& path : {QStringLiteral("/v2/sdiInputStatus"), QStringLiteral("/v2/outputStatus")}) {
        const auto written = _ownedStatus.constFind(path);
        if (written == _ownedStatus.constEnd())
            continue;
        QString shown;
        if (!getConfig(path, shown))
            return;
        if (!shows(shown, written.value())) {
            qDebug().noquote() << path << "lost by portad: owned status written again";
            putOwnedStatus();
            return;
        }
        break;
    }
    const QSet<QString> unsent = _ownedUnsent;
    for (const QString& path : unsent) {
        if (putConfig(path, _ownedStatus.value(path), "application/json"))
            _ownedUnsent.remove(path);
    }
}
