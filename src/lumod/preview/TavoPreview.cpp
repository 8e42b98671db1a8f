/*
 * Captures the card's video into a ring of four frames and, on each timer tick, makes the card's
 * next ring frame its input while working on the one handed over two ticks earlier. From that
 * frame and its ancillary packets come the JPEG preview, the overlay, captures to file and RGB
 * triplet measurements. Most slots only store a value, which a later tick picks up; several also
 * add a delay, during which the ring keeps turning but no frame is read. The tick, not the slots,
 * does the card's frame transfers, so the order of steps in updatePreview() decides which picture
 * the shared host buffers hold.
 */
#include "TavoPreview.h"

#include "preview_picture.h"
#include "workercard.h"

#include "ancillarylist.h"
#include "kvx3formatdescriptor.h"
#include "kvx3utils.h"
#include "system/orvumemory.h"
#include "tavosupport.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

#include <cstring>

using namespace OpenAPI;
using namespace lumodpreview;

namespace {

// Returns null when the allocation fails; the tick checks the blocks and does nothing unless it
// has them all.
uint8_t* allocateZeroed(size_t bytes)
{
    auto* block = static_cast<uint8_t*>(ORVUMemory::AllocateAligned(bytes, 8));
    if (block)
        std::memset(block, 0, bytes);
    return block;
}

// The formats whose anc comes in two fields.
bool hasTwoAncFields(KVX3VideoFormat format)
{
    // Formats not listed here, progressive ones among them, get a zero-length second field in
    // readAnc() and in the tick's packet decoding.
    switch (format) {
    case KVX3_FORMAT_1080i_5000:
    case KVX3_FORMAT_1080i_5994:
    case KVX3_FORMAT_1080i_6000:
    case KVX3_FORMAT_525_5994:
    case KVX3_FORMAT_625_5000:
        return true;
    default:
        return false;
    }
}

} // namespace

TavoPreview::TavoPreview(const QMap<QString, QVariant>& settings)
    : QObject(nullptr),
      settings(settings),
      card(std::make_unique<CKVX3Card>()),
      deviceIndex(settings.value("device").toUInt())
{
    // Queued connections between threads look argument types up by name, so the registered names
    // must match the namespaced spelling in the signal and slot declarations.
    qRegisterMetaType<OAIPreview>("OpenAPI::OAIPreview");
    qRegisterMetaType<OAIFrame>("OpenAPI::OAIFrame");
    qRegisterMetaType<OAILibraryControl>("OpenAPI::OAILibraryControl");
    qRegisterMetaType<OAIStatus>("OpenAPI::OAIStatus");
    frameBuffer = allocateZeroed(kFrameBlockBytes);
    overlayBuffer = allocateZeroed(kOverlayBlockBytes);
    rgbBuffer = allocateZeroed(kRgbBlockBytes);
    ancField1Buffer = allocateZeroed(kAncBytes);
    ancField2Buffer = allocateZeroed(kAncBytes);
    ancZeroBuffer = allocateZeroed(kAncBytes);
}

TavoPreview::~TavoPreview()
{
    // The blocks come from AllocateAligned, so they must go back through its counterpart and not
    // through free or delete.
    for (uint8_t* block : {frameBuffer, overlayBuffer, rgbBuffer, ancField1Buffer, ancField2Buffer, ancZeroBuffer})
        ORVUMemory::FreeAligned(block);
}

// ---- life cycle

void TavoPreview::start()
{
    qDebug() << "//////////////////staring up preview";
    if (card->IsOpen())
        card->Close();
    // Until the card opens the worker ticks slowly and shows that there is no hardware; a card
    // that does not open yet is tried again.
    videoFormat = KVX3_FORMAT_UNKNOWN;
    lumodmonitors::startPollTimer(timer, this, &TavoPreview::updatePreview, kClosedTickMs);
    // Holds "No Hardware" back for a while: the tick shows it only once the delay has run out.
    delayPreview(1000);
    // The callback uses the timer, so the timer has to be running before the card gets its first
    // chance to open. The ring is set up before the tick speeds up from 1000 to 100 ms.
    lumodmonitors::keepOpeningCard(_cardRetry, this, "preview:", *card, deviceIndex, [this] {
        startCapture();
        delayPreview(1000);
        timer->start(kTickMs);
    });
    qDebug() << "preview started";
}

