/*
 * Sends still pictures to the card by writing each one into the frame that is not on air and then
 * switching the channel to it. Settings are stored by the slots and mostly lead to one selection
 * step, which picks a pattern, a library image or a built-in image; dynamic mode leaves the
 * picture to the websocket and calibration slots instead. These routes meet in one DMA routine,
 * which owns the alternation between the two frames. The card and the aligned buffer exist only
 * between start and stop, so the picture routes check for an open card or fail at the transfer.
 */
#include "TavoPlayout.h"

#include "calibration_frame.h"
#include "imgfile_handler.h"
#include "workercard.h"

#include "kvx3formatdescriptor.h"
#include "system/orvumemory.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <cstring>

using namespace OpenAPI;
using playout::Frame48;

namespace {

constexpr uint32_t kMinPatternWidth = 720, kMaxPatternWidth = 4096;
constexpr uint32_t kMinPatternHeight = 480, kMaxPatternHeight = 2160;
constexpr char kFrameTag[] = "FS02";
constexpr int kFrameTagBytes = 4;

// Files the image reader takes (".tiff" contains ".tif"); others go to Qt's image loader.
bool isReaderImage(const QString& path)
{
    // The match is case-sensitive and looks anywhere in the path, so "a.TIF" goes to Qt's loader.
    return path.contains(QLatin1String(".tif")) || path.contains(QLatin1String(".dpx"));
}

} // namespace

TavoPlayout::TavoPlayout(const QMap<QString, QVariant>& settings)
    : QObject(nullptr), settings(settings), deviceIndex(settings.value("device").toUInt())
{
    qRegisterMetaType<QJsonObject>("QJsonObject");
}

TavoPlayout::~TavoPlayout()
{
    freeBuffer();
}

QString TavoPlayout::testImageFolder()
{
    const QString folder = qEnvironmentVariable("LUMOD_TEST_IMAGE_DIR");
    return folder.isEmpty() ? QString::fromLatin1(kDefaultTestImageDir) : folder;
}

void TavoPlayout::freeBuffer()
{
    // The pointer is cleared after the release because stop and the destructor both come here, and
    // start allocates again only when it is null.
    ORVUMemory::FreeAligned(buffer);
    buffer = nullptr;
}

void TavoPlayout::start()
{
    if (card.IsOpen())
        card.Close();
    if (!buffer) {
        // A new buffer is zeroed because startOutput sends its contents as the black picture.
        buffer = static_cast<uint8_t*>(ORVUMemory::AllocateAligned(kBufferBytes, 8));
        if (buffer)
            std::memset(buffer, 0, kBufferBytes);
    }
    // Until the card opens the worker ticks slowly and outputs nothing; a card that does not
    // open yet is tried again.
    videoFormat = KVX3VideoFormat(0);
    // The timer has to exist before the first try to open the card, as the callback below changes
    // its interval and may run at once.
    lumodmonitors::startPollTimer(timer, this, &TavoPlayout::updatePlayout, kClosedTickMs);
    // Goes with the worker too, should it be deleted before its thread finishes.
    if (!timer->parent())
        timer->setParent(this);
    // The callback runs once the card is open: it prepares the channel and moves the timer from
    // 1000 ms to 100 ms. A card that opens at the first try has a try count of 0 and skips the
    // selection step, which then waits for the next settings slot.
    lumodmonitors::keepOpeningCard(_cardRetry, this, "playout:", card, deviceIndex, [this] {
        startOutput();
        timer->start(kTickMs);
        // The frame store set while the card was closed goes out now.
        if (_cardRetry.tries() > 0)
            setupFrameStore();
    });
    qDebug() << "playout started";
}

void TavoPlayout::startOutput()
{
    // The raster must be known first, since width and height give the size of the clear below.
    readRasterSize();
    card.SetMode(channel, KVX3_MODE_DISPLAY, false);
    card.EnableChannel(channel);
    // Black into both playout frames, one raster's worth each: a whole-buffer clear would
    // run past frame 13 into the frames beyond.
    const uint32_t bytes = std::min<uint64_t>(uint64_t(width) * height * playout::kBytesPerPixel,
                                              kBufferBytes);
    // Each successful write advances nextIndex, so two passes reach both frames without naming
    // them. At 1920 x 1080 one pass sends 1920 * 1080 * 6 = 12441600 bytes.
    for (uint32_t i = 0; i < frameCount && buffer; ++i)
        outputImagetoDevice(reinterpret_cast<const uint32_t*>(buffer), bytes);
}

void TavoPlayout::stop()
{
    // The tries end before the card is closed, otherwise a later try could open it again after the
    // stop.
    _cardRetry.cancel();
    if (timer)
        timer->stop();
    // With the card closed and the buffer gone, settings that arrive later are only stored. The
    // timer object is kept for the next start.
    lumodmonitors::closeCard(card, deviceIndex);
    freeBuffer();
    qDebug() << "playout stopped";
}

