// The seven pipeline stages: which nodes are set up again when the configuration changes,
// where each node's table comes from (library file, computed stage, range conversion,
// extra-data file), and the pipeline text of the preview overlay.
#include "TavoLutDevice.h"

#include "lutfiles.h"
#include "lut_handler.h"
#include "mtx_handler.h"
#include "stage_sources.h"
#include "tavosupport.h"
#include "tavosupportcard.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int kComputedEntry = 1000;
constexpr int kDecoderEntry = 5000;
constexpr int kFirstLutSetEntry = 2000;
constexpr int kLastLutSetEntry = 3999;

bool inList(int entry, const QList<OpenAPI::OAILibraryEntry>& list)
{
    return entry >= 1 && entry <= list.size();
}

// The name an entry goes by: its stored file's, or its user name when only the table made
// from a file lost since is left.
QString entryName(const OpenAPI::OAILibraryEntry& entry)
{
    return entry.getFileName().isEmpty() ? entry.getUserName() : entry.getFileName();
}

// A stored file name names a file inside its entry's folder, nothing else.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String(".."));
}

// Whether library entry `entry` (from 1) holds another file in `after` than in `before`: its
// file name changed, or it came or went.
bool libraryEntryChanged(const QList<OpenAPI::OAILibraryEntry>& before,
                         const QList<OpenAPI::OAILibraryEntry>& after, int entry)
{
    const bool was = inList(entry, before);
    if (was != inList(entry, after))
        return true;
    return was && before.at(entry - 1).getFileName() != after.at(entry - 1).getFileName();
}

// Why an entry's file could not be read: not there, not readable, or (for a table of a fixed
// size) of another size.
QString fileProblem(const QString& path)
{
    return QFileInfo::exists(path) ? QStringLiteral("the file %1 cannot be read").arg(path)
                                   : QStringLiteral("the file %1 is missing").arg(path);
}

// The ends of the lines that say a stage's source is applied; any other line about a stage
// tells that it is not.
const QLatin1String kApplied(" is applied");
const QLatin1String kAppliedAgain(" is applied again");

// Whether a status message about a stage (as portad lists it, with the time it was added in
// brackets at its end) says that its source is applied.
bool isAppliedLine(QString message)
{
    if (message.endsWith(QLatin1Char(')'))) {
        const int stamp = message.lastIndexOf(QLatin1String(" ("));
        if (stamp > 0)
            message.truncate(stamp);
    }
    return message.endsWith(kApplied) || message.endsWith(kAppliedAgain);
}

QString tableFileProblem(const QString& path, lutfiles::TableRead read, qint64 bytes)
{
    return read == lutfiles::TableRead::WrongSize
        ? QStringLiteral("the file %1 is not a table of %2 bytes").arg(path).arg(bytes)
        : fileProblem(path);
}

} // namespace

std::string TavoLutDevice::stageEnableString(const OpenAPI::OAIStage& stage) const
{
    return stage.isEnabled() ? "Enabled" : "Disabled";
}

namespace {

// The text of a 1D or matrix stage: its computed stage or range conversion (the built-in
// sources, tested before the list), or its library entry.
std::string tableStageText(const OpenAPI::OAIStage& stage, stagesources::Node node,
                           const QList<OpenAPI::OAILibraryEntry>& list)
{
    const int entry = stage.getLibraryEntry();
    if (!stage.isEnabled())
        return "*Disabled";
    if (stage.isDynamic())
        return "*Dynamic";
    const stagesources::Source* builtIn = stagesources::find(entry, node);
    if (builtIn && builtIn->overlay)
        return builtIn->text;
    if (inList(entry, list))
        return entryName(list.at(entry - 1)).toStdString();
    return "*Passthrough";
}

} // namespace

std::string TavoLutDevice::stage1DLUTString(const OpenAPI::OAIStage& stage) const
{
    return tableStageText(stage, stagesources::kLut1D, lut1DLibrary);
}

std::string TavoLutDevice::stage3x3MatrixString(const OpenAPI::OAIStage& stage) const
{
    return tableStageText(stage, stagesources::kMatrix, matrixLibrary);
}

