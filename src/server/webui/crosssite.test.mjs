// A page of another origin, open in the operator's browser, tries to change the appliance the
// ways a browser allows without any CORS answer: a form posted into a frame, a "no-cors" fetch
// and a beacon, each uploading a LUT into a library entry. Nothing lands, with the login off
// and with the browser logged in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { Portad, openBrowser, watchedPage, USER, INITIAL_PASSWORD } from './harness.mjs';

const CUBE = fs.readFileSync(path.join(import.meta.dirname, 'fixtures', 'grade.cube'), 'utf8');
// Library entries the posts aim at: each test its own, from `first` on.
const entriesFrom = (first) => ({ form: first, fetch: first + 1, beacon: first + 2 });

let portad; let attacker; let attackerUrl;
before(async () => {
    portad = await new Portad().start();
    attacker = http.createServer((req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/html' });
        res.end(attackPage(portad.url, entriesFrom(Number(new URL(req.url, attackerUrl).searchParams.get('first')))));
    });
    await new Promise((resolve) => attacker.listen(0, '127.0.0.1', resolve));
    attackerUrl = `http://127.0.0.1:${attacker.address().port}/`;
});
after(async () => {
    await new Promise((resolve) => attacker.close(resolve));
    await portad.stop();
});

function attackPage(target, entries) {
    return `<!DOCTYPE html><html><body>
<iframe name="sink"></iframe>
<form id="form" method="POST" enctype="multipart/form-data" action="${target}/v2/upload" target="sink">
<input type="hidden" name="kind" value="lut_3d"><input type="hidden" name="entry" value="${entries.form}">
<input type="file" name="file"></form>
<script>
const cube = ${JSON.stringify(CUBE)};
const fields = (entry) => {
    const data = new FormData();
    data.append('kind', 'lut_3d');
    data.append('entry', String(entry));
    data.append('file', new Blob([cube]), 'planted' + entry + '.cube');
    return data;
};
const files = new DataTransfer();
files.items.add(new File([cube], 'planted${entries.form}.cube'));
document.querySelector('input[type=file]').files = files.files;
document.getElementById('form').submit();
fetch('${target}/v2/upload', { method: 'POST', mode: 'no-cors', credentials: 'include', body: fields(${entries.fetch}) });
navigator.sendBeacon('${target}/v2/upload', fields(${entries.beacon}));
</script></body></html>`;
}

// Opens the attack page in `page` and waits until the appliance has answered its three posts;
// answers their statuses.
async function attack(context, page, entries) {
    const answered = [];
    context.on('requestfinished', (r) => { if (r.url() === `${portad.url}/v2/upload`) answered.push(r); });
    await page.goto(`${attackerUrl}?first=${entries.form}`);
    // Until every post is answered, or has landed (the browser may not report an answer that
    // navigated the frame).
    const deadline = Date.now() + 60000;
    while (answered.length < 3 && (await plantedEntries(entries)).length < 3 && Date.now() < deadline)
        await page.waitForTimeout(100);
    return Promise.all(answered.map(async (r) => (await r.response())?.status()));
}

async function plantedEntries(entries) {
    const list = await portad.api('GET', '/3dLutLibrary');
    return Object.entries(entries).filter(([, n]) => list[n - 1] && list[n - 1].fileName).map(([way]) => way);
}

test('a page of another origin changes nothing, login off', async () => {
    const { context, close } = await openBrowser();
    try {
        const entries = entriesFrom(2);
        const statuses = await attack(context, await watchedPage(context), entries);
        assert.deepEqual(await plantedEntries(entries), []);
        assert.deepEqual(statuses, [403, 403, 403]);
    } finally {
        await close();
    }
});

test('a page of another origin changes nothing, the browser logged in', async () => {
    await portad.api('PUT', '/system/config', { authenticationEnable: true });
    const { context, close } = await openBrowser({ httpCredentials: { username: USER, password: INITIAL_PASSWORD } });
    try {
        // The operator has the web UI open, so the browser holds the credentials.
        const ui = await watchedPage(context);
        assert.equal((await ui.goto(`${portad.url}/index.html#/status`)).status(), 200);
        await ui.waitForSelector('.page[data-view="status"] table.kv');
        const entries = entriesFrom(5);
        const statuses = await attack(context, await context.newPage(), entries);
        assert.deepEqual(await plantedEntries(entries), []);
        assert.equal(statuses.length, 3);
        assert.ok(statuses.every((s) => s === 403), statuses.join());
        // The web UI's own changes still go through.
        const written = ui.waitForResponse((r) => r.url().endsWith('/v2/system/config') && r.request().method() === 'PUT');
        await ui.goto(`${portad.url}/index.html#/system`);
        const ssdp = ui.locator('.card[data-resource="/system/config"] [data-field="ssdpEnable"] input');
        await ssdp.waitFor();
        const was = await ssdp.isChecked();
        await ssdp.setChecked(!was);
        assert.equal((await written).status(), 200);
        assert.equal((await portad.api('GET', '/system/config')).ssdpEnable, !was);
    } finally {
        await close();
        await portad.api('PUT', '/system/config', { authenticationEnable: false });
    }
});
