// Forms built from the API schema: enumerations become choices, bounds become input limits.
// A change of one control sends a partial PUT holding only the changed top-level field; an
// object field goes whole, since the server takes nested objects over whole. An object's new
// value is built on the card's latest state (opts.live), so that changes made one after the
// other while earlier ones are still on their way all count.
import { resolve, answerSchema } from './schema.js';
import { el, humanize, showError, notify, kvTable } from './ui.js';
import * as api from './api.js';
import { enumName } from './names.js';

function clone(v) {
    return v === undefined ? undefined : JSON.parse(JSON.stringify(v));
}

function setAt(obj, path, value) {
    let o = obj;
    for (let i = 0; i < path.length - 1; i += 1) {
        if (typeof o[path[i]] !== 'object' || o[path[i]] === null) o[path[i]] = {};
        o = o[path[i]];
    }
    o[path[path.length - 1]] = value;
}

function getAt(obj, path) {
    let o = obj;
    for (const key of path) o = o === undefined || o === null ? undefined : o[key];
    return o;
}

function fieldId(path) {
    return `f-${path.join('-')}`.replace(/[^A-Za-z0-9_-]/g, '_');
}

// The new value of the object field at opts.idPath with `path` inside it set to v: built on the
// card's latest state when there is one, else on the value the control was drawn with.
function withChange(value, opts, path, v) {
    const base = opts.live && opts.idPath ? getAt(opts.live(), opts.idPath) : value;
    const next = clone(base) || {};
    setAt(next, path, v);
    return next;
}

// One control for a value of the given schema. commit(newValue) is called on a valid change.
export function control(doc, schemaIn, value, commit, opts = {}) {
    const schema = resolve(doc, schemaIn);
    const id = opts.id;
    const disabled = !!opts.readOnly;
    if (opts.custom) return opts.custom(schema, value, commit, opts);
    if (Array.isArray(schema.enum)) {
        const select = el('select', { id, disabled, onchange: () => commit(select.value) });
        if (value === undefined || !schema.enum.includes(value)) {
            select.append(el('option', { value: '', disabled: true, selected: true }, value === undefined ? '—' : String(value)));
        }
        for (const v of schema.enum) select.append(el('option', { value: v, selected: v === value }, enumName(v)));
        return select;
    }
    if (schema.type === 'boolean') {
        const box = el('input', { id, type: 'checkbox', checked: value === true, disabled,
            onchange: () => commit(box.checked) });
        return el('span', { class: 'switch' }, box, el('span', { class: 'slider', 'aria-hidden': 'true' }));
    }
    if (schema.type === 'integer' || schema.type === 'number') {
        const integer = schema.type === 'integer';
        const input = el('input', {
            id, type: 'number', disabled, value: value === undefined ? '' : String(value),
            min: schema.minimum, max: schema.maximum, step: integer ? '1' : 'any',
        });
        input.addEventListener('change', () => {
            const n = Number(input.value);
            const bad = input.value.trim() === '' || !Number.isFinite(n) || (integer && !Number.isInteger(n))
                || (schema.minimum !== undefined && n < schema.minimum)
                || (schema.maximum !== undefined && n > schema.maximum);
            input.classList.toggle('invalid', bad);
            if (bad) {
                const range = schema.minimum !== undefined || schema.maximum !== undefined
                    ? ` between ${schema.minimum ?? '…'} and ${schema.maximum ?? '…'}` : '';
                notify(`${opts.label || 'Value'}: enter ${integer ? 'a whole number' : 'a number'}${range}.`);
                return;
            }
            commit(n);
        });
        return input;
    }
    if (schema.type === 'array') {
        const items = Array.isArray(value) ? value : [];
        return el('span', { id, class: 'value-list' }, items.length ? items.join(', ') : '—');
    }
    if (schema.type === 'object' || schema.properties) {
        return objectFields(doc, schema, value || {}, (path, v) => commit(withChange(value, opts, path, v)),
            { ...opts, custom: undefined, idPath: opts.idPath || [] });
    }
    const input = el('input', { id, type: 'text', disabled, value: value === undefined ? '' : String(value) });
    input.addEventListener('change', () => commit(input.value));
    return input;
}

// Rows for the properties of an object schema. commitAt(path, value) reports a change.
export function objectFields(doc, schemaIn, value, commitAt, opts = {}) {
    const schema = resolve(doc, schemaIn);
    const box = el('div', { class: 'fields' });
    const only = opts.fields;
    const names = only || Object.keys(schema.properties || {});
    // "unitsBlack": "IRE" names the unit of the black fields: shown in their labels
    const units = {};
    for (const n of Object.keys(schema.properties || {})) {
        if (/^units[A-Z]/.test(n) && typeof value[n] === 'string' && value[n]) units[n.slice(5).toLowerCase()] = value[n];
    }
    const unitOf = (name) => Object.entries(units).find(([k]) => name.toLowerCase().startsWith(k))?.[1];
    for (const name of names) {
        if (opts.exclude && opts.exclude.includes(name)) continue;
        if (/^units[A-Z]/.test(name)) continue;
        const propSchema = (schema.properties || {})[name];
        if (!propSchema) continue;
        const resolved = resolve(doc, propSchema);
        const path = [...(opts.idPath || []), name];
        const unit = unitOf(name);
        const label = ((opts.labels && opts.labels[name]) || humanize(name)) + (unit ? ` (${unit})` : '');
        const custom = opts.customs && opts.customs[name];
        const ctl = control(doc, propSchema, value[name], (v) => commitAt([name], v), {
            readOnly: opts.readOnly || (opts.readOnlyFields || []).includes(name),
            id: fieldId(path), idPath: path, label, custom, labels: opts.labels, customs: opts.customs, parent: value,
            live: opts.live,
        });
        const isGroup = resolved.type === 'object' || !!resolved.properties;
        if (isGroup && (opts.idPath || []).length) {
            // groups inside groups (a stage's colour corrector) open on demand
            box.append(el('details', { class: 'group', id: `g-${fieldId(path)}`, dataset: { field: name } }, el('summary', {}, label), ctl));
        } else if (isGroup) {
            box.append(el('fieldset', { class: 'group', dataset: { field: name } }, el('legend', {}, label), ctl));
        } else {
            box.append(el('div', { class: resolved.type === 'boolean' && !custom ? 'row row-switch' : 'row', dataset: { field: name }, title: resolved.description || propSchema.description },
                el('label', { for: fieldId(path) }, label), ctl));
        }
    }
    return box;
}

