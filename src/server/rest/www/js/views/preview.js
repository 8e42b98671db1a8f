// Preview picture of the pipeline, refreshed while the page is shown and the window visible.
import { el, section, showError } from '../ui.js';
import * as api from '../api.js';
import { resourceCard } from '../forms.js';

const MIME = { jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png' };

export const view = {
    id: 'preview',
    title: 'Preview',
    render(doc, root) {
        const img = el('img', { class: 'preview', alt: 'Preview of the video', hidden: true });
        const none = el('p', { class: 'muted' }, 'No preview picture yet.');
        const stamp = el('p', { class: 'muted small' });
        root.append(section('Preview', el('div', { class: 'preview-box' }, img, none), stamp),
            resourceCard(doc, '/routing', { title: 'Preview tap', fields: ['previewTap'] }));
        let busy = false;
        async function refresh() {
            if (busy || document.hidden) return;
            busy = true;
            try {
                const p = (await api.get('/preview')) || {};
                if (p.image) {
                    img.src = `data:${MIME[(p.imageType || 'jpg').toLowerCase()] || 'image/jpeg'};base64,${p.image}`;
                    img.hidden = false;
                    none.hidden = true;
                    stamp.textContent = `Updated ${new Date().toLocaleTimeString()}`;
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
