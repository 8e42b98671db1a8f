// Processing personality 1, the user-LUT pipeline: keeps the card's seven-node colour
// pipeline (1D LUT, matrix, 1D LUT, 3D LUT, 1D LUT, matrix, 1D LUT) in step with the
// configuration, takes live tables from the websocket, predicts RGB triplets and brings the
// video path up through the shared video set-up. The LUT-set personalities derive from it.
// Lives on the main thread; every member is touched only there.
#pragma once

#include "lut_containers.h"
#include "lutfiles.h"
#include "pipeline_tables.h"
#include "sdiinputlatch.h"
#include "shm_handler.h"

#include "OAIFrameStore.h"
#include "OAILibraryControl.h"
#include "OAILibraryEntry.h"
#include "OAIOutputConfig.h"
#include "OAIPipelineStages.h"
#include "OAIRouting.h"
#include "OAISDI.h"
#include "OAIStage.h"
#include "OAIStatus.h"

#include "kvx3card.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>

class TavoFirmware;
namespace videosetup {
struct TavoVideoSetupView;
}

using pipeline::TavoDynamicMatrix;

class TavoLutDevice : public QObject
{
    Q_OBJECT
public:
    explicit TavoLutDevice(const QMap<QString, QVariant>& settings);
    ~TavoLutDevice() override;

    bool initialize(TavoFirmware* firmware);
    void start();
    void stop();
    void release();

    bool isRunning() const { return running; }

    // Overlay texts of one stage.
    std::string stageEnableString(const OpenAPI::OAIStage& stage) const;
    std::string stage1DLUTString(const OpenAPI::OAIStage& stage) const;
    std::string stage3x3MatrixString(const OpenAPI::OAIStage& stage) const;
    std::string stage3DLUTString(const OpenAPI::OAIStage& stage) const;
    // The seven-line pipeline text of the overlay.
    QString pipelineString(const OpenAPI::OAIPipelineStages& stages) const;

public slots:
    void setSdiInputState(const OpenAPI::OAISDI& state);
    void setSdiInputConfig(const OpenAPI::OAISDI& config);
    void setOutputConfig(const OpenAPI::OAIOutputConfig& config);
    void setRouting(const OpenAPI::OAIRouting& routing);
    void setFrameStore(const OpenAPI::OAIFrameStore& frameStore);
    void setStages(const OpenAPI::OAIPipelineStages& stages);
    void setLutLibrary1D(QList<OpenAPI::OAILibraryEntry> lut1DLibrary);
    void setLutLibrary3D(QList<OpenAPI::OAILibraryEntry> lut3DLibrary);
    void setLibraryMatrix(QList<OpenAPI::OAILibraryEntry> matrixLibrary);
    void setLibraryControl(const OpenAPI::OAILibraryControl& libraryControl);
    // The virtual operations, in slot order: subclasses override them.
    virtual void setStatus(const OpenAPI::OAIStatus& systemStatus);
    virtual void setLutFromWebSocket(QByteArray webSocketData);
    void requestRGBTripletExpectedValue(const QJsonObject& obj);
    // After each configuration pass: the stages whose library file was installed anew since
    // they read it (the same name uploaded again leaves the list as it was) load it again.
    void checkLibraryFiles();
    // The status messages portad shows (newest first), taken once: a stage whose newest line
    // says it is not applied is taken as told (a lumod before this one told it), so that its
    // end is said.
    void takeToldStageLines(const QStringList& messages);

public:
    virtual void setupDevice(bool force);
    virtual void setup1DLUT(KVX3Channel channel, const OpenAPI::OAIStage& stage);
    virtual void setup3DLUT(const OpenAPI::OAIStage& stage);
    virtual void setup3x3MatrixData(KVX3Channel channel, const OpenAPI::OAIStage& stage);

signals:
    void updateVideoFormat();
    void setPreview(bool enable);
    void setPlayout(bool enable);
    void sdiInputStatusChanged(const OpenAPI::OAISDI& status);
    void outputStatusChanged(const OpenAPI::OAIOutputConfig& status);
    void stopProcessingThreads();
    void startProcessingThreads();
    void designLoadFailed();
    void designLoaded();
    void setRGBTripletValueInFrameStore(const QJsonObject& obj);
    void setPipelineConfig(const OpenAPI::OAISDI& pipelineConfig, QString pipelineString);
    void setTextLumaScale(float scale);
    // A stage's library entry could not be read onto its node (once for each new reason), or
    // is applied after such a problem.
    void stageSourceReport(QString message);

protected:
    void initializeConfigs();
    bool bypassEnabled() const;

