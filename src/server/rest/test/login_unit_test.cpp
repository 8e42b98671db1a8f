// The web login's password handling and the daemon-key file, without a server.
#include "WebServerAuth.h"
#include "daemonkey.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(WebServerAuth, PasswordChangeOutcomes)
{
    QTemporaryDir dir;
    const QString user = QString::fromLatin1(WebServerAuth::kWebUser);
    WebServerAuth auth(QStringLiteral("ORVU Tintora"));
    auth.setFilePath(dir.path(), QStringLiteral("authPass"));
    EXPECT_TRUE(auth.hashedPasswordFromFile().isEmpty());

    QString message;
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
    EXPECT_TRUE(auth.verify(user, QStringLiteral("velum")));
    EXPECT_TRUE(auth.updatePassword(user, QStringLiteral("velum"), QStringLiteral("n3w"), message));
    EXPECT_EQ(message, QStringLiteral("Password successfully updated."));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("authPass"))),
              WebServerAuth::hashPassword(QStringLiteral("n3w")).toLatin1());
    EXPECT_EQ(auth.hashedPasswordFromFile().size(), 128);
    EXPECT_TRUE(auth.verify(user, QStringLiteral("n3w")));
    EXPECT_FALSE(auth.verify(user, QStringLiteral("velum")));
}

TEST(WebServerAuth, FailedChangeKeepsThePassword)
{
    QTemporaryDir dir;
    const QString user = QString::fromLatin1(WebServerAuth::kWebUser);
    WebServerAuth auth(QStringLiteral("ORVU Tintora"));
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
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    auth.setFilePath(ro, QStringLiteral("authPass"));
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
    writeFile(dir.filePath(QStringLiteral("authPass")), QByteArray(" abc\n\0def", 9));
    EXPECT_EQ(auth.hashedPasswordFromFile(), QStringLiteral("abc"));
}

// The login throttle counts failures per address group: one host can fill an IPv6 /64 with
// addresses of its own, but every IPv4 address is a client of its own.
TEST(WebServerAuth, AddressGroups)
{
    const auto group = [](const char* address) {
        return WebServerAuth::groupOf(QHostAddress(QString::fromLatin1(address)));
    };
    EXPECT_EQ(group("2001:db8:1:2::5"), group("2001:db8:1:2:ffff:1:2:3"));
    EXPECT_EQ(group("2001:db8:1:2::5"), QStringLiteral("2001:db8:1:2::/64"));
    EXPECT_NE(group("2001:db8:1:2::5"), group("2001:db8:1:3::5"));
    EXPECT_EQ(group("fe80::1"), group("fe80::2"));
    for (const char* own : {"127.0.0.1", "192.168.1.20", "::ffff:192.168.1.20"})
        EXPECT_TRUE(group(own).isEmpty()) << own;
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
    const Case cases[] = {
        {"Abc-123_xyZ\n", true}, {"Abc-123_xyZ\r\n", true}, {"Abc-123_xyZ", true},
        {"Abc-123_xy\n", false}, {"Abc-123_xyZ0\n", false}, {"Abc 123_xyZ\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        writeFile(path, c.content);
        EXPECT_EQ(DaemonKey::load(path, error), c.accepted) << c.content.constData();
        if (!c.accepted) {
            EXPECT_FALSE(DaemonKey::isSet());
            EXPECT_FALSE(error.contains(QString::fromLatin1(c.content.trimmed())) && !c.content.isEmpty());
        }
    }
    EXPECT_FALSE(DaemonKey::load(dir.filePath(QStringLiteral("none")), error));
    EXPECT_FALSE(DaemonKey::matches(QByteArray()));

    writeFile(path, "Abc-123_xyZ\n");
    ASSERT_TRUE(DaemonKey::load(path, error));
    EXPECT_TRUE(DaemonKey::matches("Abc-123_xyZ"));
    for (const char* other : {"abc-123_xyz", "Abc-123_xy", "Abc-123_xyZZ", "", "Abc-123_xyZ\n"})
        EXPECT_FALSE(DaemonKey::matches(other)) << other;
    EXPECT_TRUE(DaemonKey::inHeaders({{QStringLiteral("x-Api-Key"), QStringLiteral("Abc-123_xyZ")}}));
    EXPECT_FALSE(DaemonKey::inHeaders({{QStringLiteral("X-API-KEYS"), QStringLiteral("Abc-123_xyZ")}}));
}

} // namespace
