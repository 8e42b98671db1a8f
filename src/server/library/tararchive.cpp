/*
 * Packs a folder into a ustar archive and unpacks such an archive into a folder, one 512-byte
 * block layout serving both directions. pack() collects and sorts the member paths, then sends
 * each through writeMember(), which writes a sealed header, the content and the zero fill up to
 * the next block. unpack() walks the same sequence, testing checksum, size, name, limits and type
 * of a member before creating it. Names too long for the header travel in a preceding extended
 * header, so that reader state has to survive until the next real member. Both report failure
 * through a false return and an optional error text.
 */
#include "tararchive.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace tararchive {

namespace {

constexpr int kBlock = 512;

// The on-disk layout, read and written as raw bytes. Every field is a char or char array, so the
// compiler has no alignment gaps to insert; the order and widths must stay as they are.
struct Header
{
    char name[100];
    char mode[8];
    char uid[8];
    char gid[8];
    char size[12];
    char mtime[12];
    char checksum[8];
    char type;
    char linkName[100];
    char magic[6];
    char version[2];
    char userName[32];
    char groupName[32];
    char devMajor[8];
    char devMinor[8];
    char prefix[155];
    char pad[12];
};
static_assert(sizeof(Header) == kBlock, "a tar header is one block");

// Callers may pass a null error pointer when they need only the result.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

void putOctal(char* field, int width, quint64 value)
{
    // width - 1 digits and a terminating NUL.
    std::snprintf(field, static_cast<size_t>(width), "%0*llo", width - 1,
                  static_cast<unsigned long long>(value));
}

// Sums all 512 bytes as unsigned values with the checksum field counted as eight blanks, as the
// tar format requires. Working on a copy lets the same function serve a header being sealed and
// one just read, whose stored sum is still needed.
unsigned headerChecksum(const Header& header)
{
    Header copy = header;
    std::memset(copy.checksum, ' ', sizeof copy.checksum);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&copy);
    unsigned sum = 0;
    for (int i = 0; i < kBlock; ++i)
        sum += bytes[i];
    return sum;
}

// Needs a zeroed header, because a name of exactly 100 bytes fills its field without a terminating
// NUL and shorter ones rely on the zeros behind them. On false the header is untouched.
bool setName(Header& header, const QByteArray& name)
{
    if (name.size() <= 100) {
        std::memcpy(header.name, name.constData(), static_cast<size_t>(name.size()));
        return true;
    }
    // Split at a "/" so that the prefix holds at most 155 bytes and the name at most 100.
    for (int cut = name.size() - 1; cut > 0; --cut) {
        if (name[cut] != '/')
            continue;
        // The slash itself is stored in neither field; the reader puts it back. A 120-byte name
        // with its last slash at index 30 gives a 30-byte prefix and an 89-byte name. The last
        // test passes over the closing slash of a folder, which would leave the name empty.
        if (cut <= 155 && name.size() - cut - 1 <= 100 && name.size() - cut - 1 > 0) {
            std::memcpy(header.prefix, name.constData(), static_cast<size_t>(cut));
            std::memcpy(header.name, name.constData() + cut + 1,
                        static_cast<size_t>(name.size() - cut - 1));
            return true;
        }
    }
    return false;
}

bool writeBlock(QFile& out, const Header& header, QString* error)
{
    if (out.write(reinterpret_cast<const char*>(&header), kBlock) != kBlock) {
        setError(error, out.errorString());
        return false;
    }
    return true;
}

// The checksum stays zero here, since the name is still to be filled in; sealHeader() has to
// follow. Mode and owner are fixed values, so the permissions and ownership of the source files
// are not carried into the archive.
Header makeHeader(char type, quint64 size, quint64 mtime)
{
    Header header;
    std::memset(&header, 0, sizeof header);
    putOctal(header.mode, 8, type == '5' ? 0755 : 0644);
    putOctal(header.uid, 8, 0);
    putOctal(header.gid, 8, 0);
    putOctal(header.size, 12, size);
    putOctal(header.mtime, 12, mtime);
    header.type = type;
    // Six bytes take in the terminating NUL, which belongs to the magic; the version has none.
    std::memcpy(header.magic, "ustar", 6);
    std::memcpy(header.version, "00", 2);
    return header;
}

// Must be the last change to a header, as any later edit would make the stored sum wrong. Six
// octal digits are enough: the largest possible sum is 512 * 255 = 130560, or 377000 in octal.
void sealHeader(Header& header)
{
    std::snprintf(header.checksum, sizeof header.checksum, "%06o", headerChecksum(header));
    header.checksum[7] = ' ';
}

