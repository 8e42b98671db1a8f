#include "statusanswer.h"

#include "qt/uptime.h"

#include <QDateTime>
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

void Splicer::setFrame(const QByteArray& frame)
{
    // The kept frame is shared until the store changes: the same bytes, the same places.
    if (m_found && frame.constData() == m_frame.constData())
        return;
    m_frame = frame;
    m_found = true;
    for (int i = 0; i < kMomentFields; ++i) {
        const QByteArray& member = emptyMember(i);
        const int at = m_frame.indexOf(member);
        m_found = m_found && at >= 0;
        m_places[i] = at + member.size() - 1;
        m_order[i] = i;
    }
    std::sort(std::begin(m_order), std::end(m_order),
              [this](int a, int b) { return m_places[a] < m_places[b]; });
}

QByteArray Splicer::fill(const QString (&texts)[kMomentFields]) const
{
    if (!m_found)
        return QByteArray();
    QByteArray out;
    out.reserve(m_frame.size() + 64);
    int from = 0;
    for (const int field : m_order) {
        out.append(m_frame.constData() + from, m_places[field] - from);
        appendEscaped(out, texts[field]);
        from = m_places[field];
    }
    out.append(m_frame.constData() + from, m_frame.size() - from);
    return out;
}

void MomentTexts::make(const QDateTime& now, const orvu::Uptime& uptime, QString (&texts)[kMomentFields])
{
    const QDate date = now.date();
    if (date != m_date || m_dateText.isNull()) {
        m_date = date;
        m_dateText = date.toString(Qt::TextDate);
    }
    const QTime time = now.time();
    const int second = time.msecsSinceStartOfDay() / 1000;
    if (second != m_second) {
        m_second = second;
        m_timeText = time.toString(Qt::TextDate);
    }
    const qint64 sinceBoot = uptime.secondsSinceBoot();
    if (sinceBoot <= 0 || sinceBoot != m_uptime) {
        m_uptime = sinceBoot;
        m_uptimeText = uptime.toString();
    }
    texts[0] = m_dateText;
    texts[1] = m_timeText;
    texts[2] = m_uptimeText;
}

} // namespace statusanswer