std::string TavoLutDevice::stage3DLUTString(const OpenAPI::OAIStage& stage) const
{
    const int entry = stage.getLibraryEntry();
    if (!stage.isEnabled())
        return "*Disabled";
    if (stage.isDynamic())
        return "*Dynamic";
    if (inList(entry, lut3DLibrary))
        return entryName(lut3DLibrary.at(entry - 1)).toStdString();
    if (entry >= kFirstLutSetEntry && entry <= kLastLutSetEntry)
        return TavoSupport::transformEntryToString(entry);
    return "*Passthrough";
}

QString TavoLutDevice::pipelineString(const OpenAPI::OAIPipelineStages& s) const
{
    const struct {
        const char* label;
        std::string text;
    } lines[] = {
        {"Node 1 (1D LUT):", stage1DLUTString(s.getLut1d1())},
        {"Node 2 (Matrix):", stage3x3MatrixString(s.getM3x32())},
        {"Node 3 (1D LUT):", stage1DLUTString(s.getLut1d2())},
        {"Node 4 (3D LUT):", stage3DLUTString(s.getLut3d1())},
        {"Node 5 (1D LUT):", stage1DLUTString(s.getLut1d3())},
        {"Node 6 (Matrix):", stage3x3MatrixString(s.getM3x33())},
        {"Node 7 (1D LUT):", stage1DLUTString(s.getLut1d4())},
    };
    QString text;
    for (const auto& line : lines) {
        text += TavoSupport::overlayLine(QString::fromLatin1(line.label),
                                         QString::fromStdString(line.text));
    }
    return text;
}

void TavoLutDevice::setStages(const OpenAPI::OAIPipelineStages& newStages)
{
    qDebug() << "set stages";
    bool colourChanged = false;
    if (running) {
        if (newStages.getInRange().asJson() != stages.getInRange().asJson()
            || newStages.getInColorimetry().asJson() != stages.getInColorimetry().asJson()) {
            pipelineInputConfig.setRgbRange(TavoSupport::convertToOAIRgbRange(newStages.getInRange()));
            pipelineInputConfig.setColorimetry(newStages.getInColorimetry());
            pipelineInputConfig.setTransfer(newStages.getTransferCharacteristic());
            colourChanged = true;
        }
        if (newStages.getOutRange().asJson() != stages.getOutRange().asJson()
            || newStages.getOutColorimetry().asJson() != stages.getOutColorimetry().asJson()
            || newStages.getTransferCharacteristic().asJson()
                != stages.getTransferCharacteristic().asJson()) {
            pipelineOutputConfig.setRgbRange(TavoSupport::convertToOAIRgbRange(newStages.getOutRange()));
            pipelineOutputConfig.setColorimetry(newStages.getOutColorimetry());
            pipelineOutputConfig.setTransfer(newStages.getTransferCharacteristic());
            colourChanged = true;
        }
        if (newStages.getCscFilter().getValue() != stages.getCscFilter().getValue())
            colourChanged = true;

        auto changed = [](const OpenAPI::OAIStage& a, const OpenAPI::OAIStage& b) {
            return a.asJson() != b.asJson();
        };
        if (colourChanged || changed(newStages.getLut1d1(), stages.getLut1d1()))
            setup1DLUT(KVX3_CHANNEL1, newStages.getLut1d1());
        if (colourChanged || changed(newStages.getM3x32(), stages.getM3x32()))
            setup3x3MatrixData(KVX3_CHANNEL2, newStages.getM3x32());
        if (colourChanged || changed(newStages.getLut1d2(), stages.getLut1d2()))
            setup1DLUT(KVX3_CHANNEL2, newStages.getLut1d2());
        if (changed(newStages.getLut3d1(), stages.getLut3d1()))
            setup3DLUT(newStages.getLut3d1());
        if (colourChanged || changed(newStages.getLut1d3(), stages.getLut1d3()))
            setup1DLUT(KVX3_CHANNEL3, newStages.getLut1d3());
        if (colourChanged || changed(newStages.getM3x33(), stages.getM3x33()))
            setup3x3MatrixData(KVX3_CHANNEL3, newStages.getM3x33());
        if (colourChanged || changed(newStages.getLut1d4(), stages.getLut1d4()))
            setup1DLUT(KVX3_CHANNEL4, newStages.getLut1d4());
    }
    stages = newStages;
    if (colourChanged) {
        setupInputCSC();
        setupOutputCSC();
    }
    emit setPipelineConfig(pipelineOutputConfig, pipelineString(stages));
}