// One pax record, "<length> <key>=<value>\n", its length counting its own digits.
QByteArray paxRecord(const QByteArray& key, const QByteArray& value)
{
    const int body = key.size() + value.size() + 3; // " ", "=" and the line end
    int length = body + 1;
    // Adding digits can lengthen the record, so the length grows until it covers itself. For
    // "path" with a 120-byte value, body is 127: 128 and 129 are too short for three digits plus
    // body, and 130 fits.
    while (QByteArray::number(length).size() + body > length)
        ++length;
    return QByteArray::number(length) + ' ' + key + '=' + value + '\n';
}

// A name that does not fit the ustar fields goes ahead of its member in a pax extended
// header's "path" record; the ustar field then holds the name cut to its width.
bool writePaxName(QFile& out, const QByteArray& name, quint64 mtime, QString* error)
{
    const QByteArray records = paxRecord("path", name);
    Header header = makeHeader('x', static_cast<quint64>(records.size()), mtime);
    std::memcpy(header.name, "././@PaxHeader", 14);
    sealHeader(header);
    if (!writeBlock(out, header, error))
        return false;
    QByteArray data = records;
    // The outer modulo keeps a full block from gaining another: 130 bytes get 382 zeros, 512 bytes
    // get none.
    data.append(QByteArray((kBlock - data.size() % kBlock) % kBlock, '\0'));
    if (out.write(data) != data.size()) {
        setError(error, out.errorString());
        return false;
    }
    return true;
}

bool writeHeader(QFile& out, const QByteArray& name, char type, quint64 size, quint64 mtime,
                 QString* error)
{
    Header header = makeHeader(type, size, mtime);
    if (!setName(header, name)) {
        if (!writePaxName(out, name, mtime, error))
            return false;
        // Reached only for names over 100 bytes, so the copy always has enough to read. The full
        // name has already gone out in the pax header, which must stand directly ahead of this
        // member.
        std::memcpy(header.name, name.constData(), sizeof header.name);
    }
    sealHeader(header);
    return writeBlock(out, header, error);
}

bool writeMember(QFile& out, const QFileInfo& info, const QByteArray& name, QString* error)
{
    // Times before 1970 become 0, as the octal field has no sign.
    const quint64 mtime = static_cast<quint64>(qMax<qint64>(0, info.lastModified().toSecsSinceEpoch()));
    if (info.isDir())
        return writeHeader(out, name, '5', 0, mtime, error);
    QFile in(info.filePath());
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, in.errorString());
        return false;
    }
    const quint64 size = static_cast<quint64>(in.size());
    if (!writeHeader(out, name, '0', size, mtime, error))
        return false;
    quint64 written = 0;
    while (written < size) {
        const QByteArray chunk = in.read(1 << 20);
        // The header has already promised size bytes, so a file that ends earlier fails the
        // member.
        if (chunk.isEmpty()) {
            setError(error, in.errorString());
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            setError(error, out.errorString());
            return false;
        }
        written += static_cast<quint64>(chunk.size());
    }
    // A 1300-byte file leaves 276 bytes in its last block and gets 236 zeros, so the next header
    // starts on a block boundary.
    const int padding = static_cast<int>((kBlock - size % kBlock) % kBlock);
    if (padding && out.write(QByteArray(padding, '\0')) != padding) {
        setError(error, out.errorString());
        return false;
    }
    return true;
}

// Numeric field: octal digits (leading blanks allowed) or the base-256 form.
bool readNumber(const char* field, int width, quint64& value)
{
    value = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(field);
    if (bytes[0] & 0x80) {
        for (int i = 1; i < width; ++i)
            value = (value << 8) | bytes[i];
        // The bound leaves room for the caller to round up to a whole block and still convert to
        // qint64.
        return value < (quint64(1) << 62);
    }
    int i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    bool any = false;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        value = value * 8 + static_cast<quint64>(field[i] - '0');
        any = true;
    }
    // A field that starts with NUL counts as zero, while one with only blanks or other text is
    // refused. The digits "00000002424" give 1300.
    return any || field[0] == '\0';
}

// A field filled to its full width has no NUL, so the search stops at width.
QByteArray fieldText(const char* field, int width)
{
    return QByteArray(field, static_cast<int>(strnlen(field, static_cast<size_t>(width))));
}

// The member name as a path relative to the target folder; false for names that leave it.
bool relativeName(const QByteArray& raw, QString& relative)
{
    const QString name = QString::fromUtf8(raw);
    if (name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // Empty and "." parts are dropped, so "./a//b/" becomes "a/b" and "./" becomes an empty path,
    // still with true. Any ".." is refused, even in "a/../b", which would stay inside.
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return false;
        parts.append(part);
    }
    relative = parts.join(QLatin1Char('/'));
    return true;
}

