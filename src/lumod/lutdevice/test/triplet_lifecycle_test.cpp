// Expected RGB triplets from the tables on the card, and the device's life cycle and keeping
// slots.
#include "lutfixture.h"

#include <QJsonDocument>

namespace {

struct TripletCapture {
    explicit TripletCapture(TavoLutDevice* device)
    {
        // The lambda holds this, so the capture has to stay in place while the device can still
        // emit. Without a context object the connection is direct, so a reply is in results as
        // soon as the request call returns.
        QObject::connect(device, &TavoLutDevice::setRGBTripletValueInFrameStore,
                         [this](const QJsonObject& o) { results.append(o); });
    }
    QList<QJsonObject> results;
};

// Text that doesn't parse gives an empty object, so a typo in a row acts like a request without
// channels.
QJsonObject request(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST_F(LutBoard, ExpectedTripletsFromTheCardsTables)
{
    auto device = makeDevice();
    ASSERT_TRUE(device->identityEverywhere());
    TripletCapture capture(device.get());

    struct Row {
        const char* request;
        // A g of -1 marks green as absent from the request; the reply must then leave it out
        // instead of echoing a number.
        int r, g, b;           // echoed input
        int er, eg, eb;        // expected
        int tolerance;
    };
    // Out-of-range input is clamped before it is echoed: 40000 comes back as 4095 and -5 as 0. A
    // missing green counts as 0 in the calculation. The ends of the range must match exactly,
    // while values in between may be one code off.
    const Row identityRows[] = {
        {"{\"type\": \"rgbtriplet\", \"r\": 0, \"g\": 0, \"b\": 0}", 0, 0, 0, 0, 0, 0, 0},
        {"{\"r\": 2048, \"g\": 2048, \"b\": 2048}", 2048, 2048, 2048, 2048, 2048, 2048, 1},
        {"{\"r\": 1000, \"b\": 3000}", 1000, -1, 3000, 1000, 0, 3000, 1},
        {"{\"r\": 40000, \"g\": -5, \"b\": 4095}", 4095, 0, 4095, 4095, 0, 4095, 0},
    };
    for (const Row& row : identityRows) {
        // Emptied per row, so that a size of 1 means exactly one reply to this request.
        capture.results.clear();
        device->requestRGBTripletExpectedValue(request(row.request));
        ASSERT_EQ(capture.results.size(), 1) << row.request;
        const QJsonObject& out = capture.results.at(0);
        EXPECT_EQ(out.value("r").toInt(), row.r) << row.request;
        if (row.g >= 0)
            EXPECT_EQ(out.value("g").toInt(), row.g) << row.request;
        else
            EXPECT_FALSE(out.contains("g")) << row.request;
        EXPECT_EQ(out.value("b").toInt(), row.b) << row.request;
        EXPECT_NEAR(out.value("expectedR").toInt(), row.er, row.tolerance) << row.request;
        EXPECT_NEAR(out.value("expectedG").toInt(), row.eg, row.tolerance) << row.request;
        EXPECT_NEAR(out.value("expectedB").toInt(), row.eb, row.tolerance) << row.request;
    }

    // Extra members pass untouched.
    capture.results.clear();
    device->requestRGBTripletExpectedValue(
        request("{\"type\": \"rgbtriplet\", \"x\": 12, \"y\": 34, \"r\": 1, \"g\": 2, \"b\": 3}"));
    ASSERT_EQ(capture.results.size(), 1);
    EXPECT_EQ(capture.results.at(0).value("type").toString(), "rgbtriplet");
    EXPECT_EQ(capture.results.at(0).value("x").toInt(), 12);
    EXPECT_EQ(capture.results.at(0).value("y").toInt(), 34);

    // A matrix that drives red below 0 and blue above 4095; a 1D table on node 7.
    TavoMatrixContainer m{};
    m.coefficients[0] = 1.0;  // green from green
    m.coefficients[4] = 2.0;  // blue from blue
    m.coefficients[8] = -1.0; // red from red
    // Offsets don't follow the order of the coefficients: index 1 moves green here, while green's
    // own coefficient sits at index 0.
    m.postOffset[1] = 10.0;
    ASSERT_TRUE(device->setMatrixData(KVX3_CHANNEL3, &m));
    const Tavo1DLUTContainer node7 = shifted1D(0, 5, 0);
    ASSERT_TRUE(device->set1DLUTData(KVX3_CHANNEL4, node7.lut));
    capture.results.clear();
    // Red gives -1 * 1024 = -1024, clamped to 0; blue gives 2 * 3072 = 6144, clamped to 4095.
    // Green passes the matrix as 1024 + 10 = 1034, and the table on node 7 lifts it to 1039.
    device->requestRGBTripletExpectedValue(request("{\"r\": 1024, \"g\": 1024, \"b\": 3072}"));
    ASSERT_EQ(capture.results.size(), 1);
    EXPECT_EQ(capture.results.at(0).value("expectedR").toInt(), 0);
    EXPECT_NEAR(capture.results.at(0).value("expectedG").toInt(), 1024 + 10 + 5, 1);
    EXPECT_EQ(capture.results.at(0).value("expectedB").toInt(), 4095);
}

TEST_F(LutBoard, LifeCycle)
{
    {
        // No loader: false, the card untouched.
        const uint64_t opens = board()->Opens();
        LutProbe device(QMap<QString, QVariant>{{"dynLutKey", _shmKey}});
        // Without a "device" setting the index is 0.
        EXPECT_EQ(device.deviceIndex, 0u);
        EXPECT_FALSE(device.initialize(nullptr));
        EXPECT_EQ(board()->Opens(), opens);
        device.release();
    }
    {
        // No card at index 3: the open fails, release touches nothing.
        LutProbe device(QMap<QString, QVariant>{{"device", 3}, {"dynLutKey", _shmKey}});
        EXPECT_EQ(device.deviceIndex, 3u);
        EXPECT_FALSE(device.initialize(_firmware.get()));
        EXPECT_EQ(logged("device( 3 ) open failed"), 1);
        // Sampled after the failed open, so the comparison covers release alone.
        const uint64_t closes = board()->Closes();
        device.release();
        EXPECT_EQ(board()->Closes(), closes);
    }
    auto device = makeDevice();
    EXPECT_EQ(logged("device( 0 ) open"), 1);
    device->start();
    EXPECT_TRUE(device->isRunning());
    EXPECT_EQ(device->setups, 1);
    // The pipeline descriptions start as "Auto" colorimetry, range and transfer.
    EXPECT_EQ(device->pipelineInputConfig.getRgbRange().asJson(), "Auto");
    EXPECT_EQ(device->pipelineInputConfig.getTransfer().asJson(), "Auto");
    device->stop();
    EXPECT_FALSE(device->isRunning());
    // Sampled after stop, which ties the one extra close to release.
    const uint64_t closes = board()->Closes();
    device->release();
    EXPECT_EQ(board()->Closes(), closes + 1);
}

TEST_F(LutBoard, FrameStoreChangesThatNeedASetUp)
{
    auto device = makeDevice(true);
    auto frameStore = [](const char* json) {
        OpenAPI::OAIFrameStore f;
        f.fromJson(json);
        return f;
    };
    struct Row {
        const char* json;
        int setups; // set-ups this update adds
    };
    // The rows run in order on one device, so each is judged against the frame store left by the
    // row before. A new library entry alone adds no set-up, enabled or not; switching on, a new
    // format (1080p24 to 1080p25) and switching off add one each.
    const Row rows[] = {
        {"{\"enabled\": false, \"libraryEntry\": 2}", 0},
        {"{\"enabled\": false, \"libraryEntry\": 3}", 0},
        {"{\"enabled\": true, \"format\": \"1080p24\"}", 1},
        {"{\"enabled\": true, \"format\": \"1080p24\", \"libraryEntry\": 4}", 0},
        {"{\"enabled\": true, \"format\": \"1080p25\"}", 1},
        {"{\"enabled\": false}", 1},
    };
    for (const Row& row : rows) {
        const int before = device->setups;
        device->setFrameStore(frameStore(row.json));
        EXPECT_EQ(device->setups - before, row.setups) << row.json;
    }
    // Once stopped, even a new format with enabled set adds no set-up.
    device->stop();
    const int before = device->setups;
    device->setFrameStore(frameStore("{\"enabled\": true, \"format\": \"1080p30\"}"));
    EXPECT_EQ(device->setups, before);
}

TEST_F(LutBoard, ALibraryListReachesTheStagesOnItsNewEntriesOnce)
{
    auto device = makeDevice(true);
    // A shift of 9 makes entry 7 read 7 + 9 = 16, which tells the file's table from identity,
    // where it reads 7.
    const Tavo1DLUTContainer file1D = shifted1D(9, 9, 9);
    writeFile(libDir() + "/library/1d/01/binary", &file1D, sizeof(file1D));
    const int entries[7] = {1, 0, 0, 0, 0, 0, 0};
    device->setStages(stagesWithEntries(entries));
    EXPECT_EQ(device->luts.lut1D[0].lut[7].r, 7); // entry 1 past an empty list: identity

    // The entry now holds a file: node 1 loads it, once.
    const QList<OpenAPI::OAILibraryEntry> list = libraryOf({"a.cube"});
    // Taken after the stages are set, so the counts below hold only the loads caused by the list
    // and the later stage change.
    const uint32_t loads0 = loads(0);
    device->setLutLibrary1D(list);
    EXPECT_EQ(device->luts.lut1D[0].lut[7].r, 16);
    device->setLutLibrary1D(list); // shared with the kept one: ignored
    device->setLutLibrary1D(libraryOf({"a.cube"})); // the same entries: nothing to load
    EXPECT_EQ(loads(0), loads0 + 1);
    // The seventh entry is node 7, whose table is lut1D[3], since the 1D tables sit on nodes 1, 3,
    // 5 and 7.
    const int other[7] = {1, 0, 0, 0, 0, 0, 1};
    device->setStages(stagesWithEntries(other)); // node 1 unchanged: not set up again
    EXPECT_EQ(loads(0), loads0 + 1);
    EXPECT_EQ(device->luts.lut1D[3].lut[7].r, 16);
}
