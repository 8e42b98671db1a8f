// System presets made, read back with Python's tarfile, recalled into a changed library, and
// refused when hostile; Velia presets; the "LALL" hand-over to a websocket server standing in
// for lumod.
#include "colour_files.h"
#include "library_fixture.h"

#include "shm_handler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace {

// Lists an archive as "name type size" lines, members' bytes as hex for small files.
const char* const kListArchive = R"PY(
import sys, tarfile
with tarfile.open(sys.argv[1], 'r:') as t:
    for m in t.getmembers():
        kind = 'd' if m.isdir() else ('f' if m.isfile() else 'o')
        data = t.extractfile(m).read() if m.isfile() else b''
        print(m.name, kind, m.size, data.hex() if m.size <= 64 else '')
)PY";

// Writes a hostile archive: argv[1] the path, argv[2] the variant.
const char* const kHostileArchive = R"PY(
import io, sys, tarfile
path, variant = sys.argv[1], sys.argv[2]
def add(t, name, data=b'', kind=tarfile.REGTYPE, link=''):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    t.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)
good = {'./orvuPresetChecksum': b'ORVU-PRESET-V0001', './pipelineMode': b'LUT',
        './config.json': b'{"v2": {"pipelineStages": {}}}'}
with tarfile.open(path, 'w', format=tarfile.PAX_FORMAT if variant in ('pax', 'longname') else tarfile.USTAR_FORMAT) as t:
    members = dict(good)
    if variant == 'nomarker': del members['./orvuPresetChecksum']
    if variant == 'markerlineend': members['./orvuPresetChecksum'] += b'\n'
    if variant == 'bbc': members['./pipelineMode'] = b'BBC'
    if variant == 'badconfig': members['./config.json'] = b'not json'
    for name, data in members.items():
        add(t, name, data)
    if variant == 'dotdot': add(t, './stage1/../../evil', b'x')
    if variant == 'absolute': add(t, sys.argv[3], b'x')
    if variant == 'symlink': add(t, './stage1', kind=tarfile.SYMTYPE, link=sys.argv[3])
    if variant == 'hardlink': add(t, './stage1', kind=tarfile.LNKTYPE, link='./config.json')
    if variant == 'pax': add(t, './stage1/' + 'n' * 150 + '.cube', b'long name')
    if variant == 'deep':
        # Folder chains hundreds of levels deep: small to send, slow to unpack and remove.
        for chain in range(4):
            name = './c%d' % chain
            for level in range(400):
                name += '/d'
                add(t, name + '/', kind=tarfile.DIRTYPE)
    if variant == 'shallow': add(t, './stage1/sub/deeper/x.cube', b'x')
    if variant == 'toodeep': add(t, './stage1/sub/deeper/deepest/x.cube', b'x')
    if variant == 'longname': add(t, './stage1/' + 'n' * 300 + '/' + 'm' * 250, b'x')
    if variant == 'many':
        for i in range(300): add(t, './stage1/f%d' % i, b'x')
if variant == 'truncated':
    data = open(path, 'rb').read()
    open(path, 'wb').write(data[:700])
)PY";

// A websocket server standing in for lumod: collects the binary messages it receives.
class LumodStandIn
{
public:
    // The server speaks plain, unencrypted websocket. The lambdas below capture this, so an
    // instance must stay at one address, which is why the fixture holds it by pointer.
    LumodStandIn() : m_server("lumod stand-in", QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The
        // address is known only from here on and has to be read through url().
        m_server.listen(QHostAddress::LocalHost, 0);
        // A client is recorded and its message handler connected in one step, before control
        // returns to the event loop, so a message that follows the connection directly is not
        // missed.
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            QWebSocket* socket = m_server.nextPendingConnection();
            m_clients.append(socket);
            QObject::connect(socket, &QWebSocket::binaryMessageReceived,
                             [this](const QByteArray& message) { messages.append(message); });
        });
    }
    // A pending connection is a child of its server. The sockets are deleted here, while m_server
    // still exists, which takes them off its child list, so they are not deleted a second time.
    ~LumodStandIn() { qDeleteAll(m_clients); }
    QUrl url() const { return m_server.serverUrl(); }
    // The list only grows, so this means that a client has connected at some time, not that one is
    // connected now. For the present state the tests ask presets().isWebSocketConnected().
    bool connected() const { return !m_clients.isEmpty(); }
    void close()
    {
        for (QWebSocket* socket : m_clients)
            socket->close();
    }

    // Messages in order of arrival. Tests clear the list just before the action they examine, so
    // that the counts they check belong to that action alone. Text messages are not recorded.
    QList<QByteArray> messages;