    // Video set-up (the shared set-up family does the work).
    void setupRouting();
    void readSdiInputState();
    void setupInputCSC();
    void setupOutputCSC();
    bool checkFirmware();
    // The members and signals the shared video set-up works on.
    videosetup::TavoVideoSetupView videoView();

    // Hardware tables. Each table reaches `luts` only once the card took it, so the
    // container, the shared store and the triplet model always match the card; false (logged)
    // when the card refused it, the previous table staying in both.
    bool initialize1DLUT(KVX3Channel channel);
    bool set1DLUTData(KVX3Channel channel, const RGBValues<short>* table);
    bool write1DLUTtoHW(KVX3Channel channel);
    bool initialize3DLUT();
    bool set3DLUTData(const RGBValues<unsigned short>* table);
    bool write3DLUTtoHW();
    bool setMatrixData(KVX3Channel channel, const TavoMatrixContainer* matrix);
    bool setDynamicMatrixData(KVX3Channel channel, const TavoDynamicMatrix* matrix);
    bool initializeCSC(KVX3Channel channel);
    // Live tables from the websocket: taken only when the stage holds them as they are (every
    // 1D entry a 12-bit code, every matrix value finite and within the converter's words), so
    // the picture and the triplet model agree; otherwise refused with a warning naming `what`,
    // the table on air staying.
    bool setLive1DLUT(KVX3Channel channel, const RGBValues<short>* table, const char* what);
    bool setLiveMatrix(KVX3Channel channel, const TavoMatrixContainer& matrix, const char* what);

    // Computed stages: proc amp on a matrix node, colour corrector on a 1D node.
    void doProcAmp(KVX3Channel channel, const OpenAPI::OAIProcAmp& procAmp);
    void doColorCorrector(KVX3Channel channel, const OpenAPI::OAIColorCorrector& corrector);

    // After a new list of one library: the stages that take their table from an entry whose
    // file changed load it again, and the pipeline text follows.
    enum class LibraryKind { Lut1D, Lut3D, Matrix };
    void reloadStagesOfChangedEntries(LibraryKind kind, const QList<OpenAPI::OAILibraryEntry>& before);
    // The seven nodes, in pipeline order, with the library each reads.
    struct LibraryNode {
        LibraryKind kind;
        KVX3Channel channel;
        OpenAPI::OAIStage (OpenAPI::OAIPipelineStages::*stage)() const;
        const char* name; // the stage's key in the pipeline stages
    };
    static const LibraryNode kLibraryNodes[7];
    // The node on `channel` of that kind, 0..6; 7 for a channel that carries no such node.
    int nodeIndexOf(LibraryKind kind, KVX3Channel channel) const;
    // Where the node on `channel` of that kind keeps its file's identity.
    lutfiles::FileIdentity& nodeFileOf(LibraryKind kind, KVX3Channel channel);
    // What a node's set-up made of its stage: a set-up starts it afresh (beginSource, which
    // returns the problem reported before), marks the table read (sourceApplied: after a
    // problem reported, logged and sent on that it is applied) or says why the entry is not
    // applied (sourceNotApplied: logged and sent on when the reason is new). After a problem
    // reported, a stage disabled or dynamic says so (sourceSetAside, itself a reason not
    // applied), and one on a built-in source or the identity says that is applied
    // (builtInApplied); a node left as it was keeps what was told of it (sourceKept).
    QString beginSource(int node);
    void sourceApplied(int node, const QString& reported, int entry);
    void sourceNotApplied(int node, const QString& reported, int entry, const QString& why);
    void sourceSetAside(int node, const QString& reported, const OpenAPI::OAIStage& stage);
    void builtInApplied(int node, const QString& reported, int entry);
    void sourceKept(int node, const QString& reported);
    // A file gone under a table read from it: the node keeps the table, and says so once.
    void reportFileGone(int node, int entry, const QString& path);
    void reportSource(int node, const QString& reported, const QString& problem);
    // "Pipeline stage m3x3_2: matrix entry 9 "name"".
    QString stageEntryText(int node, int entry) const;
    // The file a library stage reads: the entry's "binary", or a matrix entry's named file;
    // empty when the stage reads no library file.
    QString libraryFileOf(const LibraryNode& node, const OpenAPI::OAIStage& stage) const;
    // Sets up again each node `reload` picks; the pipeline text follows when one was.
    template <class Pick>
    bool reloadLibraryNodes(Pick reload);

