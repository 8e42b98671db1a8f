// The pages against the real processing daemon on the simulated board: while lumod is frozen
// (SIGSTOP) the status page, the status line and the preview say that its reports are old,
// and the preview gives its picture's own time; after SIGCONT the warnings go.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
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
        await close();
    }
});
