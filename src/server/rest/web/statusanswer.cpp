#include "statusanswer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <iterator>

namespace statusanswer {

const char* const kMomentFieldNames[kMomentFields] = {"systemDate", "systemTime", "systemUptime"};

namespace {

// Where a top-level member's empty text stands in the indented form: a line of its own, four
// blanks deep (a deeper member has more; a text value holds no raw line feed).
const QByteArray& emptyMember(int field)
{
    static const QByteArray members[kMomentFields] = {
        QByteArray("\n    \"") + kMomentFieldNames[0] + "\": \"\"",
        QByteArray("\n    \"") + kMomentFieldNames[1] + "\": \"\"",
        QByteArray("\n    \"") + kMomentFieldNames[2] + "\": \"\"",
    };
    return members[field];
}

// A text as a JSON string's contents, byte for byte as QJsonDocument escapes it.
void appendEscaped(QByteArray& out, const QString& text)
{
    bool plain = true;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7e || u == '"' || u == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        for (const QChar c : text)
            out.append(static_cast<char>(c.unicode()));
        return;
    }
    const QByteArray escaped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out += escaped.mid(2, escaped.size() - 4);  // inside [" and "]
}

} // namespace

QByteArray frame(QJsonObject stored)
{
    for (const char* name : kMomentFieldNames)
        stored.insert(QLatin1String(name), QStringLiteral(""));
    return QJsonDocument(stored).toJson();
}

QByteArray fill(const QByteArray& frame, const QString (&texts)[kMomentFields])
{
    // Where each empty text ends (its closing quote), in the order the members stand.
    struct Slot {
        int quote;
        int field;
    };
    Slot places[kMomentFields];
    for (int i = 0; i < kMomentFields; ++i) {
        const QByteArray& member = emptyMember(i);
        const int at = frame.indexOf(member);
        if (at < 0)
            return QByteArray();
        places[i] = {at + member.size() - 1, i};
    }
    std::sort(std::begin(places), std::end(places),
              [](const Slot& a, const Slot& b) { return a.quote < b.quote; });
    QByteArray out;
    out.reserve(frame.size() + 64);
    int from = 0;
    for (const Slot& slot : places) {
        out.append(frame.constData() + from, slot.quote - from);
        appendEscaped(out, texts[slot.field]);
        from = slot.quote;
    }
    out.append(frame.constData() + from, frame.size() - from);
    return out;
}

} // namespace statusanswer