private:
    QWebSocketServer m_server;
    QList<QWebSocket*> m_clients;
};

// Runs the event loop until the condition holds or the time is up.
template <typename Condition>
bool waitFor(Condition condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The events handled here are what moves the condition on: sockets, timers and queued calls
    // run in this thread. A plain sleep would block them and the condition would never come true.
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is evaluated once more, so one that came true in the last round of events
    // still counts although the time is up.
    return condition();
}

// Runs the event loop for the whole time, for tests that must show that something does not happen.
// The condition can't hold, so the wait ends by the clock alone.
void spin(int ms)
{
    waitFor([] { return false; }, ms);
}

// Makes a container image with recognisable bytes. Seed 3 gives 3, 10, 17 and so on, modulo 256.
// Two different seeds differ at each position, so content left over from another step can't pass
// for the expected one.
QByteArray patternContainer(char seed)
{
    // The size comes from the shared memory struct itself. The tests also state it as a plain
    // number, 314168, so a change of the struct's layout shows up there.
    QByteArray bytes(static_cast<int>(sizeof(TavoAllLutsContainer)), '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

// Builds the request that setLibraryControl takes. Entries count from 1 here, while
// getLibraryEntry counts from 0: a preset stored at entry 3 is read back at index 2. The data
// carries the preset's name for storing and recalling, and stays empty for a deletion.
OAILibraryControl presetControl(const char* library, int entry, const char* action, const QString& data = {})
{
    OAILibraryControl value;
    value.fromJsonObject(QJsonObject{{"library", library}, {"entry", entry}, {"action", action}, {"data", data}});
    return value;
}

// A stage both enabled and pointing at a library entry, numbered from 1 like the slot folders.
OAIStage enabledStageUsing(int entry)
{
    OAIStage stage;
    stage.setLibraryEntry(entry);
    stage.setEnabled(true);
    return stage;
}

class PresetTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_lumod = std::make_unique<LumodStandIn>();
        m_webSocketUrl = m_lumod->url();
        open();
        // Both ends are awaited, since the server may see the connection before the client does,
        // or the other way round. A send without a connection is not queued, so a test that began
        // earlier could lose its message. A failed assertion here keeps the test body from
        // running.
        ASSERT_TRUE(waitFor([this] { return m_lumod->connected() && presets().isWebSocketConnected(); }, 30000));
        // The mode decides the preset folder, "presets/lut", and which presets are accepted: the
        // one marked BBC in the hostile set is refused because of this line.
        setMode(OpenAPI::OAITransformMode::LUT);
    }
    void TearDown() override
    {
        // The base class goes first, so the server is still there while the library side is taken
        // down.
        LibraryTest::TearDown();
        m_lumod.reset();
    }

    // A LUT-mode configuration that uses 1D entry 3 twice, 3D entry 4 and image entry 2.
    void makeLutSetup()
    {
        makeEntry("1d", 3, "curve.cube", colourfiles::cube1d(64));
        makeEntry("3d", 4, "grade.cube", colourfiles::cube3d(5));
        // The size is that of a real 3D table: 33 x 33 x 33 points, 3 channels, 2 bytes each,
        // 215622 bytes. The content is filler, as the preset tests look only at whether the file
        // is carried along.
        writeFile("lib/3d/04/binary", QByteArray(215622, 'b'));
        makeEntry("im", 2, "still.png", "png bytes");
        // The files were put on disk directly, so the library has to scan the folders before
        // stages and presets can refer to them.
        library().scanLibraries();
        OAIPipelineStages stages;
        stages.setLut1d1(enabledStageUsing(3));
        stages.setLut1d2(enabledStageUsing(3));
        stages.setLut3d1(enabledStageUsing(4));
        store().setStages(stages);
        OAIFrameStore frameStore;
        frameStore.setLibraryEntry(2);
        store().setFrameStore(frameStore);
        OAIOverlay overlay;
        // Slot 6 has no files on purpose: it shows how a preset stores a reference to an empty
        // slot.
        overlay.setLibraryEntry(6);
        store().setOverlay(overlay);
    }

    // Maps each member's name to its kind, size and hex content, at positions 0, 1 and 2. The line
    // "./pipelineMode f 3 4c5554" gives "f", "3", "4c5554". Lines are split at spaces, so a member
    // name with a space in it would shift the fields.
    QMap<QString, QStringList> archiveMembers(const QString& archive)
    {
        QMap<QString, QStringList> members;
        for (const QByteArray& line : python(kListArchive, {archive}).split('\n')) {
            const QStringList fields = QString::fromUtf8(line).split(' ');
            // The output's last line end leaves an empty piece with one field, which is dropped
            // here. Folders and files above 64 bytes do get through: their hex field is there but
            // empty.
            if (fields.size() >= 3)
                members.insert(fields[0], fields.mid(1));
        }
        return members;
    }

    std::unique_ptr<LumodStandIn> m_lumod;
};

