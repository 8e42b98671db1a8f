// The library tree: slot paths, scans into the entry lists, unique user names and the
// library-control actions.
#include "library_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Built through JSON so that a field left out stays unset, as in a client's request. A null
// library leaves the field out. For data, null and empty differ: the default leaves it out, while
// "" sends an empty name.
OAILibraryControl control(const char* library, int entry, const char* action, const QString& data = {})
{
    QJsonObject object{{"entry", entry}, {"action", action}};
    if (library)
        object.insert("library", library);
    if (!data.isNull())
        object.insert("data", data);
    OAILibraryControl value;
    value.fromJsonObject(object);
    return value;
}

OAIStage stageUsing(int entry)
{
    OAIStage stage;
    stage.setLibraryEntry(entry);
    return stage;
}

// Starts each test with an open store on empty library folders; slots made later reach the entry
// lists through a scan.
class LibraryTreeTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        open();
    }
};

TEST_F(LibraryTreeTest, SlotPathsFollowTheTypeCodeAndTheMode)
{
    EXPECT_EQ(library().getLibFilePath("3d", 5, "", false), path("lib") + "/3d/05/");
    // The slot number has two digits, and an empty file name gives the folder with its trailing
    // slash.
    EXPECT_EQ(library().getLibFilePath("3d", 16, "a.cube", false), path("lib") + "/3d/16/a.cube");
    // Nothing else here makes this folder, so asking for a path in a slot creates it.
    EXPECT_TRUE(QFileInfo(path("lib/3d/16")).isDir());
    // No transform mode: no system-preset folder.
    OpenAPI::OAISystemConfig noMode;
    // Only the host name is given, which leaves the transform mode unset.
    noMode.fromJsonObject(QJsonObject{{"hostName", "unit"}});
    store().insert(noMode);
    EXPECT_EQ(library().getLibFilePath("sp", 1, "username", false), QString());
    setMode(OpenAPI::OAITransformMode::BBC);
    EXPECT_EQ(library().getLibFilePath("sp", 3, "", false), path("presets") + "/bbc/03/");
    EXPECT_EQ(library().getLibFilePath("op", 10, "", false), path("presets") + "/veliaPresets/10/");
    makeEntry("im", 7, "still.png", "png");
    // With the last argument true the slot folder is removed along with its content, though its
    // path is still returned.
    EXPECT_EQ(library().getLibFilePath("im", 7, "", true), path("lib") + "/im/07/");
    EXPECT_FALSE(QFileInfo::exists(path("lib/im/07")));
    // An unknown type code gives an empty path rather than a folder named after it.
    EXPECT_EQ(library().getLibFilePath("xx", 1, "a", false), QString());
}

TEST_F(LibraryTreeTest, ScansListWhatTheSlotFoldersHold)
{
    makeEntry("1d", 2, "curve.cube", "x");
    makeEntry("1d", 7, "other.cube", "x");
    // The slot's own side files must not be taken for the uploaded file.
    writeFile("lib/1d/07/info", "Cube File Type\n");
    writeFile("lib/1d/07/binary", "b");
    // Folders that are no slot: one name is not a number, and 00 lies below the first slot. Slot
    // 09 is a slot, but a user name alone does not fill it.
    writeFile("lib/1d/notes/a.cube", "x");
    writeFile("lib/1d/00/a.cube", "x");
    writeFile("lib/1d/09/username", "only a name");
    // The AMF is recognised whatever the case of its suffix, and the CLF beside it is not listed
    // in its place.
    makeEntry("amf", 3, "Show.AMF", "<amf/>");
    writeFile("lib/amf/03/look.clf", "clf");
    // A CLF without an AMF leaves the slot empty.
    writeFile("lib/amf/04/look.clf", "clf");
    library().scanLibraries();
    const QString expected = QStringLiteral(
        "[{},{\"fileName\":\"curve.cube\",\"userName\":\"curve\"},{},{},{},{},"
        "{\"fileName\":\"other.cube\",\"userName\":\"other\"},{},{},{},{},{},{},{},{},{}]");
    EXPECT_EQ(listJson("1dLutLibrary"), expected);
    const QList<OAILibraryEntry> amf = store().getLibraryFromConfig("amfLibrary");
    ASSERT_EQ(amf.size(), 16);
    EXPECT_EQ(amf[2].getFileName(), "Show.AMF");
    EXPECT_FALSE(amf[3].is_user_name_Set());
    // A slot numbered beyond the library grows the list to reach it.
    makeEntry("1d", 21, "far.cube", "x");
    // The 1D list grows from 16 entries to 21 for this slot.
    library().scanLibraryOfType("1d");
    EXPECT_EQ(store().getLibraryFromConfig("1dLutLibrary").size(), 21);
    EXPECT_EQ(store().getLibraryFromConfig("systemPresetLibrary").size(), 10);
}