void TavoPreview::startCapture()
{
    // The format comes first, since readRaster() and the extractor's standard both derive from it.
    card->GetVideoFormat(videoFormat, channel);
    readRaster();
    // Three 16-bit components make 6 bytes a pixel, the figure the tick's transfer sizes rely on.
    card->SetFrameBufferFormat(channel, KVX3_FBF_48BIT_RGB);
    card->SetMode(channel, KVX3_MODE_CAPTURE);
    card->SetInputFrame(channel, captureBaseFrame);
    card->EnableChannel(channel);
    clearAnc(captureBaseFrame);
    clearAnc(grabFrame);
    card->AncSetFrameBufferSize(kAncBytes, kAncBytes);
    card->AncExtractInit(sdiInput, channel, GetKVX3StandardFromVideoFormat(videoFormat));
    // Kept so that stop() can give the extractor its former filter back.
    card->AncExtractGetFilterDIDs(sdiInput, savedFilterDIDs);
    // Embedded audio (SMPTE ST 299-1 and -2 data and control packets) is not wanted.
    KVX3DIDSet audio;
    // Gives sixteen DIDs: 0xE0 to 0xE7 and 0xA0 to 0xA7.
    for (uint8_t did = 0; did < 8; ++did) {
        audio.insert(uint8_t(0xE0 + did));
        audio.insert(uint8_t(0xA0 + did));
    }
    card->AncExtractSetFilterDIDs(sdiInput, audio);
    card->AncExtractSetComponents(sdiInput, true, true, true, true);
    // The write windows must point into the ring before extraction is enabled, or the first
    // packets would land wherever the windows pointed before.
    pointAncWindows(captureBaseFrame);
    card->AncExtractSetEnable(sdiInput, true);
}

void TavoPreview::stop()
{
    // Cancelled first, so that a late retry cannot open the card and restart the timer after the
    // stop.
    _cardRetry.cancel();
    if (timer)
        timer->stop();
    // Extraction and capture are switched off while the card is still open, as these calls need
    // the device. The timer check above covers a stop without a start.
    if (card->IsOpen()) {
        card->AncExtractSetEnable(sdiInput, false);
        card->AncExtractSetComponents(sdiInput, false, false, false, false);
        card->AncExtractSetFilterDIDs(sdiInput, savedFilterDIDs);
        card->DisableChannel(channel);
        lumodmonitors::closeCard(*card, deviceIndex);
    }
    qDebug() << "preview stopped";
}

// ---- slots that store

void TavoPreview::setPreview(bool enable)
{
    qDebug() << "preview" << enable;
    previewEnabled = enable;
    delayPreview(1000);
}

void TavoPreview::delayPreview(int delayMs)
{
    // A shorter delay never cuts a longer one: the 1000 ms from setFrameStore() leaves a pending
    // 3000 ms from a format change as it is. The value counts ticks, so it lasts longer while the
    // slow timer runs.
    delayTicks = std::max(delayTicks, delayTicksFor(delayMs));
}

void TavoPreview::setSdiInputStatus(const OAISDI& state) { sdiInputStatus = state; }
void TavoPreview::setOverlay(const OAIOverlay& value) { overlay = value; }
void TavoPreview::setStatus(const OAIStatus& status) { systemStatus = status; }
void TavoPreview::setImageLibrary(QList<OAILibraryEntry> list) { imageLibrary = list; }
void TavoPreview::setOverlayLibrary(QList<OAILibraryEntry> list) { overlayLibrary = list; }
void TavoPreview::updateSystemConfig(const OAISystemConfig& config) { systemConfig = config; }
void TavoPreview::setNetDeviceList(QList<OAINetDevice> list) { netDeviceList = list; }
void TavoPreview::setTextLumaScale(float scale) { textLumaScale = scale; }

