// The start-up half of a design load that its process did not live to end: the FPGA manager is
// let finish what it was handed, then the card's driver, which that process suspended, is
// resumed, so that the card answers again and the design check finds what the FPGA carries.
#include "TavoFirmware.h"

#include "fpgaloadmark.h"

#include "kvx3card.h"
#include "kvx3syscallport.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <string>

namespace {

// A card object on the device node alone: a suspended driver refuses the register reads of a
// normal open, but takes driver messages, the resume among them.
class DriverNode : public CKVX3Card
{
public:
    bool openNode(uint32_t index)
    {
        const std::string node = KVX3DeviceNodePath(index);
        _hDevice = KVX3CurrentSyscallPort().open(node.c_str(), O_RDWR);
        return _hDevice != -1;
    }
    ~DriverNode() override
    {
        if (_hDevice != -1)
            KVX3CurrentSyscallPort().close(static_cast<int>(_hDevice));
        _hDevice = -1;
    }
};

} // namespace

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
    QElapsedTimer waited;
    waited.start();
    QString state;
    QString error;
    while (_manager.read("state", state, error) && state == "write" && waited.elapsed() < _loadWaitMs)
        QThread::msleep(static_cast<unsigned long>(_statePollMs));
    qDebug().noquote() << "fpga state" << (error.isEmpty() ? state : error);
    DriverNode node;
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