TEST_F(PresetTest, StoredPresetIsATarArchiveOfTheModesConfiguration)
{
    makeLutSetup();
    TNDynLutShmHandler shm(m_shmKey);
    const QByteArray container = patternContainer(3);
    ASSERT_TRUE(shm.store(reinterpret_cast<const TavoAllLutsContainer*>(container.constData())));

    // The name carries a path on purpose. Only its last component may count: the archive is
    // expected as "Show.preset" inside slot 03, not one folder higher.
    ASSERT_TRUE(library().setLibraryControl(presetControl("systemPreset", 3, "StoreEntry", "../Show")));
    const QString archive = path("presets/lut/03/Show.preset");
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_EQ(readFile("presets/lut/03/username"), "Show");
    EXPECT_EQ(store().getLibraryEntry("sp", 2).getFileName(), "Show.preset");

    const QMap<QString, QStringList> members = archiveMembers(archive);
    // Position 2 is the content in hex, so the marker is compared byte for byte and a trailing
    // line end would fail.
    EXPECT_EQ(members.value("./orvuPresetChecksum").value(2), QByteArray("ORVU-PRESET-V0001").toHex());
    EXPECT_EQ(members.value("./pipelineMode").value(2), QByteArray("LUT").toHex());
    // At 314168 bytes the member is too large for the hex listing, so its size is checked instead.
    EXPECT_EQ(members.value("./dynamicLuts").value(1), "314168");
    // The first 1D stage goes to stage1, the second to stage3 and the first 3D stage to stage4.
    // Both 1D stages use entry 3, so its files are in the archive twice.
    for (const char* member : {"./stage1/curve.cube", "./stage1/username", "./stage3/curve.cube",
                               "./stage4/grade.cube", "./stage4/binary", "./store/still.png", "./config.json"})
        EXPECT_EQ(members.value(member).value(0), "f") << member;
    // No library entry was set for this stage. That is different from the overlay, which names an
    // entry without files and so does get a folder.
    EXPECT_FALSE(members.contains("./stage2"));
    // The overlay points at an empty slot: an empty entry folder.
    EXPECT_EQ(members.value("./overlay").value(0), "d");
    for (const QString& name : members.keys())
        EXPECT_FALSE(name.startsWith("./overlay/")) << name.toStdString();
    // Python's tarfile drops the trailing slash of folder names, so the archive's root folder is
    // listed as a single dot.
    EXPECT_EQ(members.value(".").value(0), "d");
    // The configuration member is the primary file as it stands, pipeline included.
    EXPECT_EQ(members.value("./config.json").value(1).toLongLong(),
              QFileInfo(path("config/primaryConfig.json")).size());
    // The archive is put together with temporary files, and none of them may stay behind.
    EXPECT_TRUE(snapshot("work").isEmpty());
}