// The "path" record of a pax extended header, empty when it has none.
QByteArray paxPath(const QByteArray& records)
{
    int pos = 0;
    while (pos < records.size()) {
        const int space = records.indexOf(' ', pos);
        if (space < 0)
            break;
        const int length = records.mid(pos, space - pos).toInt();
        // A length of zero or less would never move pos forward, and one past the end would point
        // outside the data.
        if (length <= 0 || pos + length > records.size())
            break;
        // The 2 stands for the blank after the length and the closing line end. In a 130-byte
        // record the blank is at 3, leaving 125 bytes: "path=" and a 120-byte name.
        const QByteArray record = records.mid(space + 1, length - (space - pos) - 2);
        if (record.startsWith("path="))
            return record.mid(5);
        pos += length;
    }
    return QByteArray();
}

} // namespace

bool pack(const QString& archive, const QString& folder, QString* error)
{
    QFile out(archive);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, out.errorString());
        return false;
    }
    const QDir root(folder);
    if (!root.exists()) {
        setError(error, QStringLiteral("no such folder: ") + folder);
        return false;
    }
    // The folder itself goes in as "./"; unpack() reduces that name to an empty path and passes
    // over it.
    if (!writeMember(out, QFileInfo(folder), "./", error))
        return false;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QStringList members;
    while (it.hasNext())
        members.append(root.relativeFilePath(it.next()));
    // Sorting makes the order independent of the directory listing and puts a folder ahead of its
    // contents, since "a" sorts before "a/b".
    members.sort();
    for (const QString& member : members) {
        const QFileInfo info(root.filePath(member));
        // isSymLink() is asked separately because isDir() and isFile() follow a link to its
        // target.
        if (info.isSymLink() || (!info.isDir() && !info.isFile()))
            continue;
        QByteArray name = "./" + member.toUtf8();
        if (info.isDir())
            name += '/';
        if (!writeMember(out, info, name, error))
            return false;
    }
    // Two zero blocks mark the end, and unpack() insists on both.
    if (out.write(QByteArray(2 * kBlock, '\0')) != 2 * kBlock) {
        setError(error, out.errorString());
        return false;
    }
    return true;
}

