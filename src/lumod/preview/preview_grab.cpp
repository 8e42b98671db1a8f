// The requests the preview worker serves on its tick: full frames for websocket clients,
// captures into the image library and measured RGB triplets.
#include "TavoPreview.h"

#include "anc_facts.h"
#include "capture_files.h"
#include "preview_picture.h"
#include "tavosupport.h"

#include "ancillarylist.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>

using namespace OpenAPI;
using namespace lumodpreview;

namespace {

// Numeric enum values as they travel in the library control message: setLibraryControl compares
// the first two with a request, and the third goes out after a capture.
constexpr int kLibraryImage = 4;
constexpr int kActionCapture = 6;
constexpr int kActionRescan = 7;
} // namespace

// Only notes the request; serveFrameGrab does the work and clears the flag at its end. A second
// request before that is dropped, so the choice of input or output cannot change under a waiting
// grab.
void TavoPreview::requestFrameGrab(bool input)
{
    if (grabPending) {
        qInfo() << "Already capturing";
        return;
    }
    grabPending = true;
    grabInput = input;
    qInfo() << "//////////////////request frame grab";
}

void TavoPreview::setLibraryControl(const OAILibraryControl& request)
{
    if (request.getAction().getValue() != kActionCapture || request.getLibrary().getValue() != kLibraryImage ||
        captureToFilePending)
        return;
    // The whole request is kept, because captureCurrentFrameToFile later takes the entry number
    // and the file name from it.
    captureToFilePending = true;
    libraryControl = request;
}

