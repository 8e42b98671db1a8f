// System: settings, login and password, factory reset, build information and messages.
import { el, section, kvTable, notify, showError, confirmAction, keepNote, dropKeptNote } from '../ui.js';
import * as api from '../api.js';
import { resourceCard } from '../forms.js';
import { messageList } from '../messages.js';

const USER = 'admin'; // the single web user

function passwordCard() {
    const current = el('input', { type: 'password', id: 'pw-current', autocomplete: 'current-password' });
    const next = el('input', { type: 'password', id: 'pw-new', autocomplete: 'new-password' });
    const again = el('input', { type: 'password', id: 'pw-again', autocomplete: 'new-password' });
    const result = el('p', { class: 'result', role: 'status' });
    const form = el('form', { class: 'password-form' },
        el('p', { class: 'intro hint' }, `Changes the password of the web login. The user name is "${USER}".`),
        el('div', { class: 'row' }, el('label', { for: 'pw-current' }, 'Current password'), current),
        el('div', { class: 'row' }, el('label', { for: 'pw-new' }, 'New password'), next),
        el('div', { class: 'row' }, el('label', { for: 'pw-again' }, 'New password again'), again),
        el('div', { class: 'buttons' }, el('button', { type: 'submit' }, 'Change password')), result);
    // With the login on, the page's next request would meet the new password: the page holds
    // its requests (one already on its way that meets it loads nothing) and the user logs in
    // again when the answer has been read. Loaded again by the browser meanwhile, the page shows
    // the answer after the login.
    function loginAgainAfter(text) {
        keepNote(`${text} You are logged in as "${USER}" with the new password.`);
        result.append(el('span', { class: 'login-again' }, ` Log in again as "${USER}" with the new password: `),
            el('button', { type: 'button', class: 'small', onclick: () => {
                dropKeptNote();
                window.location.reload();
            } }, 'Log in again'));
    }

    form.addEventListener('submit', async (ev) => {
        ev.preventDefault();
        result.className = 'result';
        if (next.value !== again.value) {
            result.textContent = 'The two new passwords differ.';
            result.classList.add('bad');
            return;
        }
        try {
            // whether the web login is on (when that cannot be read, it is taken to be on)
            const loginOn = await api.get('/system/config').then((c) => c?.authenticationEnable !== false, () => true);
            const answer = (await api.changePassword(current.value, next.value, loginOn)) || {};
            const text = answer.message || (answer.successful ? 'Password changed.' : 'Password not changed.');
            result.textContent = text;
            result.classList.add(answer.successful ? 'good' : 'bad');
            if (answer.successful) {
                form.reset();
                if (loginOn) loginAgainAfter(text);
            }
        } catch (e) {
            result.textContent = e.message;
            result.classList.add('bad');
        }
    });
    return section('Password', form);
}

function resetCard() {
    const button = el('button', { type: 'button', class: 'danger', onclick: async () => {
        if (!confirmAction('Reset the unit to its factory settings? Every setting is lost.')) return;
        try {
            await api.put('/system/config', { factoryReset: true });
            notify('Factory reset requested', 'note');
        } catch (e) {
            showError(e);
        }
    } }, 'Factory reset…');
    return section('Factory reset', el('p', { class: 'intro' }, 'Returns every setting to its default.'), button);
}

function infoCard(title, path) {
    const body = el('div');
    api.get(path).then((info) => {
        body.replaceChildren(kvTable(Object.fromEntries(Object.entries(info || {}).filter(([k]) => k !== 'updateMsg'))));
        const msgs = info && info.updateMsg;
        if (msgs && msgs.length) {
            const list = el('div');
            const draw = () => list.replaceChildren(messageList(msgs, draw));
            draw();
            body.append(el('h3', {}, 'Messages'), list);
        }
    }).catch(showError);
    return section(title, body);
}

export const view = {
    id: 'system',
    title: 'System',
    render(doc, root) {
        root.append(
            resourceCard(doc, '/system/config', {
                title: 'System settings',
                fields: ['hostName', 'systemOrganizationName', 'ssdpEnable', 'authenticationEnable', 'identify', 'previewAncEnable', 'fanSpeed'],
                labels: { ssdpEnable: 'Announce on the network (SSDP)', authenticationEnable: 'Web login', previewAncEnable: 'Ancillary data in preview',
                    fanSpeed: 'Fan speed (0 to 255, 255 = full speed)' },
                after: (config, body) => body.querySelector('[data-field="authenticationEnable"]')?.after(
                    el('p', { class: 'intro hint login-hint' }, `With the web login on, the browser asks for the user "${USER}" and its password: `
                        + 'the unit\'s initial password until it is changed under Password.')),
            }),
            passwordCard(), resetCard(),
            infoCard('Build', '/buildInfo'),
            infoCard('Software', '/system/status'));
    },
};
