// The web login's password handling and the daemon-key file, without a server.
#include "WebServerAuth.h"
#include "clientaddress.h"
#include "daemonkey.h"
#include "devicecookie.h"
#include "secretfile.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Replaces the file's whole content. A failed ASSERT_TRUE leaves just this helper, not the calling
// test, which goes on. The file is closed on return, so a reader sees the bytes.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// An unreadable file and an empty one both come back as an empty array, so a caller compares with
// the content it expects.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One login object goes through the outcomes in order, and each step builds on the state the one
// before left: no user known, wrong password, empty new password, success.
TEST(WebServerAuth, PasswordChangeOutcomes)
{
    QTemporaryDir dir;
    const QString user = QString::fromLatin1(WebServerAuth::kWebUser);
    WebServerAuth auth(QStringLiteral("ORVU Tintora"));
    auth.setFilePath(dir.path(), QStringLiteral("authPass"));
    // A password file that does not exist yet reads as an empty hash, which is what lets the
    // server fall back to its initial password.
    EXPECT_TRUE(auth.hashedPasswordFromFile().isEmpty());

    QString message;
    // The user has not been added yet, so even the right password is answered with the
    // unknown-user text.
    EXPECT_FALSE(auth.updatePassword(user, QStringLiteral("velum"), QStringLiteral("x"), message));
    EXPECT_EQ(message, QStringLiteral("Username 'admin' is not recognized."));

    auth.add(user, WebServerAuth::hashPassword(QStringLiteral("velum")));
    EXPECT_FALSE(auth.updatePassword(user, QStringLiteral("wrong"), QStringLiteral("x"), message));
    EXPECT_EQ(message, QStringLiteral("Incorrect password, please try again."));

    // An empty new password is refused and changes nothing; a longer old content is
    // replaced whole.
    writeFile(dir.filePath(QStringLiteral("authPass")), QByteArray(300, 'z'));
    EXPECT_FALSE(auth.updatePassword(user, QStringLiteral("velum"), QString(), message));
    EXPECT_EQ(message, QStringLiteral("The new password must not be empty."));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("authPass"))), QByteArray(300, 'z'));
    // The file holds 300 'z' here and the old password still passes: verify() compares with the
    // hash given to add(), not with the file.
    EXPECT_TRUE(auth.verify(user, QStringLiteral("velum")));
    EXPECT_TRUE(auth.updatePassword(user, QStringLiteral("velum"), QStringLiteral("n3w"), message));
    EXPECT_EQ(message, QStringLiteral("Password successfully updated."));
    // The new hash has 128 characters and the old content 300: written over without truncation,
    // 172 'z' would be left behind it.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("authPass"))),
              WebServerAuth::hashPassword(QStringLiteral("n3w")).toLatin1());
    EXPECT_EQ(auth.hashedPasswordFromFile().size(), 128);
    // The change also reaches the hash in memory, so the new password counts at once, without
    // another add().
    EXPECT_TRUE(auth.verify(user, QStringLiteral("n3w")));
    EXPECT_FALSE(auth.verify(user, QStringLiteral("velum")));
}