// A slot whose stored file is gone but whose table is there (the table a stage on it applies)
// is listed by its user name, with no file name, and the status messages say once which slot
// lost its file; a table of another size is no table, and the slot is empty.
TEST_F(LibraryTreeTest, AnEntryThatLostItsFileButKeepsItsTableIsListed)
{
    // 215622 bytes is a full 33-point table of three 16-bit channels; the curve has the size a 1D
    // slot is expected to accept as a table.
    const QByteArray cube(215622, '\x01');
    const QByteArray curve(24576, '\x02');
    writeFile("lib/3d/04/username", "Sunset");
    writeFile("lib/3d/04/info", "Cube File Type\n3D Lut size 33\n");
    writeFile("lib/3d/04/binary", cube);
    writeFile("lib/3d/05/username", "Short");
    // Cut to 1000 bytes, it no longer counts as a table, so the user name beside it does not get
    // the slot listed.
    writeFile("lib/3d/05/binary", cube.left(1000));
    // There is no username file here, yet the entry must still come out with a user name set.
    writeFile("lib/1d/02/binary", curve);
    writeFile("lib/mx/03/username", "Mix");
    // Counts the status messages naming a slot's folder. The slash after the path keeps one slot
    // from matching another whose path merely begins the same way.
    auto toldOf = [&](const char* slot) {
        int n = 0;
        for (const QString& m : store().systemStatus().getUpdateMsg())
            n += m.contains(QStringLiteral("missing from %1/").arg(path(QString::fromLatin1(slot))));
        return n;
    };
    // The second pass finds the same state as the first, so the counts of 1 show that a repeated
    // scan adds no second message.
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        library().scanLibraries();
        const QList<OAILibraryEntry> lut3d = store().getLibraryFromConfig("3dLutLibrary");
        ASSERT_EQ(lut3d.size(), 16);
        EXPECT_EQ(QJsonDocument(lut3d[3].asJsonObject()).toJson(QJsonDocument::Compact), "{\"userName\":\"Sunset\"}");
        EXPECT_FALSE(lut3d[4].isSet());
        const QList<OAILibraryEntry> lut1d = store().getLibraryFromConfig("1dLutLibrary");
        EXPECT_TRUE(lut1d[1].is_user_name_Set());
        EXPECT_FALSE(lut1d[1].is_file_name_Set());
        EXPECT_FALSE(store().getLibraryFromConfig("matrixLibrary")[2].isSet());
        EXPECT_EQ(toldOf("lib/3d/04"), 1);
        EXPECT_EQ(toldOf("lib/1d/02"), 1);
        EXPECT_EQ(toldOf("lib/3d/05"), 0);
    }
    ASSERT_EQ(store().systemStatus().getUpdateMsg().size(), 2);
    // With the time it was added.
    EXPECT_TRUE(store().systemStatus().getUpdateMsg().first().startsWith(
        QStringLiteral("3D LUT library entry 4 \"Sunset\": its uploaded file is missing from %1/; the entry "
                       "keeps the table made from it, which a stage on the entry applies (")
            .arg(path("lib/3d/04"))));
    // Mended, then lost again: told again.
    makeEntry("3d", 4, "Sunset.cube", "x");
    // This scan has to see the file in place; it is what makes the next loss count as a new one.
    library().scanLibraryOfType("3d");
    EXPECT_EQ(store().getLibraryFromConfig("3dLutLibrary")[3].getFileName(), "Sunset.cube");
    // Only the stored file goes. The table written at the start is still there, so the slot is
    // back to having a table without its file.
    ASSERT_TRUE(QFile::remove(path("lib/3d/04/Sunset.cube")));
    library().scanLibraryOfType("3d");
    EXPECT_EQ(toldOf("lib/3d/04"), 2);
    // The 1D slot was told of once and stays at one message, as only the 3D library was scanned
    // again.
    EXPECT_EQ(toldOf("lib/1d/02"), 1);
}

