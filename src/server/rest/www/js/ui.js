// Small DOM helpers shared by the views: element builder, messages, confirmation.
import { enumName } from './names.js';

export function el(tag, attrs = {}, ...children) {
    const node = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
        if (v === undefined || v === null || v === false) continue;
        if (k === 'class') node.className = v;
        else if (k.startsWith('on') && typeof v === 'function') node.addEventListener(k.slice(2), v);
        else if (k === 'dataset') Object.assign(node.dataset, v);
        else if (k in node && typeof v !== 'string') node[k] = v;
        else node.setAttribute(k, v === true ? '' : v);
    }
    for (const c of children.flat()) {
        if (c === null || c === undefined || c === false) continue;
        node.append(c instanceof Node ? c : document.createTextNode(String(c)));
    }
    return node;
}

const ACRONYMS = { ip: 'IP', mac: 'MAC', dns: 'DNS', hdr: 'HDR', sdr: 'SDR', lldp: 'LLDP', dhcp: 'DHCP', ssdp: 'SSDP', sdi: 'SDI',
    hdmi: 'HDMI', vpid: 'VPID', ocio: 'OCIO', amf: 'AMF', csc: 'CSC', rgb: 'RGB', wifi: 'Wi-Fi', id: 'ID', os: 'OS', sw: 'SW',
    cpu: 'CPU', eula: 'EULA', pq: 'PQ', bbc: 'BBC', nbcu: 'NBCU', aces: 'ACES', lut: 'LUT', qt: 'Qt', tv: 'TV' };

// "inColorimetry" -> "In colorimetry", "ipAddressOffered" -> "IP address offered"
export function humanize(name) {
    const words = String(name).replace(/_/g, ' ').replace(/([a-z0-9])([A-Z])/g, '$1 $2').toLowerCase().split(/\s+/)
        .map((w) => ACRONYMS[w] || w);
    const text = words.join(' ');
    return text.charAt(0).toUpperCase() + text.slice(1);
}

// Read-only table of the plain values of an object. opts.labels: row titles by field;
// opts.formats: field -> function(value) giving the text shown (undefined leaves the row out).
// Placeholders ("TBD", "N/A", empty) are shown as "—".
export function kvTable(obj, fields, opts = {}) {
    const keys = (fields || Object.keys(obj || {})).filter((k) => obj && obj[k] !== undefined && (typeof obj[k] !== 'object' || Array.isArray(obj[k])));
    const show = (v) => (Array.isArray(v) ? v.map(enumName).join(', ') : typeof v === 'boolean' ? (v ? 'yes' : 'no') : enumName(v));
    const rows = keys.map((k) => [k, opts.formats && opts.formats[k] ? opts.formats[k](obj[k]) : show(obj[k])])
        .filter(([, text]) => text !== undefined);
    if (!rows.length) return el('p', { class: 'muted' }, 'Nothing reported yet.');
    const placeholder = (text) => !text || /^(TBD|N\/A)$/i.test(String(text).trim());
    return el('table', { class: 'kv' }, el('tbody', {}, rows.map(([k, text]) =>
        el('tr', { dataset: { field: k } }, el('th', {}, (opts.labels && opts.labels[k]) || humanize(k)),
            el('td', {}, placeholder(text) ? el('span', { class: 'muted', title: text ? `reported as "${text}"` : null }, '—') : text)))));
}

// Messages for the user: errors stay until dismissed, notes fade after fadeMs.
export function notify(text, kind = 'error', fadeMs = 4000) {
    const box = document.getElementById('messages');
    if (!box) return;
    for (const shown of box.querySelectorAll('.msg-text')) {
        if (shown.textContent === text) return; // the same message is already on screen
    }
    const msg = el('div', { class: `msg msg-${kind}`, role: kind === 'error' ? 'alert' : 'status' },
        el('span', { class: 'msg-text' }, text),
        el('button', { class: 'msg-close', type: 'button', title: 'Dismiss', onclick: () => msg.remove() }, '×'));
    box.append(msg);
    if (kind !== 'error') setTimeout(() => msg.remove(), fadeMs);
}

// A note for the page's next load: a change of the password or of the login reloads the page
// into the browser's login prompt at once, which would take the answer off the screen.
const KEPT_NOTE = 'tintora-kept-note';
export function keepNote(text) {
    try {
        sessionStorage.setItem(KEPT_NOTE, text);
    } catch (e) { /* no storage: the answer stays on the page until the reload */ }
}

export function dropKeptNote() {
    try {
        sessionStorage.removeItem(KEPT_NOTE);
    } catch (e) { /* no storage */ }
}

export function showKeptNote() {
    let text = null;
    try {
        text = sessionStorage.getItem(KEPT_NOTE);
        sessionStorage.removeItem(KEPT_NOTE);
    } catch (e) { /* no storage */ }
    if (text) notify(text, 'note', 15000);
}

export function showError(err) {
    notify(err && err.message ? err.message : String(err), 'error');
}

export function confirmAction(text) {
    return window.confirm(text);
}

export function section(title, ...children) {
    return el('section', { class: 'card' }, el('h2', {}, title), ...children);
}

export const pad2 = (n) => String(n).padStart(2, '0');

// Tabs: items [{id, title, render() -> Node}], one panel shown at a time.
export function tabs(items, initialId) {
    const bar = el('div', { class: 'tabs', role: 'tablist' });
    const panel = el('div', { class: 'tab-body' });
    const open = (item) => {
        for (const b of bar.children) b.setAttribute('aria-selected', String(b.dataset.tab === item.id));
        panel.replaceChildren(item.render());
    };
    for (const item of items) {
        bar.append(el('button', { type: 'button', role: 'tab', dataset: { tab: item.id }, onclick: () => open(item) }, item.title));
    }
    open(items.find((i) => i.id === initialId) || items[0]);
    const box = el('div', { class: 'tabbed' }, bar, panel);
    box.open = (id) => open(items.find((i) => i.id === id) || items[0]);
    return box;
}
