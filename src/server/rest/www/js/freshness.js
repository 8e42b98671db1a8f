// How fresh the processing daemon's reports are. It writes the device status every half second
// and the preview picture with each new picture; a report older than a few of the pages'
// polling periods means that it has stopped working, and what the pages show is out of date.
export const STALE_AFTER_S = 4;

export const clock = (date) => date.toLocaleTimeString();

// What the device status's report (api.getReport) says of the processing daemon:
// {stale, text, short} (short: for the status line of every page). While it loads an FPGA
// design it writes no status; the system status (`system`) then still says that a switch of
// the transform mode is going on, and the silence is the load's, not a fault.
export function daemonState(report, system) {
    if (!report || report.written === null) {
        return { stale: true, short: 'Processing daemon not reporting',
            text: 'The processing daemon has not reported since the web server started: what the pages show of the video may be out of date.' };
    }
    const age = Math.round(report.ageS);
    if (report.ageS > STALE_AFTER_S && system?.transformModeChanging === true) {
        return { stale: false, loading: true, short: `Loading the FPGA design (${age} s)`,
            text: `Loading the FPGA design for the new transform mode (${age} s): the processing daemon reports again once the design is loaded. Its last report was at ${clock(report.written)}.` };
    }
    if (report.ageS > STALE_AFTER_S) {
        return { stale: true, short: `Processing daemon not answering (${age} s)`,
            text: `The processing daemon is not answering: its last report was ${age} s ago, at ${clock(report.written)}. What the pages show of the video is out of date.` };
    }
    return { stale: false, short: '', text: `Processing daemon last reported at ${clock(report.written)}.` };
}