// No scan follows the making of the slots, so the names in use have to be found in the slot
// folders.
TEST_F(LibraryTreeTest, UserNamesAreNumberedAgainstTheOtherSlots)
{
    makeEntry("3d", 1, "Sunset.cube", "a");
    makeEntry("3d", 2, "Sunset (2).cube", "b");
    // "Sunset" and "Sunset (2)" are taken by slots 1 and 2, so slot 3 gets the next free number.
    EXPECT_EQ(library().getUniqueUserName("3d", 3, "Sunset"), "Sunset (3)");
    // A slot's own name does not count against it; otherwise saving to the same slot again would
    // renumber it.
    EXPECT_EQ(library().getUniqueUserName("3d", 1, "Sunset"), "Sunset");
    EXPECT_EQ(library().getUniqueUserName("3d", 3, "Dawn"), "Dawn");
    // Names are compared within one library only.
    EXPECT_EQ(library().getUniqueUserName("sp", 3, "Sunset"), "Sunset");
}

TEST_F(LibraryTreeTest, DeleteClearsTheSlotAndTheStagesThatUseIt)
{
    makeEntry("1d", 3, "curve.cube", "x");
    makeEntry("im", 2, "still.png", "x");
    library().scanLibraries();
    OAIPipelineStages stages;
    // Stage 1 uses another slot and must keep it; stages 2 and 4 both use the slot being deleted,
    // so clearing just the first match would fail.
    stages.setLut1d1(stageUsing(5));
    stages.setLut1d2(stageUsing(3));
    stages.setLut1d4(stageUsing(3));
    store().setStages(stages);
    OAIFrameStore frameStore;
    // The frame store uses image 4 while image 2 is deleted below, so its entry must survive.
    frameStore.setLibraryEntry(4);
    store().setFrameStore(frameStore);

    EXPECT_TRUE(library().setLibraryControl(control("1D LUT", 3, "DeleteEntry")));
    EXPECT_FALSE(QFileInfo::exists(path("lib/1d/03")));
    EXPECT_EQ(store().getStages().getLut1d1().getLibraryEntry(), 5);
    // Entry 0 means that the stage uses no library entry, as slots count from 1.
    EXPECT_EQ(store().getStages().getLut1d2().getLibraryEntry(), 0);
    EXPECT_EQ(store().getStages().getLut1d4().getLibraryEntry(), 0);
    EXPECT_FALSE(store().getLibraryEntry("1d", 2).is_user_name_Set());

    EXPECT_TRUE(library().setLibraryControl(control("Image", 2, "DeleteEntry")));
    EXPECT_EQ(store().getFrameStore().getLibraryEntry(), 4);
    EXPECT_EQ(store().getLibraryControl().getAction().asJson(), "DeleteEntry");

    // Storing and recalling work on presets only: elsewhere the action is refused and its
    // text replaces the message of an earlier failure.
    for (const char* action : {"RecallEntry", "StoreEntry"}) {
        SCOPED_TRACE(action);
        EXPECT_FALSE(library().setLibraryControl(control("Image", 99, "DeleteEntry")));
        EXPECT_FALSE(library().setLibraryControl(control("1D LUT", 1, action, "Show")));
        EXPECT_EQ(store().getLibraryControl().getErrorMsg(),
                  QStringLiteral("%1 works on the preset libraries only, not on 1D LUT").arg(action));
        EXPECT_EQ(store().getLibraryControl().getAction().asJson(), action);
    }
}