void TavoLutDevice::setup1DLUT(KVX3Channel channel, const OpenAPI::OAIStage& stage)
{
    if (channel > KVX3_CHANNEL4)
        return;
    const int node = nodeIndexOf(LibraryKind::Lut1D, channel);
    const QString reported = beginSource(node);
    if (!stage.isEnabled()) {
        initialize1DLUT(channel);
        sourceSetAside(node, reported, stage);
        return;
    }
    if (stage.isDynamic()) {
        qInfo() << "channel " << channel << " dynamic";
        sourceSetAside(node, reported, stage);
        return;
    }
    const int entry = stage.getLibraryEntry();
    qDebug() << "Library Entry" << entry << lut1DLibrary.size();
    lutfiles::FileIdentity& read = nodeFiles[node];
    read = {};
    Tavo1DLUTContainer table;
    if (entry == kComputedEntry) {
        doColorCorrector(channel, stage.getColorCorrector());
        builtInApplied(node, reported, entry);
    } else if (pipeline::rangeRamp(entry, table)) {
        apply1DTable(channel, table);
        builtInApplied(node, reported, entry);
    } else if (entry == kDecoderEntry) {
        if (lutfiles::renderDecoder(lutfiles::cameraLogDecoderPath(settings.value(QStringLiteral("extraDir")).toString()), table)
            == lutfiles::DecoderRead::Rendered) {
            apply1DTable(channel, table);
            builtInApplied(node, reported, entry);
        } else {
            sourceKept(node, reported);
        }
    } else if (inList(entry, lut1DLibrary)) {
        const QString path = libraryPath("1d", entry) + QStringLiteral("binary");
        const lutfiles::TableRead got = lutfiles::readExactTable(path, table.lut, lut1DSize, &read);
        if (got == lutfiles::TableRead::Read) {
            apply1DTable(channel, table);
            sourceApplied(node, reported, entry);
        } else {
            sourceNotApplied(node, reported, entry, tableFileProblem(path, got, lut1DSize));
        }
    } else {
        initialize1DLUT(channel);
        builtInApplied(node, reported, entry);
    }
}

void TavoLutDevice::setup3x3MatrixData(KVX3Channel channel, const OpenAPI::OAIStage& stage)
{
    const int node = nodeIndexOf(LibraryKind::Matrix, channel);
    const QString reported = beginSource(node);
    if (!stage.isEnabled()) {
        initializeCSC(channel);
        sourceSetAside(node, reported, stage);
        return;
    }
    if (stage.isDynamic()) {
        qDebug() << "channel " << channel << " dynamic";
        sourceSetAside(node, reported, stage);
        return;
    }
    const int entry = stage.getLibraryEntry();
    lutfiles::FileIdentity& read = nodeFiles[node];
    read = {};
    TavoMatrixContainer matrix;
    if (entry == kComputedEntry) {
        doProcAmp(channel, stage.getProcAmp());
        builtInApplied(node, reported, entry);
    } else if (pipeline::rangeMatrix(entry, matrix)) {
        setMatrixData(channel, &matrix);
        builtInApplied(node, reported, entry);
    } else if (entry < 1) {
        initializeCSC(channel);
        builtInApplied(node, reported, entry);
    } else if (!inList(entry, matrixLibrary)) {
        sourceKept(node, reported);
    } else {
        const QString name = matrixLibrary.at(entry - 1).getFileName();
        if (!isPlainFileName(name)) {
            sourceNotApplied(node, reported, entry, QStringLiteral("file name refused (it must name a file in the entry's folder)"));
            return;
        }
        // Looked at before the read: a file installed in between is read again on the next pass.
        const QString path = libraryPath("mx", entry) + name;
        read = lutfiles::fileIdentity(path);
        CMtxHandler reader;
        if (!reader.readMTXFile(path)) {
            const QString why = reader.errorCode == 1 ? fileProblem(path)
                : QStringLiteral("the file %1 is refused: %2").arg(path, reader.errorDetail);
            sourceNotApplied(node, reported, entry, why);
            return;
        }
        // The node's offsets are 12-bit codes, as a .orvumtx file writes them; a .spimtx file's
        // are read as fractions of full scale (its values / 65535, as OpenColorIO reads them).
        const double offsetScale = CMtxHandler::offsetCodeScale(reader.fileType);
        double rgb[3][3];
        double pre[3];
        double post[3];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                rgb[r][c] = reader.coefficients[3 * r + c];
            pre[r] = reader.preOffset[r] * offsetScale;
            post[r] = reader.postOffset[r] * offsetScale;
        }
        matrix = pipeline::containerFromRgbMatrix(rgb, pre, post);
        setMatrixData(channel, &matrix);
        sourceApplied(node, reported, entry);
    }
}