TEST_F(PresetTest, RecallFitsTheEntriesIntoTheLibraryAndSendsTheDynamicLuts)
{
    makeLutSetup();
    TNDynLutShmHandler shm(m_shmKey);
    const QByteArray container = patternContainer(5);
    ASSERT_TRUE(shm.store(reinterpret_cast<const TavoAllLutsContainer*>(container.constData())));
    ASSERT_TRUE(library().setLibraryControl(presetControl("systemPreset", 1, "StoreEntry", "Show")));

    // The library changes: the 3D entry goes, another "curve" takes the 1D slot.
    ASSERT_TRUE(library().setLibraryControl(presetControl("3D LUT", 4, "DeleteEntry")));
    ASSERT_TRUE(library().setLibraryControl(presetControl("1D LUT", 3, "DeleteEntry")));
    // The same file name with 16 points instead of 64. A recall that matched by name alone would
    // reuse this entry and change the picture.
    makeEntry("1d", 3, "curve.cube", colourfiles::cube1d(16));
    // Occupies the first 3D slot, so the recalled "grade" has to go to slot 2 and not back to its
    // old slot 4, which is free as well.
    makeEntry("3d", 1, "busy.cube", colourfiles::cube3d(3));
    library().scanLibraries();
    OAIPipelineStages other;
    // The stages now point at entry 9, which the preset does not use, so the numbers checked after
    // the recall can't be left over from before.
    other.setLut1d1(enabledStageUsing(9));
    store().setStages(other);
    store().save();
    // Drops what has arrived so far. Without this the check for exactly one message would also
    // count earlier ones.
    m_lumod->messages.clear();

    ASSERT_TRUE(library().setLibraryControl(presetControl("systemPreset", 1, "RecallEntry", "Show")))
        << store().getLibraryControl().getErrorMsg().toStdString();
    const OAIPipelineStages stages = store().getStages();
    // "curve" clashes with different content: stored as "curve (2)" in the first free slot.
    EXPECT_EQ(stages.getLut1d1().getLibraryEntry(), 1);
    // Both stages bring their own copy of the curve, yet they end up at the same entry: the second
    // copy is found to be in the library already.
    EXPECT_EQ(stages.getLut1d2().getLibraryEntry(), 1);
    EXPECT_EQ(readFile("lib/1d/01/username"), "curve (2)");
    EXPECT_EQ(readFile("lib/1d/01/curve (2).cube"), colourfiles::cube1d(64));
    // The entry that caused the clash keeps its content, so stages set up with it since then are
    // not affected.
    EXPECT_EQ(readFile("lib/1d/03/curve.cube"), colourfiles::cube1d(16));
    // "grade" is gone: it takes the first free 3D slot.
    EXPECT_EQ(stages.getLut3d1().getLibraryEntry(), 2);
    EXPECT_EQ(readFile("lib/3d/02/grade.cube"), colourfiles::cube3d(5));
    // The image is still there with the same content: reused.
    EXPECT_EQ(store().getFrameStore().getLibraryEntry(), 2);
    // Slot 1 is the first free image slot, where a needless second copy would have gone.
    EXPECT_FALSE(QFileInfo::exists(path("lib/im/01")));
    // The lists were rebuilt from the folders.
    EXPECT_EQ(store().getLibraryEntry("1d", 0).getUserName(), "curve (2)");

    ASSERT_TRUE(waitFor([this] { return !m_lumod->messages.isEmpty(); }, 30000));
    ASSERT_EQ(m_lumod->messages.size(), 1);
    // Four bytes of "LALL" in front of the 314168 bytes of the container.
    EXPECT_EQ(m_lumod->messages[0].size(), 314172);
    EXPECT_EQ(m_lumod->messages[0].left(4), "LALL");
    EXPECT_EQ(m_lumod->messages[0].mid(4), container);
    EXPECT_TRUE(snapshot("work").isEmpty());
}