TEST_F(LibraryTreeTest, RenameKeepsTheSuffixAndRefusesBadNamesAndSlots)
{
    makeEntry("3d", 4, "Day.cube", "day");
    makeEntry("3d", 5, "Other.cube", "other");
    library().scanLibraries();
    EXPECT_TRUE(library().setLibraryControl(control("3D LUT", 4, "SetUserName", "Night")));
    // Renaming moves the stored file too: the new name takes over the old suffix, and the content
    // stays the same.
    EXPECT_EQ(readFile("lib/3d/04/Night.cube"), "day");
    EXPECT_EQ(readFile("lib/3d/04/username"), "Night");
    EXPECT_EQ(store().getLibraryEntry("3d", 3).getFileName(), "Night.cube");
    // The folder part of the name is dropped, leaving "Night". Slot 4 took that name just above,
    // so slot 5 becomes "Night (2)" and nothing leaves the slot folder.
    EXPECT_TRUE(library().setLibraryControl(control("3D LUT", 5, "SetUserName", "../../Night")));
    EXPECT_EQ(readFile("lib/3d/05/username"), "Night (2)");
    EXPECT_TRUE(QFileInfo::exists(path("lib/3d/05/Night (2).cube")));

    struct Case
    {
        OAILibraryControl control;
        const char* reason;
    };
    // The first three names are refused in a filled slot: "a/.." ends in a folder reference,
    // "binary" is the name of the slot's table file, and the third is empty. Slots 17 and 0 lie
    // just outside 1 to 16, and slot 9 is in range but holds nothing.
    const Case cases[] = {
        {control("3D LUT", 4, "SetUserName", "a/.."), "Invalid name"},
        {control("3D LUT", 4, "SetUserName", "binary"), "Invalid name"},
        {control("3D LUT", 4, "SetUserName", ""), "Invalid name"},
        {control("3D LUT", 17, "SetUserName", "x"), "outside the 3D LUT library"},
        {control("3D LUT", 0, "DeleteEntry"), "outside the 3D LUT library"},
        {control("3D LUT", 9, "SetUserName", "x"), "is empty"},
        {control(nullptr, 4, "DeleteEntry"), "No library given"},
    };
    // Taken once before the loop, so each refusal is held against the same state, file contents
    // included.
    const QMap<QString, QByteArray> before = snapshot("lib");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_FALSE(library().setLibraryControl(c.control));
        EXPECT_TRUE(store().getLibraryControl().getErrorMsg().contains(c.reason))
            << store().getLibraryControl().getErrorMsg().toStdString();
        EXPECT_EQ(snapshot("lib"), before);
    }
}

// A work folder is locked while it is in use, so that another daemon's start-up sweep leaves it
// whatever it makes of the process id in its name; it goes with its owner.
TEST_F(LibraryTreeTest, AWorkFolderIsLockedUntilItGoes)
{
    std::unique_ptr<WorkFolder> work = library().makeWorkDir(QStringLiteral("upload"));
    ASSERT_TRUE(work);
    // Copied now, because the path is needed after the owner is gone.
    const QString folder = work->path();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(
        QStringLiteral("portad-%1-upload-").arg(QCoreApplication::applicationPid())));
    // A flock lock belongs to one opening of the folder, so this second opening conflicts with the
    // first even within the same process and stands in for another daemon.
    const int other = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the call fail at once instead of waiting for a lock that this same thread is
    // holding.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    // Destroying the owner removes the folder, even though the descriptor opened here still refers
    // to it.
    work.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
    ::close(other);
}

TEST_F(LibraryTreeTest, RescanAndLoadPresetRange)
{
    makeEntry("ol", 1, "logo.png", "x");
    // A rescan covers every library and needs none named, unlike DeleteEntry, which is refused
    // without one.
    EXPECT_TRUE(library().setLibraryControl(control(nullptr, 0, "Rescan")));
    EXPECT_EQ(store().getLibraryEntry("ol", 0).getFileName(), "logo.png");
    // The nearest numbers outside the ten presets, one on each side.
    for (int index : {0, 11}) {
        QString error;
        EXPECT_FALSE(library().loadPreset(index, error));
        EXPECT_EQ(error, QStringLiteral("LibraryHandler::loadPreset() Error loading preset number: %1, "
                                        "preset library only has 10 entries")
                             .arg(index));
    }
}

} // namespace

namespace {

// Without library and preset folders nothing is made below the file-system root.
class UnsetFoldersTest : public LibraryTest
{
protected:
    // open() calls this virtual method when it builds the store, so blanking two entries of the
    // base map is enough; the other folders stay in the temporary tree.
    QMap<QString, QVariant> options() const override
    {
        QMap<QString, QVariant> o = LibraryTest::options();
        o["libDir"] = "";
        o["presetDir"] = "";
        return o;
    }
};

TEST_F(UnsetFoldersTest, NoSlotPathsAndNoSaves)
{
    open();
    for (const char* code : {"1d", "sp", "op"})
        EXPECT_EQ(library().getLibFilePath(code, 1, "username", false), QString()) << code;
    // Saving reports failure when it has nowhere to write, while the load below counts having
    // nothing to load as success.
    EXPECT_FALSE(library().saveDynamicLuts());
    QString error;
    EXPECT_TRUE(library().loadDynamicLutsWhenNoPreset(error));
    // The entry list still has its 16 slots, so code that indexes it keeps working without a
    // folder.
    EXPECT_EQ(store().getLibraryFromConfig("3dLutLibrary").size(), 16);
    // A folder name joined to an unset base path would land directly below the root, which is
    // where these two checks look.
    EXPECT_FALSE(QFileInfo::exists("/noPresets"));
    EXPECT_FALSE(QFileInfo::exists("/veliaPresets"));
}

} // namespace
