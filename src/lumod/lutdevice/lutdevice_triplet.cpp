// The expected RGB triplet: a 12-bit request run through the software model of the seven
// nodes with the tables last taken by the card, handed on to the playout worker.
#include "TavoLutDevice.h"

#include "triplet_model.h"

#include <QDebug>
#include <QJsonDocument>

#include <algorithm>

void TavoLutDevice::requestRGBTripletExpectedValue(const QJsonObject& obj)
{
    QJsonObject result = obj;
    // Components outside the 12-bit range are clamped, and the clamped values go back with
    // the result, so the answer says which input it is for.
    auto component = [&result](const char* key) {
        const int v = std::clamp(result.value(QLatin1String(key)).toInt(0), 0, 4095);
        if (result.contains(QLatin1String(key)))
            result.insert(QLatin1String(key), v);
        return static_cast<short>(v);
    };
    const pipeline::Triple input{component("r"), component("g"), component("b")};
    const pipeline::Triple v = pipeline::expectedTriplet(input, luts);
    result.insert(QStringLiteral("expectedR"), v.r);
    result.insert(QStringLiteral("expectedG"), v.g);
    result.insert(QStringLiteral("expectedB"), v.b);
    qInfo().noquote() << "Got RGB Triplet object this far"
                      << QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
    emit setRGBTripletValueInFrameStore(result);
}
