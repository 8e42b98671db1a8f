// The JSON settings store: key paths, typed reads, exclusions, change-tracked and atomic saves,
// and loading of good, foreign and damaged files.
#include <gtest/gtest.h>

#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <limits>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "run_command.h"
#include "qt/configjson.h"

using orvu::ConfigJson;

namespace {

// An unopenable file and an unparsable one both come back as an empty object, so a contains("v2")
// check on the result fails in either case.
QJsonObject readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The fatal assertion needs a void function and leaves just this helper, not the calling test. The
// file is closed by its destructor, so the content can be read by others once the helper returns.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Records the store's signals.
struct Signals
{
    // The lambdas hold this object's address and the connections have no receiver to end them. The
    // recorder must therefore stay where it is and outlive the last signal the store emits while
    // connected.
    explicit Signals(ConfigJson* store)
    {
        QObject::connect(store, &ConfigJson::valueChanged,
                         [this](const QString& key, const QJsonValue& value) {
                             changed.append({key, value});
                         });
        QObject::connect(store, &ConfigJson::keyRemoved,
                         [this](const QString& key) { removed.append(key); });
    }
    QList<QPair<QString, QJsonValue>> changed;
    QStringList removed;
};

class ConfigJsonTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mDir.isValid()); }
    // A subfolder that does not exist at first, so that creating a store has to create it.
    QString folder() const { return mDir.path() + "/config"; }
    // Stores made with the same name share one file in the test's folder, which is how a later
    // store sees what an earlier one saved.
    std::unique_ptr<ConfigJson> store(bool reset = false, unsigned short version = 2,
                                      const QString& name = "primaryConfig")
    {
        return std::make_unique<ConfigJson>(name, "json", folder(), reset, version);
    }
    QTemporaryDir mDir;
};

} // namespace

TEST(ConfigJsonKeyPath, Normalisation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a/b", "a/b"},     {"/a//b/", "a/b"},   {"///", ""},        {"a/*/b", "a/b"},
        {"a///b", "a//b"},  {"*/a", "*/a"},      {"a/*", "a/*"},     {"//a/*/*/b", "a/*/b"},
        {"A b/C", "A b/C"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvu::sanitizeKeyPath(c.first), QString(c.second)) << c.first;
}

TEST_F(ConfigJsonTest, PathVersionAndFolder)
{
    auto s = store();
    EXPECT_EQ(s->configFilePath(), folder() + "/primaryConfig.json");
    EXPECT_EQ(s->configDirPath(), folder());
    EXPECT_TRUE(QDir(folder()).exists());
    EXPECT_EQ(s->versionString(), "v2");
    // Neither a dot in the extension nor an extension already in the name is doubled: "name.json"
    // with ".json" still gives name.json.
    EXPECT_EQ(ConfigJson("name.json", ".json", folder(), false, 0).configFilePath(),
              folder() + "/name.json");
    // Version 1 is raised to v2, while 12 is used as given.
    EXPECT_EQ(ConfigJson("x", "json", folder(), false, 1).versionString(), "v2");
    EXPECT_EQ(ConfigJson("x", "json", folder(), false, 12).versionString(), "v12");
}

TEST_F(ConfigJsonTest, InsertBuildsAndReplacesPaths)
{
    auto s = store(true);
    Signals spy(s.get());
    EXPECT_TRUE(s->insert("a/b/c", 1));
    EXPECT_EQ(s->valueAsObject("a"), QJsonObject({{"b", QJsonObject({{"c", 1}})}}));
    EXPECT_TRUE(s->insert("a/x", true));
    EXPECT_EQ(s->valueAsObject("a"),
              QJsonObject({{"b", QJsonObject({{"c", 1}})}, {"x", true}}));
    EXPECT_TRUE(s->insert("a/b", QString("text")));
    EXPECT_EQ(s->valueAsObject("a"), QJsonObject({{"b", "text"}, {"x", true}}));
    // The number at "n" stands in the way of "n/b", so the second insert replaces it with an
    // object instead of failing.
    EXPECT_TRUE(s->insert("n", 5));
    EXPECT_TRUE(s->insert("n/b", 1));
    EXPECT_EQ(s->valueAsObject("n"), QJsonObject({{"b", 1}}));
    EXPECT_TRUE(s->insert("/p//q/", "literal"));
    EXPECT_EQ(s->value("p/q"), QJsonValue("literal"));
    EXPECT_FALSE(s->insert("///", 1));

    // Six inserts succeeded up to here; the rejected "///" emitted nothing. The signal carries the
    // key as the caller wrote it, "/p//q/", although the value is stored under "p/q".
    ASSERT_EQ(spy.changed.count(), 6);
    EXPECT_EQ(spy.changed.last().first, "/p//q/");
    EXPECT_EQ(spy.changed.last().second, QJsonValue("literal"));

    s->insert("list", QList<QVariant>{1, "two"});
    EXPECT_EQ(s->valueAsArray("list"), QJsonArray({1, "two"}));
    // 2 to the power 40 does not fit a 32-bit int but is exact in a double, so it survives
    // whichever way the JSON value holds it.
    s->insert("big", 1LL << 40);
    EXPECT_EQ(s->valueAsQint64("big"), 1LL << 40);
    s->insert("variant", QVariant(2.5));
    EXPECT_EQ(s->valueAsDouble("variant"), 2.5);
}

