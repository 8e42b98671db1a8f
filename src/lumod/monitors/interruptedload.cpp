// The start-up half of a design load that its process did not live to end: the FPGA manager is
// let finish what it was handed, then the card's driver, which that process suspended, is
// resumed, so that the card answers again and the design check finds what the FPGA carries.
#include "TavoFirmware.h"

#include "fpgaloadmark.h"
#include "workercard.h"


#include <QDebug>

bool TavoFirmware::resumeInterruptedLoad()
{
    using lumodmonitors::FpgaLoadMark;
    const FpgaLoadMark::Found found = FpgaLoadMark::find(deviceIndex);
    if (found.left == FpgaLoadMark::Left::InProgress)
        qInfo().noquote() << "a design load of" << found.image << "by process" << found.pid
                          << "is in progress";
    if (found.left != FpgaLoadMark::Left::Abandoned)
        return false;
    qWarning().noquote() << "the design load of" << found.image << "by process" << found.pid
                         << "was interrupted: the kvx3 driver is still suspended";
    // The driver is resumed only once the manager has ended that load, however long it takes.
    if (!waitWhileWriting()) {
        qWarning().noquote() << "quit while the interrupted load goes in: the driver stays suspended";
        return false;
    }
    lumodmonitors::DriverNode node;
    if (!node.openNode(deviceIndex)) {
        qWarning().noquote() << "device(" << deviceIndex << ") open failed: the driver stays suspended";
        return false;
    }
    qDebug().noquote() << "resume kvx3 driver";
    const bool resumed = node.BitstreamLoad(false, true);
    if (resumed)
        FpgaLoadMark::clearAbandoned(deviceIndex);
    else
        qWarning().noquote() << "device(" << deviceIndex << ") resume refused";
    return resumed;
}
