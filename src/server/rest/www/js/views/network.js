// Network: wired interfaces (configuration, staged and active parameters, status), Wi-Fi and
// the systems found on the network.
import { el, section, humanize, showError } from '../ui.js';
import * as api from '../api.js';
import { resourceCard, textChoice } from '../forms.js';
import { model } from '../schema.js';

// The stored Wi-Fi password is never sent back: it shows as a row of "-", one per character,
// and is only written when the user types a new one.
function wifiPassword(schema, value, commit, ctx) {
    const length = (ctx.parent && ctx.parent.wifiPasswordLength) || 0;
    const input = el('input', { id: ctx.id, type: 'password', autocomplete: 'new-password', value: '-'.repeat(length) });
    input.addEventListener('change', () => {
        if (!input.value.startsWith('-') || input.value === '') commit(input.value);
    });
    const eye = el('button', { type: 'button', class: 'icon', title: 'Show or hide', onclick: () => {
        input.type = input.type === 'password' ? 'text' : 'password';
        eye.classList.toggle('shown', input.type === 'text');
    } }, el('img', { src: '/img/eye.svg', alt: 'Show' }));
    return el('span', { class: 'password' }, input, eye);
}

const DNS_LABELS = { dnsServer1: 'DNS server 1', dnsServer2: 'DNS server 2' };

function table(rows) {
    if (!rows.length) return el('p', { class: 'muted' }, 'None.');
    const keys = [...new Set(rows.flatMap((r) => Object.keys(r)))];
    return el('div', { class: 'table-wrap' }, el('table', { class: 'list' },
        el('thead', {}, el('tr', {}, keys.map((k) => el('th', {}, humanize(k))))),
        el('tbody', {}, rows.map((r) => el('tr', {}, keys.map((k) => el('td', {}, r[k] === undefined ? '' : String(r[k]))))))));
}

export const view = {
    id: 'network',
    title: 'Network',
    render(doc, root) {
        const wired = el('div');
        const found = el('div');
        root.append(wired,
            resourceCard(doc, '/wifiConfig', {
                title: 'Wi-Fi', exclude: ['wifiPasswordLength'],
                labels: { wifiIpConfig: 'Wi-Fi IP configuration', wifiIpChangeCommit: 'Wi-Fi IP change commit' },
                customs: { wifiPassword, wifiControl: textChoice(['Off', 'On']), wifiSecurity: textChoice(['None', 'WPA']),
                    wifiIpConfig: textChoice(['DHCP', 'Static']) },
            }),
            resourceCard(doc, '/wifiStatus', { title: 'Wi-Fi status', readOnly: true }),
            section('Systems on the network', found));
        api.get('/net/devices').then((devices) => {
            (devices || []).forEach((dev, i) => {
                const name = dev.status?.name || `Interface ${i}`;
                wired.append(
                    resourceCard(doc, `/net/device/${i}/config`, { title: `${name}: configuration`, schema: model(doc, 'NetConfig') }),
                    resourceCard(doc, `/net/device/${i}/stagedParams`, { title: `${name}: new IP parameters`, schema: model(doc, 'NetParams'),
                        labels: DNS_LABELS }),
                    resourceCard(doc, `/net/device/${i}/activeParams`, { title: `${name}: parameters in force`, schema: model(doc, 'NetParams'),
                        labels: DNS_LABELS, readOnly: true }),
                    resourceCard(doc, `/net/device/${i}/status`, { title: `${name}: status`, schema: model(doc, 'NetStatus'), readOnly: true }));
            });
            if (!(devices || []).length) wired.append(section('Wired network', el('p', { class: 'muted' }, 'No network interface reported.')));
        }).catch(showError);
        api.get('/discovers').then((list) => found.replaceChildren(table(list || []))).catch(showError);
    },
};