// Members are written as they are read, so a refusal further on leaves the earlier ones in the
// folder. A limit of zero or less is switched off.
bool unpack(const QString& archive, const QString& folder, QString* error, const Limits& limits)
{
    int members = 0;
    QFile in(archive);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, in.errorString());
        return false;
    }
    // Refusals name the member, never a path of the folder unpacked into.
    const QString self = QFileInfo(archive).canonicalFilePath();
    const QDir root(folder);
    QByteArray longName; // from a pax or GNU long-name member, for the next member
    static const char kZero[kBlock] = {};
    while (true) {
        Header header;
        const qint64 got = in.read(reinterpret_cast<char*>(&header), kBlock);
        if (got == 0) {
            setError(error, in.pos() == 0 ? QStringLiteral("empty archive")
                                          : QStringLiteral("the archive ends without its end blocks"));
            return false;
        }
        if (got != kBlock) {
            setError(error, QStringLiteral("truncated archive"));
            return false;
        }
        // This has to precede the checksum test: a zero block stores 0, but its computed sum is
        // 256, from the eight blanks.
        if (std::memcmp(&header, kZero, kBlock) == 0)
            break;
        quint64 storedSum = 0;
        if (!readNumber(header.checksum, 8, storedSum) || storedSum != headerChecksum(header)) {
            setError(error, QStringLiteral("bad header checksum"));
            return false;
        }
        quint64 size = 0;
        if (!readNumber(header.size, 12, size)) {
            setError(error, QStringLiteral("bad member size"));
            return false;
        }
        const quint64 padded = (size + kBlock - 1) / kBlock * kBlock;
        // Checked before anything is read or created, so a size larger than the rest of the
        // archive stops here.
        if (static_cast<quint64>(in.size() - in.pos()) < padded) {
            setError(error, QStringLiteral("truncated archive"));
            return false;
        }
        const char type = header.type;
        if (type == 'x' || type == 'L') {
            // The payload is loaded into memory whole, hence the cap. It also keeps the size
            // within int for the cuts below.
            if (size > (1u << 20)) {
                setError(error, QStringLiteral("oversized extended header"));
                return false;
            }
            const QByteArray data = in.read(static_cast<qint64>(padded)).left(static_cast<int>(size));
            longName = type == 'x' ? paxPath(data) : fieldText(data.constData(), data.size());
            continue;
        }
        // A global header is skipped without clearing longName, so a long name read before it
        // still reaches its member.
        if (type == 'g') {
            in.seek(in.pos() + static_cast<qint64>(padded));
            continue;
        }
        QByteArray rawName = longName;
        // Cleared at once, so the name applies to one member only.
        longName.clear();
        if (rawName.isEmpty()) {
            rawName = fieldText(header.name, 100);
            if (std::memcmp(header.magic, "ustar", 5) == 0 && header.prefix[0])
                rawName = fieldText(header.prefix, 155) + '/' + rawName;
        }
        // Names are shown cut short: a hostile one may be long.
        const QString shown = QString::fromUtf8(rawName.left(120)) + (rawName.size() > 120 ? "..." : "");
        if (limits.maxNameBytes > 0 && rawName.size() > limits.maxNameBytes) {
            setError(error, QStringLiteral("member name longer than %1 bytes: %2")
                                .arg(limits.maxNameBytes).arg(shown));
            return false;
        }
        QString relative;
        if (!relativeName(rawName, relative)) {
            setError(error, QStringLiteral("member outside the archive folder: ") + shown);
            return false;
        }
        // Depth counts path parts: "a/b/c" has two slashes and is three levels deep.
        if (limits.maxDepth > 0 && relative.count(QLatin1Char('/')) + 1 > limits.maxDepth) {
            setError(error, QStringLiteral("member deeper than %1 levels: %2").arg(limits.maxDepth).arg(shown));
            return false;
        }
        // The "./" entry counts as a member too; extended headers never get this far.
        if (limits.maxMembers > 0 && ++members > limits.maxMembers) {
            setError(error, QStringLiteral("more than %1 members").arg(limits.maxMembers));
            return false;
        }
        // NUL is the older mark for a regular file, and '7', a contiguous file, is treated as one.
        const bool isFile = type == '0' || type == '\0' || type == '7';
        const bool isDir = type == '5';
        if (!isFile && !isDir) {
            setError(error, QStringLiteral("link or special file in archive: ") + shown);
            return false;
        }
        if (relative.isEmpty()) {
            if (isFile) {
                setError(error, QStringLiteral("file member without a name"));
                return false;
            }
            continue;
        }
        const QString target = root.filePath(relative);
        if (isDir) {
            if (!root.mkpath(relative)) {
                setError(error, QStringLiteral("cannot create the folder of member ") + shown);
                return false;
            }
            continue;
        }
        const QString parent = QFileInfo(target).path();
        // An archive need not list a folder before the files in it, so the parent is created here.
        // An existing folder is not replaced by a file.
        if (!QDir().mkpath(parent) || QFileInfo(target).isDir()) {
            setError(error, QStringLiteral("cannot create member ") + shown);
            return false;
        }
        // Writing over the archive itself would cut short what is left to read.
        if (QFileInfo(target).canonicalFilePath() == self) {
            setError(error, QStringLiteral("member would overwrite the archive: ") + shown);
            return false;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            setError(error, QStringLiteral("cannot create member ") + shown);
            return false;
        }
        quint64 left = size;
        while (left > 0) {
            const QByteArray chunk = in.read(static_cast<qint64>(qMin<quint64>(left, 1 << 20)));
            if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
                setError(error, QStringLiteral("cannot write member ") + shown);
                return false;
            }
            left -= static_cast<quint64>(chunk.size());
        }
        // Steps over the fill after the content, 236 bytes for a member of 1300, to reach the next
        // header.
        in.seek(in.pos() + static_cast<qint64>(padded - size));
    }
    // The first zero block starts the end: a second one completes it, and what follows (the
    // padding of the last record) holds nothing but zeros. A member beyond the end would be
    // passed over by this reader and by others alike, so such an archive is not taken.
    const QByteArray second = in.read(kBlock);
    if (second.size() != kBlock || std::memcmp(second.constData(), kZero, kBlock) != 0) {
        setError(error, second.size() == kBlock ? QStringLiteral("data after the end of the archive")
                                                : QStringLiteral("the archive ends without its end blocks"));
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray rest = in.read(1 << 16);
        // An empty read before the end means a read error; without this test the loop would never
        // finish.
        if (rest.isEmpty()) {
            setError(error, QStringLiteral("cannot read the archive"));
            return false;
        }
        if (rest.count('\0') != rest.size()) {
            setError(error, QStringLiteral("data after the end of the archive"));
            return false;
        }
    }
    return true;
}

} // namespace tararchive
