// Library: one tab per media library with its slots, uploads, rename and delete; rescans and
// the saving of the dynamic LUTs.
import { el, section, tabs, notify, showError, confirmAction, pad2 } from '../ui.js';
import * as api from '../api.js';
import { LIBRARIES, slotPath, isFilled } from '../library.js';
import { slotTable, libraryAction } from '../slots.js';
import { uploadForm } from '../uploads.js';

function libraryPanel(lib) {
    const infoBox = el('pre', { class: 'info', hidden: true });
    const chosen = el('span', { class: 'chosen' }, '01');
    let table = null;
    const showInfo = async (n, entry) => {
        chosen.textContent = pad2(n);
        infoBox.hidden = true;
        if (!lib.info || !isFilled(entry)) return;
        const res = await fetch(`${slotPath(lib, n)}info`, { cache: 'no-store' });
        if (res.ok) {
            infoBox.textContent = await res.text();
            infoBox.hidden = false;
        }
    };
    table = slotTable(lib, {
        href: (l, n, entry) => slotPath(l, n) + encodeURIComponent(entry.fileName),
        onSelect: (n, entry) => {
            form.setEntry(n);
            if (folderForm) folderForm.setEntry(n);
            showInfo(n, entry);
        },
    });
    const reload = () => table.reload();
    const form = uploadForm(lib, () => table.selected(), reload);
    const folderForm = lib.folder ? uploadForm(lib, () => table.selected(), reload, { folder: true }) : null;
    const rescan = el('button', { type: 'button', onclick: async () => {
        if (await libraryAction(lib, 'Rescan')) notify(`${lib.title}: rescanned`, 'note');
        reload();
    } }, 'Rescan');
    return el('div', { class: 'tab-panel', dataset: { library: lib.id } },
        el('div', { class: 'upload-box' }, el('h3', {}, 'Upload to entry ', chosen), form,
            folderForm ? el('p', { class: 'muted' }, 'Or a folder with an AMF file and the files it names:') : null, folderForm),
        el('div', { class: 'table-wrap' }, table), infoBox, el('div', { class: 'buttons' }, rescan));
}

export const view = {
    id: 'library',
    title: 'Library',
    render(doc, root) {
        const box = tabs(LIBRARIES.map((lib) => ({ id: lib.id, title: lib.title, render: () => libraryPanel(lib) })), '3d');
        const save = el('button', { type: 'button', onclick: async () => {
            if (!confirmAction('Save the current dynamic LUTs? This writes flash memory.')) return;
            try {
                await api.post('/saveDynamicLutRequest');
                notify('Dynamic LUTs saved', 'note');
            } catch (e) {
                showError(e);
            }
        } }, 'Save dynamic LUTs');
        root.append(section('Library', box),
            section('Dynamic LUTs', el('p', { class: 'intro' }, 'LUTs sent live to the unit can be kept so that they come back at start-up when no start-up preset is set.'), save));
    },
};
