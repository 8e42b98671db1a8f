// The pipeline's own stage sources driven from the browser against the real daemons of the run
// command on the simulated board: the proc amp, the colour corrector and the range conversions
// on the LUT pipeline, the BBC and NBCU LUT sets in their tabs (the run's stand-in tables), and
// what each does to SDI output 2 and the board's LUT units.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openBrowser, watchedPage, screenshot } from './harness.mjs';

const WAIT_MS = 30000;
let run; let info; let key; let browser; let page;

// The first line the helper prints: the run is up.
function firstLine(stream, ms) {
    return new Promise((resolve, reject) => {
        let text = '';
        const timer = setTimeout(() => reject(new Error('the run command did not come up')), ms);
        stream.on('data', (chunk) => {
            text += chunk;
            const at = text.indexOf('\n');
            if (at >= 0) {
                clearTimeout(timer);
                resolve(JSON.parse(text.slice(0, at)));
            }
        });
        stream.on('end', () => reject(new Error('the run command ended before it came up')));
    });
}

before(async () => {
    run = spawn('/usr/bin/python3', [path.join(import.meta.dirname, 'rundaemons.py'), process.env.RUN_BUILD_DIR],
        { stdio: ['pipe', 'pipe', 'inherit'] });
    run.exited = new Promise((resolve) => run.once('exit', resolve));
    info = await firstLine(run.stdout, 180000);
    key = fs.readFileSync(path.join(info.state, 'mnt', 'daemonKey'), 'utf8').trim();
    browser = await openBrowser();
    page = await watchedPage(browser.context);
});
after(async () => {
    if (browser) await browser.close();
    if (run) {
        run.stdin.end();
        assert.equal(await run.exited, 0);
    }
});

