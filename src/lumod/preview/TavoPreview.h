// The worker that looks at the video the card produces: each tick it turns a captured frame
// into a small JPEG preview for the web UI, draws the on-screen overlay into the second frame
// store, and serves frame grabs, captures into the image library and measured RGB triplets.
// Runs on a thread of its own; everything reaches it by signal and slot.
#pragma once

#include "cardretry.h"
#include "preview_picture.h"

#include "OAIFrame.h"
#include "OAIFrameStore.h"
#include "OAILibraryControl.h"
#include "OAILibraryEntry.h"
#include "OAINetDevice.h"
#include "OAIOverlay.h"
#include "OAIPreview.h"
#include "OAISDI.h"
#include "OAIStatus.h"
#include "OAISystemConfig.h"
#include "kvx3card.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class ORVUAncillaryList;
class QTimer;

class TavoPreview : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    static constexpr int kClosedTickMs = 1000;
    static constexpr uint32_t kAncBytes = 16384;

    explicit TavoPreview(const QMap<QString, QVariant>& settings);
    ~TavoPreview() override;

    uint32_t getFrameCount();
    void previewMessage(QImage& image, QString text);
    void previewAnc(QImage& image, ORVUAncillaryList& list);
    bool outputOverlaytoDevice(uint32_t* pixels, unsigned byteCount);
    void initializeOverlayFrames();
    bool captureCurrentFrameToAPI(char* ancField1, char* ancField2, uint32_t size);
    bool captureCurrentFrameToFile(ORVUAncillaryList* list);
    bool captureRGBTripletToAPI();
    // Whether ring frame `index` holds a whole capture begun after the pending triplet's request.
    bool tripletFrameReady(uint32_t index) const;
    QString getUniqueUserName(int entry, QString name);
    bool writeTIFFFile(QString path);
    void setPreviewSize(unsigned width, unsigned height);

    // For tests: the card object, the ticks a delay still holds and the raster in use.
    CKVX3Card& device() { return *card; }
    int pendingDelayTicks() const { return delayTicks; }
    uint32_t currentRasterWidth() const { return rasterWidth; }
    uint32_t currentRasterHeight() const { return rasterHeight; }

signals:
    void previewChanged(const OpenAPI::OAIPreview& preview);
    void frameGrabChanged(const OpenAPI::OAIFrame& frame);
    void rgbTripletChanged(const QJsonObject& triplet);
    void sendLibraryControl(const OpenAPI::OAILibraryControl& libraryControl);
    void sendSystemStatus(const OpenAPI::OAIStatus& systemStatus);

public slots:
    void start();
    void stop();
    void updatePreview();
    void setPreview(bool enable);
    void delayPreview(int delayMs);
    void updateVideoFormat();
    void setSdiInputStatus(const OpenAPI::OAISDI& state);
    void setOverlay(const OpenAPI::OAIOverlay& overlay);
    void setLibraryControl(const OpenAPI::OAILibraryControl& libraryControl);
    void setStatus(const OpenAPI::OAIStatus& status);
    void setImageLibrary(QList<OpenAPI::OAILibraryEntry> imageLibrary);
    void setOverlayLibrary(QList<OpenAPI::OAILibraryEntry> overlayLibrary);
    void setFrameStore(const OpenAPI::OAIFrameStore& frameStore);
    void setOverlayBufferFromWebSocket(QByteArray webSocketData);
    void requestFrameGrab(bool input);
    void requestRGBTripletActualValue(const QJsonObject& obj);
    void updateSystemConfig(const OpenAPI::OAISystemConfig& systemConfig);
    void setNetDeviceList(QList<OpenAPI::OAINetDevice> netDeviceList);
    void setPipelineConfig(const OpenAPI::OAISDI& pipelineConfig, QString pipelineString);
    void setTextLumaScale(float scale);