void TavoPlayout::updatePlayout()
{
    // The frame is selected again at every tick, not only after a write. Slow ticks before the
    // card opens end at the IsOpen test.
    QMutexLocker lock(&mutex);
    if (playoutEnabled && card.IsOpen() && frameStore.isEnabled())
        card.SetOutputFrame(channel, baseFrame + shownIndex);
}

void TavoPlayout::setFrameStore(const OAIFrameStore& store)
{
    // The store is kept even when nothing can go out yet; enabling playout or a late card opening
    // runs the same step with the stored value.
    frameStore = store;
    setupFrameStore();
}

void TavoPlayout::setPipelineConfig(const OAISDI& config, QString text)
{
    pipelineConfig = config;
    pipelineString = text;
    setupFrameStore();
}

void TavoPlayout::setPlayout(bool enable)
{
    qDebug() << "playout" << (enable ? "true" : "false");
    playoutEnabled = enable;
    setupFrameStore();
}

void TavoPlayout::updateVideoFormat()
{
    setupFrameStore();
}

void TavoPlayout::setImageLibrary(QList<OAILibraryEntry> library)
{
    // A new library does not redraw anything by itself. It is used the next time setupFrameStore
    // runs.
    imageLibrary = library;
}

void TavoPlayout::setRouting(const OAIRouting& value)
{
    routing = value;
}

void TavoPlayout::readRasterSize()
{
    // The raster is taken from the channel's current format each time, so a format change is
    // followed at the next picture. The later size checks and buffer arithmetic all depend on
    // these two values.
    card.GetVideoFormat(videoFormat, channel);
    const KVX3FormatDescriptor descriptor(videoFormat, KVX3_FBF_48BIT_RGB, KVX3_VANCMODE_OFF);
    width = descriptor.GetRasterWidth();
    height = descriptor.GetRasterHeight();
}

bool TavoPlayout::frameStoreDynamic() const
{
    return frameStore.isEnabled() && frameStore.isDynamic();
}

bool TavoPlayout::outputImagetoDevice(const uint32_t* data, uint32_t byteCount)
{
    if (!data || byteCount == 0)
        return false;
    // The target is the frame after the one last shown, so the picture on air is not overwritten
    // while the transfer runs.
    const uint32_t frame = baseFrame + nextIndex;
    // A failed transfer returns before the indexes move: the old picture stays selected and the
    // next picture goes to the same frame.
    if (!card.DMAWriteFrame(frame, data, byteCount))
        return false;
    qDebug() << "write out Image";
    // The switch comes only after the whole picture is in card memory; done earlier, it would show
    // a partly written frame.
    card.SetOutputFrame(channel, frame);
    shownIndex = nextIndex;
    // With two frames the index runs 0, 1, 0, so pictures go to frames 12, 13 and 12 again. The
    // modulo is skipped for a count of 0, which would divide by zero.
    nextIndex = frameCount ? (nextIndex + 1) % frameCount : nextIndex + 1;
    return true;
}

bool TavoPlayout::outputFrame(const Frame48& frame)
{
    if (frame.empty())
        return false;
    // The size is worked out in 64 bits and compared with the limit before it is narrowed to the
    // 32 bits the transfer takes.
    const uint64_t bytes = uint64_t(frame.size()) * playout::kBytesPerPixel;
    if (bytes > kBufferBytes)
        return false;
    return outputImagetoDevice(reinterpret_cast<const uint32_t*>(frame.data()), uint32_t(bytes));
}

void TavoPlayout::setupFrameStore()
{
    // This is the common gate for the settings slots, which may call in any order and before the
    // card opens.
    if (!playoutEnabled || !card.IsOpen())
        return;
    readRasterSize();
    // Disabling writes no black picture; the last frame stays in card memory, and updatePlayout
    // stops selecting it.
    if (!frameStore.isEnabled()) {
        qInfo() << "disabled ";
        return;
    }
    // In dynamic mode the library entry is ignored, because pictures come from
    // setFrameBufferFromWebSocket and setCalibrationPattern.
    if (frameStore.isDynamic()) {
        qInfo() << "isDynamic ";
        return;
    }
    const int entry = frameStore.getLibraryEntry();
    qInfo() << "Library Entry" << entry << imageLibrary.size();
    // The LibraryImage kind is given only for entries from 1 to the library size, which keeps the
    // `entry - 1` lookups below in range. Entry 3 reads list index 2.
    const playout::EntrySource source = playout::sourceOfEntry(entry, imageLibrary.size());
    QString path;
    switch (source.kind) {
    case playout::EntrySource::Pattern:
        writePattern(VideoPattern::ePattern(source.pattern));
        return;
    case playout::EntrySource::LibraryImage:
        path = playout::libraryImagePath(settings.value("libDir").toString(), entry,
                                         imageLibrary.at(entry - 1).getFileName());
        if (path.isEmpty())
            qWarning() << "Library image name refused" << imageLibrary.at(entry - 1).getFileName();
        break;
    case playout::EntrySource::BuiltInImage:
        // The raster width, read above, decides between the UHD and HD version of the image.
        path = QDir(testImageFolder()).filePath(playout::builtInImageName(source.builtIn, width));
        break;
    case playout::EntrySource::None:
        qDebug() << "No Library Entry Found";
        return;
    }
    if (!path.isEmpty())
        playImage(path);
}

