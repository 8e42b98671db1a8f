// Video input and output configuration.
import { resourceCard } from '../forms.js';
import { VIDEO_LABELS as LABELS } from '../names.js';

export const view = {
    id: 'io',
    title: 'Inputs & outputs',
    render(doc, root) {
        root.append(
            resourceCard(doc, '/sdiInputConfig', { title: 'SDI input', labels: LABELS }),
            resourceCard(doc, '/outputConfig', { title: 'Output', labels: LABELS }));
    },
};