private:
    // Sets the open card's first frame store and anc extractor up for the capture ring.
    void startCapture();
    // The raster of the capture channel's format (0 x 0 for an unknown one).
    void readRaster();
    bool rasterUsable() const;
    // Reads frame `frame`'s anc regions into the host blocks, zeroed first; field 2 only for the
    // interlaced formats.
    bool readAnc(uint32_t frame);
    void clearAnc(uint32_t frame);
    void pointAncWindows(uint32_t frame);
    // The overlay frame over the host block, cleared (at most the block's size).
    QImage clearedOverlay();
    void serveFrameGrab();
    void switchOff(QImage& picture);
    void send(const QImage& picture);

    OpenAPI::OAISDI sdiInputStatus;
    OpenAPI::OAIOverlay overlay;
    OpenAPI::OAILibraryControl libraryControl;
    OpenAPI::OAIStatus systemStatus;
    QList<OpenAPI::OAILibraryEntry> imageLibrary;
    QList<OpenAPI::OAILibraryEntry> overlayLibrary;
    OpenAPI::OAIFrameStore frameStore;
    OpenAPI::OAISystemConfig systemConfig;
    QList<OpenAPI::OAINetDevice> netDeviceList;
    OpenAPI::OAISDI pipelineFormat;
    QString pipelineString;
    QMap<QString, QVariant> settings;
    QTimer* timer = nullptr;
    QMutex updateLock;
    std::unique_ptr<CKVX3Card> card;
    // Tries of a card that did not open at the start.
    CardRetry _cardRetry;
    uint32_t deviceIndex;
    uint16_t sdiInput = 0;
    KVX3Channel channel = KVX3_CHANNEL1;
    KVX3VideoFormat videoFormat = KVX3_FORMAT_UNKNOWN;
    KVX3DIDSet savedFilterDIDs;
    uint32_t rasterWidth = 1280;
    uint32_t rasterHeight = 720;
    uint32_t messageWidth = 480;
    uint32_t messageHeight = 270;
    uint32_t lastFrameCount = 0;
    uint32_t captureBaseFrame = 0;
    uint32_t captureFrameCount = kRingFrames;
    uint32_t captureIndex = 0;
    uint32_t overlayBaseFrame = 8;
    uint32_t overlayFrameCount = 4;
    uint32_t overlayIndex = 0;
    // Frame 5 holds the 3D LUT table; grabs use frame 7, which nothing else does.
    uint32_t grabFrame = 7;
    uint8_t* frameBuffer = nullptr;
    uint8_t* overlayBuffer = nullptr;
    size_t overlayDrawnBytes = 0; // overlayBuffer's bytes past these are zero
    uint8_t* rgbBuffer = nullptr;
    uint8_t* ancField1Buffer = nullptr;
    uint8_t* ancField2Buffer = nullptr;
    uint8_t* ancZeroBuffer = nullptr;
    int jpegQuality = 90;
    lumodpreview::JpegMemo jpegMemo;
    bool previewEnabled = false;
    int delayTicks = 0;
    float textLumaScale = 1.0f;
    bool captureToFilePending = false;
    bool grabPending = false;
    bool grabInput = false;
    bool tripletPending = false;
    QJsonObject tripletRequest;
    uint32_t tripletFrameCount = 0;
    // The capture ring's turns (`captureFrameCount` frames, at most kRingFrames): when each
    // ring frame became the input frame, and the video frame count then. A ring frame holds a
    // whole capture only when the count moved on before the next turn (ticks can bunch up); a
    // triplet is measured on such a frame that became the input frame after the request.
    static constexpr uint32_t kRingFrames = 4;
    uint64_t ringTurn = 0;
    uint64_t ringTurnOf[kRingFrames] = {};
    uint32_t ringCountOf[kRingFrames] = {};
    uint64_t tripletTurn = 0;
    // Whether live pictures were wanted on the previous tick that looked (the switch-off runs once).
    bool lastEnable = true;
    OpenAPI::OAIFrame frame;
};
