// The FPGA image loader: makes sure the card's FPGA carries the design the active personality
// needs, loading another image through the Linux FPGA manager with the card's driver
// suspended around the reconfiguration. One object per lumod process, on the main thread.
#pragma once

#include "fpgamanagerfiles.h"

#include "kvx3enums.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class TavoFirmware : public QObject
{
    Q_OBJECT
public:
    explicit TavoFirmware(const QMap<QString, QVariant>& settings);
    ~TavoFirmware() override;

    // Product form (0x10922400 + n) of a design's id, either form in; DEVICE_ID_NOTFOUND for
    // any other id.
    static KVX3DeviceID tavoDeviceID(KVX3DeviceID id);
    // Card-native form (0x10798404 + n), either form in; DEVICE_ID_NOTFOUND otherwise.
    static KVX3DeviceID pexaDeviceID(KVX3DeviceID id);

    // Learns which design the card carries now, after resuming a driver that an interrupted
    // load left suspended.
    bool initialize();
    // Resumes the driver when a load on this card was left unfinished by a process that has
    // ended: after the FPGA manager has ended the load it was handed. True when it did.
    bool resumeInterruptedLoad();
    void release();
    // Loads the design of `id` (either form) unless the card carries it already (or `force`);
    // true when the FPGA then carries it. A load the manager is still writing, this one's or
    // an earlier one's, is waited for to its end and never written over.
    bool loadBitfile(KVX3DeviceID id, bool force);
    // A quit signal came during a load: the load was left to the manager, with the driver
    // suspended and the load mark in place for the next lumod to take over.
    bool quitDuringLoad() const { return _quitDuringLoad; }
    // Asked before each try of a design and after a load has ended: false when the
    // configuration wants another personality by now, whose switch then follows (the one who
    // answers false starts it).
    void setDesignWanted(std::function<bool()> wanted) { _wanted = std::move(wanted); }
    bool designStillWanted() const { return !_wanted || _wanted(); }
    // Told what the user is to read of a load in trouble: one still going in after each load
    // wait, and each failed try (tried again by the caller once the manager is free); and,
    // once, its end, when the card carries the design asked for (kTroubleOverPrefix). Each
    // text begins with kLoadTroublePrefix, its short form ending at the first ": ";
    // `sameTrouble`: no load has succeeded since the text told before, which it updates.
    using LoadTroubleReport = std::function<void(const QString& text, bool sameTrouble)>;
    void setLoadTroubleReport(LoadTroubleReport report) { _report = std::move(report); }
    static const char* const kLoadTroublePrefix;
    static const char* const kTroubleOverPrefix;
    // The caller tries the failed design no more (the personality that needs it has
    // stopped): a failed try told as tried again is told as no longer tried, and the next
    // failure is a trouble of its own.
    void endFailedTries();
    // A card whose FPGA holds no design of the product's (a fallback or factory image, a
    // card flashed elsewhere, or none at all) is not listed by the device scan, so that no
    // personality can open it: the 3D-LUT design is loaded. True when it was loaded.
    bool replaceForeignDesign();
    // Loads the current design again.
    bool reloadBitfile();
    // The design the card holds, read through its device node without a log line: its id
    // when it answers and its FPGA is programmed, DEVICE_ID_NOTFOUND when it holds none; false
    // when the card does not answer.
    bool designShown(KVX3DeviceID& id);

    KVX3DeviceID loadedDevice() const { return loadedDeviceId; }
    // Manager state polls and the pause after each (LUMOD_FPGA_STATE_POLLS, 30, and
    // LUMOD_FPGA_STATE_POLL_MS, 100); the readings of "write", a load still running, are
    // not counted but waited through, however long; after each LUMOD_FPGA_LOAD_WAIT_MS
    // (300000: five minutes, far longer than any of the product's designs takes) the load is
    // overdue, which the log and the user are told.
    int statePolls() const { return _statePolls; }
    int statePollMs() const { return _statePollMs; }
    long loadWaitMs() const { return _loadWaitMs; }

private:
    // Reads and closes; false (logged) when the card cannot be opened or is not ready.
    bool readCardDeviceId(KVX3DeviceID& id);
    // Waits while the manager reads "write" (a load going in); false when a quit signal came
    // meanwhile. Logs the readings only when it had to wait.
    bool waitWhileWriting();
    // A reading of "write" `writing` into a load (of `image`, empty when not this process's):
    // each time another load wait has passed, the load is said to be overdue.
    void noteStillWriting(qint64& overdue, qint64 writingMs, const QString& image);
    // A try for design `p` failed for `why` (naming the image): counted and told.
    void noteFailedTry(KVX3DeviceID p, const QString& why);
    // The card carries the design asked for: a trouble told is said to be over (`how`).
    void noteTroubleOver(const QString& how);
    void report(const QString& text);
    // Pauses between manager readings; false (noted) when a quit signal came.
    bool pauseUnlessQuit(unsigned long ms);
    // Steps from the suspend to the device-id read; true when the manager ended the load with
    // "operating". The driver is resumed on every path but a quit, and once the card was
    // opened the design it holds afterwards is read into `loaded` (`loadedRead` set).
    // `why`: what went wrong when it returns false.
    bool loadImage(const QString& image, KVX3DeviceID id, KVX3DeviceID& loaded, bool& loadedRead,
                   QString& why);

    QMap<QString, QVariant> settings;
    uint32_t deviceIndex;
    KVX3DeviceID loadedDeviceId;
    QMap<KVX3DeviceID, QString> bitfileTable;
    lumodmonitors::FpgaManagerFiles _manager;
    int _statePolls;
    int _statePollMs;
    long _loadWaitMs;
    bool _quitDuringLoad = false;
    std::function<bool()> _wanted;
    LoadTroubleReport _report;
    // A trouble was told and no load has succeeded since.
    bool _troubleTold = false;
    // The failed tries in a row, and the design they were for.
    int _failedTries = 0;
    KVX3DeviceID _failedDesign = DEVICE_ID_NOTFOUND;
};
