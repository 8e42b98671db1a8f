// Signed Velia configuration files: the Velia parameters as compact JSON with a keyed SHA-1
// signature member "_sig" right after the opening brace.
#include "tavoconfig.h"

#include "veliasignature.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// A JSON string literal of text, quotes included: values from the status record or the model
// cannot break out of the template.
QByteArray jsonString(const QString& text)
{
    // The text is serialised as a one-element array, which does the escaping, and then the two
    // brackets are cut off: ["a"] leaves "a" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Up to 16 significant digits, as printf's %.16g writes them.
QByteArray jsonNumber(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.16g", value);
    return QByteArray(buffer);
}

// A file that cannot be opened gives the same empty result as an empty file, so callers get no
// separate open error.
QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The text without its signature when the signature is present and right.
bool signedContent(const QByteArray& data, QByteArray& content)
{
    // popSignatureFromJson works on this copy, and the expected signature is computed over what
    // remains. Since content is filled before the check, use it after a true result only.
    content = data;
    QByteArray signature;
    if (!popSignatureFromJson(content, signature))
        return false;
    QByteArray expected;
    computeSignature(content, expected);
    return signaturesEqual(signature, expected);
}

} // namespace

// Builds the members in alphabetical order, compacts the text, signs it and puts the signature in
// last. The serial number and the Velia version come from the status record, the other parameters
// from config. There is no failing path, so the result is true.
bool TavoConfig::veliaConfigDataWrite(QByteArray& out, const OAIVeliaConfig& config)
{
    const OAIStatus record = status();
    QByteArray text;
    text += "{\"exporter\":" + jsonString(QStringLiteral("Tintora"));
    text += ",\"exporterId\":" + jsonString(record.getSystemSerialNumber());
    text += ",\"fileVer\":1,\"veliaConvert\":{";
    text += "\"clamping\":" + jsonString(config.getClamping().asJson());
    text += ",\"conversion\":" + jsonString(config.getConversion().asJson());
    text += ",\"gammaComp\":" + QByteArray(config.isGammaComp() ? "true" : "false");
    text += ",\"hdrPeak\":" + QByteArray::number(config.getHdrPeak());
    text += ",\"hdrRef\":" + jsonNumber(config.getHdrRef());
    text += ",\"mode\":" + jsonString(config.getMode().asJson());
    text += ",\"postAmount\":" + jsonNumber(config.getPostAmount());
    text += ",\"postKnee\":" + jsonNumber(config.getPostKnee());
    text += ",\"preAmount\":" + jsonNumber(config.getPreAmount());
    text += ",\"preKnee\":" + jsonNumber(config.getPreKnee());
    text += ",\"sdrRef\":" + jsonNumber(config.getSdrRef());
    text += ",\"version\":" + jsonString(record.getVeliaVersion());
    text += "}}";

    // The signature covers the compacted text without "_sig", which is the form signedContent
    // checks after taking that member out. Another change to the text after this step would make
    // the signature wrong.
    text = compactJson(text);
    QByteArray signature;
    computeSignature(text, signature);
    // Index 1 is just behind the opening brace, so {"exporter":... becomes
    // {"_sig":"...","exporter":.... The trailing comma is valid because "exporter" always follows.
    text.insert(1, "\"_sig\":\"" + signature + "\",");
    out = text;
    return true;
}

bool TavoConfig::veliaConfigFileWrite(const QString& path, const OAIVeliaConfig& config)
{
    QByteArray text;
    veliaConfigDataWrite(text, config);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text) > 0;
}

bool TavoConfig::veliaConfigDataValidateSignature(const QByteArray& data)
{
    QByteArray content;
    return signedContent(data, content);
}

bool TavoConfig::veliaConfigFileValidateSignature(const QString& path)
{
    return veliaConfigDataValidateSignature(readWholeFile(path));
}

// Config is touched only after the signature, the JSON and the required members have passed, so a
// false result leaves it as it was. Parameters the file lacks keep the value config came in with.
bool TavoConfig::veliaConfigDataRead(const QByteArray& data, OAIVeliaConfig& config)
{
    QByteArray content;
    if (!signedContent(data, content))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(content);
    if (document.isNull())
        return false;
    // A top-level array gives an empty object here, and a "veliaConvert" that is no object gives
    // an empty convert; both then fail the member check.
    const QJsonObject top = document.object();
    const QJsonObject convert = top.value(QStringLiteral("veliaConvert")).toObject();
    if (!top.contains(QStringLiteral("exporter")) || !top.contains(QStringLiteral("fileVer"))
        || !top.contains(QStringLiteral("veliaConvert"))
        || !convert.contains(QStringLiteral("version")))
        return false;

    auto has = [&convert](const char* key) { return convert.contains(QLatin1String(key)); };
    auto value = [&convert](const char* key) { return convert.value(QLatin1String(key)); };
    // The prototype argument serves to pass the enum type, its value is unused. A text the enum
    // does not know leaves the field unchanged.
    auto setEnum = [&](const char* key, auto setter, auto prototype) {
        if (!has(key))
            return;
        decltype(prototype) e(value(key).toString());
        if (e.isValid())
            (config.*setter)(e);
    };
    setEnum("clamping", &OAIVeliaConfig::setClamping, OAIVeliaClamping());
    setEnum("conversion", &OAIVeliaConfig::setConversion, OAIVeliaConversion());
    setEnum("mode", &OAIVeliaConfig::setMode, OAIVeliaMode());
    if (has("gammaComp"))
        config.setGammaComp(value("gammaComp").toBool(false));
    // Unlike the enums, a value of the wrong type is stored as the fallback: an "hdrPeak" of
    // 1000.5 is no whole number and becomes 0.
    if (has("hdrPeak"))
        config.setHdrPeak(value("hdrPeak").toInt(0));
    const std::pair<const char*, void (OAIVeliaConfig::*)(const double&)> numbers[] = {
        {"hdrRef", &OAIVeliaConfig::setHdrRef},         {"postAmount", &OAIVeliaConfig::setPostAmount},
        {"postKnee", &OAIVeliaConfig::setPostKnee},     {"preAmount", &OAIVeliaConfig::setPreAmount},
        {"preKnee", &OAIVeliaConfig::setPreKnee},       {"sdrRef", &OAIVeliaConfig::setSdrRef},
    };
    for (const auto& number : numbers) {
        if (has(number.first))
            (config.*number.second)(value(number.first).toDouble(0.0));
    }
    return true;
}

bool TavoConfig::veliaConfigFileRead(const QString& path, OAIVeliaConfig& config)
{
    return veliaConfigDataRead(readWholeFile(path), config);
}