    // Library and extra-data paths of an entry ("%1" padded to two digits).
    QString libraryPath(const char* kind, int entry) const;
    QString extraPath(const char* relative) const;

    // Members, in the order of the data model.
    QMap<QString, QVariant> settings;
    TavoFirmware* firmware = nullptr;
    CKVX3Card card;
    uint32_t deviceIndex = 0;
    KVX3EveryFrameTaskMode savedTaskMode = static_cast<KVX3EveryFrameTaskMode>(255);
    KVX3VideoFormat videoFormat = KVX3_FORMAT_UNKNOWN;
    KVX3Channel inputChannel = KVX3_CHANNEL1;
    KVX3Channel outputChannel = KVX3_CHANNEL2;
    OpenAPI::OAISDI sdiInputState;
    OpenAPI::OAISDI sdiInputConfig;
    OpenAPI::OAISDI sdiInputStatus;
    OpenAPI::OAISDI pipelineInputConfig;
    OpenAPI::OAISDI pipelineOutputConfig;
    OpenAPI::OAIOutputConfig outputConfig;
    OpenAPI::OAIOutputConfig outputStatus;
    OpenAPI::OAIRouting routing;
    OpenAPI::OAIFrameStore frameStore;
    OpenAPI::OAIPipelineStages stages;
    QList<OpenAPI::OAILibraryEntry> lut3DLibrary;
    QList<OpenAPI::OAILibraryEntry> lut1DLibrary;
    QList<OpenAPI::OAILibraryEntry> matrixLibrary;
    OpenAPI::OAILibraryControl libraryControl;
    OpenAPI::OAIStatus status;
    TavoAllLutsContainer luts{};
    bool running = false;
    bool inputPresent = false;
    bool usePipelineConfig = true;
    bool sdiDownConvertActive = false;
    bool hdmiDownConvertActive = false;
    uint32_t lut3DFrame = 5;
    uint32_t lut1DFrame = 6;
    int32_t lut3DSize = 215622;
    int32_t lut1DSize = 24576;
    uint32_t dynamicMatrixSize = 64;
    TNDynLutShmHandler shm;
    // Per node: the library file its table was last read from (invalid when none was); the
    // last one is scratch for a channel that carries no such node.
    lutfiles::FileIdentity nodeFiles[8];
    // Per node (as nodeFiles): whether its table is its entry's, and the reason reported last
    // why it is not (empty when none is).
    bool nodeApplied[8] = {};
    QString nodeProblems[8];
    // Whether the status messages shown were looked at for lines told before (once).
    bool toldLinesTaken = false;
    videosetup::SdiInputLatch inputLatch;

private:
    // Transfers a table and latches it; true when every card call succeeded.
    bool transfer1DTable(KVX3Channel channel, const Tavo1DLUTContainer& table);
    bool transfer3DTable(const Tavo3DLUTContainer& table);
    bool apply1DTable(KVX3Channel channel, const Tavo1DLUTContainer& table);
    bool apply3DTable(const Tavo3DLUTContainer& table);
};
