// Library facts shared by the views: the media libraries, their upload kinds, list routes,
// library-control names and folders, and a choice control for an entry number.
import { el, pad2, showError } from './ui.js';
import * as api from './api.js';

export const LIBRARIES = [
    { id: '1d', title: '1D LUTs', list: '/1dLutLibrary', control: '1D LUT', kind: 'lut_1d', slots: 16, accept: '.cube,.3dl,.lut,.txt,.spi1d,.spi3d', info: true },
    { id: '3d', title: '3D LUTs', list: '/3dLutLibrary', control: '3D LUT', kind: 'lut_3d', slots: 16, accept: '.cube,.3dl,.lut,.txt,.spi1d,.spi3d', info: true },
    { id: 'mx', title: 'Matrices', list: '/matrixLibrary', control: 'Matrix', kind: 'matrix', slots: 16, accept: '.orvumtx,.spimtx' },
    { id: 'im', title: 'Images', list: '/imageLibrary', control: 'Image', kind: 'image', slots: 16, accept: 'image/*,.tif,.tiff,.dpx', info: true },
    { id: 'ol', title: 'Overlays', list: '/overlayLibrary', control: 'Overlay', kind: 'overlay', slots: 16, accept: '.png', info: true },
    { id: 'amf', title: 'AMF', list: '/amfLibrary', control: 'AMF', kind: 'amf', slots: 16, accept: '.amf', info: true, folder: true },
];

export const PRESETS = {
    system: { id: 'sp', title: 'System presets', list: '/systemPresetLibrary', control: 'systemPreset', kind: 'preset', slots: 10, accept: '.preset' },
    velia: { id: 'op', title: 'Velia presets', list: '/veliaPresetLibrary', control: 'veliaPreset', kind: 'veliaPreset', slots: 10, accept: '.velia', folder: 'veliaPresets' },
};

// Preset folder of each transform mode.
export const MODE_FOLDERS = { LUT: 'lut', COLORFRONT: 'colorfront', VELIA: 'velia', BBC: 'bbc', NBC: 'nbc', ACES: 'aces' };

export const byId = (id) => LIBRARIES.find((l) => l.id === id);

export async function entries(lib) {
    const list = (await api.get(lib.list)) || [];
    const out = [];
    for (let i = 0; i < lib.slots; i += 1) out.push(list[i] || {});
    return out;
}

export const isFilled = (entry) => !!(entry && entry.fileName);
export const slotPath = (lib, n) => `library/${lib.id}/${pad2(n)}/`;

// Choice of an entry number of one library; 0 means none (unity bypass).
export function entryChoice(lib) {
    return (schema, value, commit) => {
        const select = el('select', { onchange: () => commit(Number(select.value)) },
            el('option', { value: '0', selected: !value }, '— none —'));
        if (value) select.append(el('option', { value: String(value), selected: true }, `${value}`));
        entries(lib).then((list) => {
            select.replaceChildren(el('option', { value: '0', selected: !value }, '— none —'));
            list.forEach((e, i) => {
                const n = i + 1;
                if (isFilled(e) || n === value) {
                    select.append(el('option', { value: String(n), selected: n === value },
                        `${n}: ${e.userName || e.fileName || 'empty slot'}`));
                }
            });
        }).catch(showError);
        return select;
    };
}