TEST_F(PresetTest, RecallIntoAFullLibraryChangesNothing)
{
    makeLutSetup();
    ASSERT_TRUE(library().setLibraryControl(presetControl("systemPreset", 2, "StoreEntry", "Show")));
    // With the curve still in the library the recall would reuse it and need no free slot, so it
    // has to go before the slots are filled.
    ASSERT_TRUE(library().setLibraryControl(presetControl("1D LUT", 3, "DeleteEntry")));
    // Fills the 16 slots of the 1D library. The contents are no real LUTs and differ from the
    // preset's curve, so none of them can be reused.
    for (int slot = 1; slot <= 16; ++slot)
        makeEntry("1d", slot, QStringLiteral("fill%1.cube").arg(slot), "x");
    library().scanLibraries();
    const QMap<QString, QByteArray> before = snapshot("lib");
    const QByteArray primary = readFile("config/primaryConfig.json");
    // The name is given with its extension here and without it in the other tests. Both forms have
    // to find the file.
    EXPECT_FALSE(library().setLibraryControl(presetControl("systemPreset", 2, "RecallEntry", "Show.preset")));
    // Two stages need the curve, but the message asks for one slot: shared content is counted
    // once.
    EXPECT_EQ(store().getLibraryControl().getErrorMsg(), "Library is full. Remove 1 files from the 1D Lut Library");
    // The image and the 3D LUT would still have fitted. Comparing the whole library shows that a
    // refused recall does not leave part of a preset behind.
    EXPECT_EQ(snapshot("lib"), before);
    EXPECT_EQ(readFile("config/primaryConfig.json"), primary);
}

TEST_F(PresetTest, HostileArchivesAreRefusedAtUploadAndAtRecall)
{
    // The target of the absolute member name and of the symbolic link. It must not exist after any
    // refused case.
    const QString outside = path("outside-target");
    struct Case
    {
        const char* variant;
        const char* uploadReason;
    };
    // Levels are counted without the leading "./": stage1/sub/deeper/x.cube has 4 and passes, one
    // more folder makes 5. The long name has 9 + 300 + 1 + 250 = 560 bytes, above 512. The last
    // variant has 3 + 300 = 303 members, above 256. The truncated file ends after 700 bytes,
    // inside the first member's data block, which follows a header of 512.
    const Case cases[] = {
        {"good", nullptr},
        {"pax", nullptr},
        {"nomarker", "Unrecognized file. Unable to load this preset"},
        {"markerlineend", "Unrecognized file. Unable to load this preset"},
        {"bbc", "Switch to BBC mode to load this preset"},
        {"badconfig", "Unrecognized file. Unable to load this preset"},
        {"dotdot", "Internal problems validating preset"},
        {"absolute", "Internal problems validating preset"},
        {"symlink", "Internal problems validating preset"},
        {"hardlink", "Internal problems validating preset"},
        {"truncated", "Internal problems validating preset"},
        {"shallow", nullptr},
        {"deep", "Internal problems validating preset: member deeper than 4 levels: ./c0/d/d/d/d/"},
        {"toodeep", "Internal problems validating preset: member deeper than 4 levels: ./stage1/sub/deeper/deepest/x.cube"},
        {"longname", "Internal problems validating preset: member name longer than 512 bytes"},
        {"many", "Internal problems validating preset: more than 256 members"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        const QString archive = path(QStringLiteral("files/%1.preset").arg(c.variant));
        QDir().mkpath(path("files"));
        python(kHostileArchive, {archive, c.variant, outside});
        // Shows that the script really wrote the archive. Otherwise a refusal could come from a
        // missing file.
        ASSERT_TRUE(QFileInfo::exists(archive));
        const UploadResult result = upload({"-F", "kind=preset", "-F", "entry=4", "-F", "file=@" + archive});
        // Accepted variants show that the limits do not hit valid presets, such as one whose long
        // file name needs an extended header. They skip the recall part, which expects a refusal.
        if (!c.uploadReason) {
            EXPECT_EQ(result.status, 200) << result.answer.toStdString();
            continue;
        }
        EXPECT_EQ(result.status, 400);
        EXPECT_TRUE(result.answer.contains(c.uploadReason)) << result.answer.toStdString();
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(path("evil")));

        // Put in the slot behind the upload's back, the recall refuses it as well.
        const QByteArray primary = readFile("config/primaryConfig.json");
        // The slot is not cleared between the cases, so the recall has to name the variant it
        // means.
        writeFile(QStringLiteral("presets/lut/05/%1.preset").arg(c.variant), readFile(QStringLiteral("files/%1.preset").arg(c.variant)));
        EXPECT_FALSE(library().setLibraryControl(presetControl("systemPreset", 5, "RecallEntry", c.variant)));
        // Only the presence of a message is required, as the recall may word its refusal
        // differently from the upload.
        EXPECT_FALSE(store().getLibraryControl().getErrorMsg().isEmpty());
        EXPECT_EQ(readFile("config/primaryConfig.json"), primary);
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(path("evil")));
    }
    EXPECT_TRUE(snapshot("work").isEmpty());
}

