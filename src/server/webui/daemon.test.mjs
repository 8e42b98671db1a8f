// The pages against the real processing daemon on the simulated board: while lumod is frozen
// (SIGSTOP) the status page, the status line and the preview say that its reports are old,
// whatever the front-panel daemon writes meanwhile, and the preview gives its picture's own time; after SIGCONT the warnings go.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Portad, openBrowser, watchedPage, screenshot } from './harness.mjs';
import { prepareBoard } from './board.mjs';

let portad;
let board;
before(async () => {
    board = await prepareBoard();
    portad = await new Portad().start();
    board.start(portad);
});
after(async () => {
    await board?.stop();
    await portad?.stop();
});

// lumod's start-up takes long on a loaded machine; each wait ends with its event.
const START_MS = 120000;
const WAIT_MS = 30000;

test('a frozen processing daemon is shown as such within seconds, and no more once it goes on', async () => {
    const { context, close } = await openBrowser();
    let panelWrites;
    try {
        const page = await watchedPage(context);
        await page.goto(`${portad.url}/index.html#/status`);
        const reported = page.locator('.page[data-view="status"] .report-time');
        const banner = page.locator('#banner');
        try {
            await page.waitForFunction(() => /last reported at/.test(document.querySelector('.report-time')?.textContent || ''),
                null, { timeout: START_MS });
        } catch (e) {
            throw new Error(`lumod did not report: ${await reported.textContent()}\n${board.output().slice(-4000)}`);
        }
        await page.waitForFunction(() => /1080i/.test(document.querySelector('[data-field="format"] td')?.textContent || ''),
            null, { timeout: WAIT_MS });
        await screenshot(page, 'status-with-lumod');
        await page.goto(`${portad.url}/index.html#/preview`);
        const stamp = page.locator('.picture-time');
        await page.waitForFunction(() => /^Picture of /.test(document.querySelector('.picture-time')?.textContent || ''),
            null, { timeout: WAIT_MS });
        await screenshot(page, 'preview-with-lumod');

        board.pause();
        const frozenAt = Date.now();
        // The front-panel daemon goes on writing its countdown into the same status resource
        // meanwhile, as it does at every button poll: that is no report of the processing daemon.
        panelWrites = setInterval(() => portad.api('PUT', '/status', { resetTime: -1 }).catch(() => {}), 200);
        await page.waitForFunction(() => /No new picture for \d+ s/.test(document.querySelector('.picture-time')?.textContent || ''),
            null, { timeout: WAIT_MS });
        assert.match(await stamp.getAttribute('class'), /stale-warning/);
        await page.waitForFunction(() => /Processing daemon not answering/.test(document.getElementById('banner').textContent),
            null, { timeout: WAIT_MS });
        await screenshot(page, 'preview-lumod-frozen');
        await page.goto(`${portad.url}/index.html#/status`);
        await page.waitForFunction(() => /not answering: its last report was \d+ s ago/.test(document.querySelector('.report-time')?.textContent || ''),
            null, { timeout: WAIT_MS });
        assert.equal(await reported.getAttribute('role'), 'alert');
        const shownAfterS = (Date.now() - frozenAt) / 1000;
        await screenshot(page, 'status-lumod-frozen');

        board.resume();
        clearInterval(panelWrites);
        await page.waitForFunction(() => /last reported at/.test(document.querySelector('.report-time')?.textContent || ''),
            null, { timeout: WAIT_MS });
        await page.waitForFunction(() => !/not answering/.test(document.getElementById('banner').textContent),
            null, { timeout: WAIT_MS });
        assert.equal(await banner.locator('.badge-bad').count(), 0);
        await page.goto(`${portad.url}/index.html#/preview`);
        await page.waitForFunction(() => /^Picture of /.test(document.querySelector('.picture-time')?.textContent || ''),
            null, { timeout: WAIT_MS });
        assert.deepEqual(page.problems, []);
        console.log(`# the warning was shown ${shownAfterS.toFixed(1)} s after lumod stopped`);
    } finally {
        clearInterval(panelWrites);
        await close();
    }
});

// Texts that a broadcast engineer should not meet: enumeration tokens, placeholders, raw -1.
const RAW = /\b(SMPTEFull|SMPTENarrow|SMPTESDIFull|INPUT|OUTPUT|VideoConvert\w+|TBD|StatusState\w+)\b|\(empty\)|\s-1\b/;

