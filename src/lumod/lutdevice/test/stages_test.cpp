// Pipeline stages: which nodes are set up again for which changes (counted in the board's LUT
// loads), the stage sources by entry number, and the overlay's pipeline text.
#include "lutfixture.h"

#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstring>

namespace {

QString withChange(const OpenAPI::OAIPipelineStages& s, const char* key, const QJsonValue& value)
{
    // Goes through the JSON form so that one top-level key can be set by name; a key already there
    // is replaced. The result is text, which stagesOf turns back into stages.
    QJsonObject o = QJsonDocument::fromJson(s.asJson().toUtf8()).object();
    o.insert(key, value);
    return QString::fromUtf8(QJsonDocument(o).toJson());
}

QString withStage(const OpenAPI::OAIPipelineStages& s, const char* stage, const char* key,
                  const QJsonValue& value)
{
    QJsonObject o = QJsonDocument::fromJson(s.asJson().toUtf8()).object();
    // toObject gives a copy, so the changed stage has to be inserted again below; without that the
    // change would be lost. The stage's other keys stay as they were.
    QJsonObject st = o.value(stage).toObject();
    st.insert(key, value);
    o.insert(stage, st);
    return QString::fromUtf8(QJsonDocument(o).toJson());
}

const int kIdentityEntries[7] = {0, 0, 0, 0, 0, 0, 0};

// The pipeline texts a device emits.
struct TextCapture {
    explicit TextCapture(TavoLutDevice* device)
    {
        // The lambda holds this object's address, so a capture must stay where it was made and
        // must live as long as the device can still emit.
        QObject::connect(device, &TavoLutDevice::setPipelineConfig,
                         [this](const OpenAPI::OAISDI&, const QString& text) { texts.append(text); });
    }
    QStringList texts;
};

} // namespace