TEST_F(PresetTest, VeliaPresetsAreSignedFilesInTheirSlots)
{
    // Entry 10 is the highest allowed one and is found at index 9. Entry 11 is tried at the end of
    // this test.
    EXPECT_TRUE(library().setLibraryControl(presetControl("veliaPreset", 10, "StoreEntry", "Warm")));
    const QString file = path("presets/veliaPresets/10/Warm.velia");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(readFile("presets/veliaPresets/10/username"), "Warm");
    EXPECT_EQ(store().getLibraryEntry("op", 9).getFileName(), "Warm.velia");
    EXPECT_TRUE(library().setLibraryControl(presetControl("veliaPreset", 10, "RecallEntry", "Warm")));

    writeFile("files/Warm.velia", readFile("presets/veliaPresets/10/Warm.velia"));
    EXPECT_EQ(upload({"-F", "kind=veliaPreset", "-F", "entry=2", "-F", "file=@" + path("files/Warm.velia")}).status, 200);
    QByteArray tampered = readFile("files/Warm.velia");
    // One setting edited by hand: its name gains a letter.
    tampered.insert(tampered.indexOf('"') + 1, 'x');
    // The letter goes right behind the first double quote, so the quoting stays balanced and the
    // file still looks like a preset. The signature stored with it no longer fits the text.
    writeFile("files/Tampered.velia", tampered);
    const UploadResult refused = upload({"-F", "kind=veliaPreset", "-F", "entry=3", "-F", "file=@" + path("files/Tampered.velia")});
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(refused.answer.contains("Unrecognized file. Unable to load this velia preset")) << refused.answer.toStdString();
    // The content is the valid, signed preset, so the extension is the only thing left to refuse.
    writeFile("files/warm.txt", readFile("files/Warm.velia"));
    const UploadResult wrongName = upload({"-F", "kind=veliaPreset", "-F", "entry=3", "-F", "file=@" + path("files/warm.txt")});
    EXPECT_TRUE(wrongName.answer.contains("Invalid file type, must be an .velia file"));

    // Written straight into the slot, past the upload's check. The recall has to verify the
    // signature itself.
    writeFile("presets/veliaPresets/04/Bad.velia", tampered);
    EXPECT_FALSE(library().setLibraryControl(presetControl("veliaPreset", 4, "RecallEntry", "Bad")));
    EXPECT_EQ(store().getLibraryControl().getErrorMsg(), "Internal problems reading velia preset file");
    // A missing file and one that can't be accepted give different messages, so a user can tell an
    // empty slot from a damaged preset.
    EXPECT_FALSE(library().setLibraryControl(presetControl("veliaPreset", 6, "RecallEntry", "Gone")));
    EXPECT_EQ(store().getLibraryControl().getErrorMsg(), "Internal problems recalling velia preset");
    EXPECT_FALSE(library().setLibraryControl(presetControl("veliaPreset", 11, "StoreEntry", "X")));
    EXPECT_EQ(store().getLibraryControl().getErrorMsg(), "Invalid preset number 11. Range is from 1 - 10");
}

