// The LUT sets of the BBC and NBCU personalities in the extra-data folder: where an entry's
// folder is, its one "*.bin16b3d" table and its "iosetup.json" colour description. No card and
// no device state: the personalities act on what these functions report.
#pragma once

#include "OAIColorimetry.h"
#include "OAIRgbRange.h"
#include "OAISDI.h"
#include "OAITransfer.h"
#include "lut_containers.h"
#include "lutfiles.h"

#include <QByteArray>
#include <QString>

namespace lutsets {

// Bytes of a LUT-set table: the hardware 3D table, 33 x 33 x 33 x 3 x 2.
constexpr qint64 kLutSetTableBytes = 215622;

enum class LutSetKind { Nbc, Bbc };

struct LutSetRange
{
    int first;
    int last;
};
// NBCU 2000..2999, BBC 3000..3999.
LutSetRange lutSetRange(LutSetKind kind);
bool inLutSetRange(LutSetKind kind, int entry);

// extraDir + "/extra/%1/", the entry padded with zeros to at least four digits.
QString lutSetFolder(const QString& extraDir, int entry);

// The folder's path plus the name of its only "*.bin16b3d" file; empty when the folder holds
// none or several.
QString lutSetTablePath(const QString& folder);

// Exact-size table reads, shared with the LUT personality.
using lutfiles::readExactTable;
using lutfiles::TableRead;

// The six members of "iosetup.json"; a missing key or an unknown string leaves the
// enumeration without a value.
struct IoSetup
{
    OpenAPI::OAIColorimetry inColorimetry;
    OpenAPI::OAIRgbRange inRgbRange;
    OpenAPI::OAITransfer inTransfer;
    OpenAPI::OAIColorimetry outColorimetry;
    OpenAPI::OAIRgbRange outRgbRange;
    OpenAPI::OAITransfer outTransfer;
};
// Parses the bytes before the first NUL byte (all when there is none). Text that is not a
// JSON object reads as an object without members; `error` then says why.
IoSetup parseIoSetup(const QByteArray& bytes, QString* error = nullptr);
// Colorimetry, rgbRange and transfer of both descriptions as the set says them: its "SMPTE
// Full" is the 64..940 video range, as in every pipeline description.
void applyIoSetup(const IoSetup& io, OpenAPI::OAISDI& pipelineInput, OpenAPI::OAISDI& pipelineOutput);

// One LUT set as the 3D source finds it.
struct LutSet
{
    enum Outcome {
        NoFolder,   // the folder does not exist
        CannotOpen, // no table, several tables, or one that does not open
        WrongSize,  // a table that is not exactly kLutSetTableBytes
        Loaded,     // table read
    };
    Outcome outcome = NoFolder;
    QString folder;
    QString tablePath;   // empty unless exactly one table was found
    QString ioSetupPath; // folder + "iosetup.json"
    bool hasIoSetup = false;
    QString ioSetupError; // set when "iosetup.json" opened but did not parse
    IoSetup ioSetup;
};
// Looks the entry's set up and, when it is usable, reads its table into `table` (left
// untouched otherwise) and its "iosetup.json" when that opens.
LutSet readLutSet(const QString& extraDir, int entry, Tavo3DLUTContainer& table);

} // namespace lutsets