void TavoLutDevice::setup3DLUT(const OpenAPI::OAIStage& stage)
{
    const int node = nodeIndexOf(LibraryKind::Lut3D, KVX3_CHANNEL1);
    const QString reported = beginSource(node);
    if (!stage.isEnabled()) {
        initialize3DLUT();
        sourceSetAside(node, reported, stage);
        return;
    }
    if (stage.isDynamic()) {
        qInfo() << "dynamic";
        sourceSetAside(node, reported, stage);
        return;
    }
    const int entry = stage.getLibraryEntry();
    qDebug() << "Library Entry" << entry << lut3DLibrary.size();
    lutfiles::FileIdentity& identity = nodeFiles[node];
    identity = {};
    if (entry < 1) {
        initialize3DLUT();
        builtInApplied(node, reported, entry);
        return;
    }
    if (!inList(entry, lut3DLibrary)) {
        sourceKept(node, reported);
        return;
    }
    const QString path = libraryPath("3d", entry) + QStringLiteral("binary");
    auto table = std::make_unique<Tavo3DLUTContainer>();
    const lutfiles::TableRead read = lutfiles::readExactTable(path, table->lut, lut3DSize, &identity);
    if (read == lutfiles::TableRead::Read) {
        set3DLUTData(table->lut);
        sourceApplied(node, reported, entry);
        return;
    }
    if (read == lutfiles::TableRead::NotOpened)
        qWarning() << " Directory Not Found  " << path;
    sourceNotApplied(node, reported, entry, tableFileProblem(path, read, lut3DSize));
}

const TavoLutDevice::LibraryNode TavoLutDevice::kLibraryNodes[7] = {
    {LibraryKind::Lut1D, KVX3_CHANNEL1, &OpenAPI::OAIPipelineStages::getLut1d1, "lut1d_1"},
    {LibraryKind::Matrix, KVX3_CHANNEL2, &OpenAPI::OAIPipelineStages::getM3x32, "m3x3_2"},
    {LibraryKind::Lut1D, KVX3_CHANNEL2, &OpenAPI::OAIPipelineStages::getLut1d2, "lut1d_2"},
    {LibraryKind::Lut3D, KVX3_CHANNEL1, &OpenAPI::OAIPipelineStages::getLut3d1, "lut3d_1"},
    {LibraryKind::Lut1D, KVX3_CHANNEL3, &OpenAPI::OAIPipelineStages::getLut1d3, "lut1d_3"},
    {LibraryKind::Matrix, KVX3_CHANNEL3, &OpenAPI::OAIPipelineStages::getM3x33, "m3x3_3"},
    {LibraryKind::Lut1D, KVX3_CHANNEL4, &OpenAPI::OAIPipelineStages::getLut1d4, "lut1d_4"},
};

int TavoLutDevice::nodeIndexOf(LibraryKind kind, KVX3Channel channel) const
{
    for (int n = 0; n < 7; ++n) {
        if (kLibraryNodes[n].kind == kind && (kind == LibraryKind::Lut3D || kLibraryNodes[n].channel == channel))
            return n;
    }
    return 7;
}

lutfiles::FileIdentity& TavoLutDevice::nodeFileOf(LibraryKind kind, KVX3Channel channel)
{
    return nodeFiles[nodeIndexOf(kind, channel)];
}

QString TavoLutDevice::beginSource(int node)
{
    nodeApplied[node] = false;
    return std::exchange(nodeProblems[node], QString());
}

