#include "veliasignature.h"

#include <QCryptographicHash>
#include <QMutex>

namespace {

// Default signing key of Velia files; the "veliaSigningKey" setting replaces it.
const char kDefaultKey[] = "Tv9#qL2@xW7!mZ4$";

QMutex& keyMutex()
{
    static QMutex mutex;
    return mutex;
}

QByteArray& keyBuffer()
{
    static QByteArray key(kDefaultKey, sizeof(kDefaultKey) - 1);
    return key;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Index of the first non-space byte at or after i.
int skipSpace(const QByteArray& text, int i)
{
    while (i < text.size() && isJsonSpace(text[i]))
        ++i;
    return i;
}

} // namespace

QByteArray veliaSigningKey()
{
    QMutexLocker lock(&keyMutex());
    return keyBuffer();
}

void setVeliaSigningKey(const QByteArray& key)
{
    if (key.isEmpty())
        return;
    QMutexLocker lock(&keyMutex());
    keyBuffer() = key;
}

QByteArray compactJson(const QByteArray text)
{
    QByteArray out;
    out.reserve(text.size());
    bool inString = false;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            // An escape: the next byte is taken unexamined.
            out.append(c);
            if (i + 1 < text.size())
                out.append(text[++i]);
        } else if (c == '"') {
            inString = !inString;
            out.append(c);
        } else if (inString || !isJsonSpace(c)) {
            out.append(c);
        }
    }
    return out;
}

bool computeSignature(const QByteArray text, QByteArray& out)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(veliaSigningKey());
    hash.addData(compactJson(text));
    out = hash.result().toBase64();
    return true;
}

// The member matched: "_sig", white space, ':', white space, a quoted value without quotes,
// white space, an optional comma, white space. Works on bytes, so the cut is exact also
// after multi-byte characters.
bool popSignatureFromJson(QByteArray& text, QByteArray& out)
{
    static const QByteArray name("\"_sig\"");
    for (int start = text.indexOf(name); start >= 0; start = text.indexOf(name, start + 1)) {
        int i = skipSpace(text, start + name.size());
        if (i >= text.size() || text[i] != ':')
            continue;
        i = skipSpace(text, i + 1);
        if (i >= text.size() || text[i] != '"')
            continue;
        const int valueStart = i + 1;
        const int valueEnd = text.indexOf('"', valueStart);
        if (valueEnd < 0 || valueEnd == valueStart)
            continue;
        i = skipSpace(text, valueEnd + 1);
        if (i < text.size() && text[i] == ',')
            i = skipSpace(text, i + 1);
        out = text.mid(valueStart, valueEnd - valueStart);
        text.remove(start, i - start);
        return true;
    }
    return false;
}

bool signaturesEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}
