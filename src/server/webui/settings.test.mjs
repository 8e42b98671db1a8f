// Settings changed in the UI reach the API as partial writes and show in the next GET;
// bounds from the schema are enforced; Wi-Fi password handling; status line; factory reset.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Portad, openBrowser, watchedPage } from './harness.mjs';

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

// The bodies of the PUTs the page sends while fn runs, by API path, once the expected number
// of them has been answered (and a moment more, in which no further one may start).
async function putsDuring(fn, expected) {
    const puts = [];
    const answers = [];
    const onRequest = (req) => {
        if (req.method() !== 'PUT') return;
        puts.push([new URL(req.url()).pathname, JSON.parse(req.postData() || 'null')]);
        answers.push(req.response());
    };
    page.on('request', onRequest);
    try {
        await fn();
        const deadline = Date.now() + 10000;
        while (puts.length < expected && Date.now() < deadline) await page.waitForTimeout(50);
        await Promise.all(answers);
        await page.waitForTimeout(300);
        await Promise.all(answers);
    } finally {
        page.off('request', onRequest);
    }
    return puts;
}

async function open(view) {
    await page.goto(`${portad.url}/index.html#/${view}`);
    await page.waitForSelector(`.page[data-view="${view}"]`);
    await page.waitForFunction(() => !document.querySelector('.loading'));
}

const card = (resource) => page.locator(`.card[data-resource="${resource}"]`);

test('each kind of control writes only what changed', async (t) => {
    await open('pipeline');
    const cases = [
        ['switch', '/routing', async () => card('/routing').locator('[data-field="pipelineBypassUser"] input').check(),
            { pipelineBypassUser: true }],
        ['choice', '/system/config', async () => card('/system/config').locator('select').selectOption('VELIA'),
            { transformMode: 'VELIA' }],
        ['stage field', '/pipelineStages', async () => card('/pipelineStages').locator('[data-field="lut3d_1"] > .fields > [data-field="enabled"] input').check(),
            null],
        // a text field of a closed set of values is a choice of them
        ['text choice', '/wifiConfig', async () => {
            await open('network');
            const select = card('/wifiConfig').locator('[data-field="wifiSecurity"] select');
            assert.deepEqual(await select.locator('option').allTextContents(), ['None', 'WPA']);
            await select.selectOption('WPA');
        }, { wifiSecurity: 'WPA' }],
    ];
    for (const [name, resource, act, expected] of cases) {
        await t.test(name, async () => {
            const before = await portad.api('GET', resource);
            const puts = await putsDuring(act, 1);
            assert.equal(puts.length, 1, JSON.stringify(puts));
            assert.equal(puts[0][0], `/v2${resource}`);
            const after = await portad.api('GET', resource);
            if (expected) {
                assert.deepEqual(puts[0][1], expected);
                for (const [k, v] of Object.entries(expected)) assert.deepEqual(after[k], v);
            } else {
                // a stage goes whole, nothing else does
                assert.deepEqual(Object.keys(puts[0][1]), ['lut3d_1']);
                assert.equal(after.lut3d_1.enabled, true);
                assert.deepEqual({ ...after.lut3d_1, enabled: false }, { ...before.lut3d_1, enabled: false });
            }
            for (const k of Object.keys(before)) {
                if (!(k in puts[0][1])) assert.deepEqual(after[k], before[k], `${k} changed`);
            }
        });
    }
    await page.waitForSelector('#banner .badge:has-text("Pipeline bypassed (web UI)")');
});

test('the front-panel bypass switch follows the key while the page is shown', async () => {
    await open('pipeline');
    const button = card('/routing').locator('[data-field="pipelineBypassButton"] input');
    const user = card('/routing').locator('[data-field="pipelineBypassUser"] input');
    const userBefore = await user.isChecked();
    assert.equal(await button.isChecked(), false);
    assert.equal(await button.isDisabled(), true);
    // knobd's writes while the key is held and after its release, with the daemon key.
    for (const held of [true, false, true, false]) {
        await portad.api('PUT', '/routing', { pipelineBypassButton: held });
        await page.waitForFunction(([sel, want]) => document.querySelector(sel)?.checked === want,
            ['.card[data-resource="/routing"] [data-field="pipelineBypassButton"] input', held],
            { timeout: 10000 });
        assert.equal(await user.isChecked(), userBefore);
    }
    assert.deepEqual(page.problems, []);
});