async function api(method, route, body) {
    const res = await fetch(`${info.url}/v2${route}`, {
        method, headers: { 'X-API-KEY': key, ...(body ? { 'Content-Type': 'application/json' } : {}) },
        body: body ? JSON.stringify(body) : undefined,
    });
    const text = await res.text();
    assert.ok(res.ok, `${method} ${route}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'webui-stages-'));
function board(...args) {
    return execFileSync(info.kvx3sim, ['-d', info.board, ...args], { encoding: 'utf8' });
}

// Mean luma (10-bit) of the 75 % white bar on SDI output 2 (1920x1080 YCbCr 4:2:2: Cb Y Cr Y).
function whiteBar() {
    const file = path.join(scratch, 'out.raw');
    board('sdiout', '0', '1', file);
    const s = new Uint16Array(fs.readFileSync(file).buffer.slice(0));
    let sum = 0; let n = 0;
    for (let row = 200; row < 600; row += 10) {
        for (let x = 60; x < 220; x += 1) { sum += s[row * 3840 + 2 * x + 1]; n += 1; }
    }
    return sum / n;
}

// The table a LUT unit of the board applies (0-7 the 1D LUTs, 8 the 3D LUT).
function unitTable(unit) {
    const file = path.join(scratch, `unit${unit}.bin`);
    board('lut', '0', String(unit), file);
    return fs.readFileSync(file);
}

async function until(what, condition, ms = WAIT_MS) {
    const deadline = Date.now() + ms;
    let last;
    while (Date.now() < deadline) {
        last = await condition();
        if (last) return last;
        await new Promise((r) => setTimeout(r, 100));
    }
    assert.fail(`${what}: not within ${ms} ms`);
}

async function open(view) {
    await page.goto(`${info.url}/index.html#/${view}`);
    await page.waitForSelector(`.page[data-view="${view}"]`);
    await page.waitForFunction(() => !document.querySelector('.loading'));
}

// Runs a change on a resource card and waits for its PUT and the card's reading again.
async function change(resource, action) {
    const put = page.waitForResponse((r) => r.request().method() === 'PUT' && r.url().endsWith(`/v2${resource}`));
    const reread = page.waitForResponse((r) => r.request().method() === 'GET' && r.url().endsWith(`/v2${resource}`));
    await action();
    assert.equal((await put).status(), 200);
    await reread;
    await page.waitForFunction(() => !document.querySelector('.loading'));
}

const stage = (resource, name) => page.locator(`.card[data-resource="${resource}"] [data-field="${name}"]`).first();
const optionTexts = async (select) => select.locator('option').allTextContents();

async function useSource(resource, name, label, settings = {}) {
    const s = () => stage(resource, name);
    if (!(await s().locator(':scope > .fields > [data-field="enabled"] input').isChecked())) {
        await change(resource, () => s().locator(':scope > .fields > [data-field="enabled"] input').check());
    }
    await change(resource, () => s().locator('[data-field="libraryEntry"] select').selectOption({ label }));
    for (const [group, fields] of Object.entries(settings)) {
        for (const [field, value] of Object.entries(fields)) {
            const details = s().locator(`details[data-field="${group}"]`);
            if (!(await details.evaluate((d) => d.open))) await details.locator(':scope > summary').click();
            const input = s().locator(`details[data-field="${group}"] [data-field="${field}"] input`);
            await change(resource, async () => { await input.fill(String(value)); await input.press('Tab'); });
        }
    }
}

// Opens a personality's tab; its 3D stage's source choice once the card is drawn.
async function openTab(id, resource) {
    await page.locator(`.tabs button[data-tab="${id}"]`).click();
    const select = stage(resource, 'lut3d_1').locator('[data-field="libraryEntry"] select');
    await select.waitFor();
    await page.waitForFunction(() => !document.querySelector('.loading'));
    return select;
}

const RANGES = ['*SMPTE Narrow to SMPTE Full', '*SMPTE Full to SMPTE Narrow', '*SDI Full to SMPTE Full',
    '*SMPTE Full to SDI Full', '*SDI Full to SMPTE Narrow', '*SMPTE Narrow to SDI Full'];

test('each stage offers the sources of its node kind, with the computed settings only where they act', async () => {
    await open('pipeline');
    const card = '/pipelineStages';
    const m2 = stage(card, 'm3x3_2');
    assert.deepEqual(await optionTexts(m2.locator('[data-field="libraryEntry"] select')), ['— none —', '*ProcAmp', ...RANGES]);
    assert.deepEqual(await optionTexts(stage(card, 'lut1d_1').locator('[data-field="libraryEntry"] select')),
        ['— none —', '*Color Corrector', ...RANGES, '*Camera-log decoder (WVO to LogC4)']);
    assert.deepEqual(await optionTexts(stage(card, 'lut3d_1').locator('[data-field="libraryEntry"] select')), ['— none —']);
    // the settings of the other node kind's computed source are not shown; the own ones are
    // greyed out until their source is chosen
    assert.equal(await m2.locator('[data-field="colorCorrector"]').count(), 0);
    assert.equal(await stage(card, 'lut3d_1').locator('[data-field="procAmp"], [data-field="colorCorrector"]').count(), 0);
    assert.ok(await m2.locator('details[data-field="procAmp"] [data-field="gain"] input').isDisabled());
    assert.match(await m2.locator('[data-hint="procAmp"]').textContent(), /"\*ProcAmp"/);
    await screenshot(page, 'stages-sources');
    assert.deepEqual(page.problems, []);
});

test('the proc amp chosen on Matrix 2 with gain 0.5 halves the white bar on SDI output 2', async () => {
    await open('pipeline');
    const before = await until('a picture on SDI output 2', () => { const y = whiteBar(); return y > 600 ? y : 0; });
    await useSource('/pipelineStages', 'm3x3_2', '*ProcAmp', { procAmp: { gain: 0.5 } });
    const m2 = stage('/pipelineStages', 'm3x3_2');
    assert.ok(await m2.locator('details[data-field="procAmp"] [data-field="gain"] input').isEnabled());
    assert.equal(await m2.locator('[data-hint="procAmp"]').count(), 0);
    const stored = (await api('GET', '/pipelineStages')).m3x3_2;
    assert.deepEqual([stored.enabled, stored.libraryEntry, stored.procAmp.gain], [true, 1000, 0.5]);
    const half = 64 + (before - 64) / 2;
    const after = await until(`white bar near ${half} (was ${before})`, () => {
        const y = whiteBar();
        return Math.abs(y - half) < 0.05 * (before - 64) ? y : 0;
    });
    await screenshot(page, 'stages-procamp');
    await api('PUT', '/pipelineStages', { m3x3_2: { ...stored, enabled: false } });
    await until('the white bar back', () => Math.abs(whiteBar() - before) < 2);
    assert.ok(after < before);
    assert.deepEqual(page.problems, []);
});

test('a range conversion, the colour corrector and the camera-log decoder chosen on 1D stages reach their LUT units', async () => {
    await open('pipeline');
    await useSource('/pipelineStages', 'lut1d_1', '*SMPTE Full to SMPTE Narrow');
    await useSource('/pipelineStages', 'lut1d_2', '*Color Corrector', { colorCorrector: { gainGreen: 0.5 } });
    await useSource('/pipelineStages', 'lut1d_3', '*Camera-log decoder (WVO to LogC4)');
    // the longest source name is shown whole in its choice (beside the drop-down arrow)
    const room = await stage('/pipelineStages', 'lut1d_3').locator('[data-field="libraryEntry"] select').evaluate((select) => {
        const style = getComputedStyle(select);
        const context = document.createElement('canvas').getContext('2d');
        context.font = `${style.fontSize} ${style.fontFamily}`;
        const text = context.measureText(select.selectedOptions[0].textContent).width;
        return select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20 - text;
    });
    assert.ok(room >= 0, `the name is cut by ${-room} px`);
    const stored = await api('GET', '/pipelineStages');
    assert.equal(stored.lut1d_1.libraryEntry, 4001);
    assert.equal(stored.lut1d_2.libraryEntry, 1000);
    assert.equal(stored.lut1d_3.libraryEntry, 5000);
    // the run's stand-in decoder: LogC4 of black at 95/1023 of full scale, of white at 0.4276
    await until('the decoder in 1D LUT 3', () => {
        const t = unitTable(2);
        const near = (i, v) => Math.abs(t.readInt16LE(6 * i) - v * 4095) <= 4;
        return t.length === 4096 * 6 && near(0, 95 / 1023) && near(4095, 0.4276);
    });
    // 4001: i x 3504/4095 + 256; the corrector's green: trunc(0.5 i), red and blue unchanged
    const ramp = (i) => Math.trunc(i * 3504 / 4095 + 256);
    await until('the range ramp in 1D LUT 1', () => {
        const t = unitTable(0);
        return t.length === 4096 * 6 && [0, 1000, 4095].every((i) => t.readInt16LE(6 * i) === ramp(i));
    });
    await until('the corrector in 1D LUT 2', () => {
        const t = unitTable(1);
        return t.length === 4096 * 6 && [0, 1001, 4095].every((i) => t.readInt16LE(6 * i) === i
            && t.readInt16LE(6 * i + 2) === Math.trunc(i / 2) && t.readInt16LE(6 * i + 4) === i);
    });
    await screenshot(page, 'stages-1d');
    await api('PUT', '/pipelineStages', { lut1d_1: { ...stored.lut1d_1, enabled: false }, lut1d_2: { ...stored.lut1d_2, enabled: false },
        lut1d_3: { ...stored.lut1d_3, enabled: false } });
    assert.deepEqual(page.problems, []);
});

test('colour corrector values typed one after the other from the keyboard are all stored, the group open', async () => {
    await open('pipeline');
    const card = '/pipelineStages';
    await useSource(card, 'lut1d_4', '*Color Corrector');
    const group = stage(card, 'lut1d_4').locator('details[data-field="colorCorrector"]');
    await group.locator(':scope > summary').click();
    const field = (name) => group.locator(`[data-field="${name}"] input`);
    const puts = [];
    page.on('response', (r) => { if (r.request().method() === 'PUT' && r.url().endsWith(`/v2${card}`)) puts.push(r.status()); });
    // as a user does: into the first field, type, Tab on to the next, type, Tab
    await field('gainRed').focus();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('0.75');
    await page.keyboard.press('Tab');
    await page.keyboard.type('0.5');
    await page.keyboard.press('Tab');
    await page.keyboard.type('1.25');
    await page.keyboard.press('Tab');
    const stored = await until('the three gains stored', async () => {
        const cc = (await api('GET', card)).lut1d_4.colorCorrector;
        return cc.gainRed === 0.75 && cc.gainGreen === 0.5 && cc.gainBlue === 1.25 ? cc : null;
    });
    // the card has read the stage again and drawn it with the group still open and the focus
    // on the field after the last one typed
    await page.waitForFunction(() => document.querySelector('.card[data-resource="/pipelineStages"] [data-field="lut1d_4"] [data-field="gainBlue"] input')?.value === '1.25');
    assert.ok(await group.evaluate((d) => d.open));
    const after = await field('gainBlue').evaluate((input) => input.closest('.row').nextElementSibling?.querySelector('input')?.id);
    assert.equal(await page.evaluate(() => document.activeElement?.id), after);
    assert.deepEqual([await field('gainRed').inputValue(), await field('gainGreen').inputValue()], ['0.75', '0.5']);
    assert.ok(puts.length >= 3 && puts.every((s) => s === 200), JSON.stringify(puts));
    await screenshot(page, 'stages-corrector-keyboard');
    await api('PUT', card, { lut1d_4: { ...(await api('GET', card)).lut1d_4, enabled: false } });
    assert.equal(stored.gainGreen, 0.5);
    assert.deepEqual(page.problems, []);
});

test('a BBC LUT set chosen in its tab puts the run\'s stand-in table on the board; the NBCU tab offers its own', async () => {
    await open('pipeline');
    await change('/system/config', () => page.locator('.card[data-resource="/system/config"] select').selectOption('BBC'));
    await open('personalities');
    const select = await openTab('BBC', '/bbcConfig');
    const names = await optionTexts(select);
    assert.equal(names.length, 1 + 17);
    assert.ok(names.includes('SDR Scene > HLG, #4-1a') && names.includes('SDR BT.2020 Disp UpMap > HLG, #18c'));
    assert.ok(!names.includes('SDR > HLG DL, #1'));
    await useSource('/bbcConfig', 'lut3d_1', 'SDR Scene > HLG, #4-1a');
    assert.equal((await api('GET', '/bbcConfig')).lut3d_1.libraryEntry, 3000);
    const folder = path.join(info.state, 'lumod', 'extra', 'extra', '3000');
    const standIn = fs.readFileSync(path.join(folder, fs.readdirSync(folder).find((f) => f.endsWith('.bin16b3d'))));
    assert.equal(standIn.length, 215622);
    await until('the stand-in table in the 3D LUT', () => unitTable(8).equals(standIn));
    // the stand-in converts: the white bar moves
    await until('an HLG picture on SDI output 2', () => Math.abs(whiteBar() - 721) > 30);
    await screenshot(page, 'stages-bbc');

    const nbc = await optionTexts(await openTab('NBC', '/nbcConfig'));
    assert.deepEqual(nbc, ['— none —', 'SDR > HLG DL, #1', 'SDR > HLG SL, #2', 'HLG > SDR DL, #3', 'SDR > PQ DL, #4',
        'PQ > SDR DL, #5', 'HLG 1000 > PQ, #7']);
    await screenshot(page, 'stages-nbc');
    assert.deepEqual(page.problems, []);
});

test('the NBCU and Colorfront personalities process the picture with the run\'s stand-ins', async () => {
    await api('PUT', '/system/config', { transformMode: 'NBC' });
    await api('PUT', '/nbcConfig', { lut3d_1: { enabled: true, dynamic: false, libraryEntry: 2000 } });
    const folder = path.join(info.state, 'lumod', 'extra', 'extra', '2000');
    const standIn = fs.readFileSync(path.join(folder, fs.readdirSync(folder).find((f) => f.endsWith('.bin16b3d'))));
    await until('the NBCU stand-in in the 3D LUT', () => unitTable(8).equals(standIn));

    await api('PUT', '/system/config', { transformMode: 'COLORFRONT' });
    await api('PUT', '/colorfrontConfig', { enabled: true, mode: 'TV', tvMode: { inDynRangeGamut: 'SDR BT.709', outDynRangeGamut: 'HLG BT.2020' } });
    await until('an HLG picture from the Colorfront engine', () => Math.abs(whiteBar() - 721) > 30);
    const log = fs.readFileSync(path.join(info.state, 'log', 'lumod.out'), 'utf8');
    assert.doesNotMatch(log, /lut16 not found|identity cube/);
    await api('PUT', '/system/config', { transformMode: 'LUT' });
});
