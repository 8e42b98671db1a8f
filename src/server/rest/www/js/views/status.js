// Status: the processing daemon's last report, device, inputs, outputs, temperature and
// alarms, refreshed while shown.
import { el, section, kvTable as table, showError } from '../ui.js';
import * as api from '../api.js';
import { daemonState } from '../freshness.js';
import { enumName, VIDEO_LABELS } from '../names.js';
import { messageList } from '../messages.js';

const STATE_CLASS = { StatusStateGood: 'good', StatusStateMaybe: 'warn', StatusStateBad: 'bad' };

// The die temperature in degrees Celsius: the number of its text ("45 C", the mean rounded),
// else "valueInt" (the mean cut to a whole number).
export function temperature(info) {
    if (!info || (info.value === undefined && info.valueInt === undefined)) return el('p', { class: 'muted' }, 'No temperature reported.');
    const shown = parseFloat(info.value);
    const degrees = Number.isFinite(shown) ? shown : info.valueInt;
    const text = Number.isFinite(degrees) ? `${Math.round(degrees)} °C` : String(info.value);
    return el('p', { class: `temp state-${STATE_CLASS[info.state] || 'unknown'}` },
        el('span', { class: 'temp-value' }, `${info.label ? `${info.label}: ` : 'FPGA die '}${text}`),
        info.state && STATE_CLASS[info.state] !== 'good' ? el('span', { class: 'temp-state' }, ` (${enumName(info.state).toLowerCase()})`) : null,
        info.extraValue ? el('span', { class: 'muted' }, ` ${info.extraLabel || ''} ${info.extraValue}`) : null);
}

// A front-panel countdown: -1 while none runs.
const countdown = (v) => (typeof v === 'number' && v >= 0 ? `${v} s` : 'none running');

export const DEVICE_FORMATS = { resetTime: countdown, shutdownTime: countdown, deviceDieTemp: () => undefined };
export const DEVICE_LABELS = { resetTime: 'Factory-reset countdown', shutdownTime: 'Shutdown countdown', systemAppSwVersion: 'Application software version',
    systemOsName: 'Operating system', eulaAccepted: 'Licence agreement accepted', cpuBusy: 'Busy with a frame grab' };

// The input's RGB range is the code of its payload identifier (VPID), which the pipeline's
// own input range (Pipeline page) need not follow.
const INPUT_LABELS = { ...VIDEO_LABELS, rgbRange: 'RGB range (from the VPID)' };

// Whether the input status says that no signal is there.
export const inputLost = (inStatus) => !!inStatus && (!inStatus.format || inStatus.format === 'Unknown');

export const view = {
    id: 'status',
    title: 'Status',
    render(doc, root) {
        const device = el('div'); const temp = el('div'); const alarms = el('div'); const messages = el('div');
        const input = el('div'); const output = el('div'); const mode = el('div');
        const reported = el('p', { class: 'report-time muted small' });
        root.append(
            reported,
            section('Temperature and alarms', temp, alarms),
            section('Processing', mode),
            section('SDI input', input),
            section('Output', output),
            section('Messages', messages),
            section('Device', device));
        let lastMessages = [];
        const drawMessages = () => messages.replaceChildren(messageList(lastMessages, drawMessages));
        async function refresh() {
            try {
                const [report, inStatus, outStatus, sys, config] = await Promise.all([
                    api.getReport('/status'), api.get('/sdiInputStatus'), api.get('/outputStatus'), api.get('/system/status'), api.get('/system/config')]);
                const status = report.value;
                // A stopped processing daemon leaves its last readings behind: say so over them.
                const daemon = daemonState(report, sys);
                reported.textContent = daemon.text;
                reported.className = daemon.stale ? 'report-time stale-warning' : daemon.loading ? 'report-time' : 'report-time muted small';
                reported.setAttribute('role', daemon.stale ? 'alert' : 'status');
                root.classList.toggle('stale', daemon.stale);
                temp.replaceChildren(temperature(status?.deviceDieTemp));
                const lost = !daemon.stale && !daemon.loading && inputLost(inStatus);
                alarms.replaceChildren(lost
                    ? el('p', { class: 'alarm bad', role: 'alert' }, 'No signal on the SDI input: its format is unknown.')
                    : el('p', { class: 'muted' }, 'No alarms.'));
                mode.replaceChildren(table({ transformMode: config?.transformMode, transformModeChanging: sys?.transformModeChanging }, null, {
                    labels: { transformMode: 'Transform mode', transformModeChanging: 'Switching' },
                    formats: { transformModeChanging: (v) => (v ? 'yes, the hardware is being reloaded' : undefined) } }));
                lastMessages = sys?.updateMsg || [];
                drawMessages();
                // an RGB range describes RGB signals only: beside a YCbCr input its code says nothing
                const ycbcr = /YCbCr/.test(inStatus?.colorSpace || '');
                input.replaceChildren(table(inStatus, null, { labels: INPUT_LABELS,
                    formats: ycbcr ? { rgbRange: () => '— (RGB inputs only)' } : {} }));
                output.replaceChildren(table(outStatus, null, { labels: VIDEO_LABELS }));
                device.replaceChildren(table(status, null, { labels: DEVICE_LABELS, formats: DEVICE_FORMATS }));
            } catch (e) {
                showError(e);
                return false;
            }
            return true;
        }
        refresh();
        const timer = setInterval(refresh, 2000);
        return () => clearInterval(timer);
    },
};
