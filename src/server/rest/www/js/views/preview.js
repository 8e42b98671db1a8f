// Preview picture of the pipeline, refreshed while the page is shown and the window visible.
import { el, section, showError } from '../ui.js';
import * as api from '../api.js';
import { resourceCard } from '../forms.js';
import { STALE_AFTER_S, clock } from '../freshness.js';

const MIME = { jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png' };

export const view = {
    id: 'preview',
    title: 'Preview',
    render(doc, root) {
        const img = el('img', { class: 'preview', alt: 'Preview of the video', hidden: true });
        const none = el('p', { class: 'muted' }, 'No preview picture yet.');
        const stamp = el('p', { class: 'picture-time muted small' });
        root.append(section('Preview', el('div', { class: 'preview-box' }, img, none), stamp),
            resourceCard(doc, '/routing', { title: 'Preview tap', fields: ['previewTap'] }));
        let busy = false;
        async function refresh() {
            if (busy || document.hidden) return;
            busy = true;
            try {
                const report = await api.getReport('/preview');
                const p = report.value || {};
                if (p.image) {
                    img.src = `data:${MIME[(p.imageType || 'jpg').toLowerCase()] || 'image/jpeg'};base64,${p.image}`;
                    img.hidden = false;
                    none.hidden = true;
                    // the time the processing daemon made the picture, not the time of this poll
                    const stale = report.written === null || report.ageS > STALE_AFTER_S;
                    if (report.written === null) stamp.textContent = 'Picture of an unknown time: the processing daemon has not sent one since the web server started.';
                    else if (stale) stamp.textContent = `No new picture for ${Math.round(report.ageS)} s: this one is of ${clock(report.written)}. The processing daemon is not answering.`;
                    else stamp.textContent = `Picture of ${clock(report.written)}`;
                    stamp.className = stale ? 'picture-time stale-warning' : 'picture-time muted small';
                    img.classList.toggle('stale', stale);
                } else {
                    img.hidden = true;
                    none.hidden = false;
                }
            } catch (e) {
                showError(e);
            } finally {
                busy = false;
            }
        }
        refresh();
        const timer = setInterval(refresh, 1000);
        return () => clearInterval(timer);
    },
};
