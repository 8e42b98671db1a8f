// Video input and output configuration.
import { resourceCard } from '../forms.js';
import { VIDEO_LABELS as LABELS } from '../names.js';

export const view = {
    id: 'io',
    title: 'Inputs & outputs',
    render(doc, root) {
        root.append(
            resourceCard(doc, '/sdiInputConfig', { title: 'SDI input settings', labels: LABELS,
                intro: 'How the input signal is taken: "Auto" follows what the signal says of itself, any other value overrides it. '
                    + 'What the signal says is shown on the Status page.' }),
            resourceCard(doc, '/outputConfig', { title: 'Output', labels: LABELS }));
    },
};
