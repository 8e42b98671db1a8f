// The on-screen overlay of the preview worker: the text block and library picture painted into
// a transparent ARGB frame, the ring of device frames that carries it to the second frame store,
// and finished overlay frames from websocket clients ("FSA2").
#include "TavoPreview.h"

#include "anc_facts.h"
#include "capture_files.h"
#include "overlay_text.h"
#include "preview_picture.h"

#include "ancillarylist.h"
#include "kvx3formatdescriptor.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

using namespace OpenAPI;
using namespace lumodpreview;


QImage TavoPreview::clearedOverlay()
{
    // The host block holds the largest raster: a larger one is cut to it.
    const uint32_t width = std::min(rasterWidth, kMaxRasterWidth);
    const uint32_t height = std::min(rasterHeight, kMaxRasterHeight);
    QImage image(overlayBuffer, static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4),
                 QImage::Format_ARGB32_Premultiplied);
    // Rows without padding: all zero bytes are transparent. Only bytes drawn since the last
    // clear can be other than zero, so a frame nothing was drawn into is not cleared again.
    if (!image.isNull()) {
        const size_t bytes = size_t(width) * height * 4;
        std::memset(overlayBuffer, 0, std::min(overlayDrawnBytes, bytes));
        if (overlayDrawnBytes <= bytes)
            overlayDrawnBytes = 0;
    }
    return image;
}

void TavoPreview::previewAnc(QImage& image, ORVUAncillaryList& list)
{
    OverlayFacts facts;
    collectFacts(list, overlay, facts);
    uint32_t outB = 0;
    facts.outputVpidRead = card->GetSDIOutVPID(facts.outputVpid, outB, 1);

    const OverlaySources sources{overlay, sdiInputStatus, systemConfig, netDeviceList, pipelineString};
    bool added = false;
    const QString text = assembleOverlayText(sources, facts, added);

    QImage libraryPicture;
    const int entry = overlay.getLibraryEntry();
    if (overlay.isUserOverlayEnabled() && entry > 0 && entry <= overlayLibrary.size()) {
        const QString fileName = overlayLibrary.at(entry - 1).getFileName();
        // A stored file name names a file in the entry's folder, nothing else.
        if (captureNameAcceptable(fileName)) {
            const QString path = settings.value("libDir").toString() +
                                 QStringLiteral("/library/ol/%1/").arg(entry, 2, 10, QLatin1Char('0')) + fileName;
            QImage loaded(path);
            if (!loaded.isNull())
                libraryPicture = loaded.scaled(static_cast<int>(rasterWidth), static_cast<int>(rasterHeight),
                                               Qt::KeepAspectRatio, Qt::FastTransformation)
                                     .convertToFormat(QImage::Format_ARGB32);
        }
    }
    if (!added && libraryPicture.isNull())
        return;

    if (image.constBits() == overlayBuffer)
        overlayDrawnBytes = std::max(overlayDrawnBytes, size_t(image.sizeInBytes()));
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const OverlayFont font = overlayFontFor(rasterWidth);
    QFont qfont(QString::fromLatin1(kOverlayFontFamily));
    qfont.setPointSize(font.pointSize);
    qfont.setWeight(QFont::Bold);
    painter.setFont(qfont);
    const int dx = image.width() / 20;
    const int dy = image.height() / 20;
    const QRect box = image.rect().adjusted(dx, dy, -dx, -dy);
    const int align = overlayAlignment(overlay.getLocation().getValue());
    const QString compact = compactBoxes(text);
    painter.setPen(QColor(100, 100, 100));
    painter.drawText(box.translated(font.shadowOffset, font.shadowOffset), align, compact);
    const int level = textLevel(pipelineFormat, facts.outputVpidRead && facts.outputVpid != 0, textLumaScale);
    painter.setPen(QColor(level, level, level));
    painter.drawText(box, align, compact);
    if (!libraryPicture.isNull())
        painter.drawImage(0, 0, libraryPicture);
}

bool TavoPreview::outputOverlaytoDevice(uint32_t* pixels, unsigned byteCount)
{
    if (byteCount == 0 || byteCount > kOverlayBlockBytes)
        return false;
    const uint32_t f = overlayBaseFrame + overlayIndex;
    if (!card->DMAWriteFrame(f, pixels, byteCount))
        return false;
    card->SetOutputFrame(KVX3_CHANNEL2, f);
    overlayIndex = (overlayIndex + 1) % overlayFrameCount;
    return true;
}

void TavoPreview::setOverlayBufferFromWebSocket(QByteArray webSocketData)
{
    if (frameStore.isEnabled() || !webSocketData.startsWith("FSA2"))
        return;
    card->GetVideoFormat(videoFormat, channel);
    readRaster();
    if (!rasterUsable())
        return;
    const qint64 pixelBytes = qint64(rasterWidth) * rasterHeight * 4;
    if (webSocketData.size() != pixelBytes + 4)
        return;
    outputOverlaytoDevice(reinterpret_cast<uint32_t*>(webSocketData.data() + 4), static_cast<unsigned>(pixelBytes));
}

void TavoPreview::initializeOverlayFrames()
{
    const QImage cleared = clearedOverlay();
    const auto bytes = static_cast<uint32_t>(cleared.sizeInBytes());
    for (uint32_t i = 0; i < overlayFrameCount; ++i)
        card->DMAWriteFrame(overlayBaseFrame + i, reinterpret_cast<const uint32_t*>(overlayBuffer), bytes);
    // The overlay plays out of the second frame store.
    card->SetOutputFrame(KVX3_CHANNEL2, overlayBaseFrame);
}
