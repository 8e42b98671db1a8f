// Client of the appliance's REST API (base path /v2). Every failure is thrown as an ApiError
// carrying the HTTP status and the server's text, so that views can show it.

export const BASE = '/v2';

export class ApiError extends Error {
    constructor(method, path, status, text) {
        super(`${method} ${path}: ${status ? `HTTP ${status}` : 'no answer'}${text ? ` – ${text}` : ''}`);
        this.status = status;
        this.text = text;
    }
}

// The server's refusals are short texts in double quotes ("...\n"); show them without quotes.
export function cleanText(text) {
    let t = (text || '').trim();
    if (t.startsWith('Content-Type:')) t = t.slice(t.indexOf('\n') + 1).trim();
    if (t.length >= 2 && t.startsWith('"') && t.endsWith('"')) t = t.slice(1, -1).trim();
    return t;
}

// The login was switched on or the password changed: loading the page again lets the
// browser ask for the credentials (once per page load).
let reloading = false;
function loginAgain() {
    if (reloading) return;
    reloading = true;
    window.location.reload();
}

// After a change of the password the page sends nothing more until it is loaded again: its
// next request would meet the new password and bring the browser's login prompt over the
// answer before the user has read it. The count of requests held is in data-held of <html>.
let held = null;
function holdRequests() {
    if (!held) held = new Promise(() => {});
}

async function waitIfHeld() {
    if (!held) return;
    const root = document.documentElement;
    root.dataset.held = String(Number(root.dataset.held || 0) + 1);
    await held;
}

// The password change on its way: a promise of whether the page holds its requests after it.
let changing = null;

// A request refused for its credentials. One sent before a change of the password may meet the
// new password, its refusal coming just before or after the change's answer: it loads nothing
// then, since the answer stays on the page until the user chooses to log in again.
async function refused() {
    if (changing && await changing) holdRequests();
    await waitIfHeld();
    loginAgain();
}

// Changes the password of the web login and resolves with the server's answer. With the login
// on (loginOn), a change that succeeded holds the page's requests.
export async function changePassword(currentPassword, newPassword, loginOn) {
    const change = exchange('PUT', '/system/password', { currentPassword, newPassword }, { own: true });
    changing = change.then(({ value }) => loginOn && value?.successful === true, () => false);
    try {
        const { value } = await change;
        if (await changing) holdRequests();
        return value;
    } finally {
        changing = null;
    }
}

// opts.own: the password change itself, whose refusal brings the login at once.
async function exchange(method, path, body, opts = {}) {
    await waitIfHeld();
    const init = { method, headers: {}, cache: 'no-store' };
    if (body !== undefined) {
        init.headers['Content-Type'] = 'application/json';
        init.body = JSON.stringify(body);
    }
    let res;
    try {
        res = await fetch(BASE + path, init);
    } catch (e) {
        throw new ApiError(method, path, 0, e.message);
    }
    const text = await res.text();
    if (res.status === 401) {
        if (opts.own) loginAgain();
        else await refused();
    }
    if (!res.ok) throw new ApiError(method, path, res.status, cleanText(text));
    let value = null;
    if (text) {
        try {
            value = JSON.parse(text);
        } catch (e) {
            value = text;
        }
    }
    return { res, value };
}

async function request(method, path, body) {
    return (await exchange(method, path, body)).value;
}

// GET of a resource that the daemons report continuously, with the time of its last write:
// {value, written (a Date, null before the first write since the server started), ageS (how
// long ago by the server's clock, null without a write)}.
export async function getReport(path) {
    const { res, value } = await exchange('GET', path);
    const stamp = (name) => {
        const t = Date.parse(res.headers.get(name) || '');
        return Number.isNaN(t) ? null : t;
    };
    const written = stamp('Last-Modified');
    const now = stamp('Date');
    return { value, written: written === null ? null : new Date(written),
        ageS: written === null || now === null ? null : Math.max(0, (now - written) / 1000) };
}

export const get = (path) => request('GET', path);
export const put = (path, body) => request('PUT', path, body);
export const post = (path, body) => request('POST', path, body);

// Posts a multipart form (its fields in document order) with progress reports.
// Resolves with {status, text}; the caller decides what a refusal means.
export async function postForm(path, form, onProgress, timeoutMs = 120000) {
    await waitIfHeld();
    return new Promise((resolve, reject) => {
        const xhr = new XMLHttpRequest();
        xhr.open('POST', BASE + path);
        xhr.timeout = timeoutMs;
        xhr.upload.onprogress = (ev) => {
            if (ev.lengthComputable && onProgress) onProgress(ev.loaded / ev.total);
        };
        xhr.onload = async () => {
            if (xhr.status === 401) await refused();
            resolve({ status: xhr.status, text: cleanText(xhr.responseText) });
        };
        xhr.onerror = () => reject(new ApiError('POST', path, 0, 'connection failed'));
        xhr.ontimeout = () => reject(new ApiError('POST', path, 0, 'the server did not answer'));
        xhr.send(form instanceof FormData ? form : new FormData(form));
    });
}