void TavoLutDevice::sourceApplied(int node, const QString& reported, int entry)
{
    nodeApplied[node] = true;
    if (reported.isEmpty())
        return;
    // The problem told last of this stage is over: said, so that its newest line is true.
    const QString stageEntry = stageEntryText(node, entry);
    const QString news = stageEntry + (reported.startsWith(stageEntry) ? kAppliedAgain : kApplied);
    qInfo().noquote() << news;
    emit stageSourceReport(news);
}

void TavoLutDevice::sourceKept(int node, const QString& reported)
{
    // The node is as it was, and so is what was told of it.
    nodeProblems[node] = reported;
}

void TavoLutDevice::sourceSetAside(int node, const QString& reported, const OpenAPI::OAIStage& stage)
{
    // Said only after a problem told: the stage reads no entry now, and its newest line says so
    // (kept as told, so that the entry applied later says that it is applied).
    if (reported.isEmpty())
        return;
    const QString news = stageEntryText(node, stage.getLibraryEntry())
        + (stage.isEnabled() ? QStringLiteral(" is not applied: the stage is dynamic")
                             : QStringLiteral(" is not applied: the stage is disabled"));
    nodeProblems[node] = news;
    if (news == reported)
        return;
    qInfo().noquote() << news;
    emit stageSourceReport(news);
}

void TavoLutDevice::builtInApplied(int node, const QString& reported, int entry)
{
    if (reported.isEmpty())
        return;
    // A computed stage, a range conversion, the decoder or the identity after a problem told.
    static const stagesources::Node kNodeKinds[] = {stagesources::kLut1D, stagesources::kLut3D,
                                                    stagesources::kMatrix};
    const stagesources::Source* source =
        stagesources::find(entry, kNodeKinds[static_cast<int>(kLibraryNodes[node].kind)]);
    const QString news = QStringLiteral("Pipeline stage %1: %2")
                             .arg(QLatin1String(kLibraryNodes[node].name),
                                  QLatin1String(source ? source->text : "*Passthrough"))
        + kApplied;
    qInfo().noquote() << news;
    emit stageSourceReport(news);
}

QString TavoLutDevice::stageEntryText(int node, int entry) const
{
    static const char* const kKinds[] = {"1D LUT", "3D LUT", "matrix"};
    const LibraryKind kind = kLibraryNodes[node].kind;
    const QList<OpenAPI::OAILibraryEntry>& list =
        kind == LibraryKind::Lut1D ? lut1DLibrary : kind == LibraryKind::Lut3D ? lut3DLibrary : matrixLibrary;
    return QStringLiteral("Pipeline stage %1: %2 entry %3 \"%4\"")
        .arg(QLatin1String(kLibraryNodes[node].name), QLatin1String(kKinds[static_cast<int>(kind)]))
        .arg(entry)
        .arg(inList(entry, list) ? entryName(list.at(entry - 1)) : QString());
}

void TavoLutDevice::sourceNotApplied(int node, const QString& reported, int entry, const QString& why)
{
    if (node > 6)
        return;
    // Whatever the reason, the node's table is left as it was.
    reportSource(node, reported,
                 stageEntryText(node, entry) + QStringLiteral(" is not applied: ") + why
                     + QStringLiteral("; the stage keeps the table it had"));
}

void TavoLutDevice::reportFileGone(int node, int entry, const QString& path)
{
    reportSource(node, nodeProblems[node], stageEntryText(node, entry) + QStringLiteral(": the file %1 is gone; the "
                                                                                        "stage keeps the table read "
                                                                                        "from it").arg(path));
}

void TavoLutDevice::reportSource(int node, const QString& reported, const QString& problem)
{
    if (problem == reported) {
        nodeProblems[node] = problem;
        return;
    }
    nodeProblems[node] = problem;
    qWarning().noquote() << problem;
    emit stageSourceReport(problem);
}

QString TavoLutDevice::libraryFileOf(const LibraryNode& node, const OpenAPI::OAIStage& stage) const
{
    // A stage reads the library only when enabled, not fed by the websocket and on an entry
    // of the list (computed stages, range conversions and the decoder lie above it).
    const int entry = stage.getLibraryEntry();
    if (!stage.isEnabled() || stage.isDynamic())
        return {};
    switch (node.kind) {
    case LibraryKind::Lut1D:
        return inList(entry, lut1DLibrary) ? libraryPath("1d", entry) + QStringLiteral("binary") : QString();
    case LibraryKind::Lut3D:
        return inList(entry, lut3DLibrary) ? libraryPath("3d", entry) + QStringLiteral("binary") : QString();
    case LibraryKind::Matrix:
        if (!inList(entry, matrixLibrary) || !isPlainFileName(matrixLibrary.at(entry - 1).getFileName()))
            return {};
        return libraryPath("mx", entry) + matrixLibrary.at(entry - 1).getFileName();
    }
    return {};
}

