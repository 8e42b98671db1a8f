/*
 * Exercises the shared-memory store for the lookup-table container, from two handlers in one
 * process up to separate processes. Containers are filled with seeded byte patterns and compared
 * as raw memory, so padding and members are covered alike. Each test uses its own key, and a
 * segment lives while something is attached to it, so the order in which handlers are created and
 * released is part of what is tested. Failure cases check that neither the caller's container nor
 * the segment is altered.
 */
#include "shm_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSharedMemory>

#include <cstring>
#include <memory>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

using testsupport::MessageCapture;
using testsupport::TempDir;

namespace {

// A key of this test process alone: tests never touch the daemons' "tn_dynlut".
QString uniqueKey(const char* name)
{
    return QStringLiteral("orvu_test_%1_%2").arg(::getpid()).arg(QLatin1String(name));
}

// Byte i holds (i * 31 + seed) mod 256, written over the whole object including padding. Two seeds
// below 256 therefore differ in every byte: byte 1 is 38 for seed 7 and 31 for seed 0.
std::unique_ptr<TavoAllLutsContainer> patterned(unsigned char seed)
{
    auto luts = std::make_unique<TavoAllLutsContainer>();
    auto* bytes = reinterpret_cast<unsigned char*>(luts.get());
    for (size_t i = 0; i < sizeof(TavoAllLutsContainer); ++i)
        bytes[i] = static_cast<unsigned char>(i * 31 + seed);
    return luts;
}

bool sameBytes(const TavoAllLutsContainer& a, const TavoAllLutsContainer& b)
{
    // Compares raw bytes, so padding counts; both sides need fully set memory, as an untouched gap
    // could differ by chance.
    return std::memcmp(&a, &b, sizeof(TavoAllLutsContainer)) == 0;
}

} // namespace

TEST(ShmHandler, TwoHandlersShareOneSegmentByteForByte)
{
    const QString key = uniqueKey("share");
    // The first handler creates the segment and the second attaches to it, yet both must report
    // the same size.
    TNDynLutShmHandler first(key);
    TNDynLutShmHandler second(key);
    EXPECT_EQ(first.size(), 512000);
    EXPECT_EQ(second.maxSize(), 512000);

    auto stored = patterned(7);
    stored->padding[0] = 0x5A; // the padding travels too
    stored->padding[1] = 0xC3;
    ASSERT_TRUE(first.store(stored.get()));
    auto back = patterned(0);
    ASSERT_TRUE(second.retrieve(back.get()));
    EXPECT_TRUE(sameBytes(*stored, *back));
}

TEST(ShmHandler, FreshSegmentRetrievesZeroes)
{
    TNDynLutShmHandler handler(uniqueKey("fresh"));
    // Starts from a non-zero pattern, so zeroes found afterwards must have come from the segment.
    auto luts = patterned(1);
    ASSERT_TRUE(handler.retrieve(luts.get()));
    const auto zero = std::make_unique<TavoAllLutsContainer>();
    std::memset(zero.get(), 0, sizeof(TavoAllLutsContainer));
    EXPECT_TRUE(sameBytes(*luts, *zero));
}

