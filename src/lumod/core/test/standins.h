// Stand-ins for the four workers and the personality devices, with the signals and slots the
// feature manager wires; every slot records its call and its thread. The loader is the real
// one (it finds no card here, and the stand-in devices take it as it is).
#pragma once

#include "OAICalibrationPattern.h"
#include "OAIFrame.h"
#include "OAIFrameStore.h"
#include "OAILibraryControl.h"
#include "OAILibraryEntry.h"
#include "OAINetDevice.h"
#include "OAIOutputConfig.h"
#include "OAIOverlay.h"
#include "OAIPipelineStages.h"
#include "OAIPreview.h"
#include "OAIRouting.h"
#include "OAISDI.h"
#include "OAIStatus.h"
#include "OAISystemConfig.h"
#include "OAIAcesConfig.h"
#include "OAIBbcConfig.h"
#include "OAIColorfrontConfig.h"
#include "OAINbcConfig.h"
#include "OAIVeliaConfig.h"
#include "TavoFirmware.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <vector>

// One call as it was seen when the slot ran. The thread is the one that executed the slot, which
// for a direct call need not be the thread the object lives in; compare the pointer, but do not
// dereference it, since the thread may have ended since.
struct RecordedCall {
    QString object;
    QString slot;
    QThread* thread;
    QString detail;
};

// Every stand-in call, in order.
class Recorder
{
public:
    static void add(const QObject* o, const char* slot, const QString& detail = QString());
    static std::vector<RecordedCall> calls();
    static void clear();
    // Calls of one slot, or of one object's slot.
    static int count(const QString& slot, const QString& object = QString());
};

#define LUMOD_RECORD(...) Recorder::add(this, __func__, QString(__VA_ARGS__))

using namespace OpenAPI;

class StandInWorker : public QObject
{
    Q_OBJECT
public:
    explicit StandInWorker(const QVariantMap&) {}
public slots:
    void start() { LUMOD_RECORD(); }
    void stop() { LUMOD_RECORD(); }
    // Leaves no record, so connecting to it does not disturb the counts.
    void noop() {}
};

class StandInInputMonitor : public StandInWorker
{
    Q_OBJECT
public:
    using StandInWorker::StandInWorker;
signals:
    // Qt's string-based connections compare argument types as text, so the OpenAPI:: prefix is
    // part of the signature in spite of the using directive above.
    void sdiInputState(const OpenAPI::OAISDI&);
};

class StandInStatusMonitor : public StandInWorker
{
    Q_OBJECT
public:
    using StandInWorker::StandInWorker;
signals:
    void statusChanged(const OpenAPI::OAIStatus&);
    void outputStatusChanged(const OpenAPI::OAIOutputConfig&);
};

class StandInPreview : public StandInWorker
{
    Q_OBJECT
public:
    using StandInWorker::StandInWorker;
    // When set, "stop" first sends this grab: the preview waits on nobody while the main
    // thread waits on it.
    static std::atomic<bool> grabOnStop;
    // Not guarded by a lock, unlike the atomic flag beside it: set it before a worker thread can
    // reach stop() or sendGrab().
    static OpenAPI::OAIFrame frame;
public slots:
    // Hides the base class's stop() and does not override it, as that one is not virtual. A call
    // through a StandInWorker pointer would skip the grab, while a lookup by name in the
    // meta-object finds this one first.
    void stop()
    {
        // The exchange reads and clears the flag in one step, so one setting gives one grab and a
        // second stop() sends nothing.
        if (grabOnStop.exchange(false))
            emit frameGrabChanged(frame);
        // Recorded after the grab is emitted, so a "stop" in the list means that the grab has
        // already been sent.
        LUMOD_RECORD();
    }
    void updateSystemConfig(const OpenAPI::OAISystemConfig&) { LUMOD_RECORD(); }
    void setOverlay(const OpenAPI::OAIOverlay&) { LUMOD_RECORD(); }
    void setLibraryControl(const OpenAPI::OAILibraryControl&) { LUMOD_RECORD(); }
    void setImageLibrary(QList<OpenAPI::OAILibraryEntry>) { LUMOD_RECORD(); }
    void setOverlayLibrary(QList<OpenAPI::OAILibraryEntry>) { LUMOD_RECORD(); }
    void setFrameStore(const OpenAPI::OAIFrameStore&) { LUMOD_RECORD(); }
    void setNetDeviceList(QList<OpenAPI::OAINetDevice>) { LUMOD_RECORD(); }
    void setStatus(const OpenAPI::OAIStatus&) { LUMOD_RECORD(); }
    void updateVideoFormat() { LUMOD_RECORD(); }
    void setSdiInputStatus(const OpenAPI::OAISDI&) { LUMOD_RECORD(); }
    void setPreview(bool) { LUMOD_RECORD(); }
    void setPipelineConfig(const OpenAPI::OAISDI&, QString) { LUMOD_RECORD(); }
    void setTextLumaScale(float) { LUMOD_RECORD(); }
    void delayPreview(int) { LUMOD_RECORD(); }
    // The detail is the first four bytes, or fewer if the buffer is shorter. Latin-1 turns each
    // byte into one character, so arbitrary binary data cannot fail to decode.
    void setOverlayBufferFromWebSocket(QByteArray b) { LUMOD_RECORD(QString::fromLatin1(b.left(4))); }
    void requestFrameGrab(bool input) { LUMOD_RECORD(input ? "input" : "output"); }
    void requestRGBTripletActualValue(const QJsonObject&) { LUMOD_RECORD(); }
    // Sends the same frame on demand, without a record and without touching grabOnStop.
    void sendGrab() { emit frameGrabChanged(frame); }
signals:
    void previewChanged(const OpenAPI::OAIPreview&);
    void sendLibraryControl(const OpenAPI::OAILibraryControl&);
    void sendSystemStatus(const OpenAPI::OAIStatus&);
    void frameGrabChanged(const OpenAPI::OAIFrame&);
    void rgbTripletChanged(const QJsonObject&);
};