void TavoPreview::setFrameStore(const OAIFrameStore& value)
{
    frameStore = value;
    delayPreview(1000);
}

void TavoPreview::setPipelineConfig(const OAISDI& pipelineConfig, QString text)
{
    pipelineFormat = pipelineConfig;
    pipelineString = text;
}

void TavoPreview::setPreviewSize(unsigned width, unsigned height)
{
    // The tick reads the size under the same lock, so it never sees a new width with an old
    // height. A size too large for the work area is dropped and the previous one stays; the
    // default 480 x 270 needs 388800 bytes.
    QMutexLocker lock(&updateLock);
    // Message pictures live in the 8-bit work area.
    if (size_t(width) * height * 3 > kRgbBlockBytes)
        return;
    messageWidth = width;
    messageHeight = height;
}

// ---- format and frames

void TavoPreview::readRaster()
{
    const KVX3FormatDescriptor descriptor(videoFormat, KVX3_FBF_48BIT_RGB);
    rasterWidth = descriptor.GetRasterWidth();
    rasterHeight = descriptor.GetRasterHeight();
}

bool TavoPreview::rasterUsable() const
{
    // The tick's frame reads take their byte count from the raster, so they must stay behind this
    // check.
    return videoFormat != KVX3_FORMAT_UNKNOWN && rasterInBounds(rasterWidth, rasterHeight);
}

void TavoPreview::updateVideoFormat()
{
    if (!card->IsOpen())
        return;
    // Starts from the current format, so a query that writes nothing counts as no change and
    // causes no delay.
    KVX3VideoFormat format = videoFormat;
    card->GetVideoFormat(format, channel);
    if (format != videoFormat)
        delayPreview(3000);
    videoFormat = format;
    readRaster();
    card->AncExtractInit(sdiInput, channel, GetKVX3StandardFromVideoFormat(videoFormat));
}

uint32_t TavoPreview::getFrameCount()
{
    if (!card->IsOpen())
        return 0;
    // Progressive formats return this count as it is, one interrupt a frame; the others go on to
    // pair the fields.
    const INTERRUPT_ENUMS kind = KVX3ChannelToOutputInterrupt(KVX3_CHANNEL1);
    uint32_t count = 0;
    card->GetInterruptCount(kind, count);
    if (IsProgressiveTransport(videoFormat))
        return count;
    // The interrupt counts fields: the count belongs to the field ID only if it held still.
    KVX3FieldID field = KVX3_FIELD0;
    card->GetOutputFieldID(channel, field);
    uint32_t again = 0;
    card->GetInterruptCount(kind, again);
    // A field passed between the two reads, so the count and the field ID are taken again as a
    // pair.
    if (again != count) {
        card->GetInterruptCount(kind, count);
        card->GetOutputFieldID(channel, field);
    }
    // Both fields of a frame give the same number, whichever parity the counter started with:
    // field 0 at 100 and field 1 at 101 both give 50, and so do field 0 at 101 and field 1 at 102.
    return (field == KVX3_FIELD1 ? count - 1 : count) / 2;
}

void TavoPreview::pointAncWindows(uint32_t frameNumber)
{
    card->AncExtractSetWriteParams(sdiInput, frameNumber, channel, KVX3_FRAMESIZE_INVALID);
    card->AncExtractSetField2WriteParams(sdiInput, frameNumber, channel, KVX3_FRAMESIZE_INVALID);
}

bool TavoPreview::readAnc(uint32_t frameNumber)
{
    // What a failed or shorter read leaves must not pass for this frame's packets.
    std::memset(ancField1Buffer, 0, kAncBytes);
    std::memset(ancField2Buffer, 0, kAncBytes);
    KVX3Buffer field1(ancField1Buffer, kAncBytes);
    KVX3Buffer field2(ancField2Buffer, hasTwoAncFields(videoFormat) ? kAncBytes : 0);
    return card->DMAReadAnc(frameNumber, field1, field2);
}

