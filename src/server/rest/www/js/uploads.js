// Upload forms: real multipart forms whose hidden "kind" and "entry" fields (and "selection"
// for a folder of AMF files) precede the file parts, posted with progress. A refused library
// upload is learnt from the library control's errorMsg, else from the answer's text.
import { el, notify, pad2 } from './ui.js';
import * as api from './api.js';

async function lastLibraryError() {
    try {
        return ((await api.get('/libraryControl')) || {}).errorMsg || '';
    } catch (e) {
        return '';
    }
}

async function send(route, form, progress) {
    const before = await lastLibraryError();
    progress.hidden = false;
    progress.value = 0;
    try {
        const res = await api.postForm(route, form, (f) => { progress.value = f; });
        if (res.status === 200) return null;
        const after = await lastLibraryError();
        return (after && after !== before ? after : res.text) || `HTTP ${res.status}`;
    } catch (e) {
        return e.message;
    } finally {
        progress.hidden = true;
    }
}

// lib: {kind, slots, accept, title, folder?}; entry(): the chosen slot; done(): after success.
export function uploadForm(lib, entry, done, opts = {}) {
    const multiple = !!opts.folder;
    const kind = el('input', { type: 'hidden', name: 'kind', value: lib.kind });
    const entryField = el('input', { type: 'hidden', name: 'entry', value: String(entry()) });
    const selection = multiple ? el('input', { type: 'hidden', name: 'selection', value: '' }) : null;
    const file = el('input', { type: 'file', name: 'file', required: true, accept: multiple ? undefined : lib.accept,
        multiple: multiple || undefined, webkitdirectory: multiple || undefined });
    const choose = multiple ? el('select', { class: 'amf-choice', onchange: () => { selection.value = choose.value; } }) : null;
    const progress = el('progress', { max: 1, value: 0, hidden: true });
    const submit = el('button', { type: 'submit' }, multiple ? 'Upload folder' : 'Upload');
    const form = el('form', {
        class: 'upload', method: 'post', enctype: 'multipart/form-data',
        action: `/v2/${multiple ? 'uploadMultiple' : 'upload'}`,
    }, kind, entryField, selection, el('label', {}, multiple ? 'Folder' : 'File', file),
    multiple ? el('label', {}, 'AMF file', choose) : null, submit, progress);

    if (multiple) {
        file.addEventListener('change', () => {
            const names = [...file.files].map((f) => f.name).filter((n) => n.toLowerCase().endsWith('.amf'));
            choose.replaceChildren(...names.map((n) => el('option', { value: n }, n)));
            selection.value = names[0] || '';
        });
    }
    form.addEventListener('submit', async (ev) => {
        ev.preventDefault();
        const n = entry();
        entryField.value = String(n);
        if (!file.files.length) {
            notify('Choose a file first.');
            return;
        }
        submit.disabled = true;
        const refused = await send(multiple ? '/uploadMultiple' : '/upload', form, progress);
        submit.disabled = false;
        const names = multiple ? selection.value || `${file.files.length} files` : file.files[0].name;
        if (refused) {
            notify(`Upload of ${names} to ${lib.title} ${pad2(n)} refused: ${refused.replace(/^Error: /, '')}`);
        } else {
            notify(`Uploaded ${names} to ${lib.title} ${pad2(n)}`, 'note');
            form.reset();
            if (choose) choose.replaceChildren();
            done();
        }
    });
    form.setEntry = (n) => { entryField.value = String(n); };
    return form;
}
