// Library and presets through the real forms: a .cube uploaded appears in the list, a
// refused upload shows the server's reason, rename and delete act on the chosen entry,
// presets are saved and listed, and an entry chosen for a pipeline stage is written.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Portad, openBrowser, watchedPage, screenshot } from './harness.mjs';

const CUBE = path.join(import.meta.dirname, 'fixtures', 'grade.cube');
let portad; let browser; let page;
before(async () => {
    portad = await new Portad().start();
    browser = await openBrowser();
    page = await watchedPage(browser.context);
});
after(async () => {
    await browser.close();
    await portad.stop();
});

async function openLibrary(tab) {
    await page.goto(`${portad.url}/index.html#/library`);
    await page.click(`button[data-tab="${tab}"]`);
    await page.waitForSelector(`table.slots[data-library="${tab}"] tbody tr`);
}

// The option of entry `n` among a source choice's library entries. Until the library's list has
// come, a stage's current entry is shown as its bare number outside the list's group.
const listedEntry = (choice, n) => choice.locator(`optgroup option[value="${n}"]`);

// Uploads through the real form; returns the form's fields as sent: [name, value] in order.
async function upload(file, entry) {
    if (entry) await page.click(`table.slots tr[data-entry="${entry}"] button:has-text("Select")`);
    const form = page.locator('form.upload').first();
    await form.locator('input[type="file"]').setInputFiles(file);
    const answer = page.waitForResponse((r) => r.url().endsWith('/v2/upload'));
    const sent = page.waitForRequest((r) => r.url().endsWith('/v2/upload'));
    await form.locator('button[type="submit"]').click();
    const request = await sent;
    assert.match(request.headers()['content-type'], /^multipart\/form-data; boundary=/);
    await answer;
    return form.evaluate((f) => [...new FormData(f)].map(([k, v]) => [k, typeof v === 'string' ? v : v.name]));
}

const row = (n) => page.locator(`table.slots tr[data-entry="${n}"]`);

test('an uploaded .cube appears in the library list', async () => {
    await openLibrary('3d');
    // the note fades after a few seconds: looked for from before the upload on
    const noted = page.waitForSelector('.msg-note:has-text("Uploaded grade.cube to 3D LUTs 04")');
    const fields = await upload(CUBE, 4);
    // hidden "kind" and "entry" come before the file, in the order the server reads them
    assert.deepEqual(fields.slice(0, 2), [['kind', 'lut_3d'], ['entry', '4']]);
    assert.deepEqual(fields.map((f) => f[0]), ['kind', 'entry', 'file']);
    assert.deepEqual(await page.locator('form.upload input[name="kind"], form.upload input[name="entry"]')
        .evaluateAll((els) => els.map((e) => e.type)), ['hidden', 'hidden']);
    await noted;
    await row(4).locator('td.name:has-text("grade")').waitFor();
    const list = await portad.api('GET', '/3dLutLibrary');
    assert.deepEqual(list[3], { fileName: 'grade.cube', userName: 'grade' });
    // the stored file is offered for download from its slot
    const href = await row(4).locator('td.file a').getAttribute('href');
    assert.equal(href, 'library/3d/04/grade.cube');
    const res = await page.request.get(`${portad.url}/${href}`);
    assert.equal(await res.text(), fs.readFileSync(CUBE, 'utf8'));
});

test('a refused upload says which file, which slot and why, on the page and among the status messages with its time', async () => {
    await openLibrary('1d');
    const sent = Date.now();
    await upload(CUBE, 2);
    await page.waitForSelector('.msg-error:has-text("Upload of grade.cube to 1D LUTs 02 refused: Unknown or invalid file type")');
    assert.equal((await portad.api('GET', '/1dLutLibrary'))[1].fileName, undefined);
    assert.equal(await row(2).locator('td.name:has-text("empty")').count(), 1);
    await screenshot(page, 'library-refused');
    // this browser looks at the messages for the first time: the message has its own time
    await page.goto(`${portad.url}/index.html#/status`);
    const item = page.locator('.messages-list li.bad').first();
    await item.waitFor();
    const text = await item.textContent();
    assert.match(text, /Error: grade\.cube \(kind lut_1d, entry 2\): Unknown or invalid file type/);
    assert.doesNotMatch(text, /before|UTC/);
    const at = Date.parse(await item.locator('time').getAttribute('datetime'));
    assert.ok(at >= Math.floor(sent / 1000) * 1000 && at <= Date.now(), `${new Date(at).toISOString()}`);
    await screenshot(page, 'status-refused-upload');
});

