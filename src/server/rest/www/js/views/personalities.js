// Settings of each processing personality.
import { resourceCard } from '../forms.js';
import { entryChoice, byId } from '../library.js';
import { stageCustoms } from './pipeline.js';

const STAGE_LABELS = { lut1d_1: '1D LUT', m3x3_2: 'Matrix', lut3d_1: '3D LUT' };

export const view = {
    id: 'personalities',
    title: 'Personalities',
    render(doc, root) {
        root.append(
            resourceCard(doc, '/colorfrontConfig', { title: 'Colorfront engine' }),
            resourceCard(doc, '/veliaConfig', { title: 'Velia HDR/SDR conversion' }),
            resourceCard(doc, '/bbcConfig', { title: 'BBC LUT set', labels: STAGE_LABELS, customs: stageCustoms(doc, ['lut1d_1', 'm3x3_2', 'lut3d_1']) }),
            resourceCard(doc, '/nbcConfig', { title: 'NBCU LUT set', labels: STAGE_LABELS, customs: stageCustoms(doc, ['lut1d_1', 'm3x3_2', 'lut3d_1']) }),
            resourceCard(doc, '/acesConfig', {
                title: 'ACES viewing transform',
                labels: { amfLibraryEntry: 'AMF library entry', ocioSource: 'OCIO source', ocioDisplayView: 'OCIO display / view', enableArriWVOLogC4Decoder: 'ARRI LogC4 decoder' },
                customs: { amfLibraryEntry: entryChoice(byId('amf')) },
            }));
    },
};