TEST(ShmHandler, SegmentSizeCreatedElsewhereDecides)
{
    struct Case
    {
        int segmentSize;
        bool accepted;
    };
    // The container takes 314168 bytes: an exact fit, one byte too few, and a segment larger than
    // the 512000 bytes a handler makes itself.
    const Case cases[] = {{314168, true}, {314167, false}, {600000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segmentSize);
        const QString key = uniqueKey("size") + QString::number(c.segmentSize);
        // Created before the handler, so the handler attaches to this size instead of making its
        // own. It also stays attached to let the test inspect the raw bytes.
        QSharedMemory foreign(key);
        ASSERT_TRUE(foreign.create(c.segmentSize));
        std::memset(foreign.data(), 0xEE, static_cast<size_t>(foreign.size()));

        MessageCapture capture;
        TNDynLutShmHandler handler(key);
        auto luts = patterned(3);
        EXPECT_EQ(handler.store(luts.get()), c.accepted);
        auto back = patterned(9);
        // Same seed as the target, kept as a reference to show that a refused retrieve writes
        // nothing.
        const auto untouched = patterned(9);
        EXPECT_EQ(handler.retrieve(back.get()), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(sameBytes(*luts, *back));
            if (c.segmentSize > 314168) { // bytes past the container are never touched
                EXPECT_EQ(static_cast<const unsigned char*>(foreign.constData())[314168], 0xEE);
            }
        } else {
            EXPECT_TRUE(sameBytes(*back, *untouched));
            EXPECT_EQ(static_cast<const unsigned char*>(foreign.constData())[0], 0xEE);
            EXPECT_TRUE(capture.contains(QStringLiteral(
                "TNDynLutShmHandler::store() shared memory is not big enough, it is: 314167 bytes but need: 314168 bytes")));
            EXPECT_TRUE(capture.contains(QStringLiteral(
                "TNDynLutShmHandler::retrieve() shared memory is not big enough, it is: 314167 bytes")));
        }
    }
}

TEST(ShmHandler, ContentsLiveAsLongAsOneHandlerIsAttached)
{
    const QString key = uniqueKey("life");
    auto luts = patterned(11);
    auto creator = std::make_unique<TNDynLutShmHandler>(key);
    auto other = std::make_unique<TNDynLutShmHandler>(key);
    ASSERT_TRUE(creator->store(luts.get()));
    // The creator goes first on purpose: the second handler alone now keeps the segment and its
    // contents alive.
    creator.reset();

    auto back = patterned(0);
    TNDynLutShmHandler late(key);
    ASSERT_TRUE(late.retrieve(back.get()));
    EXPECT_TRUE(sameBytes(*luts, *back));
    other.reset();
    // With the other handler gone this is the last one attached, so releasing it destroys the
    // segment.
    late.cleanup();
    EXPECT_EQ(late.size(), 0);

    TNDynLutShmHandler fresh(key);
    ASSERT_TRUE(fresh.retrieve(back.get()));
    // The old contents had (1234 * 31 + 11) mod 256 = 121 here, in the segment and in this buffer,
    // so 0 proves a new segment.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(back.get())[1234], 0);
}

TEST(ShmHandler, UnattachedHandlerRefusesSilently)
{
    // An empty key cannot make a segment.
    TNDynLutShmHandler handler{QString()};
    // Starts after construction, so the check for silence covers the calls on the handler and not
    // the failed attach.
    MessageCapture capture;
    auto luts = patterned(5);
    const auto untouched = patterned(5);
    EXPECT_FALSE(handler.store(luts.get()));
    EXPECT_FALSE(handler.retrieve(luts.get()));
    EXPECT_EQ(handler.size(), 0);
    EXPECT_TRUE(sameBytes(*luts, *untouched));
    EXPECT_TRUE(capture.messages().isEmpty());
}

