// Pipeline: transform mode, bypass and routing, the user-LUT pipeline stages with their
// library entries, proc amp and colour corrector.
import { resourceCard, nested } from '../forms.js';
import { entryChoice, byId } from '../library.js';

// in pipeline order, with the library each stage takes its table from
const STAGE_LIBRARY = { lut1d_1: '1d', m3x3_2: 'mx', lut1d_2: '1d', lut3d_1: '3d', lut1d_3: '1d', m3x3_3: 'mx', lut1d_4: '1d' };

export function stageCustoms(doc, stages) {
    const customs = {};
    for (const name of stages) {
        customs[name] = nested(doc, { customs: { libraryEntry: entryChoice(byId(STAGE_LIBRARY[name])) } });
    }
    return customs;
}

export const view = {
    id: 'pipeline',
    title: 'Pipeline',
    render(doc, root) {
        // The front panel's bypass key changes the routing at any time: its switch follows it.
        const routing = resourceCard(doc, '/routing', {
            title: 'Bypass and routing',
            fields: ['pipelineBypassUser', 'pipelineBypassButton', 'mode', 'previewTap'],
            labels: { pipelineBypassUser: 'Bypass (web UI)', pipelineBypassButton: 'Bypass (front-panel button)' },
            readOnlyFields: ['pipelineBypassButton'],
            follow: ['pipelineBypassButton'],
        });
        root.append(
            resourceCard(doc, '/system/config', {
                title: 'Transform mode', fields: ['transformMode'],
                intro: 'The processing personality of the colour pipeline. Switching takes a moment while the hardware is reloaded.',
            }),
            routing,
            resourceCard(doc, '/pipelineStages', {
                title: 'LUT pipeline stages',
                fields: ['inColorimetry', 'inRange', 'outColorimetry', 'outRange', 'transferCharacteristic', 'cscFilter', ...Object.keys(STAGE_LIBRARY)],
                labels: { lut1d_1: '1D LUT 1', m3x3_2: 'Matrix 2', lut1d_2: '1D LUT 2', lut3d_1: '3D LUT', lut1d_3: '1D LUT 3', m3x3_3: 'Matrix 3', lut1d_4: '1D LUT 4', cscFilter: 'CSC filter' },
                customs: stageCustoms(doc, Object.keys(STAGE_LIBRARY)),
            }));
        return () => routing.stop();
    },
};
