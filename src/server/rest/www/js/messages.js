// The unit's messages (system status "updateMsg", newest first) with the time of each: the
// one the unit wrote after its text (" (2026-12-19 11:45:00 UTC)"), else the time this browser
// first saw it; and clearing them from view: the list on the unit stays as it is. What was
// seen and cleared is kept in the browser's local storage.
import { el } from './ui.js';
import { clock } from './freshness.js';

const STORE = 'tintora-messages';

function load() {
    try {
        const kept = JSON.parse(localStorage.getItem(STORE) || 'null');
        if (kept && Array.isArray(kept.seen)) return kept;
    } catch (e) { /* start afresh */ }
    return { seen: [], cleared: 0, next: 1, fresh: true };
}

function save(state) {
    try {
        localStorage.setItem(STORE, JSON.stringify({ ...state, fresh: false }));
    } catch (e) { /* no storage: the times last as long as the page */ }
}

// Each message of the list as {text, seen (ms), before (already there when this browser first
// looked), id (growing with each new message), hidden (cleared from view)}. New messages come
// at the front and the oldest fall off the end: what follows the new ones is the front of the
// list seen before.
export function track(list, now = Date.now()) {
    const state = load();
    const old = state.seen;
    let shift = list.length;
    for (let d = 0; d < list.length; d += 1) {
        if (list.slice(d).every((text, i) => i < old.length && old[i].text === text)) {
            shift = d;
            break;
        }
    }
    const added = list.slice(0, shift).reverse().map((text) => ({ text, seen: now, before: state.fresh, id: state.next++ }));
    state.seen = [...added.reverse(), ...old.slice(0, list.length - shift)];
    save(state);
    return state.seen.map((m) => ({ ...m, hidden: m.id <= state.cleared }));
}

// A message's own text and the time written after it (ms; null when it has none).
const STAMP = / \((\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d) UTC\)$/;
export function stamped(text) {
    const m = STAMP.exec(String(text));
    if (!m) return { text: String(text), at: null };
    return { text: String(text).slice(0, m.index), at: Date.parse(`${m[1]}T${m[2]}Z`) };
}

function when(m) {
    if (m.at !== null) {
        const date = new Date(m.at);
        const today = date.toDateString() === new Date().toDateString();
        return today ? clock(date) : `${date.toLocaleDateString()} ${clock(date)}`;
    }
    return m.before ? `before ${clock(new Date(m.seen))}` : clock(new Date(m.seen));
}

export function clearAll(messages) {
    const state = load();
    state.cleared = Math.max(state.cleared, ...messages.map((m) => m.id));
    save(state);
}

// The message list of a page: each message with its time, errors marked, and a button that
// clears them from view. onChange() draws it again.
export function messageList(list, onChange) {
    const messages = track(list || []);
    const shown = messages.filter((m) => !m.hidden);
    const hiddenCount = messages.length - shown.length;
    const box = el('div', { class: 'messages-list' });
    if (!shown.length) {
        box.append(el('p', { class: 'muted' }, hiddenCount ? `No new messages (${hiddenCount} cleared from view).` : 'No messages.'));
        return box;
    }
    box.append(el('ul', { class: 'alarms' }, shown.slice(0, 20).map((kept) => {
        const m = { ...kept, ...stamped(kept.text) };
        const error = /^Error/.test(m.text);
        return el('li', { class: error ? 'bad' : '' },
            el('time', { class: 'msg-time muted', datetime: new Date(m.at ?? m.seen).toISOString() }, when(m)),
            ' ', m.text);
    })));
    box.append(el('button', { type: 'button', class: 'small clear-messages', onclick: () => {
        clearAll(messages);
        if (onChange) onChange();
    } }, 'Clear from view'));
    return box;
}