TEST_F(ConfigJsonTest, TypedReadsAndTheirDefaults)
{
    auto s = store(true);
    s->insert("frac", 2.5);
    s->insert("neg", -2.9);
    s->insert("num", 7);
    s->insert("str", QString("s"));
    // The int read falls back to its default 0 for a number with a fraction, whereas the 64-bit
    // read cuts toward zero: 2.5 gives 2 and -2.9 gives -2.
    EXPECT_EQ(s->valueAsInt("frac"), 0);
    EXPECT_EQ(s->valueAsQint64("frac"), 2);
    EXPECT_EQ(s->valueAsQint64("neg"), -2);
    // Beyond the 64-bit range and NaN: limits and 0, never a conversion out of range.
    s->insert("huge", 1e300);
    s->insert("nan", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(s->valueAsQint64("huge"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(s->valueAsQint64("nan"), 0);
    EXPECT_EQ(s->valueAsInt("num"), 7);
    EXPECT_TRUE(s->valueAsString("num").isNull());
    EXPECT_EQ(s->valueAsString("str"), "s");
    EXPECT_FALSE(s->valueAsBool("str"));
    EXPECT_TRUE(s->valueAsObject("str").isEmpty());
    EXPECT_TRUE(s->valueAsArray("missing").isEmpty());
    EXPECT_TRUE(s->valueAsVariantList("missing").isEmpty());
    // A missing top-level key reads as null, but a missing nested path reads as undefined. Callers
    // that test for absence have to allow for both.
    EXPECT_TRUE(s->value("x").isNull());
    EXPECT_TRUE(s->value("x/y").isUndefined());
    s->insert("a", 1);
    EXPECT_TRUE(s->value("/a").isUndefined()) << "reads do not normalise";
    // "a" holds the number 1, so there is no object to descend into.
    EXPECT_TRUE(s->value("a/b").isUndefined());
}

TEST_F(ConfigJsonTest, HasKeyAndRemove)
{
    auto s = store(true);
    // "a" stays empty and "b" exists just under "c". Finding "a/b" therefore shows that hasKey is
    // looser than value(), which follows the exact path. "zzz/b" still fails, because its first
    // part is not found.
    s->insert("a", QJsonObject());
    s->insert("c", QJsonObject({{"b", 1}}));
    s->insert("nul", QJsonValue(QJsonValue::Null));
    s->insert("arr", QJsonArray({QJsonObject({{"k", 1}})}));
    EXPECT_TRUE(s->hasKey("a/b")) << "after 'a' every member of that level is searched";
    EXPECT_TRUE(s->hasKey("/c/b/"));
    // A member holding null counts as absent.
    EXPECT_FALSE(s->hasKey("nul"));
    EXPECT_FALSE(s->hasKey("zzz/b"));
    EXPECT_TRUE(s->hasKey("arr/k"));
    EXPECT_TRUE(s->findKey("k", QJsonArray({QJsonObject({{"k", 2}})})) == QJsonValue(2));

    // Saving first makes the store clean, so the later saves reveal whether a removal marked it as
    // changed. Deleting the file is the probe: a save that really writes brings it back.
    ASSERT_TRUE(s->save());
    Signals spy(s.get());
    s->remove("missing");
    EXPECT_TRUE(spy.removed.isEmpty());
    const QString path = s->configFilePath();
    QFile::remove(path);
    EXPECT_TRUE(s->save()) << "clean: nothing written";
    EXPECT_FALSE(QFile::exists(path));
    s->remove("c");
    EXPECT_EQ(spy.removed, QStringList({"c"}));
    EXPECT_TRUE(s->value("c").isNull());
    EXPECT_TRUE(s->save());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ConfigJsonTest, ExcludedKeysStayInMemoryOnly)
{
    auto s = store(true);
    s->addKeyToExcludeFromSaveList("status");
    ASSERT_TRUE(s->save());
    const QString path = s->configFilePath();
    EXPECT_EQ(readJsonFile(path), QJsonObject({{"v2", QJsonObject()}}));

    // The same probe as for removals: with the file gone, its absence after save() proves that
    // nothing was written.
    QFile::remove(path);
    s->insert("status", 1);
    EXPECT_EQ(s->valueAsInt("status"), 1);
    s->save();
    EXPECT_FALSE(QFile::exists(path)) << "an excluded key does not make the store dirty";

    // This replaces the number 1 with an object. The change counts, as "status/x" is not on the
    // list, yet the saved file still leaves out the whole "status" member because that name is.
    s->insert("status/x", 2); // the exclusion compares whole key paths
    s->insert("kept", 3);
    s->save();
    EXPECT_EQ(readJsonFile(path), QJsonObject({{"v2", QJsonObject({{"kept", 3}})}}));
    EXPECT_EQ(s->valueAsInt("status/x"), 2);
    // With false as first argument the text includes excluded keys; with true it matches what a
    // save writes, so "status" appears there once the list has been cleared.
    EXPECT_TRUE(s->asJson(false, QJsonDocument::Compact).contains("status"));
    s->clearExcludeFromSaveList();
    EXPECT_TRUE(s->asJson(true, QJsonDocument::Compact).contains("status"));
}

TEST_F(ConfigJsonTest, SavesOnlyAfterChangesAndRetriesFailures)
{
    auto s = store(true);
    const QString path = s->configFilePath();
    ASSERT_TRUE(s->save()); // the first save always writes
    ASSERT_TRUE(QFile::exists(path));
    QFile::remove(path);
    s->save();
    EXPECT_FALSE(QFile::exists(path));

    // Changes and saves within one millisecond are still told apart.
    for (int i = 0; i < 3; ++i) {
        s->insert("n", i);
        ASSERT_TRUE(s->save());
        EXPECT_EQ(readJsonFile(path)["v2"].toObject()["n"].toInt(), i);
    }

    // Make the file impossible to replace: a folder in its place.
    QFile::remove(path);
    // A file cannot be renamed over a folder, so the save fails at its last step. The temporary
    // file has to be gone afterwards as well.
    ASSERT_TRUE(QDir().mkpath(path));
    s->insert("n", 10);
    EXPECT_FALSE(s->save());
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
    ASSERT_TRUE(QDir(path).removeRecursively());
    // No insert happens between the failed save and this one. Had the failure cleared the changed
    // state, this call would succeed without writing and the value 10 would be missing from the
    // file.
    EXPECT_TRUE(s->save()) << "still dirty after the failure";
    EXPECT_EQ(readJsonFile(path)["v2"].toObject()["n"].toInt(), 10);
}

TEST_F(ConfigJsonTest, SavedFileIsIndentedJsonReadableByPython)
{
    auto s = store(true);
    s->insert("z/y", QString("ü"));
    s->insert("a", QJsonArray({1, 2}));
    ASSERT_TRUE(s->save());
    QFile file(s->configFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // "a" comes first although "z" was inserted before it, because QJsonObject keeps its keys
    // sorted.
    EXPECT_TRUE(text.startsWith("{\n    \"v2\": {\n        \"a\": ["));
    EXPECT_TRUE(text.endsWith("}\n"));
    // Python makes the comparison itself and prints True, so the result does not depend on the
    // encoding of its output. The path is passed to the shell unquoted and must contain no spaces.
    const std::string output = runCommand(
        "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\"));"
        " print(sorted(d), d[\"v2\"][\"z\"][\"y\"] == \"\\u00fc\", d[\"v2\"][\"a\"])' " +
        s->configFilePath().toStdString());
    EXPECT_EQ(output, "['v2'] True [1, 2]\n");
}

TEST_F(ConfigJsonTest, LoadingMergesTheVersionMember)
{
    QDir().mkpath(folder());
    const QString path = folder() + "/primaryConfig.json";
    // "a/b" is written as one flat member name here, which the store itself would not produce;
    // loading has to turn it into nested objects.
    writeFile(path, R"({"v2": {"a/b": 1, "keep": {"x": true}}, "v1": {"old": 1}})");
    {
        auto s = store();
        EXPECT_EQ(s->valueAsInt("a/b"), 1) << "member names with '/' become nested paths";
        EXPECT_TRUE(s->valueAsBool("keep/x"));
        EXPECT_TRUE(s->value("old").isNull());
        s->insert("added", 2);
        s->load(false); // merges over the current content, removes nothing
        EXPECT_EQ(s->valueAsInt("added"), 2);
        ASSERT_TRUE(s->save());
        EXPECT_FALSE(readJsonFile(path).contains("v1")) << "other members are dropped on save";
        // The file still holds "keep" at this point, so an empty store afterwards shows that a
        // reset load discards the content instead of reading it again.
        s->load(true);
        EXPECT_TRUE(s->value("keep").isNull());
        EXPECT_EQ(s->asJson(true, QJsonDocument::Compact), "{\"v2\":{}}");
    }
    {
        auto s = store(false, 3);
        EXPECT_TRUE(s->value("keep").isNull()) << "a version-3 store ignores the v2 member";
        s->insert("k", 1);
        s->save();
        // Saving rewrites the whole file with the store's own version member, so the v2 data it
        // ignored on loading is gone.
        EXPECT_EQ(readJsonFile(path), QJsonObject({{"v3", QJsonObject({{"k", 1}})}}));
    }
}

TEST_F(ConfigJsonTest, UnparsableFileIsKeptAsideBeforeAnythingIsWritten)
{
    QDir().mkpath(folder());
    const QString path = folder() + "/primaryConfig.json";
    // Cut off in the middle of a string, as a partly written file would be.
    const QByteArray damaged = "{\"v2\": {\"network\": {\"ip\": \"10.0.0.";
    writeFile(path, damaged);
    auto s = store();
    EXPECT_TRUE(s->value("network").isNull());
    // The copy appears as soon as the store is constructed, before any save. The pattern leaves
    // the end of the name open, since the suffix varies.
    const QStringList aside = QDir(folder()).entryList({"primaryConfig.json.unparsable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder() + "/" + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    s->insert("fresh", 1);
    ASSERT_TRUE(s->save());
    EXPECT_EQ(readJsonFile(path), QJsonObject({{"v2", QJsonObject({{"fresh", 1}})}}));

    // An empty file is simply no configuration.
    writeFile(folder() + "/empty.json", "");
    ConfigJson empty("empty", "json", folder(), false, 2);
    EXPECT_EQ(QDir(folder()).entryList({"empty.json.*"}).size(), 0);
}

TEST_F(ConfigJsonTest, SaveInterruptedByKillLeavesALoadableFile)
{
    {
        // Puts a complete file in place, so that the first look in round 0 finds a v2 member even
        // if the child has not saved yet.
        auto s = store(true);
        s->insert("generation", 0);
        ASSERT_TRUE(s->save());
    }
    // A fixed seed repeats the same sequence of delays in each run.
    std::mt19937 random(12345);
    for (int round = 0; round < 8; ++round) {
        const pid_t pid = fork();
        // The child stays in its endless loop until it is killed, so it does not return into the
        // test framework or run the destructor of the shared temporary folder.
        if (pid == 0) {
            // Saves a large store again and again until killed.
            ConfigJson s("primaryConfig", "json", folder(), false, 2);
            // 32 blocks of 65,536 characters make about 2 MiB per save, which keeps the child
            // writing for much of the time and gives the kill a good chance of landing inside a
            // save.
            const QString block(64 * 1024, QChar('x'));
            for (int generation = 1;; ++generation) {
                for (int i = 0; i < 32; ++i)
                    s.insert(QString("blocks/%1").arg(i), block);
                s.insert("generation", generation);
                s.save();
            }
        }
        ASSERT_GT(pid, 0);
        // A failing ASSERT leaves the test at once; this guard then kills and reaps the child,
        // which would otherwise go on writing.
        struct KillOnExit
        {
            pid_t pid;
            ~KillOnExit()
            {
                if (pid <= 0)
                    return;
                int status = 0;
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        } guard{pid};
        // Meanwhile the file must parse whenever it is looked at, then the kill comes at a
        // random moment.
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(50 + random() % 100);
        int looks = 0;
        while (std::chrono::steady_clock::now() < until) {
            ASSERT_TRUE(readJsonFile(folder() + "/primaryConfig.json").contains("v2"))
                << "round " << round << " look " << looks;
            ++looks;
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // The child is already reaped, so its number may be reused; zero keeps the guard from
        // signalling an unrelated process.
        guard.pid = 0;

        const QJsonObject file = readJsonFile(folder() + "/primaryConfig.json");
        ASSERT_TRUE(file.contains("v2")) << "round " << round;
        auto loaded = store();
        // A missing key would also read as 0 and pass here; the hasKey check is what proves that
        // the value was loaded.
        EXPECT_GE(loaded->valueAsInt("generation"), 0);
        EXPECT_TRUE(loaded->hasKey("generation"));
        const QJsonObject blocks = loaded->valueAsObject("blocks");
        // The child saves after all 32 blocks are inserted, so a different count would mean a
        // mixed or partial file. None at all is valid when the kill came before the first
        // completed save.
        EXPECT_TRUE(blocks.isEmpty() || blocks.size() == 32) << "round " << round;
    }
}