test('rename and delete act on their entry', async () => {
    await openLibrary('3d');
    page.once('dialog', (d) => d.accept('Night'));
    await row(4).locator('button:has-text("Rename")').click();
    await row(4).locator('td.name:has-text("Night")').waitFor();
    assert.deepEqual((await portad.api('GET', '/3dLutLibrary'))[3], { fileName: 'Night.cube', userName: 'Night' });

    page.once('dialog', (d) => d.dismiss());
    await row(4).locator('button:has-text("Delete")').click();
    await page.waitForTimeout(300);
    assert.equal((await portad.api('GET', '/3dLutLibrary'))[3].fileName, 'Night.cube');

    page.once('dialog', (d) => d.accept());
    await row(4).locator('button:has-text("Delete")').click();
    await row(4).locator('td.name:has-text("empty")').waitFor();
    assert.equal((await portad.api('GET', '/3dLutLibrary'))[3].fileName, undefined);
});

test('a library entry chosen for a stage is written to the pipeline', async () => {
    await openLibrary('3d');
    await upload(CUBE, 6);
    await page.goto(`${portad.url}/index.html#/pipeline`);
    const choice = page.locator('.card[data-resource="/pipelineStages"] [data-field="lut3d_1"] [data-field="libraryEntry"] select');
    await listedEntry(choice, 6).waitFor({ state: 'attached' });
    assert.equal(await listedEntry(choice, 6).textContent(), '6: grade');
    const written = page.waitForResponse((r) => r.url().endsWith('/v2/pipelineStages') && r.request().method() === 'PUT');
    await choice.selectOption('6');
    assert.equal((await written).status(), 200);
    assert.equal((await portad.api('GET', '/pipelineStages')).lut3d_1.libraryEntry, 6);
});

test('an entry whose uploaded file is gone but whose table is there is not shown empty', async () => {
    // Entry 6 holds grade.cube and is on the 3D stage (the case before); its file removed by
    // hand and the library scanned again.
    fs.rmSync(path.join(portad.dir('library'), '3d', '06', 'grade.cube'));
    await portad.api('PUT', '/libraryControl', { library: '3D LUT', action: 'Rescan', entry: 0 });
    assert.deepEqual((await portad.api('GET', '/3dLutLibrary'))[5], { userName: 'grade' });
    await openLibrary('3d');
    await row(6).locator('td.name:has-text("grade")').waitFor();
    assert.match(await row(6).locator('td.file').textContent(), /file missing/);
    assert.equal(await row(6).locator('td.file a').count(), 0);
    await page.goto(`${portad.url}/index.html#/pipeline`);
    const choice = page.locator('.card[data-resource="/pipelineStages"] [data-field="lut3d_1"] [data-field="libraryEntry"] select');
    await listedEntry(choice, 6).waitFor({ state: 'attached' });
    assert.equal(await listedEntry(choice, 6).textContent(), '6: grade');
    const { updateMsg } = await portad.api('GET', '/system/status');
    assert.match(updateMsg[0], /^3D LUT library entry 6 "grade": its uploaded file is missing from .*\/3d\/06\/; /);
});

test('a system preset is saved into the chosen slot and listed', async () => {
    await page.goto(`${portad.url}/index.html#/presets`);
    const presetRow = page.locator('table.slots[data-library="sp"] tr[data-entry="3"]');
    await presetRow.waitFor();
    page.once('dialog', (d) => d.accept('Show look'));
    await presetRow.locator('button:has-text("Save here")').click();
    await presetRow.locator('td.name:has-text("Show look")').waitFor();
    const list = await portad.api('GET', '/systemPresetLibrary');
    assert.equal(list[2].userName, 'Show look');
    assert.match(await presetRow.locator('td.file a').getAttribute('href'), /^presets\/lut\/03\//);
});

test('a folder upload sends the chosen AMF file and shows a refusal', async () => {
    await openLibrary('amf');
    await page.click('table.slots tr[data-entry="2"] button:has-text("Select")');
    const form = page.locator('form.upload').nth(1);
    await form.locator('input[type="file"]').setInputFiles(path.join(import.meta.dirname, 'fixtures', 'amf-broken'));
    assert.equal(await form.locator('select.amf-choice').inputValue(), 'look.amf');
    const fields = await form.evaluate((f) => [...new FormData(f)].map(([k, v]) => [k, typeof v === 'string' ? v : v.name]));
    assert.deepEqual(fields.slice(0, 3), [['kind', 'amf'], ['entry', '2'], ['selection', 'look.amf']]);
    assert.deepEqual(fields.slice(3).map((f) => f[0]), ['file', 'file']);
    const answer = page.waitForResponse((r) => r.url().endsWith('/v2/uploadMultiple'));
    await form.locator('button[type="submit"]').click();
    assert.equal((await answer).status(), 400);
    const control = await portad.api('GET', '/libraryControl');
    assert.ok(control.errorMsg, 'the server gave a reason');
    await page.waitForSelector(`.msg-error:has-text("Upload of look.amf to AMF 02 refused: ${control.errorMsg.slice(0, 30)}")`);
    assert.equal((await portad.api('GET', '/amfLibrary'))[1].fileName, undefined);
});