class StandInPlayout : public StandInWorker
{
    Q_OBJECT
public:
    using StandInWorker::StandInWorker;
public slots:
    void setRouting(const OpenAPI::OAIRouting&) { LUMOD_RECORD(); }
    void setFrameStore(const OpenAPI::OAIFrameStore&) { LUMOD_RECORD(); }
    void setImageLibrary(QList<OpenAPI::OAILibraryEntry>) { LUMOD_RECORD(); }
    void setCalibrationPattern(const OpenAPI::OAICalibrationPattern&) { LUMOD_RECORD(); }
    void updateVideoFormat() { LUMOD_RECORD(); }
    void setPlayout(bool) { LUMOD_RECORD(); }
    void setPipelineConfig(const OpenAPI::OAISDI&, QString) { LUMOD_RECORD(); }
    void setFrameBufferFromWebSocket(QByteArray) { LUMOD_RECORD(); }
    void setRGBTripletValueInFrameStore(const QJsonObject&) { LUMOD_RECORD(); }
signals:
    void getRGBTripletActualValue(const QJsonObject&);
};

// One device class with every slot and signal any personality's rows name.
class StandInDevice : public QObject
{
    Q_OBJECT
public:
    explicit StandInDevice(const QVariantMap&) {}
    // Shared by all devices and not cleared by use, unlike grabOnStop: each initialize() fails
    // until the test sets it back to false.
    static std::atomic<bool> failInitialize;
    bool initialize(TavoFirmware*)
    {
        // Recorded before the result is decided, so a failed attempt shows up in the list as well.
        LUMOD_RECORD();
        return !failInitialize;
    }
    // These life cycle methods are outside the slots section, so they are reached by plain C++
    // calls and the recorded thread is the caller's.
    void start() { LUMOD_RECORD(); }
    void stop() { LUMOD_RECORD(); }
    void release() { LUMOD_RECORD(); }
public slots:
    void setSdiInputConfig(const OpenAPI::OAISDI&) { LUMOD_RECORD(); }
    void setOutputConfig(const OpenAPI::OAIOutputConfig&) { LUMOD_RECORD(); }
    void setRouting(const OpenAPI::OAIRouting&) { LUMOD_RECORD(); }
    void setFrameStore(const OpenAPI::OAIFrameStore&) { LUMOD_RECORD(); }
    void setStages(const OpenAPI::OAIPipelineStages&) { LUMOD_RECORD(); }
    void setLutLibrary1D(QList<OpenAPI::OAILibraryEntry>) { LUMOD_RECORD(); }
    void setLutLibrary3D(QList<OpenAPI::OAILibraryEntry>) { LUMOD_RECORD(); }
    void setLibraryMatrix(QList<OpenAPI::OAILibraryEntry>) { LUMOD_RECORD(); }
    void setLibraryControl(const OpenAPI::OAILibraryControl&) { LUMOD_RECORD(); }
    void setStatus(const OpenAPI::OAIStatus&) { LUMOD_RECORD(); }
    void setSdiInputState(const OpenAPI::OAISDI&) { LUMOD_RECORD(); }
    // Records the size in bytes and not the content: a buffer of 12 bytes gives "12".
    void setLutFromWebSocket(QByteArray b) { LUMOD_RECORD(QString::number(b.size())); }
    void requestRGBTripletExpectedValue(const QJsonObject& o)
    {
        // Looks only for the presence of the key, whatever its value, so a test can tell its own
        // request from others.
        LUMOD_RECORD(o.contains("marker") ? "marker" : "");
    }
    void setVeliaConfig(const OpenAPI::OAIVeliaConfig&) { LUMOD_RECORD(); }
    void setColorfrontConfig(const OpenAPI::OAIColorfrontConfig&) { LUMOD_RECORD(); }
    void setBbcConfig(const OpenAPI::OAIBbcConfig&) { LUMOD_RECORD(); }
    void setNbcConfig(const OpenAPI::OAINbcConfig&) { LUMOD_RECORD(); }
    void setAcesConfig(const OpenAPI::OAIAcesConfig&) { LUMOD_RECORD(); }
    void setAMFLibrary(QList<OpenAPI::OAILibraryEntry>) { LUMOD_RECORD(); }
    void checkLibraryFiles() { LUMOD_RECORD(); }
    void takeToldStageLines(const QStringList&) { LUMOD_RECORD(); }
signals:
    // Nothing in this class emits these signals; a test raises them from outside. Several, such as
    // setPlayout and delayPreview, have the name and arguments of a slot in StandInPlayout or
    // StandInPreview. The signal itself is not recorded, so a record under that name comes from a
    // receiving slot.
    void updateVideoFormat();
    void sdiInputStatusChanged(const OpenAPI::OAISDI&);
    void outputStatusChanged(const OpenAPI::OAIOutputConfig&);
    void setPreview(bool);
    void setPlayout(bool);
    void setPipelineConfig(const OpenAPI::OAISDI&, QString);
    void setTextLumaScale(float);
    void setRGBTripletValueInFrameStore(const QJsonObject&);
    void stageSourceReport(QString);
    void stopProcessingThreads();
    void startProcessingThreads();
    void designLoadFailed();
    void delayPreview(int);
    void pipelineStagesChanged(const OpenAPI::OAIPipelineStages&);
};
