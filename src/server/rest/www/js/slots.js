// Table of library or preset slots with their actions, and the library-control requests.
import { el, notify, showError, confirmAction, pad2 } from './ui.js';
import * as api from './api.js';
import { entries, isFilled, fileLost } from './library.js';

// PUT of one library action; a refusal is reported with the control's errorMsg when it has one.
export async function libraryAction(lib, action, entry, data) {
    const body = { library: lib.control, action };
    if (entry !== undefined) body.entry = entry;
    if (data !== undefined) body.data = data;
    try {
        await api.put('/libraryControl', body);
        return true;
    } catch (e) {
        let detail = '';
        try {
            detail = ((await api.get('/libraryControl')) || {}).errorMsg || '';
        } catch (_) { /* the first error is the one to show */ }
        showError(detail ? new Error(`${e.message} – ${detail}`) : e);
        return false;
    }
}

// opts.href(lib, n, entry): link of a stored file; opts.actions(lib, n, entry, reload): extra buttons;
// opts.onSelect(n): a slot was picked.
export function slotTable(lib, opts = {}) {
    const tbody = el('tbody');
    const table = el('table', { class: 'slots', dataset: { library: lib.id } },
        el('thead', {}, el('tr', {}, el('th', {}, '#'), el('th', {}, 'Name'), el('th', {}, 'File'), el('th', {}, ''))), tbody);
    let selected = 1;
    let list = [];

    async function reload() {
        try {
            list = await entries(lib);
        } catch (e) {
            showError(e);
            return;
        }
        tbody.replaceChildren(...list.map((entry, i) => {
            const n = i + 1;
            const filled = isFilled(entry);
            const lost = fileLost(entry);
            const href = filled && !lost && opts.href ? opts.href(lib, n, entry) : null;
            const row = el('tr', { class: n === selected ? 'selected' : '', dataset: { entry: String(n) } },
                el('td', { class: 'num' }, pad2(n)),
                el('td', { class: 'name' }, filled ? entry.userName || entry.fileName || `entry ${n}` : el('span', { class: 'muted' }, 'empty')),
                el('td', { class: 'file' }, href ? el('a', { href, download: entry.fileName }, entry.fileName)
                    : lost ? el('span', { class: 'bad' }, 'file missing: only its table is left') : (entry.fileName || '')),
                el('td', { class: 'actions' },
                    el('button', { type: 'button', class: 'small', onclick: () => pick(n) }, 'Select'),
                    filled && !lost ? el('button', { type: 'button', class: 'small', onclick: () => rename(n, entry) }, 'Rename') : null,
                    filled ? el('button', { type: 'button', class: 'small danger', onclick: () => remove(n, entry) }, 'Delete') : null,
                    opts.actions ? opts.actions(lib, n, entry, reload) : null));
            return row;
        }));
    }

    function pick(n) {
        selected = n;
        for (const tr of tbody.children) tr.classList.toggle('selected', tr.dataset.entry === String(n));
        if (opts.onSelect) opts.onSelect(n, list[n - 1] || {});
    }

    async function rename(n, entry) {
        const name = window.prompt(`New name for ${lib.title} ${pad2(n)}`, entry.userName || '');
        if (name === null || !name.trim()) return;
        if (await libraryAction(lib, 'SetUserName', n, name.trim())) notify(`Renamed to ${name.trim()}`, 'note');
        reload();
    }

    async function remove(n, entry) {
        if (!confirmAction(`Delete "${entry.userName || entry.fileName}" from ${lib.title} ${pad2(n)}?`)) return;
        if (await libraryAction(lib, 'DeleteEntry', n)) notify(`Deleted ${lib.title} ${pad2(n)}`, 'note');
        reload();
    }

    table.reload = reload;
    table.selected = () => selected;
    table.pick = pick;
    reload();
    return table;
}
