// The pages while an FPGA design load is in trouble: one that fails and is tried again, and one
// that goes on far longer than any design takes (lumod's load wait cut to 3 s). The status line
// and the status page say so in the processing daemon's words, with the try or how long it has
// gone on; once the design is up and the daemon reports again the words go, and the messages say
// that the trouble is over.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Portad, openBrowser, screenshot } from './harness.mjs';
import { prepareBoard, VELIA_ENGINE } from './board.mjs';

let portad;
let board;
before(async () => {
    board = await prepareBoard();
    portad = await new Portad().start();
    await board.startFpgaManager(portad);
    board.start(portad, { LUMOD_FPGA_LOAD_WAIT_MS: '3000' });
});
after(async () => {
    await board?.stop();
    await portad?.stop();
});

const START_MS = 120000;
const WAIT_MS = 60000;

const bannerText = () => document.getElementById('banner').textContent;

// Waits until a badge of the status line reads all of `pattern` (a regular expression's source).
async function badgeSays(page, pattern) {
    try {
        await page.waitForFunction((source) => [...document.querySelectorAll('#banner .badge')]
            .some((b) => new RegExp(`^${source}$`).test(b.textContent)), pattern, { timeout: WAIT_MS });
    } catch (e) {
        throw new Error(`status line: ${await page.evaluate(bannerText)}\n${board.output().slice(-4000)}`);
    }
}

test('a load that fails is said to be tried again, with its try, until the design is up', async () => {
    const { context, close } = await openBrowser();
    try {
        const page = await board.statusPage(context, portad, START_MS);
        await portad.api('PUT', '/veliaConfig', VELIA_ENGINE);
        board.board('fpgamode', '0', 'never');
        await portad.api('PUT', '/system/config', { transformMode: 'VELIA' });
        await badgeSays(page, 'The FPGA design load failed and is tried again, try [3-9]');
        await page.waitForFunction(() => /try \d+: the FPGA manager ended the load of tavo_ve_cfg3\.sbt with "write error"\. If it goes on failing, restart the unit\./
            .test(document.querySelector('.report-time')?.textContent || ''), null, { timeout: WAIT_MS });
        assert.equal(await page.locator('.report-time').getAttribute('role'), 'alert');
        assert.match(await page.locator('#banner .badge-bad').first().textContent(), /^The FPGA design load failed/);
        await screenshot(page, 'status-design-load-failed');
        // The next try succeeds: the design is up, the daemon reports and the words go.
        board.board('fpgamode', '0', 'normal');
        await page.waitForFunction(() => /last reported at/.test(document.querySelector('.report-time')?.textContent || ''),
            null, { timeout: WAIT_MS });
        await page.waitForFunction(() => !/FPGA design load/.test(document.getElementById('banner').textContent),
            null, { timeout: WAIT_MS });
        // The page's messages say that the trouble is over, newest on the loads.
        await page.waitForFunction(() => /^The FPGA design load is over: tavo_ve_cfg3\.sbt loaded after \d+ tries\./
            .test([...document.querySelectorAll('.messages-list li')].map((li) => li.textContent.slice((li.querySelector('time')?.textContent.length ?? -1) + 1))
                .find((t) => /The FPGA design load/.test(t)) || ''), null, { timeout: WAIT_MS });
        await screenshot(page, 'status-design-load-over');
        assert.deepEqual(page.problems, []);
    } finally {
        await close();
    }
});

test('a load that does not end is said to have gone on past the load wait', async () => {
    const { context, close } = await openBrowser();
    try {
        const page = await board.statusPage(context, portad, START_MS);
        // "write" for ten minutes: far past lumod's load wait of 3 s.
        board.board('fpgamode', '0', 'normal', '600000');
        await portad.api('PUT', '/system/config', { transformMode: 'LUT' });
        await badgeSays(page, 'The FPGA design load has not ended after \\d+ seconds');
        await page.waitForFunction(() => /the FPGA manager is still writing tavo_3dlut\.sbt\. It is waited for, and no other design is written meanwhile; if it does not end, restart the unit\./
            .test(document.querySelector('.report-time')?.textContent || ''), null, { timeout: WAIT_MS });
        await screenshot(page, 'status-design-load-not-ended');
        // A new trouble, after the design came up: a message of its own, the last one kept.
        const { updateMsg } = await portad.api('GET', '/system/status');
        assert.deepEqual(updateMsg.map((m) => /^The FPGA design load (has not ended|is over|failed)/.exec(m)?.[1]),
            ['has not ended', 'is over', 'failed']);
        // The seconds count on with each load wait.
        const seconds = async () => Number(/after (\d+) seconds/.exec(await page.evaluate(bannerText))?.[1]);
        const first = await seconds();
        await page.waitForFunction((n) => Number(/after (\d+) seconds/.exec(document.getElementById('banner').textContent)?.[1]) > n,
            first, { timeout: WAIT_MS });
        assert.deepEqual(page.problems, []);
    } finally {
        await close();
    }
});
