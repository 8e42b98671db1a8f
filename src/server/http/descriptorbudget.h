// The descriptors the process may open, and how the server's connection limits fit in them.
// A part is kept back for the daemon's own files (configuration saves, library files and
// spools, the event loop's pipes, new threads' wake-up descriptors), so that connections never
// take the last descriptors: with none left, saves fail and a new thread ends the process.
#pragma once

#include <QtGlobal>

namespace QHttpEngine {

struct DescriptorBudget {
    int connections = 0;    // admitted connections, the limit in all
    int daemonReserve = 0;  // the daemons' address, beyond that
    int waiting = 0;        // held in the lobby, and as many closing there
};

// What the server may hold within `openFiles` descriptors. Each admitted connection counts as
// three (its socket, an upload's spool file, a second descriptor while it closes), each one
// waiting or closing in the lobby as one. The values asked for are kept where they fit; else
// the admitted connections get half of what is left after the daemon's own part, the reserve
// at most half of them, and the lobby the rest.
DescriptorBudget fitDescriptors(qint64 openFiles, const DescriptorBudget& wanted);

// The descriptors the process may open now (its soft limit; a large number when unlimited).
qint64 openFilesLimit();

// Raises the soft limit of open files to the hard limit, as servers do at start (a soft limit
// below the hard one only guards programs that cannot handle many descriptors).
void raiseOpenFilesLimit();

} // namespace QHttpEngine