bool TavoPlayout::playImage(const QString& path)
{
    const bool scale = frameStore.getConvert().getValue() == OAIVideoConvertChoice::VIDEO_CONVERT_SCALE;
    const uint16_t border =
        playout::borderValue(frameStore.getRgbRange().getValue() == OAIRgbRange::SMPTE_FULL);
    uint32_t iw = 0, ih = 0;
    Frame48 pixels;
    // Both branches leave tightly packed 16-bit RGB pixels and the image size, so the fitting
    // below need not know the source.
    if (isReaderImage(path)) {
        CIMGFileHandler reader;
        if (!reader.readImageFile(path))
            return false;
        iw = reader.width;
        ih = reader.height;
        pixels.assign(reader.pixels.begin(), reader.pixels.end());
    } else {
        QImage image;
        if (!image.load(path))
            return false;
        // Converting to RGB888 fixes the layout at three bytes per pixel in red, green, blue
        // order, which the `3 * x` indexing relies on.
        if (image.format() != QImage::Format_RGB888)
            image = image.convertToFormat(QImage::Format_RGB888);
        iw = uint32_t(image.width());
        ih = uint32_t(image.height());
        pixels.resize(size_t(iw) * ih);
        for (uint32_t y = 0; y < ih; ++y) {
            // Lines are fetched one by one because QImage pads them to 32-bit boundaries. An 8-bit
            // component goes into the high byte, so 255 becomes 65280.
            const uchar* line = image.constScanLine(int(y));
            for (uint32_t x = 0; x < iw; ++x)
                pixels[size_t(y) * iw + x] = {uint16_t(line[3 * x] << 8), uint16_t(line[3 * x + 1] << 8),
                                              uint16_t(line[3 * x + 2] << 8)};
        }
    }
    // fitToRaster gets only a pointer and the dimensions, so a pixel count that disagrees with
    // them would make it read outside the vector.
    if (pixels.size() != size_t(iw) * ih || pixels.empty())
        return false;
    if (iw != width || ih != height) {
        // This rectangle serves the log line only; fitToRaster computes it again for the picture.
        const playout::FitRect rect = playout::fitImage(iw, ih, width, height, scale);
        if (rect.width != width || rect.height != height)
            qDebug() << rect.top << rect.left << rect.height << rect.width;
    }
    return outputFrame(playout::fitToRaster(pixels.data(), iw, ih, width, height, scale, border));
}

void TavoPlayout::writePattern(VideoPattern::ePattern pattern)
{
    if (!frameStore.isEnabled() || !card.IsOpen() || !buffer)
        return;
    readRasterSize();
    // The upper limits match the size of the buffer, so a pattern for an accepted raster fits in
    // it. Format 0 is the value start sets before a format has been read.
    if (width < kMinPatternWidth || width > kMaxPatternWidth || height < kMinPatternHeight ||
        height > kMaxPatternHeight || videoFormat == KVX3VideoFormat(0))
        return;
    // The circle and cross has its own generator, which also takes the pipeline's transfer; a
    // transfer other than HLG or PQ is drawn as SDR.
    if (pattern == VideoPattern::PatternCircleCross) {
        const int rangeValue = pipelineConfig.getRgbRange().getValue();
        const int transferValue = pipelineConfig.getTransfer().getValue();
        const VideoPattern::eRange range =
            rangeValue == OAIRgbRange::SMPTE_NARROW ? VideoPattern::RangeFull : VideoPattern::RangeNarrow;
        const VideoPattern::eTransferCharacteristic transfer =
            transferValue == OAITransfer::HLG  ? VideoPattern::TransferHLG
            : transferValue == OAITransfer::PQ ? VideoPattern::TransferPQ
                                               : VideoPattern::TransferSDR;
        VideoPattern::generateDrawPattern(pattern, VideoPattern::FormatRGB16, VideoPattern::ColorimetryBT2020,
                                          range, transfer, buffer, width, height);
    } else {
        // The last argument is the line pitch. At 1920 pixels it is 11520 bytes, with no padding
        // between lines, as the transfer below expects.
        VideoPattern::generatePattern(pattern, VideoPattern::FormatRGB16, VideoPattern::ColorimetryBT2020,
                                      VideoPattern::RangeFull, buffer, width, height,
                                      width * playout::kBytesPerPixel);
    }
    outputImagetoDevice(reinterpret_cast<const uint32_t*>(buffer), width * height * playout::kBytesPerPixel);
}