TEST_F(PresetTest, SavedDynamicLutsGoToLumodAtStartUp)
{
    // The store's own start-up action (5 s after it was made, nothing saved yet: it sends
    // nothing) is over before the recalls below, so none of them is answered twice.
    ASSERT_TRUE(waitFor([this] { return msSinceOpen() > 5600; }, 60000));
    TNDynLutShmHandler shm(m_shmKey);
    const QByteArray container = patternContainer(9);
    ASSERT_TRUE(shm.store(reinterpret_cast<const TavoAllLutsContainer*>(container.constData())));
    // Copies the tables from shared memory into a file, which is what the recalls below read.
    ASSERT_TRUE(library().saveDynamicLuts());
    EXPECT_EQ(readFile("presets/noPresets/dynamicLuts"), container);

    struct Case
    {
        QByteArray file;
        QByteArray sent; // empty: nothing is sent
    };
    // 400000 bytes in total, of which the last 85832 are surplus and must not be sent.
    const QByteArray longer = patternContainer(1) + QByteArray(400000 - 314168, 'z');
    // The exact size is sent as it is, one byte less sends nothing, and a longer file is cut to
    // the container's size. The short file is still no error: the call returns true for it too.
    const Case cases[] = {
        {container, container},
        {container.left(314167), {}},
        {longer, longer.left(314168)},
    };
    for (const Case& c : cases) {
        writeFile("presets/noPresets/dynamicLuts", c.file);
        m_lumod->messages.clear();
        QString error;
        EXPECT_TRUE(library().loadDynamicLutsWhenNoPreset(error));
        // The send comes with a delay after the call, so an immediate check would find nothing
        // even if a message were on its way.
        if (c.sent.isEmpty()) {
            // A message sent after all would also come before the next case's.
            spin(1500);
            EXPECT_TRUE(m_lumod->messages.isEmpty());
            continue;
        }
        ASSERT_TRUE(waitFor([this] { return !m_lumod->messages.isEmpty(); }, 30000));
        ASSERT_EQ(m_lumod->messages.size(), 1);
        EXPECT_EQ(m_lumod->messages[0], "LALL" + c.sent);
    }
    // Two recalls within a second: two messages in order.
    writeFile("presets/noPresets/dynamicLuts", container);
    m_lumod->messages.clear();
    QString error;
    library().loadDynamicLutsWhenNoPreset(error);
    // The file is replaced before the event loop has run again. The first message must still hold
    // the old content, so each call has to read the file at once and not when its send is due.
    writeFile("presets/noPresets/dynamicLuts", longer);
    library().loadDynamicLutsWhenNoPreset(error);
    ASSERT_TRUE(waitFor([this] { return m_lumod->messages.size() == 2; }, 30000)) << m_lumod->messages.size();
    EXPECT_EQ(m_lumod->messages[0].mid(4), container);
    EXPECT_EQ(m_lumod->messages[1].mid(4), longer.left(314168));

    // lumod gone when the send is due: nothing is queued for a later connection.
    library().loadDynamicLutsWhenNoPreset(error);
    m_lumod.reset();
    ASSERT_TRUE(waitFor([this] { return !presets().isWebSocketConnected(); }, 30000));
    // Long enough for the delayed send to come due while there is no connection.
    spin(1500);
    m_lumod = std::make_unique<LumodStandIn>();
    EXPECT_TRUE(m_lumod->messages.isEmpty());
}

} // namespace