// A change that cannot be stored must leave file and memory alike on the old password, or a
// restart would bring back a different one than the running server accepts.
TEST(WebServerAuth, FailedChangeKeepsThePassword)
{
    QTemporaryDir dir;
    const QString user = QString::fromLatin1(WebServerAuth::kWebUser);
    WebServerAuth auth(QStringLiteral("ORVU Tintora"));
    // The folder "missing" is never created, so the refusal is about finding the file, although
    // user and current password are right.
    auth.setFilePath(dir.filePath(QStringLiteral("missing")), QStringLiteral("authPass"));
    auth.add(user, WebServerAuth::hashPassword(QStringLiteral("velum")));
    QString message;
    EXPECT_FALSE(auth.updatePassword(user, QStringLiteral("velum"), QStringLiteral("new"), message));
    EXPECT_EQ(message, QStringLiteral("Can not find password file, not updating password."));
    EXPECT_TRUE(auth.verify(user, QStringLiteral("velum")));

    // A folder that cannot be written: the file stays as it was.
    QDir(dir.path()).mkdir(QStringLiteral("ro"));
    const QString ro = dir.filePath(QStringLiteral("ro"));
    writeFile(ro + QStringLiteral("/authPass"), WebServerAuth::hashPassword(QStringLiteral("velum")).toLatin1());
    // Takes the write right from the folder, not from authPass itself. The refusal expected below
    // therefore comes from a save that needs to create an entry in the folder.
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    auth.setFilePath(ro, QStringLiteral("authPass"));
    // A superuser may write in spite of the permissions, and the case could not be produced.
    // Creating a probe file finds this out; the skip ends the test here, after the checks above
    // have run.
    if (QFile(ro + QStringLiteral("/probe")).open(QIODevice::WriteOnly)) {
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    EXPECT_FALSE(auth.updatePassword(user, QStringLiteral("velum"), QStringLiteral("new"), message));
    EXPECT_EQ(message, QStringLiteral("Can not write new password to file, not updating password."));
    EXPECT_EQ(auth.hashedPasswordFromFile(), WebServerAuth::hashPassword(QStringLiteral("velum")));
    EXPECT_TRUE(auth.verify(user, QStringLiteral("velum")));
}

TEST(WebServerAuth, StoredHashIsTrimmedAndCutAtNul)
{
    QTemporaryDir dir;
    WebServerAuth auth(QStringLiteral("ORVU Tintora"));
    auth.setFilePath(dir.path(), QStringLiteral("authPass"));
    // The length 9 is given because a NUL would otherwise end the literal. Cut at the NUL, "
    // abc\n" is left, and trimming that gives "abc"; trimming first and cutting afterwards would
    // keep the line feed.
    writeFile(dir.filePath(QStringLiteral("authPass")), QByteArray(" abc\n\0def", 9));
    EXPECT_EQ(auth.hashedPasswordFromFile(), QStringLiteral("abc"));
}

// The login throttle and the connection cap count clients by address group: one host can fill
// an IPv6 /64 with addresses of its own, but every IPv4 address is a client of its own.
TEST(ClientAddress, GroupsAndKeys)
{
    using namespace QHttpEngine;
    const auto address = [](const char* text) { return QHostAddress(QString::fromLatin1(text)); };
    const auto group = [&](const char* text) { return ClientAddress::group(address(text)); };
    // Both share the first four 16-bit groups, 2001:db8:1:2, which are the 64 bits that count; in
    // the next pair but one the fourth group is 3 instead of 2, and so is another client.
    EXPECT_EQ(group("2001:db8:1:2::5"), group("2001:db8:1:2:ffff:1:2:3"));
    EXPECT_EQ(group("2001:db8:1:2::5"), QStringLiteral("2001:db8:1:2::/64"));
    EXPECT_NE(group("2001:db8:1:2::5"), group("2001:db8:1:3::5"));
    EXPECT_EQ(group("fe80::1"), group("fe80::2"));
    // An empty group means the address stands for itself. An IPv4 address mapped into IPv6 counts
    // as IPv4: grouped by its first 64 bits, all mapped addresses would fall together.
    for (const char* own : {"127.0.0.1", "192.168.1.20", "::ffff:192.168.1.20"})
        EXPECT_TRUE(group(own).isEmpty()) << own;
    // The key is the group where there is one and otherwise the address's own text, so one table
    // can count both kinds.
    EXPECT_EQ(ClientAddress::key(address("2001:db8:1:2::5")), QStringLiteral("2001:db8:1:2::/64"));
    EXPECT_EQ(ClientAddress::key(address("192.168.1.20")), QStringLiteral("192.168.1.20"));

    // The daemons' address, in every form a listener on all addresses sees it.
    for (const char* daemons : {"127.0.0.1", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(ClientAddress::isDaemonAddress(address(daemons))) << daemons;
    for (const char* other : {"127.0.0.2", "::2", "192.168.1.20", "::ffff:127.0.0.2"})
        EXPECT_FALSE(ClientAddress::isDaemonAddress(address(other))) << other;
}

// A device cookie counts only with the signature of its device and user under the key.
TEST(DeviceCookie, OnlyTheSignedDeviceCounts)
{
    DeviceCookie cookies;
    // A cookie is issued even before a key is set; the last check of this test shows that without
    // a key none is accepted back.
    EXPECT_TRUE(cookies.issue(QStringLiteral("admin")).contains("HttpOnly"));
    cookies.setKey(QByteArray(DeviceCookie::kKeyBytes, 'k'));
    const QByteArray set = cookies.issue(QStringLiteral("admin"));
    // 31536000 seconds are 365 days of 86400 seconds.
    EXPECT_TRUE(set.endsWith("; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict")) << set.constData();
    // A browser sends back the name and value without the attributes, so what follows the first
    // semicolon is dropped to get a request header.
    const QByteArray pair = set.left(set.indexOf(';'));  // name=device.signature
    const QByteArray value = pair.mid(pair.indexOf('=') + 1);
    const QByteArray device = value.left(value.indexOf('.'));
    const QString admin = QStringLiteral("admin");
    EXPECT_EQ(cookies.deviceOf(pair, admin), QString::fromLatin1(device));
    EXPECT_NE(cookies.issue(admin), set);  // every device its own

    // In the middle of the signature, and in its last character's unused bits.
    QByteArray flipped = pair;
    // The tenth character from the end lies in the signature. Choosing 'B' for an 'A' and 'A' for
    // anything else makes sure that it really changes.
    flipped[flipped.size() - 10] = flipped.at(flipped.size() - 10) == 'A' ? 'B' : 'A';
    QByteArray unusedBits = pair;
    unusedBits[unusedBits.size() - 1] = char(unusedBits.at(unusedBits.size() - 1) ^ 1);
    DeviceCookie otherKey;
    otherKey.setKey(QByteArray(DeviceCookie::kKeyBytes, 'o'));
    struct Case {
        const char* label;
        QByteArray header;
        QString user;
        bool trusted;
    };
    // A Cookie header may hold several cookies, and a bad one must not hide a good one after it.
    // The refused cases each change one thing: the user, the signature, the name, or the spelling
    // of the device, where "==" is added while the signature stays.
    const Case cases[] = {
        {"among others", "a=1; " + pair + "; b=2", admin, true},
        {"second of two headers", "a=1, " + pair, admin, true},
        {"after a bad one", "orvu_device=x.y; " + pair, admin, true},
        {"other user", pair, QStringLiteral("root"), false},
        {"tampered", flipped, admin, false},
        {"signature not canonical", unusedBits, admin, false},
        {"other name", "x" + pair, admin, false},
        {"no signature", "orvu_device=" + device, admin, false},
        {"device padded", "orvu_device=" + device + "==." + value.mid(value.indexOf('.') + 1), admin, false},
        {"none", QByteArray(), admin, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!cookies.deviceOf(c.header, c.user).isEmpty(), c.trusted) << c.label;
    // The same cookie under another key, and then under none, names no device: replacing the key
    // makes the cookies issued before worthless.
    EXPECT_TRUE(otherKey.deviceOf(pair, admin).isEmpty());
    EXPECT_TRUE(DeviceCookie().deviceOf(pair, admin).isEmpty());
}

// The cookie key is made once, kept owner-only, and made again when the file holds none.
TEST(DeviceCookie, KeyFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loginCookieKey"));
    bool saved = false;
    const QByteArray key = loadOrCreateSecretKey(path, 32, saved);
    EXPECT_TRUE(saved);
    EXPECT_EQ(key.size(), 32);
    // On disk the key is lower-case hex, 64 characters for 32 bytes.
    EXPECT_EQ(readFile(path), key.toHex());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The second call finds the file and returns the same key, so cookies outlast a restart.
    EXPECT_EQ(loadOrCreateSecretKey(path, 32, saved), key);

    // Too short, upper case, and one byte too long (66 characters): each is replaced by a new key
    // in the file instead of being repaired or used in part.
    for (const QByteArray& bad : {QByteArray("abc"), key.toHex().toUpper(), key.toHex() + "00"}) {
        writeFile(path, bad);
        const QByteArray fresh = loadOrCreateSecretKey(path, 32, saved);
        EXPECT_TRUE(saved);
        EXPECT_EQ(fresh.size(), 32);
        EXPECT_NE(fresh, key);
        EXPECT_EQ(readFile(path), fresh.toHex());
    }
    // A line feed at the end, as an editor leaves it, does not make the key invalid.
    writeFile(path, key.toHex() + "\n");
    EXPECT_EQ(loadOrCreateSecretKey(path, 32, saved), key);

    // A folder that is not there: a key for this run only.
    const QByteArray unsaved = loadOrCreateSecretKey(dir.filePath(QStringLiteral("none/key")), 32, saved);
    // The flag was true from the calls before, so the function has to clear it itself when saving
    // fails.
    EXPECT_FALSE(saved);
    EXPECT_EQ(unsaved.size(), 32);
}

TEST(DaemonKey, FileFormsAndComparison)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("key"));
    QString error;
    struct Case {
        QByteArray content;
        bool accepted;
    };
    // A key has 11 characters here, and one line end, LF or CRLF, may follow. Ten characters,
    // twelve, or a blank among eleven are refused.
    const Case cases[] = {
        {"Abc-123_xyZ\n", true}, {"Abc-123_xyZ\r\n", true}, {"Abc-123_xyZ", true},
        {"Abc-123_xy\n", false}, {"Abc-123_xyZ0\n", false}, {"Abc 123_xyZ\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        writeFile(path, c.content);
        EXPECT_EQ(DaemonKey::load(path, error), c.accepted) << c.content.constData();
        if (!c.accepted) {
            // The case before the first refused one loaded a key; a failed load must drop it
            // rather than leave the old key in force.
            EXPECT_FALSE(DaemonKey::isSet());
            // The error text must not quote the file's content, which could put a mistyped key
            // into a log. Empty content is left out, since every text contains the empty one.
            EXPECT_FALSE(error.contains(QString::fromLatin1(c.content.trimmed())) && !c.content.isEmpty());
        }
    }
    EXPECT_FALSE(DaemonKey::load(dir.filePath(QStringLiteral("none")), error));
    // With no key loaded an empty candidate must not match, although comparing empty with empty
    // would say so.
    EXPECT_FALSE(DaemonKey::matches(QByteArray()));

    writeFile(path, "Abc-123_xyZ\n");
    ASSERT_TRUE(DaemonKey::load(path, error));
    EXPECT_TRUE(DaemonKey::matches("Abc-123_xyZ"));
    // The comparison is exact: case, a missing or extra character and a line feed count, though
    // load() strips the line feed from the file.
    for (const char* other : {"abc-123_xyz", "Abc-123_xy", "Abc-123_xyZZ", "", "Abc-123_xyZ\n"})
        EXPECT_FALSE(DaemonKey::matches(other)) << other;
    // Case does not matter in the header's name, but the name must match as a whole: X-API-KEYS is
    // another header.
    EXPECT_TRUE(DaemonKey::inHeaders({{QStringLiteral("x-Api-Key"), QStringLiteral("Abc-123_xyZ")}}));
    EXPECT_FALSE(DaemonKey::inHeaders({{QStringLiteral("X-API-KEYS"), QStringLiteral("Abc-123_xyZ")}}));
}

} // namespace