test('number inputs keep to the schema bounds', async () => {
    await page.goto(`${portad.url}/index.html#/personalities`);
    await page.click('button[data-tab="VELIA"]');
    const input = card('/veliaConfig').locator('[data-field="hdrPeak"] input');
    await input.waitFor();
    assert.equal(await input.getAttribute('min'), '100');
    assert.equal(await input.getAttribute('max'), '4000');
    const stored = (await portad.api('GET', '/veliaConfig')).hdrPeak;
    for (const bad of ['5000', '99', '1000.5']) {
        const puts = await putsDuring(async () => { await input.fill(bad); await input.press('Enter'); }, 0);
        assert.deepEqual(puts, [], `${bad} was sent`);
        await page.waitForSelector('.msg-error:has-text("Hdr peak")');
        await page.locator('.msg-error .msg-close').first().click();
    }
    assert.equal((await portad.api('GET', '/veliaConfig')).hdrPeak, stored);
    const puts = await putsDuring(async () => { await input.fill('2000'); await input.press('Enter'); }, 1);
    assert.deepEqual(puts.map((p) => p[1]), [{ hdrPeak: 2000 }]);
    assert.equal((await portad.api('GET', '/veliaConfig')).hdrPeak, 2000);
});

test('the Wi-Fi password is shown as dashes and only written when typed', async () => {
    const file = path.join(portad.state, 'mnt', 'wifiPass');
    await open('network');
    const pw = card('/wifiConfig').locator('[data-field="wifiPassword"] input');
    let puts = await putsDuring(async () => { await pw.fill('secret12'); await pw.press('Enter'); }, 1);
    assert.deepEqual(puts.map((p) => p[1]), [{ wifiPassword: 'secret12' }]);
    assert.equal(fs.readFileSync(file, 'utf8'), 'secret12');
    assert.equal((await portad.api('GET', '/wifiConfig')).wifiPasswordLength, 8);

    await open('network');
    assert.equal(await pw.inputValue(), '--------');
    const network = card('/wifiConfig').locator('[data-field="wifiNetwork"] input');
    puts = await putsDuring(async () => { await network.fill('studio'); await network.press('Enter'); }, 1);
    assert.deepEqual(puts.map((p) => p[1]), [{ wifiNetwork: 'studio' }]);
    assert.equal(fs.readFileSync(file, 'utf8'), 'secret12');
    assert.equal((await portad.api('GET', '/wifiConfig')).wifiNetwork, 'studio');
});

test('countdowns and transform-mode switches show in the status line', async () => {
    await open('status');
    await portad.api('PUT', '/status', { resetTime: 7 });
    await page.waitForSelector('#banner .badge:has-text("Factory reset in 7 s")');
    await portad.api('PUT', '/status', { resetTime: -1, shutdownTime: 3 });
    await page.waitForSelector('#banner .badge:has-text("Shutting down in 3 s")');
    assert.equal(await page.locator('#banner .badge:has-text("Factory reset")').count(), 0);
    await portad.api('PUT', '/system/status', { transformModeChanging: true });
    await page.waitForSelector('#banner .badge:has-text("Switching transform mode")');
    await portad.api('PUT', '/status', { shutdownTime: -1 });
    await portad.api('PUT', '/system/status', { transformModeChanging: false });
});

test('factory reset happens only after confirmation', async () => {
    await open('system');
    const host = card('/system/config').locator('[data-field="hostName"] input');
    await putsDuring(async () => { await host.fill('grading-1'); await host.press('Enter'); }, 1);
    assert.equal((await portad.api('GET', '/system/config')).hostName, 'grading-1');

    page.once('dialog', (d) => d.dismiss());
    let puts = await putsDuring(() => page.click('button:has-text("Factory reset")'), 0);
    assert.deepEqual(puts, []);
    assert.equal((await portad.api('GET', '/system/config')).hostName, 'grading-1');

    page.once('dialog', (d) => d.accept());
    puts = await putsDuring(() => page.click('button:has-text("Factory reset")'), 1);
    assert.deepEqual(puts.map((p) => p[1]), [{ factoryReset: true }]);
    assert.notEqual((await portad.api('GET', '/system/config')).hostName, 'grading-1');
});

test('the preview shows the latest picture while its page is open', async () => {
    await open('preview');
    await page.waitForSelector('.preview-box p:has-text("No preview picture yet.")');
    assert.equal(await page.locator('img.preview').isVisible(), false);
    // a 2x1 PNG, as the processing daemon would report it
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==';
    await portad.api('PUT', '/preview', { image: png, imageType: 'png' });
    await page.waitForFunction((data) => {
        const img = document.querySelector('img.preview');
        return img && !img.hidden && img.src === `data:image/png;base64,${data}` && img.complete && img.naturalWidth === 2;
    }, png);
    assert.deepEqual(page.problems, []);
});
