// The pages while the processing daemon loads an FPGA design: it writes no status for the
// whole load, and the status line and the status page say that the design is loading (with
// how long it has been silent), not that the daemon is not answering; once the load has ended
// and the daemon reports again the words go.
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
    board.start(portad);
});
after(async () => {
    await board?.stop();
    await portad?.stop();
});

const START_MS = 120000;
const WAIT_MS = 30000;
// How long the FPGA manager takes for the load: well past the staleness limit of 4 s.
const LOAD_MS = 15000;

test('a design load is shown as loading, never as a daemon not answering', async () => {
    const { context, close } = await openBrowser();
    try {
        const page = await board.statusPage(context, portad, START_MS);
        // The banner is looked at every 100 ms for the whole load: it never blames the daemon.
        await page.evaluate(() => {
            window.blamed = [];
            window.loadingSeen = [];
            setInterval(() => {
                const text = document.getElementById('banner').textContent;
                if (/not answering/.test(text)) window.blamed.push(text);
                const m = /Loading the FPGA design \((\d+) s\)/.exec(text);
                if (m) window.loadingSeen.push(Number(m[1]));
            }, 100);
        });
        await portad.api('PUT', '/veliaConfig', VELIA_ENGINE);
        board.board('fpgamode', '0', 'normal', String(LOAD_MS));
        await portad.api('PUT', '/system/config', { transformMode: 'VELIA' });
        await page.waitForFunction(() => /Loading the FPGA design \(\d+ s\)/.test(document.getElementById('banner').textContent),
            null, { timeout: WAIT_MS });
        await page.waitForFunction(() => /Loading the FPGA design for the new transform mode/.test(document.querySelector('.report-time')?.textContent || ''),
            null, { timeout: WAIT_MS });
        assert.equal(await page.locator('.report-time').getAttribute('role'), 'status');
        await screenshot(page, 'status-design-loading');
        // The load ends, the daemon reports again and the words go.
        await page.waitForFunction(() => /last reported at/.test(document.querySelector('.report-time')?.textContent || ''),
            null, { timeout: LOAD_MS + START_MS });
        await page.waitForFunction(() => !/Loading the FPGA design/.test(document.getElementById('banner').textContent),
            null, { timeout: WAIT_MS });
        const { blamed, loadingSeen } = await page.evaluate(() => ({ blamed: window.blamed, loadingSeen: window.loadingSeen }));
        assert.deepEqual(blamed, []);
        assert.ok(Math.max(...loadingSeen) >= 8, `seconds shown: ${loadingSeen.slice(-5)}`);
        assert.deepEqual(page.problems, []);
    } finally {
        await close();
    }
});

// The moment at the end of a load where the daemon has dropped the switch's flag but has not
// written its next status yet, held for as long as the test needs it: the page's requests for
// the two reports are answered from portad's with the status last written 15 s ago and the
// switch ended `endedS` seconds ago.
test('the end of a load, before the daemon reports again, is not a daemon not answering', async () => {
    const { context, close } = await openBrowser();
    try {
        const page = await board.statusPage(context, portad, START_MS);
        let endedS = 1;
        await page.route('**/v2/status', async (route) => {
            const res = await route.fetch();
            const now = Date.now();
            await route.fulfill({ response: res, headers: { ...res.headers(),
                date: new Date(now).toUTCString(), 'last-modified': new Date(now - 15000).toUTCString() } });
        });
        await page.route('**/v2/system/status', async (route) => {
            const res = await route.fetch();
            const json = { ...(await res.json()), transformModeChanging: false,
                transformModeTimestamp: new Date(Date.now() - endedS * 1000).toISOString() };
            await route.fulfill({ response: res, json });
        });
        await page.evaluate(() => {
            window.blamed = [];
            setInterval(() => {
                const text = `${document.getElementById('banner').textContent} ${document.querySelector('.report-time')?.textContent}`;
                if (/not answering/.test(text)) window.blamed.push(text);
            }, 100);
        });
        // The status line's words and the status page's, once both are of this moment.
        await page.waitForFunction(() => [document.getElementById('banner').textContent, document.querySelector('.report-time')?.textContent || '']
            .every((text) => /\b1[45] s\b/.test(text)), null, { timeout: WAIT_MS });
        const [line, report] = await page.evaluate(() => [document.getElementById('banner').textContent,
            document.querySelector('.report-time').textContent]);
        assert.match(line, /Loading the FPGA design \(1[45] s\)/);
        assert.match(report, /^Loading the FPGA design for the new transform mode \(1[45] s\)/);
        assert.deepEqual(await page.evaluate(() => window.blamed), []);
        // A daemon that still has not reported a few seconds after the load ended is not answering.
        endedS = 10;
        await page.waitForFunction(() => /Processing daemon not answering \(1[45] s\)/.test(document.getElementById('banner').textContent),
            null, { timeout: WAIT_MS });
        await page.waitForFunction(() => /The processing daemon is not answering/.test(document.querySelector('.report-time')?.textContent || ''),
            null, { timeout: WAIT_MS });
        assert.deepEqual(page.problems, []);
    } finally {
        await close();
    }
});