// Writes the zero block over both field regions, whatever the format, so that packets of an
// earlier lap cannot be read again as new ones.
void TavoPreview::clearAnc(uint32_t frameNumber)
{
    KVX3Buffer field1(ancZeroBuffer, kAncBytes);
    KVX3Buffer field2(ancZeroBuffer, kAncBytes);
    card->DMAWriteAnc(frameNumber, field1, field2);
}

// ---- the tick

void TavoPreview::previewMessage(QImage& image, QString text)
{
    image = messagePicture(rgbBuffer, messageWidth, messageHeight, text);
}

void TavoPreview::switchOff(QImage& picture)
{
    previewMessage(picture, QString());
    jpegQuality = 90;
    // While the frame store is on, frame buffer 2 plays the pipeline's picture, not the overlay:
    // a cleared overlay frame there would take that picture off air.
    if (!frameStore.isEnabled()) {
        QImage cleared = clearedOverlay();
        outputOverlaytoDevice(reinterpret_cast<uint32_t*>(overlayBuffer),
                              static_cast<unsigned>(cleared.sizeInBytes()));
    }
    // Callers come here only with the preview disabled, so this clears the flag and the switch-off
    // runs once.
    lastEnable = previewEnabled;
}

void TavoPreview::send(const QImage& picture)
{
    OAIPreview preview;
    preview.setImage(jpegMemo.encode(picture, jpegQuality));
    preview.setImageType(QStringLiteral("jpg"));
    if (systemConfig.isPreviewAncEnable()) {
        // Both blocks go out at full length, 32768 bytes in all; for a format with one anc field
        // the second half is zeros.
        QByteArray anc(reinterpret_cast<const char*>(ancField1Buffer), kAncBytes);
        anc.append(reinterpret_cast<const char*>(ancField2Buffer), kAncBytes);
        preview.setAncData(anc);
        preview.setUserData1(overlay.getUserTextLine1());
        preview.setUserData2(overlay.getUserTextLine2());
    } else {
        preview.setAncData(QByteArray());
        preview.setUserData1(QString());
        preview.setUserData2(QString());
    }
    emit previewChanged(preview);
}