// A card that shows one API resource as a form and writes each change back with a partial PUT.
// opts: title, fields, exclude, labels, customs, readOnly, readOnlyFields, intro, after(value),
// follow: fields that others change (the front panel's bypass key): the card reads the
// resource again every followMs (1000) while it is shown and updates them in place.
// card.stop() ends the following.
export function resourceCard(doc, path, opts = {}) {
    const body = el('div', { class: 'card-body' }, el('p', { class: 'loading' }, 'Loading…'));
    const card = el('section', { class: 'card', dataset: { resource: path } },
        el('h2', {}, opts.title || path), opts.intro ? el('p', { class: 'intro' }, opts.intro) : null, body);
    const schema = opts.schema || answerSchema(doc, path);
    let current = {};
    // Changes are written one after the other, in the order made; a reading that started before
    // the last change is not shown (the one after it follows).
    let writes = Promise.resolve();
    let changes = 0;
    // Drawn again while the user is typing in a field, the card waits until the field is left.
    let deferred = false;
    body.addEventListener('input', (ev) => { if (ev.target.matches('input:not([type=checkbox])')) ev.target.dataset.typed = '1'; });
    body.addEventListener('change', (ev) => { delete ev.target.dataset.typed; });
    body.addEventListener('focusout', (ev) => {
        delete ev.target.dataset.typed;
        setTimeout(() => {
            if (deferred) render();
        });
    });

    const commit = (p, v) => {
        current = { ...current, [p[0]]: v };
        changes += 1;
        const change = { [p[0]]: v };
        writes = writes.then(async () => {
            try {
                await api.put(path, change);
                notify(`${opts.title || path}: saved`, 'note');
            } catch (e) {
                showError(e);
            }
        });
        const mine = changes;
        writes.then(() => { if (mine === changes) load(); });
    };

    function render() {
        if (opts.readOnly) {
            body.replaceChildren(kvTable(current, opts.fields, { labels: opts.labels }));
            return;
        }
        const active = body.contains(document.activeElement) ? document.activeElement : null;
        if (active && active.dataset.typed) {
            deferred = true;
            return;
        }
        deferred = false;
        // open groups stay open and the focus stays on its field
        const open = new Set([...body.querySelectorAll('details[open]')].map((d) => d.id).filter(Boolean));
        const focused = active && active.id;
        body.replaceChildren(objectFields(doc, schema, current, commit, { ...opts, live: () => current }));
        if (opts.after) opts.after(current, body);
        for (const d of body.querySelectorAll('details[id]')) if (open.has(d.id)) d.open = true;
        const again = focused ? document.getElementById(focused) : null;
        if (again && body.contains(again)) {
            again.focus({ preventScroll: true });
            // as when tabbed to: what is typed next replaces the value
            if (again.matches('input:not([type=checkbox])')) again.select();
        }
    }

    async function load() {
        const seen = changes;
        try {
            const latest = (await api.get(path)) || {};
            if (seen !== changes) return;
            current = latest;
            render();
        } catch (e) {
            body.replaceChildren(el('p', { class: 'error-text' }, e.message));
            showError(e);
        }
    }

    // A followed field that changed is set in its control when that is a switch, so that
    // nothing else on the card is disturbed; any other control is drawn again with the card.
    function follow(latest) {
        let redraw = false;
        for (const name of opts.follow) {
            if (JSON.stringify(latest[name]) === JSON.stringify(current[name])) continue;
            current[name] = latest[name];
            const box = body.querySelector(`#${fieldId([name])}`);
            if (box && box.type === 'checkbox') box.checked = latest[name] === true;
            else redraw = true;
        }
        if (redraw) render();
    }

    let timer = null;
    card.stop = () => {
        if (timer !== null) clearInterval(timer);
        timer = null;
    };
    if (opts.follow && opts.follow.length) {
        timer = setInterval(async () => {
            if (!card.isConnected) {
                card.stop();
                return;
            }
            try {
                follow((await api.get(path)) || {});
            } catch (e) {
                // the next turn tries again; the status line shows what is wrong
            }
        }, opts.followMs || 1000);
    }
    card.reload = load;
    load();
    return card;
}

// A custom control: a choice of the texts `values` for a text field whose values form a closed
// set that the API schema does not list (a stored text outside it is shown as it is).
export const textChoice = (values) => (schema, value, commit, ctx) =>
    control(null, { type: 'string', enum: values }, value, commit, { ...ctx, custom: undefined });

// A custom control that shows an object field with its own options (for example choices of
// library entries inside a pipeline stage).
export function nested(doc, inner) {
    return (schema, value, commit, ctx) => objectFields(doc, schema, value || {},
        (path, v) => commit(withChange(value, ctx, path, v)),
        { ...inner, idPath: ctx.idPath, readOnly: ctx.readOnly, live: ctx.live });
}
