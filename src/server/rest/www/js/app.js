// The web UI: one page per task, chosen by the address's #fragment, and a status line for
// bypass, front-panel countdowns and transform-mode switches shown on every page.
import { el, showError, showKeptNote } from './ui.js';
import * as api from './api.js';
import { loadSchema } from './schema.js';
import { daemonState } from './freshness.js';
import { view as status, inputLost } from './views/status.js';
import { view as pipeline } from './views/pipeline.js';
import { view as personalities } from './views/personalities.js';
import { view as io } from './views/io.js';
import { view as library } from './views/library.js';
import { view as presets } from './views/presets.js';
import { view as preview } from './views/preview.js';
import { view as overlay } from './views/overlay.js';
import { view as network } from './views/network.js';
import { view as system } from './views/system.js';

const VIEWS = [status, pipeline, personalities, io, library, presets, preview, overlay, network, system];

let cleanup = null;
let schemaDoc = null;

function currentView() {
    const id = location.hash.replace(/^#\/?/, '');
    return VIEWS.find((v) => v.id === id) || VIEWS[0];
}

function show() {
    const v = currentView();
    if (cleanup) cleanup();
    cleanup = null;
    for (const a of document.querySelectorAll('#nav a')) a.setAttribute('aria-current', a.dataset.view === v.id ? 'page' : 'false');
    document.body.classList.remove('nav-open');
    const main = document.getElementById('main');
    const page = el('div', { class: 'page', dataset: { view: v.id } }, el('h1', {}, v.title));
    main.replaceChildren(page);
    document.title = `Tintora – ${v.title}`;
    try {
        cleanup = v.render(schemaDoc, page) || null;
    } catch (e) {
        showError(e);
    }
}

async function refreshBanner() {
    const banner = document.getElementById('banner');
    const notes = [];
    try {
        const [report, routing, sys, input] = await Promise.all([api.getReport('/status'), api.get('/routing'), api.get('/system/status'),
            api.get('/sdiInputStatus')]);
        const st = report.value;
        const daemon = daemonState(report, sys);
        if (daemon.stale) notes.push(['bad', daemon.short]);
        else if (daemon.loading) notes.push(['info', daemon.short]);
        else if (inputLost(input)) notes.push(['bad', 'No SDI input signal']);
        if (routing?.pipelineBypassUser) notes.push(['warn', 'Pipeline bypassed (web UI)']);
        if (routing?.pipelineBypassButton) notes.push(['warn', 'Pipeline bypassed (front-panel button)']);
        if (typeof st?.resetTime === 'number' && st.resetTime >= 0) notes.push(['bad', `Factory reset in ${st.resetTime} s`]);
        if (typeof st?.shutdownTime === 'number' && st.shutdownTime >= 0) notes.push(['bad', `Shutting down in ${st.shutdownTime} s`]);
        if (sys?.transformModeChanging) notes.push(['info', 'Switching transform mode…']);
    } catch (e) {
        notes.push(['bad', e.message]);
    }
    banner.replaceChildren(...notes.map(([kind, text]) => el('span', { class: `badge badge-${kind}` }, text)));
    banner.hidden = notes.length === 0;
}

async function start() {
    const nav = document.getElementById('nav');
    nav.replaceChildren(...VIEWS.map((v) => el('a', { href: `#/${v.id}`, dataset: { view: v.id } }, v.title)));
    document.getElementById('menu').addEventListener('click', () => document.body.classList.toggle('nav-open'));
    try {
        schemaDoc = await loadSchema();
    } catch (e) {
        showError(e);
        schemaDoc = { paths: {}, components: { schemas: {} } };
    }
    window.addEventListener('hashchange', show);
    show();
    showKeptNote();
    refreshBanner();
    setInterval(refreshBanner, 2000);
}

start();