void TavoPreview::updatePreview()
{
    QMutexLocker lock(&updateLock);
    if (!frameBuffer || !rgbBuffer || !overlayBuffer || !ancField1Buffer || !ancField2Buffer || !ancZeroBuffer)
        return;
    QImage picture;
    // A message picture goes out on every such tick, live pictures wanted or not.
    auto showMessage = [&](const char* text) {
        // With the preview off, the tick that handles the switch-off sends the blank picture in
        // place of the text; later ticks send the text again.
        previewMessage(picture, tr(text));
        jpegQuality = 90;
        if (previewEnabled)
            lastEnable = true;
        else if (lastEnable)
            switchOff(picture);
        send(picture);
    };

    if (card->IsOpen()) {
        // The ring turns on every tick with an open card, even during a delay or with an unknown
        // format, so recent captures are there when reading resumes.
        captureIndex = (captureIndex + 1) % captureFrameCount;
        card->SetInputFrame(channel, captureBaseFrame + captureIndex);
        // The turn and the frame count at hand-over are what tripletFrameReady() needs to judge
        // this ring frame.
        ringTurnOf[captureIndex] = ++ringTurn;
        ringCountOf[captureIndex] = getFrameCount();
        if (delayTicks == 0) {
            if (!rasterUsable()) {
                showMessage("Unknown Format");
                return;
            }
            // Ticks and video frames are not in step; without a new frame there is nothing to
            // read, and pending requests wait.
            if (getFrameCount() == lastFrameCount)
                return; // no new video frame
            pointAncWindows(captureBaseFrame + captureIndex);
            lastFrameCount = getFrameCount();
            // Two turns back leaves the current and the previous input frame to the card. With
            // captureIndex 1 this is (1 + 4 - 2) % 4 = 3; adding the ring size first keeps index 0
            // from going below zero.
            const uint32_t r = captureBaseFrame + (captureIndex + captureFrameCount - 2) % captureFrameCount;
            ORVUAncillaryList list;
            if (readAnc(r)) {
                KVX3Buffer field1(ancField1Buffer, kAncBytes);
                KVX3Buffer field2(ancField2Buffer, hasTwoAncFields(videoFormat) ? kAncBytes : 0);
                // A failed decoding may leave some packets in the list; the overlay and the
                // capture's name then do without packets.
                if (ORVUAncillaryList::SetFromDeviceAncBuffers(field1, field2, list) < 0)
                    list.Clear();
            }
            // Emptied after reading, because this frame becomes the input again two ticks later.
            clearAnc(r);
            // For 1920 x 1080 this is 12441600 bytes.
            const uint32_t frameBytes = rasterWidth * rasterHeight * 6;
            bool read = false;
            if (previewEnabled && card->DMAReadFrame(r, reinterpret_cast<uint32_t*>(frameBuffer), frameBytes)) {
                const QSize size = decimate(frameBuffer, rasterWidth, rasterHeight, rgbBuffer);
                // The image wraps rgbBuffer without copying, so it must be sent before the buffer
                // is written again. The row length is given because QImage would otherwise expect
                // rows padded to 4 bytes: 481 pixels take 1443 bytes here, not 1444.
                picture = QImage(rgbBuffer, size.width(), size.height(), size.width() * 3, QImage::Format_RGB888);
                jpegQuality = 75;
                read = true;
            }
            // Noted before the grab is served, since the steps below must know that the frame
            // buffer no longer holds frame r.
            const bool grabbed = grabPending;
            if (grabPending)
                serveFrameGrab();
            // Whether the frame buffer holds frame r (a grab replaces it).
            bool current = read;
            if (captureToFilePending) {
                // The picture to keep is this frame's, also while live pictures are off.
                if (!current && !grabbed)
                    current = card->DMAReadFrame(r, reinterpret_cast<uint32_t*>(frameBuffer), frameBytes);
                captureCurrentFrameToFile(&list);
                // Cleared whatever the capture returned, so a request gets one try.
                captureToFilePending = false;
            }
            if (tripletPending) {
                qDebug() << "Waiting.." << lastFrameCount << tripletFrameCount;
                // Not on the tick that served a grab: the frame buffer holds the grab then.
                if (!grabbed && lastFrameCount >= tripletFrameCount && tripletFrameReady(r - captureBaseFrame)) {
                    // Measured on this frame, also while live pictures are off.
                    if (!current)
                        current = card->DMAReadFrame(r, reinterpret_cast<uint32_t*>(frameBuffer), frameBytes);
                    if (current)
                        captureRGBTripletToAPI();
                    else
                        qWarning() << "RGB triplet: the frame cannot be read";
                    tripletPending = false;
                }
            }
            // The frame goes out even with no overlay to draw, which wipes text left from earlier
            // ticks.
            if (!frameStore.isEnabled()) {
                QImage overlayFrame = clearedOverlay();
                if (TavoSupport::convertToKVX3(sdiInputStatus.getFormat()) != KVX3_FORMAT_UNKNOWN && overlay.isEnabled())
                    previewAnc(overlayFrame, list);
                outputOverlaytoDevice(reinterpret_cast<uint32_t*>(overlayBuffer),
                                      static_cast<unsigned>(overlayFrame.sizeInBytes()));
            }
            if (!previewEnabled && lastEnable) {
                switchOff(picture);
                send(picture);
                return;
            }
            lastEnable = previewEnabled;
            // With the preview on but the read failed, this tick sends nothing.
            if (read)
                send(picture);
            return;
        }
    }
    // Reached with a closed card or during a delay. Pending requests are left alone, and
    // lastEnable is still tracked so that a switch-off in this time is not missed.
    if (delayTicks > 0) {
        --delayTicks;
        if (previewEnabled) {
            lastEnable = true;
        } else if (lastEnable) {
            switchOff(picture);
            send(picture);
        }
        return;
    }
    // Only a closed card gets here, since each path with an open one has returned above.
    showMessage("No Hardware");
}