void TavoPlayout::setFrameBufferFromWebSocket(QByteArray data)
{
    // Messages without the tag, or arriving outside dynamic mode, are dropped without a log line.
    if (!data.startsWith(kFrameTag) || !frameStoreDynamic() || !card.IsOpen())
        return;
    readRasterSize();
    const uint64_t bytes = uint64_t(width) * height * playout::kBytesPerPixel;
    // The payload must match the raster exactly, as it is neither scaled nor cut. For 1920 x 1080
    // the message has 12441600 + 4 = 12441604 bytes.
    if (uint64_t(data.size()) != bytes + kFrameTagBytes || bytes == 0 || bytes > kBufferBytes || !buffer)
        return;
    // Through the aligned buffer: the payload after the tag is not word-aligned.
    std::memcpy(buffer, data.constData() + kFrameTagBytes, bytes);
    outputImagetoDevice(reinterpret_cast<const uint32_t*>(buffer), uint32_t(bytes));
}

void TavoPlayout::setCalibrationPattern(const OAICalibrationPattern& pattern)
{
    qDebug() << "setCalibrationPattern";
    // A calibration pattern is drawn only in dynamic mode and is not stored, so one that arrives
    // earlier is lost.
    if (!frameStoreDynamic() || !card.IsOpen())
        return;
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto colourOf = [](const OAIPatternColor& c) {
        return playout::colourTo16(playout::ColourDepth{c.getRed(), c.getGreen(), c.getBlue(), c.getDepth()});
    };
    const playout::RGB16BitUIntBufferValues fg = colourOf(pattern.getFgColor());
    const playout::RGB16BitUIntBufferValues bg = colourOf(pattern.getBgColor());
    readRasterSize();
    const OAIPatternRect r = pattern.getFgRect();
    // The requested position and size are fractions of the raster, so the raster has to be read
    // before this call.
    const playout::CalibrationRect rect =
        playout::calibrationRect(width, height, r.getXstart(), r.getYstart(), r.getWidth(), r.getHeight());
    qDebug() << rect.x0 << rect.y0 << rect.rw << rect.rh;
    qDebug() << fg.r << fg.g << fg.b;
    qDebug() << bg.r << bg.g << bg.b;
    // The whole frame is built anew, so pixels set earlier by RGB triplets disappear.
    outputFrame(playout::calibrationFrame(width, height, rect, fg, bg));
    qDebug() << "Set Calibration Pattern time = " << stopwatch.elapsed();
}

void TavoPlayout::setRGBTripletValueInFrameStore(const QJsonObject& obj)
{
    const int x = obj.value("x").toInt();
    const int y = obj.value("y").toInt();
    // Negative values are tested before the casts, which would turn them into large unsigned
    // numbers. The limits are those of the last raster read, not a fresh one.
    if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) {
        qWarning() << "Out of Bounds" << x << y;
        return;
    }
    const uint64_t bytes = uint64_t(width) * height * playout::kBytesPerPixel;
    if (bytes > kBufferBytes)
        return;
    // The picture on air, changed in one pixel; nothing goes out unless both transfers do.
    Frame48 frame(size_t(width) * height);
    uint32_t onAir = 0;
    // The picture is read back from the card, so this works whatever route produced it, and
    // successive triplets add up.
    if (!card.GetOutputFrame(channel, onAir) ||
        !card.DMAReadFrame(onAir, reinterpret_cast<uint32_t*>(frame.data()), uint32_t(bytes))) {
        qWarning() << "RGB triplet: the frame on air cannot be read";
        return;
    }
    // The frame is stored line by line: at a width of 1920, x = 5 and y = 2 give index 3845.
    frame[size_t(y) * width + size_t(x)] = {playout::tripletComponent(obj.value("r").toInt()),
                                            playout::tripletComponent(obj.value("g").toInt()),
                                            playout::tripletComponent(obj.value("b").toInt())};
    // The changed copy goes to the other frame and is then switched in. The signal below follows
    // only a successful write and carries the request as received, before clamping.
    if (!outputFrame(frame)) {
        qWarning() << "RGB triplet: the frame cannot be written";
        return;
    }
    qDebug() << obj;
    emit getRGBTripletActualValue(obj);
}