// LUT loads serve as the measure: the board counts one for each table it is given, so an unchanged
// count shows that a node was left alone. A matrix adds nothing to these counts, hence the zeros
// for node 2.
TEST_F(LutBoard, ChangedStagesAreSetUpAgain)
{
    auto device = makeDevice(true);
    OpenAPI::OAIPipelineStages base = stagesWithEntries(kIdentityEntries);
    base = stagesOf(withChange(base, "inRange", "SMPTEFull"));
    const std::vector<uint32_t> start = allLoads();
    device->setStages(base);
    // The first stages after construction set every node up.
    EXPECT_EQ(allLoads(), (std::vector<uint32_t>{start[0] + 1, start[1] + 1, start[2] + 1,
                                                 start[3] + 1, start[4] + 1}));

    struct Row {
        const char* name;
        QString stages;
        std::vector<uint32_t> added; // 1D units 0-3, 3D
    };
    // An entry change touches one node: node 5 is the third 1D stage, so unit 2. A change of
    // range, colorimetry, transfer or filter loads the four 1D tables again but leaves the 3D
    // table, which gives {1, 1, 1, 1, 0}.
    const Row rows[] = {
        {"same stages again", base.asJson(), {0, 0, 0, 0, 0}},
        {"node 5 entry", withStage(base, "lut1d_3", "libraryEntry", 4001), {0, 0, 1, 0, 0}},
        {"node 4 entry", withStage(base, "lut3d_1", "enabled", false), {0, 0, 0, 0, 1}},
        {"node 2 only (no LUT)", withStage(base, "m3x3_2", "libraryEntry", 4002), {0, 0, 0, 0, 0}},
        {"input range", withChange(base, "inRange", "SMPTENarrow"), {1, 1, 1, 1, 0}},
        {"input colorimetry", withChange(base, "inColorimetry", "BT.2020"), {1, 1, 1, 1, 0}},
        {"output range", withChange(base, "outRange", "SMPTESDIFull"), {1, 1, 1, 1, 0}},
        {"transfer", withChange(base, "transferCharacteristic", "PQ"), {1, 1, 1, 1, 0}},
        {"converter filter", withChange(base, "cscFilter", "Light"), {1, 1, 1, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Returns to the base first, so the row before does not count here; the loads this causes
        // fall before the reading on the next line.
        device->setStages(base);
        const std::vector<uint32_t> before = allLoads();
        device->setStages(stagesOf(row.stages));
        std::vector<uint32_t> expected = before;
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] += row.added[i];
        EXPECT_EQ(allLoads(), expected);
    }
}

// The stages are kept and the pipeline text goes out once, but a stopped device loads nothing. The
// probe's set-up only counts unless realSetup is set, so start loads nothing either, and giving
// the same stages again finds no change.
TEST_F(LutBoard, StagesWhileStoppedAreOnlyKept)
{
    auto device = makeDevice();
    const int entries[7] = {4000, 4000, 4001, 0, 4002, 4003, 4004};
    const std::vector<uint32_t> before = allLoads();
    TextCapture capture(device.get());
    device->setStages(stagesWithEntries(entries));
    EXPECT_EQ(allLoads(), before);
    EXPECT_EQ(capture.texts.size(), 1);
    device->start();
    device->setStages(stagesWithEntries(entries));
    EXPECT_EQ(allLoads(), before);
}

// Entry 4001 squeezes 0..4095 into 256..3760 and entry 4000 does the reverse, so the pair shows
// that node 7 follows its entry rather than keeping a fixed ramp.
TEST_F(LutBoard, NodeSevenRangeRampFollowsTheConfiguration)
{
    auto device = makeDevice(true);
    int entries[7] = {0, 0, 0, 0, 0, 0, 4001};
    device->setStages(stagesWithEntries(entries));
    Tavo1DLUTContainer t = latched1D(3);
    EXPECT_EQ(t.lut[0].r, 256);
    EXPECT_EQ(t.lut[4095].g, 3760);
    EXPECT_EQ(t.lut[2048].b, 2008); // 2048 x 3504 / 4095 + 256 = 2008.4
    const uint32_t loadsBefore = loads(3);

    entries[6] = 4000;
    device->setStages(stagesWithEntries(entries));
    EXPECT_EQ(loads(3), loadsBefore + 1);
    t = latched1D(3);
    // (i - 256) x 4095 / 3504, truncated, clamped.
    const struct {
        // Input 2008 gives 1752 x 4095 / 3504 = 2047.5, cut to 2047, and 257 gives 1.17, cut to 1.
        // Input 255 would be negative and 4095 would give about 4486, so both are held at the ends
        // of the range.
        int in;
        short out;
    } ramp[] = {{0, 0}, {255, 0}, {256, 0}, {257, 1}, {2008, 2047}, {3760, 4095}, {4095, 4095}};
    for (const auto& p : ramp) {
        EXPECT_EQ(t.lut[p.in].r, p.out) << p.in;
        EXPECT_EQ(t.lut[p.in].g, p.out) << p.in;
        EXPECT_EQ(t.lut[p.in].b, p.out) << p.in;
    }
    // The device's own copy must equal what the card applies, since that copy is what goes to the
    // shared store.
    EXPECT_EQ(std::memcmp(&t, &device->luts.lut1D[3], sizeof(t)), 0);
}

// Entries count from 1 into the library lists and name the folder: entry 1 of the 1D list is read
// from library/1d/01. Numbers such as 5000 stand for fixed sources instead, here the camera-log
// decoder under the extra-data folder.
TEST_F(LutBoard, StageSourcesByEntry)
{
    auto device = makeDevice(true);
    device->setLutLibrary1D(libraryOf({"one.cube", "two.cube"}));
    device->setLutLibrary3D(libraryOf({"cube.cube"}));
    device->setLibraryMatrix(libraryOf({"m.orvumtx", "../x", "missing.orvumtx"}));
    const Tavo1DLUTContainer file1D = shifted1D(1, 2, 3);
    writeFile(libDir() + "/library/1d/01/binary", &file1D, sizeof(file1D));
    // One entry of six bytes short, so the size check refuses it.
    writeFile(libDir() + "/library/1d/02/binary", &file1D, sizeof(file1D) - 6);
    auto file3D = std::make_unique<Tavo3DLUTContainer>();
    // Red is the entry's own index, so a table loaded in the wrong order or shifted would not
    // compare equal; the last index, 35936, still fits 16 bits.
    for (int i = 0; i < kLut3DHardwareEntries; ++i)
        file3D->lut[i] = {static_cast<unsigned short>(i), 0, 65535};
    writeFile(libDir() + "/library/3d/01/binary", file3D.get(), sizeof(*file3D));
    writeText(libDir() + "/library/mx/01/m.orvumtx",
              "PRE_OFFSET\n16 32 64\nPOST_OFFSET\n1 2 3\n3X3_SIZE 3\n0.5 0.25 0\n0 1 0\n0.125 0 2\n");
    // "../x" taken from the entry's folder mx/02 would lead to this valid file, so the refusal
    // checked below must come from the name and not from a missing file.
    writeText(libDir() + "/library/mx/x", "PRE_OFFSET\n1 1 1\nPOST_OFFSET\n1 1 1\n3X3_SIZE 3\n2 0 0\n0 2 0\n0 0 2\n");
    // The camera-log decoder: a 1024-entry 1D cube of y = x / 2.
    std::string cube = "LUT_1D_SIZE 1024\n";
    for (int i = 0; i < 1024; ++i) {
        // Runs from 0 to 0.5, so 4096 entries of 12 bits should end near 4095 / 2 = 2047 and hold
        // about 1024 at index 2048.
        const double v = i / 1023.0 / 2.0;
        cube += std::to_string(v) + " " + std::to_string(v) + " " + std::to_string(v) + "\n";
    }
    writeText(extraDir() + "/extra/5000/WVO-to-LogC4_v1_1D_1024.cube", cube);

    int entries[7] = {1, 1, 0, 1, 5000, 0, 0};
    device->setStages(stagesWithEntries(entries));
    EXPECT_EQ(std::memcmp(&device->luts.lut1D[0], &file1D, sizeof(file1D)), 0);
    EXPECT_EQ(std::memcmp(latched3D().get(), file3D.get(), sizeof(*file3D)), 0);
    // Coefficients are kept with the output rows in the order green, blue, red and the inputs
    // within a row in the same order. Red from red is therefore 6 + 2 = 8, and blue from red 3 + 2
    // = 5.
    const TavoMatrixContainer& m = device->luts.matrix[0];
    EXPECT_EQ(m.preOffset[0], 16);
    EXPECT_EQ(m.preOffset[2], 64);
    EXPECT_EQ(m.postOffset[1], 2);
    EXPECT_EQ(m.coefficients[8], 0.5);   // red from red
    EXPECT_EQ(m.coefficients[6], 0.25);  // red from green
    EXPECT_EQ(m.coefficients[5], 0.125); // blue from red
    EXPECT_EQ(m.coefficients[4], 2.0);   // blue from blue
    const Tavo1DLUTContainer decoder = latched1D(2);
    EXPECT_EQ(decoder.lut[0].r, 0);
    EXPECT_NEAR(decoder.lut[4095].g, 2047, 1);
    EXPECT_NEAR(decoder.lut[2048].b, 1024, 1);

    // A wrongly sized table, a refused matrix name, an unreadable matrix and a missing 3D
    // folder leave their nodes as they were.
    clearLines();
    device->setLutLibrary3D(libraryOf({"cube.cube", "gone.cube"}));
    const auto before = std::make_unique<TavoAllLutsContainer>(device->luts);
    const std::vector<uint32_t> loadsBefore = allLoads();
    // Each changed node now points at a source that fails in its own way: node 1 at the short
    // table, node 2 at the refused name, node 4 at a folder that does not exist and node 6 at a
    // file never written.
    const int kept[7] = {2, 2, 0, 2, 5000, 3, 0};
    QStringList problems;
    QObject::connect(device.get(), &TavoLutDevice::stageSourceReport,
                     [&problems](const QString& message) { problems << message; });
    device->setStages(stagesWithEntries(kept));
    EXPECT_EQ(std::memcmp(&device->luts.lut1D[0], &before->lut1D[0], sizeof(Tavo1DLUTContainer)), 0);
    EXPECT_EQ(std::memcmp(&device->luts.matrix[0], &before->matrix[0], sizeof(TavoMatrixContainer)), 0);
    EXPECT_EQ(std::memcmp(&device->luts.lut3D, &before->lut3D, sizeof(Tavo3DLUTContainer)), 0);
    EXPECT_EQ(loads(0), loadsBefore[0]);
    EXPECT_EQ(loads(8), loadsBefore[4]);
    EXPECT_EQ(logged("file name refused"), 1);
    EXPECT_EQ(logged(" Directory Not Found  "), 1);
    // Node 6 (entry 3, missing file) kept the unity matrix the first stages gave it.
    EXPECT_EQ(device->luts.matrix[1].coefficients[0], 1.0);
    // Each says which stage, entry and file is not applied, in the log and to the status.
    const QString lib = QString::fromStdString(libDir());
    const QStringList expected = {
        "Pipeline stage lut1d_1: 1D LUT entry 2 \"two.cube\" is not applied: the file " + lib
            + "/library/1d/02/binary is not a table of 24576 bytes; the stage keeps the table it had",
        "Pipeline stage m3x3_2: matrix entry 2 \"../x\" is not applied: file name refused (it must name a file "
        "in the entry's folder); the stage keeps the table it had",
        "Pipeline stage lut3d_1: 3D LUT entry 2 \"gone.cube\" is not applied: the file " + lib
            + "/library/3d/02/binary is missing; the stage keeps the table it had",
        "Pipeline stage m3x3_3: matrix entry 3 \"missing.orvumtx\" is not applied: the file " + lib
            + "/library/mx/03/missing.orvumtx is missing; the stage keeps the table it had",
    };
    EXPECT_EQ(problems, expected);
    for (const QString& problem : expected)
        EXPECT_EQ(logged(problem), 1) << problem.toStdString();
    // Set up again for the same reason (a colour change sets the nodes up again): said once only.
    device->setStages(stagesOf(withChange(stagesWithEntries(kept), "cscFilter", "Light")));
    EXPECT_EQ(problems.size(), expected.size());
    // The 3D stage moved to an entry it can read: said to be applied, so that its newest line
    // is true.
    const int moved[7] = {2, 2, 0, 1, 5000, 3, 0};
    // Keeps the filter of the step before, so node 4's entry is the only difference and only its
    // line may follow.
    device->setStages(stagesOf(withChange(stagesWithEntries(moved), "cscFilter", "Light")));
    EXPECT_EQ(problems.mid(expected.size()),
              QStringList{"Pipeline stage lut3d_1: 3D LUT entry 1 \"cube.cube\" is applied"});

    // Past the list without a built-in meaning: identity 1D table, matrix unchanged.
    const int past[7] = {7, 7, 0, 9, 5000, 3, 0};
    // Entry 7 lies past the two 1D and three matrix entries, entry 9 past the two cubes. The 3D
    // node keeps its table too: the one from entry 1, loaded again in the step before with the
    // same bytes as the copy it is compared with.
    device->setStages(stagesWithEntries(past));
    EXPECT_EQ(device->luts.lut1D[0].lut[100].r, 100);
    EXPECT_EQ(std::memcmp(&device->luts.matrix[0], &before->matrix[0], sizeof(TavoMatrixContainer)), 0);
    EXPECT_EQ(std::memcmp(&device->luts.lut3D, &before->lut3D, sizeof(Tavo3DLUTContainer)), 0);
}

// Here the news comes through the library lists: a changed file name for an entry tells the device
// to load it again. The other way, by looking at the files themselves, is the next test's subject.
TEST_F(LutBoard, ANewFileInAnEntryInUseIsLoadedOnceByEachStageOnIt)
{
    auto device = makeDevice(true);
    TextCapture capture(device.get());
    device->setLutLibrary1D(libraryOf({"a.cube", "b.cube"}));
    device->setLutLibrary3D(libraryOf({"a.cube"}));
    device->setLibraryMatrix(libraryOf({"a.orvumtx"}));
    Tavo1DLUTContainer table1D = shifted1D(1, 2, 3);
    writeFile(libDir() + "/library/1d/01/binary", &table1D, sizeof(table1D));
    writeFile(libDir() + "/library/1d/02/binary", &table1D, sizeof(table1D));
    auto table3D = std::make_unique<Tavo3DLUTContainer>();
    writeFile(libDir() + "/library/3d/01/binary", table3D.get(), sizeof(*table3D));
    writeText(libDir() + "/library/mx/01/a.orvumtx", "3X3_SIZE 3\n1 0 0\n0 1 0\n0 0 1\n");
    writeText(libDir() + "/library/mx/01/b.orvumtx", "3X3_SIZE 3\n0.5 0 0\n0 1 0\n0 0 1\n");
    // Nodes 1 and 5 on 1D entry 1, node 7 on entry 2, node 2 on matrix entry 1, node 4 on
    // the cube.
    const int entries[7] = {1, 1, 0, 1, 1, 0, 2};
    device->setStages(stagesWithEntries(entries));

    // Each change of a library list, with the 1D units' (0-3) and the 3D unit's added loads.
    table1D = shifted1D(7, 8, 9);
    struct Row {
        const char* what;
        std::function<void()> change;
        std::vector<uint32_t> added;
        bool reloads; // a stage loaded again: the pipeline text follows
    };
    // Takes the list by value, so the device's own list is unchanged until the setter is called.
    // Only the user name differs, which must not cause a load.
    auto renamed = [](QList<OpenAPI::OAILibraryEntry> list) {
        list[0].setUserName(QStringLiteral("renamed"));
        return list;
    };
    // Rows build on each other: each starts from the lists and files the one before left. Entry 1
    // is used by nodes 1 and 5, so its new file adds a load on units 0 and 2, while node 7 on
    // entry 2 adds none. A matrix adds no LUT load and shows only in the pipeline text.
    const Row rows[] = {
        {"another 1D entry added", [&] { device->setLutLibrary1D(libraryOf({"a.cube", "b.cube", "c.cube"})); },
         {0, 0, 0, 0, 0}, false},
        {"1D entry renamed only", [&] { device->setLutLibrary1D(renamed(device->lut1DLibrary)); },
         {0, 0, 0, 0, 0}, false},
        {"new file in 1D entry 1",
         [&] {
             // The table is held by reference, so this writes the values it was given after the
             // stages were first set up.
             installFile(libDir() + "/library/1d/01/binary", &table1D, sizeof(table1D));
             device->setLutLibrary1D(libraryOf({"a2.cube", "b.cube", "c.cube"}));
         },
         {1, 0, 1, 0, 0}, true},
        {"new file in the cube's entry",
         [&] {
             // The cube's bytes are the same as before; the load follows from the new file and
             // name, not from a comparison of contents.
             installFile(libDir() + "/library/3d/01/binary", table3D.get(), sizeof(*table3D));
             device->setLutLibrary3D(libraryOf({"a2.cube"}));
         },
         {0, 0, 0, 0, 1}, true},
        {"new file in matrix entry 1", [&] { device->setLibraryMatrix(libraryOf({"b.orvumtx"})); },
         {0, 0, 0, 0, 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<uint32_t> before = allLoads();
        const int texts = capture.texts.size();
        row.change();
        std::vector<uint32_t> expected = before;
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] += row.added[i];
        EXPECT_EQ(allLoads(), expected);
        EXPECT_EQ(capture.texts.size(), texts + (row.reloads ? 1 : 0));
    }
    for (unsigned unit : {0u, 2u}) {
        const Tavo1DLUTContainer latched = latched1D(unit);
        EXPECT_EQ(std::memcmp(&latched, &table1D, sizeof(table1D)), 0) << unit;
    }
    EXPECT_EQ(device->luts.matrix[0].coefficients[8], 0.5);
    EXPECT_TRUE(capture.texts.last().contains("b.orvumtx"));

    // Stopped, a new file waits for the next set-up.
    device->stop();
    const std::vector<uint32_t> before = allLoads();
    device->setLutLibrary1D(libraryOf({"a3.cube", "b.cube"}));
    EXPECT_EQ(allLoads(), before);
}

// In the rows the lists stay as they are while files change below them; checkLibraryFiles has to
// notice this from the files and load each affected stage once.
TEST_F(LutBoard, AFileInstalledAnewUnderTheSameNameIsLoadedOnceByEachStageOnIt)
{
    auto device = makeDevice(true);
    TextCapture capture(device.get());
    auto install = [&](const std::string& path, const void* data, size_t bytes) { installFile(path, data, bytes); };
    auto installText = [&](const std::string& path, const std::string& text) {
        install(path, text.data(), text.size());
    };
    Tavo1DLUTContainer table1D = shifted1D(1, 2, 3);
    install(libDir() + "/library/1d/01/binary", &table1D, sizeof(table1D));
    install(libDir() + "/library/1d/02/binary", &table1D, sizeof(table1D));
    auto table3D = std::make_unique<Tavo3DLUTContainer>();
    install(libDir() + "/library/3d/01/binary", table3D.get(), sizeof(*table3D));
    installText(libDir() + "/library/mx/01/a.orvumtx", "3X3_SIZE 3\n1 0 0\n0 1 0\n0 0 1\n");
    device->setLutLibrary1D(libraryOf({"a.cube", "b.cube"}));
    device->setLutLibrary3D(libraryOf({"a.cube"}));
    device->setLibraryMatrix(libraryOf({"a.orvumtx"}));
    // Nodes 1 and 5 on 1D entry 1, node 7 on entry 2, node 2 on matrix entry 1, node 4 on
    // the cube.
    const int entries[7] = {1, 1, 0, 1, 1, 0, 2};
    device->setStages(stagesWithEntries(entries));

    table1D = shifted1D(7, 8, 9);
    // Marks one cube entry, so that the cube latched at the end can be told from the first one.
    table3D->lut[5].r = 1234;
    struct Row {
        const char* what;
        std::function<void()> change;
        std::vector<uint32_t> added; // the 1D units' (0-3) and the 3D unit's loads
        bool reloads;                // a stage loaded again: the pipeline text follows
    };
    // The rows run in order and depend on it: entry 2's file must go before it can come back, and
    // the cube be cut before it is mended. A file gone is no reload and sends no text. A cube cut
    // short is tried and refused, so the text follows though no load is counted.
    const Row rows[] = {
        {"nothing changed", [] {}, {0, 0, 0, 0, 0}, false},
        {"1D entry 1 installed anew",
         [&] { install(libDir() + "/library/1d/01/binary", &table1D, sizeof(table1D)); },
         {1, 0, 1, 0, 0}, true},
        {"the cube installed anew",
         [&] { install(libDir() + "/library/3d/01/binary", table3D.get(), sizeof(*table3D)); },
         {0, 0, 0, 0, 1}, true},
        {"the matrix installed anew",
         [&] { installText(libDir() + "/library/mx/01/a.orvumtx", "3X3_SIZE 3\n0.5 0 0\n0 1 0\n0 0 1\n"); },
         {0, 0, 0, 0, 0}, true},
        {"a file of an entry no stage uses",
         [&] { install(libDir() + "/library/1d/03/binary", &table1D, sizeof(table1D)); },
         {0, 0, 0, 0, 0}, false},
        {"entry 2's file gone: node 7 keeps its table",
         [&] { ASSERT_EQ(std::remove((libDir() + "/library/1d/02/binary").c_str()), 0); },
         {0, 0, 0, 0, 0}, false},
        {"entry 2's file back: node 7 applies it again",
         [&] { install(libDir() + "/library/1d/02/binary", &table1D, sizeof(table1D)); },
         {0, 0, 0, 1, 0}, true},
        {"the cube cut short: node 4 keeps its table",
         [&] { install(libDir() + "/library/3d/01/binary", table3D.get(), sizeof(*table3D) - 1000); },
         {0, 0, 0, 0, 0}, true},
        {"the cube mended",
         [&] { install(libDir() + "/library/3d/01/binary", table3D.get(), sizeof(*table3D)); },
         {0, 0, 0, 0, 1}, true},
    };
    QStringList problems;
    QObject::connect(device.get(), &TavoLutDevice::stageSourceReport,
                     [&problems](const QString& message) { problems << message; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<uint32_t> before = allLoads();
        const int texts = capture.texts.size();
        row.change();
        // Two passes: the change is taken on the first only.
        device->checkLibraryFiles();
        // The second pass must stay silent for the failing rows too: a refused file that was tried
        // afresh on each pass would send another pipeline text.
        device->checkLibraryFiles();
        std::vector<uint32_t> expected = before;
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] += row.added[i];
        EXPECT_EQ(allLoads(), expected);
        EXPECT_EQ(capture.texts.size(), texts + (row.reloads ? 1 : 0));
    }
    // The file gone under node 7's table and the cube cut short: each said once, over both
    // passes, and so is each one's end.
    const QString lib = QString::fromStdString(libDir());
    EXPECT_EQ(problems, (QStringList{
                            "Pipeline stage lut1d_4: 1D LUT entry 2 \"b.cube\": the file " + lib
                                + "/library/1d/02/binary is gone; the stage keeps the table read from it",
                            "Pipeline stage lut1d_4: 1D LUT entry 2 \"b.cube\" is applied again",
                            "Pipeline stage lut3d_1: 3D LUT entry 1 \"a.cube\" is not applied: the file " + lib
                                + "/library/3d/01/binary is not a table of 215622 bytes; the stage keeps the "
                                  "table it had",
                            "Pipeline stage lut3d_1: 3D LUT entry 1 \"a.cube\" is applied again",
                        }));
    for (unsigned unit : {0u, 2u}) {
        const Tavo1DLUTContainer latched = latched1D(unit);
        EXPECT_EQ(std::memcmp(&latched, &table1D, sizeof(table1D)), 0) << unit;
    }
    EXPECT_EQ(latched3D()->lut[5].r, 1234);
    EXPECT_EQ(device->luts.matrix[0].coefficients[8], 0.5);

    // A new file under a new name that the end of a pass saw before the pass after it brought
    // the new list: loaded once, and once only in the usual order.
    const uint32_t node1 = loads(0);
    install(libDir() + "/library/1d/01/binary", &table1D, sizeof(table1D));
    device->checkLibraryFiles();
    device->setLutLibrary1D(libraryOf({"a2.cube", "b.cube"}));
    EXPECT_EQ(loads(0), node1 + 1);
    install(libDir() + "/library/1d/01/binary", &table1D, sizeof(table1D));
    device->setLutLibrary1D(libraryOf({"a3.cube", "b.cube"}));
    device->checkLibraryFiles();
    EXPECT_EQ(loads(0), node1 + 2);

    // Stopped, a file installed anew waits for the next set-up.
    device->stop();
    install(libDir() + "/library/1d/01/binary", &table1D, sizeof(table1D));
    const std::vector<uint32_t> stopped = allLoads();
    device->checkLibraryFiles();
    EXPECT_EQ(allLoads(), stopped);
}

// A stage whose entry is not applied, told so, says how it stands by whichever way that ends:
// disabled or dynamic (itself not applied, so its end is said in turn), a built-in source or the
// identity, another entry. A lumod started anew takes the lines a lumod before it told from the
// status messages portad shows, before or after it set the stages up.
TEST_F(LutBoard, AToldProblemEndsWithATrueLine)
{
    // Only entry 2 gets a file, so entry 1 stays missing for the whole test and gives a problem to
    // tell at will.
    const Tavo1DLUTContainer table = shifted1D(1, 2, 3);
    installFile(libDir() + "/library/1d/02/binary", &table, sizeof(table));
    const QString lib = QString::fromStdString(libDir());
    const QString missing = "Pipeline stage lut1d_1: 1D LUT entry 1 \"a.cube\" is not applied: the file " + lib
        + "/library/1d/01/binary is missing; the stage keeps the table it had";
    // Sets node 1 alone and leaves the others at identity. withStage returns text, hence a
    // stagesOf after each change.
    auto setUp = [](TavoLutDevice& device, int entry, bool enabled = true, bool dynamic = false) {
        const int entries[7] = {entry, 0, 0, 0, 0, 0, 0};
        device.setStages(stagesOf(withStage(stagesOf(withStage(stagesWithEntries(entries), "lut1d_1", "enabled", enabled)),
                                            "lut1d_1", "dynamic", dynamic)));
    };
    auto told = [](TavoLutDevice& device) {
        // Shared with the lambda, which lives on in the connection after this helper has returned.
        auto lines = std::make_shared<QStringList>();
        QObject::connect(&device, &TavoLutDevice::stageSourceReport,
                         [lines](const QString& message) { *lines << message; });
        return lines;
    };
    {
        auto device = makeDevice(true);
        device->setLutLibrary1D(libraryOf({"a.cube", "b.cube"}));
        const auto lines = told(*device);
        const struct {
            const char* what;
            int entry;
            bool enabled, dynamic;
            QStringList said; // after the problem told anew
        } rows[] = {
            {"disabled, then put back", 1, false, false,
             {"Pipeline stage lut1d_1: 1D LUT entry 1 \"a.cube\" is not applied: the stage is disabled",
              "Pipeline stage lut1d_1: 1D LUT entry 2 \"b.cube\" is applied"}},
            {"dynamic, then put back", 1, true, true,
             {"Pipeline stage lut1d_1: 1D LUT entry 1 \"a.cube\" is not applied: the stage is dynamic",
              "Pipeline stage lut1d_1: 1D LUT entry 2 \"b.cube\" is applied"}},
            {"the colour corrector", 1000, true, false, {"Pipeline stage lut1d_1: *Color Corrector is applied"}},
            {"a range conversion", 4001, true, false, {"Pipeline stage lut1d_1: *SMPTE Full to SMPTE Narrow is applied"}},
            {"the identity", 0, true, false, {"Pipeline stage lut1d_1: *Passthrough is applied"}},
            {"another entry", 2, true, false, {"Pipeline stage lut1d_1: 1D LUT entry 2 \"b.cube\" is applied"}},
        };
        // Each row opens with the same steps: entry 1 must not be told twice, and going to entry 2
        // and back must tell it anew. That leaves one freshly told problem for the row's own
        // change to end, whatever the row before did.
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            setUp(*device, 1);
            lines->clear();
            setUp(*device, 1);
            EXPECT_TRUE(lines->isEmpty()) << "said again: " << lines->join('\n').toStdString();
            setUp(*device, 2);
            setUp(*device, 1);
            ASSERT_EQ(lines->value(lines->size() - 1), missing);
            lines->clear();
            setUp(*device, row.entry, row.enabled, row.dynamic);
            // Disabled and dynamic are themselves told as not applied, so these rows need a step
            // to a readable entry for their second line.
            if (!row.enabled || row.dynamic)
                setUp(*device, 2);
            EXPECT_EQ(*lines, row.said);
            // Once said, the stage's state is what was told: nothing more on the same stages.
            lines->clear();
            // With no problem left open, moving to entry 2 is silent, even from a built-in source.
            setUp(*device, 2);
            EXPECT_TRUE(lines->isEmpty()) << lines->join('\n').toStdString();
        }
        // The same on a matrix stage.
        device->setLibraryMatrix(libraryOf({"m.orvumtx"}));
        const QString matrix = "Pipeline stage m3x3_2: matrix entry 1 \"m.orvumtx\"";
        // The file m.orvumtx is never written, so node 2 starts with a told problem; the two steps
        // after it disable the stage and then give it a built-in source.
        const int onMatrix[7] = {2, 1, 0, 0, 0, 0, 0};
        const int procAmp[7] = {2, 1000, 0, 0, 0, 0, 0};
        device->setStages(stagesWithEntries(onMatrix));
        lines->clear();
        device->setStages(stagesOf(withStage(stagesWithEntries(onMatrix), "m3x3_2", "enabled", false)));
        device->setStages(stagesWithEntries(procAmp));
        EXPECT_EQ(*lines, (QStringList{matrix + " is not applied: the stage is disabled",
                                       "Pipeline stage m3x3_2: *ProcAmp is applied"}));
        // A node left as it was (3D entry past the list) keeps what was told of it.
        device->setLutLibrary3D(libraryOf({"gone.cube"}));
        const int gone[7] = {0, 0, 0, 1, 0, 0, 0};
        // Entry 5 lies past the one-cube list and has no built-in meaning, so node 4 is left
        // alone: its problem is neither ended here nor told again on the return to entry 1.
        const int past[7] = {0, 0, 0, 5, 0, 0, 0};
        device->setStages(stagesWithEntries(gone));
        lines->clear();
        device->setStages(stagesWithEntries(past));
        device->setStages(stagesWithEntries(gone));
        EXPECT_TRUE(lines->isEmpty()) << lines->join('\n').toStdString();
    }

    // What portad shows, newest first and stamped: lut1d_1 and lut3d_1 told not applied (the
    // newest line of each), m3x3_2 applied again after its problem.
    const QStringList shown = {
        "Pipeline stage m3x3_2: matrix entry 1 \"m.orvumtx\" is applied again (2026-12-27 10:00:02 UTC)",
        missing + " (2026-12-27 10:00:01 UTC)",
        "Pipeline stage lut3d_1: 3D LUT entry 1 \"c.cube\" is not applied: the stage is disabled (2026-12-27 10:00:01 UTC)",
        "Pipeline stage m3x3_2: matrix entry 1 \"m.orvumtx\" is not applied: the file x is missing; the stage "
        "keeps the table it had (2026-12-27 10:00:00 UTC)",
        "Pipeline stage lut1d_1: 1D LUT entry 2 \"b.cube\" is applied (2026-12-27 09:00:00 UTC)",
    };
    // Two stages stood as not applied: node 1 is now on readable entry 2 and node 4 on the
    // identity, so each gets one closing line.
    const QStringList ends = {"Pipeline stage lut1d_1: 1D LUT entry 2 \"b.cube\" is applied",
                              "Pipeline stage lut3d_1: *Passthrough is applied"};
    for (bool linesFirst : {true, false}) {
        SCOPED_TRACE(linesFirst ? "the lines before the stages" : "the stages before the lines");
        auto device = makeDevice(true);
        device->setLutLibrary1D(libraryOf({"a.cube", "b.cube"}));
        const auto lines = told(*device);
        const int entries[7] = {2, 0, 0, 0, 0, 0, 0};
        // When the lines come first, they wait for the stages; the call further down is then a
        // repeat that must change nothing. In the other order that call is the first, and the
        // lines are settled at once against the stages already set.
        if (linesFirst)
            device->takeToldStageLines(shown);
        device->setStages(stagesWithEntries(entries));
        device->takeToldStageLines(shown);
        EXPECT_EQ(*lines, ends);
        // Taken once: lines shown later are this lumod's own.
        device->takeToldStageLines(shown);
        EXPECT_EQ(*lines, ends);
    }
}

TEST_F(LutBoard, ComputedStagesReachTheCard)
{
    auto device = makeDevice(true);
    const QString json = QStringLiteral(
        "{\"lut1d_1\": {\"enabled\": true, \"libraryEntry\": 1000, \"colorCorrector\": "
        "{\"gainRed\": 1.5, \"gammaRed\": 1, \"gainGreen\": 1, \"gainBlue\": 1, "
        "\"blackBlue\": -20}},"
        "\"m3x3_2\": {\"enabled\": true, \"libraryEntry\": 1000, \"procAmp\": "
        "{\"gain\": 1, \"sat\": 0, \"black\": 0, \"hue\": 0}}}");
    device->setStages(stagesOf(json));
    const Tavo1DLUTContainer t = latched1D(0);
    EXPECT_EQ(t.lut[4095].r, 4095);
    EXPECT_EQ(t.lut[3500].r, 4095); // (1.5 x 0.855)^6 > 1
    EXPECT_EQ(t.lut[1000].g, 1000);
    // Black -20 takes entry 10 below 0 too, so both are held at 0.
    EXPECT_EQ(t.lut[0].b, 0);       // black -20
    EXPECT_EQ(t.lut[10].b, 0);
    // Saturation 0: every output is the BT.2020 luma of (code - 256) plus 256.
    const TavoMatrixContainer& m = device->luts.matrix[0];
    // With no saturation the three outputs carry the same luma, so the rows hold equal weights;
    // within a row the inputs are ordered green, blue, red.
    for (int row : {0, 3, 6}) { // rows green, blue, red
        EXPECT_NEAR(m.coefficients[row + 2], 0.2627, 1e-4); // red weight
        EXPECT_NEAR(m.coefficients[row + 0], 0.678, 1e-4);  // green weight
        EXPECT_NEAR(m.coefficients[row + 1], 0.0593, 1e-4); // blue weight
    }
    // The three weights add up to 1, so the 256 taken off before the matrix cancels the 256 added
    // after it and the offset is about 0.
    EXPECT_NEAR(m.postOffset[0], 256 - 256 * (0.2627 + 0.678 + 0.0593), 0.05);
}

TEST_F(LutBoard, PipelineTextLinesAndStageTexts)
{
    // Not started in this test: the text comes from stages and lists alone and goes out from a
    // stopped device too.
    auto device = makeDevice();
    device->setLutLibrary1D(libraryOf({"film.cube"}));
    device->setLutLibrary3D(libraryOf({"show.cube"}));
    device->setLibraryMatrix(libraryOf({"a-very-long-matrix-file-name-that-overflows.orvumtx"}));
    const QString json = QStringLiteral(
        "{\"lut1d_1\": {\"enabled\": false, \"libraryEntry\": 1},"
        "\"m3x3_2\": {\"enabled\": true, \"libraryEntry\": 1},"
        "\"lut1d_2\": {\"enabled\": true, \"dynamic\": true, \"libraryEntry\": 1},"
        "\"lut3d_1\": {\"enabled\": true, \"libraryEntry\": 3012},"
        "\"lut1d_3\": {\"enabled\": true, \"libraryEntry\": 5000},"
        "\"m3x3_3\": {\"enabled\": true, \"libraryEntry\": 4005},"
        "\"lut1d_4\": {\"enabled\": true, \"libraryEntry\": 1000}}");
    TextCapture capture(device.get());
    device->setStages(stagesOf(json));
    ASSERT_EQ(capture.texts.size(), 1);
    // Short names are padded so that the closing brackets line up, while a name too long for the
    // column is kept whole and pushes its bracket out. Disabled and dynamic replace the entry's
    // name.
    const QString expected = QStringLiteral(
        "< Node 1 (1D LUT):  *Disabled                                >\n"
        "< Node 2 (Matrix):  a-very-long-matrix-file-name-that-overflows.orvumtx >\n"
        "< Node 3 (1D LUT):  *Dynamic                                 >\n"
        "< Node 4 (3D LUT):  HLG > SDR Display, #8c                   >\n"
        "< Node 5 (1D LUT):  *Passthrough                             >\n"
        "< Node 6 (Matrix):  *SMPTE Narrow to SDI Full                >\n"
        "< Node 7 (1D LUT):  *Color Corrector                         >\n");
    EXPECT_EQ(capture.texts.at(0), expected);

    struct Row {
        const char* stage;
        const char* oneD;
        const char* matrix;
        const char* threeD;
    };
    // The same stage is read three ways, as entry numbers mean different things to each kind: 1000
    // and 4000 are built-in for 1D and matrix stages but passthrough for 3D, and 2000 is the
    // reverse. 2999 counts as a 3D number without a name, hence Unknown. 2 is past the one-entry
    // lists. Disabled wins over dynamic.
    const Row rows[] = {
        {"{\"enabled\": true, \"libraryEntry\": 1}", "film.cube",
         "a-very-long-matrix-file-name-that-overflows.orvumtx", "show.cube"},
        {"{\"enabled\": true, \"libraryEntry\": 1000}", "*Color Corrector", "*ProcAmp", "*Passthrough"},
        {"{\"enabled\": true, \"libraryEntry\": 4000}", "*SMPTE Narrow to SMPTE Full",
         "*SMPTE Narrow to SMPTE Full", "*Passthrough"},
        {"{\"enabled\": true, \"libraryEntry\": 2000}", "*Passthrough", "*Passthrough", "SDR > HLG DL, #1"},
        {"{\"enabled\": true, \"libraryEntry\": 2999}", "*Passthrough", "*Passthrough", "Unknown"},
        {"{\"enabled\": true, \"libraryEntry\": 2}", "*Passthrough", "*Passthrough", "*Passthrough"},
        {"{\"enabled\": false, \"dynamic\": true}", "*Disabled", "*Disabled", "*Disabled"},
    };
    for (const Row& row : rows) {
        const OpenAPI::OAIStage s = stageOf(row.stage);
        EXPECT_EQ(device->stage1DLUTString(s), row.oneD) << row.stage;
        EXPECT_EQ(device->stage3x3MatrixString(s), row.matrix) << row.stage;
        EXPECT_EQ(device->stage3DLUTString(s), row.threeD) << row.stage;
        EXPECT_EQ(device->stageEnableString(s), s.isEnabled() ? "Enabled" : "Disabled");
    }
}