void TavoPreview::requestRGBTripletActualValue(const QJsonObject& obj)
{
    if (tripletPending) {
        qInfo() << "Already capturing triplet";
        return;
    }
    tripletPending = true;
    tripletRequest = obj;
    tripletFrameCount = lastFrameCount + 6;
    // The ring turn at the time of the request. tripletFrameReady accepts only slots with a later
    // turn, so a picture captured before the request is not measured.
    tripletTurn = ringTurn;
    qInfo() << "Got RGB Triplet object this far";
    qInfo() << QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

void TavoPreview::serveFrameGrab()
{
    // Black is what gets connected again if the query leaves this value untouched.
    KVX3OutputCrosspointID saved = KVX3_XptBlack;
    card->GetConnectedOutput(KVX3_XptFrameBuffer1Input, saved);
    const KVX3OutputCrosspointID source =
        grabInput ? (frameStore.isEnabled() ? KVX3_XptFrameBuffer2RGB : KVX3_XptCSC1VidRGB) : KVX3_XptMixer1VidRGB;
    card->Connect(KVX3_XptFrameBuffer1Input, source, false);
    uint32_t savedFrame = captureBaseFrame;
    card->GetInputFrame(channel, savedFrame);
    card->SetInputFrame(channel, grabFrame);
    // The ancillary windows follow the capture into the grab frame, so that readAnc finds packets
    // belonging to the grabbed picture; they are moved back together with it below.
    pointAncWindows(grabFrame);
    // The first wait reaches the next field 1, the second lets a whole frame pass with the new
    // source and target before they are undone.
    card->WaitForOutputFieldID(KVX3_FIELD1, KVX3_CHANNEL1);
    card->WaitForOutputFieldID(KVX3_FIELD1, KVX3_CHANNEL1);
    // Undone in the reverse order: the capture leaves the grab frame before its source goes
    // back, so no frame of the restored source lands in it.
    card->SetInputFrame(channel, savedFrame);
    pointAncWindows(savedFrame);
    card->Connect(KVX3_XptFrameBuffer1Input, saved, false);
    // One more field 1 after the capture was pointed away, so the grab frame is no longer being
    // written when it is read.
    card->WaitForOutputFieldID(KVX3_FIELD1, KVX3_CHANNEL1);
    // Six bytes a pixel: a 1920 x 1080 raster reads 12,441,600 bytes. This replaces what
    // frameBuffer held before.
    card->DMAReadFrame(grabFrame, reinterpret_cast<uint32_t*>(frameBuffer), rasterWidth * rasterHeight * 6);
    // A failed read is only logged; the picture is still sent.
    if (!readAnc(grabFrame))
        qDebug() << "Error Reading ANC";
    clearAnc(grabFrame);
    captureCurrentFrameToAPI(reinterpret_cast<char*>(ancField1Buffer), reinterpret_cast<char*>(ancField2Buffer),
                             kAncBytes);
    // A pending triplet stays pending: it is measured on a later tick.
    grabPending = false;
}

bool TavoPreview::captureCurrentFrameToAPI(char* ancField1, char* ancField2, uint32_t size)
{
    QElapsedTimer all, step;
    all.start();
    step.start();
    auto lap = [&step](const char* what) { qDebug() << what << step.restart(); };
    // The receiver runs later on another thread: it gets its own copy, not the frame buffer
    // that the next tick rewrites.
    const QByteArray image(reinterpret_cast<const char*>(frameBuffer), int(rasterHeight * rasterWidth * 6));
    lap("Frame Grab QByteArray copy");
    frame.setImage(image);
    lap("Frame Grab frame.setImage");
    // Both fields go into one array, so field 2 starts at offset `size`.
    QByteArray anc(ancField1, int(size));
    anc.append(ancField2, int(size));
    lap("Frame Grab captureBAAnc.append");
    frame.setAncData(anc);
    lap("Frame Grab setAncData");
    frame.setUserData1(overlay.getUserTextLine1());
    frame.setUserData2(overlay.getUserTextLine2());
    lap("Frame Grab setUserData");
    emit frameGrabChanged(frame);
    lap("Frame Grab emit frameGrabChanged()");
    qDebug() << "Frame Grab all" << all.elapsed();
    return true;
}

QString TavoPreview::getUniqueUserName(int entry, QString name)
{
    // The two-digit form must match the folder names of imageEntryFolder: entry 3 is "03".
    // Otherwise the entry's own old name would count as taken and the new one would get a needless
    // number.
    return uniqueUserName(settings.value("libDir").toString(), name,
                          QStringLiteral("%1").arg(entry, 2, 10, QLatin1Char('0')));
}

bool TavoPreview::writeTIFFFile(QString path)
{
    return writeTiff16(path, frameBuffer, rasterWidth, rasterHeight);
}

// Saves what frameBuffer holds now, so the frame must have been read before the call. Each return
// after the busy signal goes through `done`, which takes the busy state back; a new early return
// must do the same.
bool TavoPreview::captureCurrentFrameToFile(ORVUAncillaryList* list)
{
    const int entry = libraryControl.getEntry();
    systemStatus.setCpuBusy(true);
    emit sendSystemStatus(systemStatus);
    auto done = [this](bool written) {
        systemStatus.setCpuBusy(false);
        emit sendSystemStatus(systemStatus);
        return written;
    };

    // Refused before anything in the entry changes: an entry outside the library, a name that
    // is not a plain file name, a suffix with no writer.
    const QString requested = libraryControl.getData();
    const CaptureKind kind = captureKindOf(requested);
    if (entry < 1 || entry > imageLibrary.size() || !captureNameAcceptable(requested) ||
        kind == CaptureKind::Unsupported) {
        qWarning() << "capture refused: entry" << entry << "name" << requested;
        return done(false);
    }
    const QString libDir = settings.value("libDir").toString();
    const QString folder = imageEntryFolder(libDir, entry);
    if (!QDir().mkpath(folder)) {
        qWarning() << "capture: cannot make" << folder;
        return done(false);
    }

    // Only the last suffix is split off: "a.b.tiff" gives the base "a.b" and the suffix "tiff".
    QString base = QFileInfo(requested).completeBaseName();
    if (frameStore.is_timecode_appended_Set() && frameStore.isTimecodeAppended() && list) {
        const QString timecode = lastTimecode(*list, videoFormat);
        if (!timecode.isEmpty())
            base += "_" + timecode;
    }
    // Made unique after the timecode is added, since the full text is what gets compared with the
    // other entries. The file takes the same name, so file and "username" agree.
    const QString userName = getUniqueUserName(entry, base);
    const QString fileName = userName + "." + QFileInfo(requested).suffix();
    // The picture is written beside the old files first; they go only once it is complete.
    const QString partName = QStringLiteral(".capture-part.") + QFileInfo(requested).suffix();
    const QString partPath = folder + partName;
    bool written = false;
    if (kind == CaptureKind::Tiff) {
        written = writeTIFFFile(partPath);
    } else {
        QImage picture(static_cast<int>(rasterWidth), static_cast<int>(rasterHeight), QImage::Format_RGB888);
        // The image is null when its memory could not be had; `written` then stays false and the
        // old files are kept.
        if (!picture.isNull()) {
            // Converted row by row because QImage pads its rows to four bytes: at width 1366 a row
            // has 4098 bytes of pixels but takes 4100.
            for (uint32_t y = 0; y < rasterHeight; ++y)
                highBytes(frameBuffer + size_t(y) * rasterWidth * 6, rasterWidth, 1, picture.scanLine(int(y)));
            written = picture.save(partPath, kind == CaptureKind::Png ? "PNG" : "JPEG");
        }
    }
    if (!written) {
        QFile::remove(partPath);
        return done(false);
    }
    if (!replaceEntryFiles(folder, partName, fileName, infoText(rasterWidth, rasterHeight, bitsPerComponent(kind)),
                           userName))
        return done(false);
    // The request goes back out with only its action changed, so entry and name still tell which
    // entry was written.
    libraryControl.setAction(TavoSupport::oaiEnum<OAILibraryAction>(kActionRescan));
    emit sendLibraryControl(libraryControl);
    return done(true);
}

bool TavoPreview::tripletFrameReady(uint32_t index) const
{
    // The slot after the last is slot 0. The frame counts of the two neighbours must differ, so a
    // slot whose successor carries the same count is not taken.
    const uint32_t next = (index + 1) % captureFrameCount;
    return ringTurnOf[index] > tripletTurn && ringCountOf[next] != ringCountOf[index];
}

bool TavoPreview::captureRGBTripletToAPI()
{
    // The reply starts as a copy of the request, so the sender's own fields come back with the
    // measured values.
    QJsonObject reply = tripletRequest;
    const int x = reply.value("x").toInt(0);
    const int y = reply.value("y").toInt(0);
    // The casts also catch negative positions: -1 becomes 4294967295 and fails the test. Nothing
    // is emitted for a point outside the raster.
    if (static_cast<uint32_t>(x) < rasterWidth && static_cast<uint32_t>(y) < rasterHeight) {
        const uint8_t* p = frameBuffer + (size_t(y) * rasterWidth + size_t(x)) * 6;
        // Joins the two little-endian bytes and keeps the upper 12 of 16 bits: bytes 0x34, 0x12
        // give 0x1234, then 0x123, so 291 in a range of 0 to 4095.
        auto component = [p](int i) { return int((uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8) >> 4); };
        reply.insert("actualR", component(0));
        reply.insert("actualG", component(1));
        reply.insert("actualB", component(2));
        qDebug() << QJsonDocument(reply).toJson(QJsonDocument::Compact);
        emit rgbTripletChanged(reply);
    }
    return true;
}
