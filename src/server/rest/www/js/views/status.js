// Status: device, inputs, outputs, temperature and alarms, refreshed while shown.
import { el, section, kvTable as table, showError } from '../ui.js';
import * as api from '../api.js';
import { daemonState } from '../freshness.js';

const STATE_CLASS = { StatusStateGood: 'good', StatusStateMaybe: 'warn', StatusStateBad: 'bad' };

export function temperature(info) {
    if (!info || info.value === undefined) return el('p', { class: 'muted' }, 'No temperature reported.');
    return el('p', { class: `temp state-${STATE_CLASS[info.state] || 'unknown'}` },
        el('span', { class: 'temp-value' }, `${info.label ? `${info.label}: ` : ''}${info.value}`),
        info.extraValue ? el('span', { class: 'muted' }, ` ${info.extraLabel || ''} ${info.extraValue}`) : null);
}

export const view = {
    id: 'status',
    title: 'Status',
    render(doc, root) {
        const device = el('div'); const temp = el('div'); const alarms = el('div');
        const input = el('div'); const output = el('div');
        const reported = el('p', { class: 'report-time muted small' });
        root.append(
            reported,
            section('Temperature and alarms', temp, alarms),
            section('SDI input', input),
            section('Output', output),
            section('Device', device));
        async function refresh() {
            try {
                const [report, inStatus, outStatus, sys] = await Promise.all([
                    api.getReport('/status'), api.get('/sdiInputStatus'), api.get('/outputStatus'), api.get('/system/status')]);
                const status = report.value;
                // A stopped processing daemon leaves its last readings behind: say so over them.
                const daemon = daemonState(report);
                reported.textContent = daemon.text;
                reported.className = daemon.stale ? 'report-time stale-warning' : 'report-time muted small';
                reported.setAttribute('role', daemon.stale ? 'alert' : 'status');
                root.classList.toggle('stale', daemon.stale);
                temp.replaceChildren(temperature(status?.deviceDieTemp));
                const msgs = sys?.updateMsg || [];
                alarms.replaceChildren(msgs.length
                    ? el('ul', { class: 'alarms' }, msgs.slice(0, 20).map((m) =>
                        el('li', { class: m.startsWith('Error') ? 'bad' : '' }, m)))
                    : el('p', { class: 'muted' }, 'No messages.'));
                input.replaceChildren(table(inStatus));
                output.replaceChildren(table(outStatus));
                device.replaceChildren(table(status));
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
