// How fresh the processing daemon's reports are. It writes the device status every half second
// and the preview picture with each new picture; a report older than a few of the pages'
// polling periods means that it has stopped working, and what the pages show is out of date.
import { stamped } from './messages.js';

export const STALE_AFTER_S = 4;

export const clock = (date) => date.toLocaleTimeString();

// The processing daemon's words on an FPGA design load in trouble (one that has gone on far
// longer than any design takes, or one that failed and is tried again): the newest status
// message of that kind, while the daemon has not reported since it was written and no newer
// one says that the trouble is over. {short: up to its first ": ", text: all of it}, or null.
const DESIGN_LOAD_TROUBLE = /^The FPGA design load /;
const DESIGN_LOAD_OVER = /^The FPGA design load is over: /;
export function designLoadTrouble(report, system) {
    const newest = (system?.updateMsg || []).find((m) => DESIGN_LOAD_TROUBLE.test(String(m)));
    if (!newest || DESIGN_LOAD_OVER.test(String(newest))) return null;
    const { text, at } = stamped(newest);
    if (at === null || (report?.written && report.written.getTime() > at)) return null;
    const cut = text.indexOf(': ');
    return { short: cut < 0 ? text : text.slice(0, cut), text: `${text} (${clock(new Date(at))})` };
}

// When the switch of the transform mode that the system status (`system`) tells of ended
// (ms), if it has ended after the report was written, else null: the daemon drops the flag as
// the load ends and writes its next report a moment later.
function switchEndedSince(report, system) {
    if (system?.transformModeChanging !== false) return null;
    const ended = Date.parse(system?.transformModeTimestamp || '');
    return Number.isNaN(ended) || ended < report.written.getTime() ? null : ended;
}

// What the device status's report (api.getReport) says of the processing daemon:
// {stale, text, short} (short: for the status line of every page). While it loads an FPGA
// design it writes no status; the system status then still says that a switch of the
// transform mode is going on, and the silence is the load's, not a fault. So it is for a few
// seconds after the switch has ended, until the daemon reports again.
export function daemonState(report, system) {
    const trouble = designLoadTrouble(report, system);
    if (trouble) return { stale: true, short: trouble.short, text: trouble.text };
    if (!report || report.written === null) {
        return { stale: true, short: 'Processing daemon not reporting',
            text: 'The processing daemon has not reported since the web server started: what the pages show of the video may be out of date.' };
    }
    const age = Math.round(report.ageS);
    const ended = switchEndedSince(report, system);
    const now = report.written.getTime() + report.ageS * 1000;
    const justEnded = ended !== null && Math.abs(now - ended) <= STALE_AFTER_S * 1000;
    if (report.ageS > STALE_AFTER_S && (system?.transformModeChanging === true || justEnded)) {
        return { stale: false, loading: true, short: `Loading the FPGA design (${age} s)`,
            text: `Loading the FPGA design for the new transform mode (${age} s): the processing daemon reports again once the design is loaded. Its last report was at ${clock(report.written)}.` };
    }
    if (report.ageS > STALE_AFTER_S) {
        return { stale: true, short: `Processing daemon not answering (${age} s)`,
            text: `The processing daemon is not answering: its last report was ${age} s ago, at ${clock(report.written)}. What the pages show of the video is out of date.` };
    }
    return { stale: false, short: '', text: `Processing daemon last reported at ${clock(report.written)}.` };
}
