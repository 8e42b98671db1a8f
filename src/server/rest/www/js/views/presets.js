// Presets: system presets of the current transform mode and Velia presets; save, recall,
// upload, download, and the start-up preset.
import { el, section, notify, showError, confirmAction, pad2 } from '../ui.js';
import * as api from '../api.js';
import { PRESETS, MODE_FOLDERS, isFilled, entryChoice } from '../library.js';
import { slotTable, libraryAction } from '../slots.js';
import { uploadForm } from '../uploads.js';
import { resourceCard } from '../forms.js';

function presetCard(doc, lib, folder, note) {
    let table = null;
    const actions = (l, n, entry, reload) => [
        el('button', { type: 'button', class: 'small', onclick: async () => {
            const name = window.prompt(`Save the current settings as ${l.title} ${pad2(n)}; name:`, entry.userName || `Preset ${n}`);
            if (name === null || !name.trim()) return;
            if (await libraryAction(l, 'StoreEntry', n, name.trim())) notify(`Saved ${name.trim()}`, 'note');
            reload();
        } }, 'Save here'),
        isFilled(entry) ? el('button', { type: 'button', class: 'small', onclick: async () => {
            if (!confirmAction(`Recall "${entry.userName || entry.fileName}"? The current settings are replaced.`)) return;
            if (await libraryAction(l, 'RecallEntry', n, entry.fileName)) notify(`Recalled ${entry.userName || entry.fileName}`, 'note');
            reload();
        } }, 'Recall') : null,
    ];
    table = slotTable(lib, {
        href: folder ? (l, n, entry) => `presets/${folder}/${pad2(n)}/${encodeURIComponent(entry.fileName)}` : null,
        actions,
    });
    const form = uploadForm(lib, () => table.selected(), () => table.reload());
    return section(lib.title, note ? el('p', { class: 'intro' }, note) : null,
        el('div', { class: 'table-wrap' }, table), el('h3', {}, 'Upload a preset file to the selected entry'), form);
}

export const view = {
    id: 'presets',
    title: 'Presets',
    render(doc, root) {
        const systemBox = el('div', { class: 'span-all' }, el('p', { class: 'loading' }, 'Loading…'));
        root.append(systemBox,
            presetCard(doc, PRESETS.velia, PRESETS.velia.folder, 'Velia conversion settings, usable in every transform mode.'),
            resourceCard(doc, '/system/config', {
                title: 'Start-up preset', fields: ['startupPreset'],
                customs: { startupPreset: entryChoice(PRESETS.system) },
                intro: 'System preset recalled at start-up; with none, the saved dynamic LUTs are restored instead.',
            }));
        api.get('/system/config').then((cfg) => {
            const mode = cfg && cfg.transformMode;
            const folder = MODE_FOLDERS[mode];
            systemBox.replaceChildren(folder
                ? presetCard(doc, PRESETS.system, folder, `Presets of the ${mode} transform mode.`)
                : section(PRESETS.system.title, el('p', { class: 'muted' }, 'No transform mode is set, so there are no system presets.')));
        }).catch(showError);
    },
};
