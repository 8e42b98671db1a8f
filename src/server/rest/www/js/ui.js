// Small DOM helpers shared by the views: element builder, messages, confirmation.

export function el(tag, attrs = {}, ...children) {
    const node = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
        if (v === undefined || v === null || v === false) continue;
        if (k === 'class') node.className = v;
        else if (k.startsWith('on') && typeof v === 'function') node.addEventListener(k.slice(2), v);
        else if (k === 'dataset') Object.assign(node.dataset, v);
        else if (k in node && typeof v !== 'string') node[k] = v;
        else node.setAttribute(k, v === true ? '' : v);
    }
    for (const c of children.flat()) {
        if (c === null || c === undefined || c === false) continue;
        node.append(c instanceof Node ? c : document.createTextNode(String(c)));
    }
    return node;
}

// "inColorimetry" -> "In colorimetry", "lut1d_2" -> "Lut1d 2"
export function humanize(name) {
    const words = String(name).replace(/_/g, ' ').replace(/([a-z])([A-Z])/g, '$1 $2').toLowerCase();
    return words.charAt(0).toUpperCase() + words.slice(1);
}

// Messages for the user: errors stay until dismissed, notes fade.
export function notify(text, kind = 'error') {
    const box = document.getElementById('messages');
    if (!box) return;
    for (const shown of box.querySelectorAll('.msg-text')) {
        if (shown.textContent === text) return; // the same message is already on screen
    }
    const msg = el('div', { class: `msg msg-${kind}`, role: kind === 'error' ? 'alert' : 'status' },
        el('span', { class: 'msg-text' }, text),
        el('button', { class: 'msg-close', type: 'button', title: 'Dismiss', onclick: () => msg.remove() }, '×'));
    box.append(msg);
    if (kind !== 'error') setTimeout(() => msg.remove(), 4000);
}

export function showError(err) {
    notify(err && err.message ? err.message : String(err), 'error');
}

export function confirmAction(text) {
    return window.confirm(text);
}

export function section(title, ...children) {
    return el('section', { class: 'card' }, el('h2', {}, title), ...children);
}

export const pad2 = (n) => String(n).padStart(2, '0');
