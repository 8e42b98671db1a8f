// Library facts shared by the views: the media libraries, their upload kinds, list routes,
// library-control names and folders, and choice controls for an entry number: of one library,
// or of a pipeline stage with its built-in sources.
import { el, pad2, showError } from './ui.js';
import * as api from './api.js';
import { STAGE_SOURCES } from './stagesources.js';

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

// An entry holds a stored file, or (a user name and no file name) only the table made from a
// file lost since, which the stages on it still apply.
export const isFilled = (entry) => !!(entry && (entry.fileName || entry.userName !== undefined));
export const fileLost = (entry) => isFilled(entry) && !entry.fileName;
export const slotPath = (lib, n) => `library/${lib.id}/${pad2(n)}/`;

const SOURCE_GROUPS = { computed: 'Computed', lutSet: 'LUT set', range: 'Range conversion', decoder: 'Camera-log decoder' };

// The built-in sources of a node kind ('1d', 'matrix', '3d'); LUT-set entries only of `set`.
export function builtInSources(node, set) {
    return STAGE_SOURCES.filter((s) => s.nodes.includes(node) && (s.kind !== 'lutSet' || s.set === set));
}

// The computed source of a node kind (colour corrector, proc amp), if it has one.
export const computedSource = (node) => STAGE_SOURCES.find((s) => s.kind === 'computed' && s.nodes.includes(node));

// Choice of an entry number: 0 (none: unity bypass), the filled entries of library `lib` (when
// given) and the built-in sources `builtIns`, grouped by kind. A number none of them names
// stays shown as it is.
function choice(lib, builtIns) {
    return (schema, value, commit, ctx) => {
        const select = el('select', { id: ctx?.id, onchange: () => commit(Number(select.value)) });
        const builtIn = builtIns.find((s) => s.entry === value);
        const fill = (list) => {
            select.replaceChildren(el('option', { value: '0', selected: !value }, '— none —'));
            let known = !value || !!builtIn;
            const uploaded = [];
            (list || []).forEach((e, i) => {
                const n = i + 1;
                if (isFilled(e) || n === value) {
                    uploaded.push(el('option', { value: String(n), selected: n === value },
                        `${n}: ${e.userName || e.fileName || (isFilled(e) ? `entry ${n}` : 'empty slot')}`));
                    known = known || n === value;
                }
            });
            if (uploaded.length) select.append(el('optgroup', { label: lib.title }, uploaded));
            for (const [kind, label] of Object.entries(SOURCE_GROUPS)) {
                const rows = builtIns.filter((s) => s.kind === kind);
                if (!rows.length) continue;
                select.append(el('optgroup', { label }, rows.map((s) =>
                    el('option', { value: String(s.entry), selected: s.entry === value }, s.text))));
            }
            if (!known) select.append(el('option', { value: String(value), selected: true }, `${value}`));
            select.title = select.selectedOptions[0]?.textContent || '';
        };
        fill(null);
        if (lib) entries(lib).then(fill).catch(showError);
        return select;
    };
}

// Choice of an entry number of one library.
export const entryChoice = (lib) => choice(lib, []);

// Choice of a stage's source: the uploaded entries of `lib` (null where the personality reads
// no library) and the built-in sources of its node kind.
export const stageSourceChoice = (node, lib, set) => choice(lib, builtInSources(node, set));