TEST(ShmHandler, AnotherProcessStoresAndRetrieves)
{
    TempDir dir;
    const QString key = uniqueKey("process");
    auto luts = patterned(42);
    const QString inFile = dir.path(QStringLiteral("in.bin"));
    ASSERT_TRUE(testsupport::writeFile(
        inFile, QByteArray(reinterpret_cast<const char*>(luts.get()), sizeof(TavoAllLutsContainer))));

    // The peer creates the segment and stores; this process attaches and reads.
    QProcess peer;
    peer.start(QStringLiteral(ORVU_TEST_SHM_PEER), {QStringLiteral("store"), key, inFile});
    ASSERT_TRUE(peer.waitForStarted(10000));
    // The peer prints its line after storing, so waiting for output orders the two processes. It
    // then stays attached, which keeps the segment alive until this side connects.
    ASSERT_TRUE(peer.waitForReadyRead(30000))
        << "peer ended with " << peer.exitCode() << ": " << peer.readAllStandardError().constData();
    ASSERT_EQ(peer.readLine().trimmed(), QByteArray("stored"));
    {
        // The inner block detaches this handler before the peer is told to finish.
        TNDynLutShmHandler handler(key);
        auto back = patterned(0);
        ASSERT_TRUE(handler.retrieve(back.get()));
        EXPECT_TRUE(sameBytes(*luts, *back));

        // And the other way round while both are attached.
        auto mine = patterned(99);
        ASSERT_TRUE(handler.store(mine.get()));
        const QString outFile = dir.path(QStringLiteral("out.bin"));
        // A second peer process attaches, writes what it read to a file and exits, while the first
        // one still waits.
        const auto r = testsupport::run(QStringLiteral(ORVU_TEST_SHM_PEER),
                                        {QStringLiteral("retrieve"), key, outFile});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(testsupport::readFile(outFile),
                  QByteArray(reinterpret_cast<const char*>(mine.get()), sizeof(TavoAllLutsContainer)));
    }
    // End of input ends the peer's read loop, and it then exits with code 0.
    peer.closeWriteChannel();
    ASSERT_TRUE(peer.waitForFinished(30000));
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST(ShmHandler, FailedLockFailsTheCopy)
{
    // The segment's lock is a System V semaphore named by a key file in the
    // temporary folder. Removing both after attaching makes every later lock fail.
    TempDir dir;
    const QString semaphoreDir = dir.path(QStringLiteral("ipc"));
    ASSERT_TRUE(QDir().mkpath(semaphoreDir));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // Must be set before the handler is built, since the key files are created in the temporary
    // folder when it attaches.
    qputenv("TMPDIR", semaphoreDir.toLocal8Bit());
    TNDynLutShmHandler handler(uniqueKey("lock"));
    auto luts = patterned(8);
    ASSERT_TRUE(handler.store(luts.get()));

    int removed = 0;
    for (const QString& name : QDir(semaphoreDir).entryList({QStringLiteral("qipc_systemsem_*")})) {
        // Rebuilds the semaphore's key from its key file, so the file must still exist at this
        // point.
        const key_t key = ::ftok(QFile::encodeName(semaphoreDir + QLatin1Char('/') + name).constData(), 'Q');
        // Without a create flag this finds an existing semaphore and cannot make a new one, so the
        // count of 1 shows that the right one was removed.
        const int id = ::semget(key, 1, 0);
        removed += id >= 0 && ::semctl(id, 0, IPC_RMID) == 0;
    }
    ASSERT_EQ(removed, 1);
    // The segment's key is made from its key file's inode, and the segment lives on. A second
    // name keeps that inode taken, so that no other process's new key file can get it, and
    // with it this segment, while the folder is gone.
    for (const QString& name : QDir(semaphoreDir).entryList({QStringLiteral("qipc_sharedmemory_*")})) {
        ASSERT_EQ(::link(QFile::encodeName(semaphoreDir + QLatin1Char('/') + name).constData(),
                         QFile::encodeName(dir.path(name)).constData()),
                  0);
    }
    ASSERT_TRUE(QDir(semaphoreDir).removeRecursively());

    auto back = patterned(1);
    const auto untouched = patterned(1);
    auto other = patterned(2);
    // The earlier store proved that the handler works, so these failures come from the lock and
    // not from a missing segment.
    EXPECT_FALSE(handler.store(other.get()));
    EXPECT_FALSE(handler.retrieve(back.get()));
    EXPECT_TRUE(sameBytes(*back, *untouched));

    ASSERT_TRUE(QDir().mkpath(semaphoreDir)); // lets the handler clean up after itself
    handler.cleanup();
    // A null value means the variable was not set, which differs from set but empty, so it is
    // removed instead of being set to an empty string.
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}
