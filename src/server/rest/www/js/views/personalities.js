// Settings of each processing personality, one tab each; the active transform mode's first.
import { tabs, showError } from '../ui.js';
import * as api from '../api.js';
import { resourceCard } from '../forms.js';
import { entryChoice, byId } from '../library.js';
import { stageCustoms } from './pipeline.js';

const STAGE_LABELS = { lut1d_1: '1D LUT', m3x3_2: 'Matrix', lut3d_1: '3D LUT' };
const LUT_SET_STAGES = ['lut1d_1', 'm3x3_2', 'lut3d_1'];

export const view = {
    id: 'personalities',
    title: 'Personalities',
    render(doc, root) {
        const items = [
            { id: 'COLORFRONT', title: 'Colorfront', render: () => resourceCard(doc, '/colorfrontConfig', { title: 'Colorfront engine' }) },
            { id: 'VELIA', title: 'Velia', render: () => resourceCard(doc, '/veliaConfig', { title: 'Velia HDR/SDR conversion' }) },
            { id: 'BBC', title: 'BBC', render: () => resourceCard(doc, '/bbcConfig', { title: 'BBC LUT set', labels: STAGE_LABELS, customs: stageCustoms(doc, LUT_SET_STAGES, { set: 'BBC' }) }) },
            { id: 'NBC', title: 'NBCU', render: () => resourceCard(doc, '/nbcConfig', { title: 'NBCU LUT set', labels: STAGE_LABELS, customs: stageCustoms(doc, LUT_SET_STAGES, { set: 'NBC' }) }) },
            { id: 'ACES', title: 'ACES', render: () => resourceCard(doc, '/acesConfig', {
                title: 'ACES viewing transform',
                labels: { amfLibraryEntry: 'AMF library entry', ocioSource: 'OCIO source', ocioDisplayView: 'OCIO display / view', enableArriWVOLogC4Decoder: 'ARRI LogC4 decoder' },
                customs: { amfLibraryEntry: entryChoice(byId('amf')) },
            }) },
        ];
        const box = tabs(items);
        box.classList.add('wide');
        root.append(box);
        api.get('/system/config').then((cfg) => {
            if (items.some((i) => i.id === cfg?.transformMode)) box.open(cfg.transformMode);
        }).catch(showError);
    },
};