test('the pages speak in units and names, and tell of a lost input and of old messages', async () => {
    const { context, close } = await openBrowser();
    try {
        const page = await watchedPage(context);
        await page.goto(`${portad.url}/index.html#/status`);
        await page.waitForFunction(() => /°C/.test(document.querySelector('.temp-value')?.textContent || ''), null, { timeout: START_MS });
        assert.match(await page.locator('.temp-value').textContent(), /\b45 °C$/);
        const row = (field) => page.locator(`.page[data-view="status"] tr[data-field="${field}"] td`).first();
        assert.equal(await row('transformMode').textContent(), 'LUT pipeline');
        assert.equal(await row('resetTime').textContent(), 'none running');
        assert.equal(await row('shutdownTime').textContent(), 'none running');
        // the board's 4:2:2 YCbCr input: its VPID's range code is not taken for the signal's range
        await page.waitForFunction(() => /YCbCr/.test(document.querySelector('.card tr[data-field="colorSpace"] td')?.textContent || ''), null, { timeout: START_MS });
        const input = page.locator('.card', { hasText: 'SDI input' }).locator('tr[data-field="rgbRange"]');
        assert.deepEqual([await input.locator('th').textContent(), await input.locator('td').textContent()],
            ['RGB range (from the VPID)', '— (RGB inputs only)']);
        assert.doesNotMatch(await page.locator('.page[data-view="status"]').innerText(), RAW);

        // the input unplugged: an alarm on the page and in the status line, gone with the signal
        board.board('input', '0', '0', 'present=0');
        await page.locator('.alarm.bad', { hasText: 'No signal on the SDI input' }).waitFor({ timeout: WAIT_MS });
        await page.locator('#banner', { hasText: 'No SDI input signal' }).waitFor({ timeout: WAIT_MS });
        await screenshot(page, 'status-input-lost');
        board.board('input', '0', '0', 'format=2');
        await page.locator('.alarm.bad').waitFor({ state: 'detached', timeout: WAIT_MS });

        // a refused upload: its message with the time it came, cleared from view, kept on the unit
        const junk = path.join(portad.dir('upload'), 'junk.cube');
        fs.writeFileSync(junk, 'no table\n');
        const status = execFileSync('curl', ['-s', '-o', '/dev/null', '-w', '%{http_code}', '-F', 'kind=lut_3d', '-F', 'entry=3',
            '-F', `file=@${junk}`, `${portad.url}/v2/upload`], { encoding: 'utf8' });
        assert.equal(status, '400');
        const item = page.locator('.messages-list li.bad').first();
        await item.waitFor({ timeout: WAIT_MS });
        assert.match(await item.textContent(), /^\d{1,2}:\d{2}:\d{2}\s*(AM|PM)? Error: /);
        await screenshot(page, 'status-messages');
        await page.click('.messages-list .clear-messages');
        await page.locator('.messages-list', { hasText: 'No new messages (1 cleared from view).' }).waitFor({ timeout: WAIT_MS });
        assert.equal((await portad.api('GET', '/system/status')).updateMsg.length, 1);
        // cleared stays cleared after a reload
        await page.reload();
        await page.locator('.messages-list', { hasText: 'cleared from view' }).waitFor({ timeout: WAIT_MS });

        for (const view of ['pipeline', 'overlay', 'system', 'io']) {
            await page.goto(`${portad.url}/index.html#/${view}`);
            await page.waitForSelector(`.page[data-view="${view}"]`);
            await page.waitForLoadState('networkidle');
            await page.waitForFunction(() => !document.querySelector('.loading'));
            const options = await page.locator(`.page[data-view="${view}"] option`).allTextContents();
            assert.deepEqual(options.filter((t) => RAW.test(t)), [], view);
            assert.doesNotMatch(await page.locator(`.page[data-view="${view}"]`).innerText(), RAW, view);
            if (view === 'system') assert.match(await page.locator('[data-field="fanSpeed"] label').textContent(), /0 to 255/);
            await screenshot(page, `${view}-with-lumod`);
        }
        await page.goto(`${portad.url}/index.html#/overlay`);
        await page.waitForLoadState('networkidle');
        const convert = page.locator('.card[data-resource="/frameStore"] [data-field="convert"] select');
        assert.equal(await convert.evaluate((s) => s.options[s.selectedIndex].textContent), 'Actual size');
        assert.deepEqual(page.problems, []);
    } finally {
        await close();
    }
});
