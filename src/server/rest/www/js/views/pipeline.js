// Pipeline: transform mode, bypass and routing, the user-LUT pipeline stages with their
// sources (library entries and built-in ones), proc amp and colour corrector.
import { resourceCard, nested } from '../forms.js';
import { stageSourceChoice, computedSource, byId } from '../library.js';
import { el } from '../ui.js';

// in pipeline order, with each stage's node kind
const STAGE_NODES = { lut1d_1: '1d', m3x3_2: 'matrix', lut1d_2: '1d', lut3d_1: '3d', lut1d_3: '1d', m3x3_3: 'matrix', lut1d_4: '1d' };
const NODE_LIBRARY = { '1d': '1d', matrix: 'mx', '3d': '3d' };
// the settings of a node kind's computed source
const COMPUTED_FIELDS = { '1d': 'colorCorrector', matrix: 'procAmp' };

// One stage: enabled, dynamic, its source, and the settings of the computed source of its node
// kind, which act only while that source is chosen (greyed out otherwise).
function stageControl(doc, node, source) {
    const computed = computedSource(node);
    const own = COMPUTED_FIELDS[node];
    const exclude = Object.values(COMPUTED_FIELDS).filter((f) => f !== own);
    return (schema, value, commit, ctx) => {
        const active = !!computed && value?.libraryEntry === computed.entry;
        const box = nested(doc, { labels: { libraryEntry: 'Source' }, customs: { libraryEntry: source }, exclude, readOnlyFields: active ? [] : [own] })(
            schema, value, commit, ctx);
        if (computed && !active) {
            box.append(el('p', { class: 'muted hint', dataset: { hint: own } }, `These settings act when the source is "${computed.text}".`));
        }
        return box;
    };
}

// stages: names of the stages shown; opts.set: the LUT set of the 3D stage ('BBC', 'NBC'),
// whose personality reads no library (its stages offer the built-in sources alone).
export function stageCustoms(doc, stages, opts = {}) {
    const customs = {};
    for (const name of stages) {
        const node = STAGE_NODES[name];
        const lib = opts.set ? null : byId(NODE_LIBRARY[node]);
        customs[name] = stageControl(doc, node, stageSourceChoice(node, lib, opts.set));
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
                fields: ['inColorimetry', 'inRange', 'outColorimetry', 'outRange', 'transferCharacteristic', 'cscFilter', ...Object.keys(STAGE_NODES)],
                labels: { lut1d_1: '1D LUT 1', m3x3_2: 'Matrix 2', lut1d_2: '1D LUT 2', lut3d_1: '3D LUT', lut1d_3: '1D LUT 3', m3x3_3: 'Matrix 3', lut1d_4: '1D LUT 4', cscFilter: 'CSC filter' },
                customs: stageCustoms(doc, Object.keys(STAGE_NODES)),
            }));
        return () => routing.stop();
    },
};