template <class Pick>
bool TavoLutDevice::reloadLibraryNodes(Pick reload)
{
    bool reloaded = false;
    for (const LibraryNode& node : kLibraryNodes) {
        const OpenAPI::OAIStage stage = (stages.*node.stage)();
        if (!reload(node, stage))
            continue;
        if (node.kind == LibraryKind::Lut1D)
            setup1DLUT(node.channel, stage);
        else if (node.kind == LibraryKind::Matrix)
            setup3x3MatrixData(node.channel, stage);
        else
            setup3DLUT(stage);
        reloaded = true;
    }
    if (reloaded)
        emit setPipelineConfig(pipelineOutputConfig, pipelineString(stages));
    return reloaded;
}

void TavoLutDevice::reloadStagesOfChangedEntries(LibraryKind kind,
                                                 const QList<OpenAPI::OAILibraryEntry>& before)
{
    if (!running)
        return;
    const QList<OpenAPI::OAILibraryEntry>& after =
        kind == LibraryKind::Lut1D ? lut1DLibrary : kind == LibraryKind::Lut3D ? lut3DLibrary : matrixLibrary;
    const bool reloaded = reloadLibraryNodes([&](const LibraryNode& node, const OpenAPI::OAIStage& stage) {
        if (node.kind != kind || !stage.isEnabled() || stage.isDynamic()
            || !libraryEntryChanged(before, after, stage.getLibraryEntry()))
            return false;
        // The end of the pass that fetched the old list may have loaded this very file already.
        const QString path = libraryFileOf(node, stage);
        const lutfiles::FileIdentity now = path.isEmpty() ? lutfiles::FileIdentity() : lutfiles::fileIdentity(path);
        return !now.valid || now != nodeFiles[&node - kLibraryNodes];
    });
    if (reloaded)
        qInfo() << "library entry changed: its stages loaded again";
}

void TavoLutDevice::checkLibraryFiles()
{
    if (!running)
        return;
    // One look at each file in use; a node whose file is gone keeps its table, and says so once.
    const bool reloaded = reloadLibraryNodes([&](const LibraryNode& node, const OpenAPI::OAIStage& stage) {
        const QString path = libraryFileOf(node, stage);
        if (path.isEmpty())
            return false;
        const int n = static_cast<int>(&node - kLibraryNodes);
        const lutfiles::FileIdentity now = lutfiles::fileIdentity(path);
        if (!now.valid && nodeApplied[n])
            reportFileGone(n, stage.getLibraryEntry(), path);
        return now.valid && now != nodeFiles[n];
    });
    if (reloaded)
        qInfo() << "library file installed anew: its stages loaded again";
}

void TavoLutDevice::takeToldStageLines(const QStringList& messages)
{
    if (toldLinesTaken)
        return;
    toldLinesTaken = true;
    // A lumod started anew knows nothing of what the one before it told: the newest line of a
    // stage (the list is newest first) that says it is not applied counts as told here.
    bool told[7] = {};
    for (int n = 0; n < 7; ++n) {
        if (!nodeProblems[n].isEmpty())
            continue; // told by this lumod, and newer
        const QString stage = QStringLiteral("Pipeline stage %1:").arg(QLatin1String(kLibraryNodes[n].name));
        const auto newest = std::find_if(messages.begin(), messages.end(),
                                         [&stage](const QString& message) { return message.startsWith(stage); });
        if (newest == messages.end() || isAppliedLine(*newest))
            continue;
        nodeProblems[n] = *newest;
        told[n] = true;
    }
    // A node set up before these came says now how it stands.
    if (running && stages.isSet())
        reloadLibraryNodes([&told](const LibraryNode& node, const OpenAPI::OAIStage&) { return told[&node - kLibraryNodes]; });
}
