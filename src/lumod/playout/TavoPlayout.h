// The frame-store worker: fills the two playout frames of card memory (12 and 13) with a
// still picture and makes channel 2's frame store play them, double-buffered, so that the
// pipeline can be fed from a stored picture. The picture is a library image, a built-in test
// image, a generated pattern, a raw websocket frame, or the calibration pattern with single
// RGB-triplet pixels. Runs on its own thread; every entry is a queued slot.
#pragma once

#include "cardretry.h"
#include "playout_fit.h"

#include "OAICalibrationPattern.h"
#include "OAIFrameStore.h"
#include "OAILibraryEntry.h"
#include "OAIRouting.h"
#include "OAISDI.h"
#include "kvx3card.h"
#include "pattern.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

class QTimer;

class TavoPlayout : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    static constexpr int kClosedTickMs = 1000;
    // Large enough for the biggest raster, 4096 x 2160 pixels of 6 bytes.
    static constexpr uint32_t kBufferBytes = 4096u * 2160u * playout::kBytesPerPixel;
    // Where the built-in test images are, unless LUMOD_TEST_IMAGE_DIR names another folder.
    static constexpr const char* kDefaultTestImageDir = "/opt/orvu/extra/TestPatternImages/";

    explicit TavoPlayout(const QMap<QString, QVariant>& settings);
    ~TavoPlayout() override;

    // The folder the built-in test images are read from.
    static QString testImageFolder();

    // For tests: the frame being shown and the one written next, counted from frame 12.
    uint32_t shownFrameIndex() const { return shownIndex; }
    uint32_t nextFrameIndex() const { return nextIndex; }

signals:
    void getRGBTripletActualValue(const QJsonObject& obj);

public slots:
    void start();
    void stop();
    void updatePlayout();
    void setFrameStore(const OpenAPI::OAIFrameStore& frameStore);
    void setPipelineConfig(const OpenAPI::OAISDI& pipelineConfig, QString pipelineString);
    void setPlayout(bool enable);
    void updateVideoFormat();
    void setImageLibrary(QList<OpenAPI::OAILibraryEntry> imageLibrary);
    void setRouting(const OpenAPI::OAIRouting& routing);
    void setFrameBufferFromWebSocket(QByteArray webSocketData);
    void setCalibrationPattern(const OpenAPI::OAICalibrationPattern& calibrationPattern);
    void setRGBTripletValueInFrameStore(const QJsonObject& obj);

private:
    void setupFrameStore();
    void writePattern(VideoPattern::ePattern pattern);
    bool outputImagetoDevice(const uint32_t* data, uint32_t byteCount);
    bool outputFrame(const playout::Frame48& frame);
    // Reads the channel's video format and its raster into width and height.
    void readRasterSize();
    bool frameStoreDynamic() const;
    // Reads a library or built-in image and sends it fitted to the raster; false when it
    // cannot be read.
    bool playImage(const QString& path);
    void freeBuffer();
    // Puts the open card's second frame store into display mode with black in both frames.
    void startOutput();

    OpenAPI::OAIRouting routing;
    OpenAPI::OAIFrameStore frameStore;
    QList<OpenAPI::OAILibraryEntry> imageLibrary;
    OpenAPI::OAISDI pipelineConfig;
    QString pipelineString;
    QMap<QString, QVariant> settings;
    QTimer* timer = nullptr;
    QMutex mutex;
    CKVX3Card card;
    // Tries of a card that did not open at the start.
    CardRetry _cardRetry;
    uint32_t deviceIndex;
    KVX3Channel channel = KVX3_CHANNEL2;
    KVX3VideoFormat videoFormat = KVX3VideoFormat(0);
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t baseFrame = 12;
    uint32_t frameCount = 2;
    uint32_t shownIndex = 0;
    uint32_t nextIndex = 0;
    uint8_t* buffer = nullptr;
    bool playoutEnabled = false;
};
