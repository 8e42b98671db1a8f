// Every page of the web UI loads without console errors, failed requests or error messages,
// at a wide and at a narrow window; a screenshot of each is kept for review.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Portad, openBrowser, watchedPage, screenshot, VIEWS } from './harness.mjs';

let portad;
before(async () => { portad = await new Portad().start(); });
after(async () => { await portad.stop(); });

for (const [label, viewport] of [['wide', { width: 1280, height: 900 }], ['narrow', { width: 390, height: 844 }]]) {
    test(`every page loads cleanly (${label})`, async () => {
        const { context, close } = await openBrowser({ viewport });
        try {
            const page = await watchedPage(context);
            const root = await page.goto(`${portad.url}/`);
            assert.equal(root.status(), 200);
            assert.equal(new URL(page.url()).pathname, '/index.html');
            await page.waitForSelector('.page[data-view="status"]');
            assert.equal(await page.title(), 'Tintora – Status');
            for (const view of VIEWS) {
                await page.goto(`${portad.url}/index.html#/${view}`);
                await page.waitForSelector(`.page[data-view="${view}"]`);
                await page.waitForLoadState('networkidle');
                await page.waitForFunction(() => !document.querySelector('.loading'));
                assert.deepEqual(page.problems, [], `${view}: ${page.problems.join('; ')}`);
                assert.equal(await page.locator('.msg-error, .error-text').count(), 0, `${view} shows an error`);
                if (label === 'narrow') {
                    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
                    assert.ok(overflow <= 1, `${view} is wider than the window by ${overflow}px`);
                }
                await screenshot(page, `${view}-${label}`);
            }
        } finally {
            await close();
        }
    });
}

// A status message naming a long path wraps inside its card (Status and System pages): its file
// name stays in the card and on view, and the narrow page does not scroll sideways.
const FILE = 'night-exterior-grade-v12.cube';
const DIRS = '/media/usb0/exports/2026-12-show-final-conform/reel-04-night-exteriors/colour-decisions/';
// (one folder name without a place to break a line, as export tools write them)
const LONG_PATH = DIRS + 'SHOW_2026_R04_NIGHT_EXT_CONFORM_'.repeat(4).slice(0, 200 - DIRS.length - FILE.length - 1) + '/' + FILE;
for (const [label, viewport] of [['wide', { width: 1280, height: 900 }], ['narrow', { width: 390, height: 844 }]]) {
    test(`a message with a long path wraps inside its card (${label})`, async () => {
        assert.equal(LONG_PATH.length, 200);
        await portad.api('PUT', '/system/status', {
            updateMsg: [`Error: 3D LUT library entry 1 "night" cannot be read from ${LONG_PATH}: File parser error (2026-12-27 10:00:00 UTC)`] });
        const { context, close } = await openBrowser({ viewport });
        try {
            const page = await watchedPage(context);
            for (const view of ['status', 'system']) {
                await page.goto(`${portad.url}/index.html#/${view}`);
                const item = page.locator(`.page[data-view="${view}"] .card`, { hasText: 'Messages' })
                    .locator('.messages-list li', { hasText: FILE });
                await item.waitFor();
                const fit = await item.evaluate((li, file) => {
                    // in the middle of the window, clear of the narrow page's header
                    li.scrollIntoView({ block: 'center' });
                    const card = li.closest('.card').getBoundingClientRect();
                    const text = [...li.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.data.includes(file));
                    const range = document.createRange();
                    const at = text.data.indexOf(file);
                    range.setStart(text, at);
                    range.setEnd(text, at + file.length);
                    const rects = [...range.getClientRects()];
                    const inside = (r) => r.left >= card.left - 0.5 && r.right <= card.right + 0.5;
                    // what is drawn at the middle of each piece of the file name: the message itself
                    const seen = rects.every((r) => li.contains(document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
                    return { fileInside: rects.length > 0 && rects.every(inside), seen, itemInside: inside(li.getBoundingClientRect()),
                        // (a pixel of rounding allowed)
                        overflow: li.scrollWidth - li.clientWidth > 1 ? li.scrollWidth - li.clientWidth : 0,
                        pageOverflow: Math.max(0, document.documentElement.scrollWidth - window.innerWidth - 1) };
                }, FILE);
                // (from the top: a full-page shot scrolled down draws the fixed header mid-page)
                await page.evaluate(() => window.scrollTo(0, 0));
                await screenshot(page, `${view}-long-path-${label}`);
                assert.deepEqual(fit, { fileInside: true, seen: true, itemInside: true, overflow: 0, pageOverflow: 0 }, view);
            }
            assert.deepEqual(page.problems, []);
        } finally {
            await close();
        }
    });
}

test('the narrow menu opens and navigates', async () => {
    const { context, close } = await openBrowser({ viewport: { width: 390, height: 844 } });
    try {
        const page = await watchedPage(context);
        await page.goto(`${portad.url}/index.html`);
        assert.equal(await page.locator('#nav').isVisible(), false);
        await page.click('#menu');
        await page.click('#nav a[data-view="system"]');
        await page.waitForSelector('.page[data-view="system"]');
        assert.equal(await page.locator('#nav').isVisible(), false);
    } finally {
        await close();
    }
});

test('the API page shows the API document under the content policy', async () => {
    const { context, close } = await openBrowser();
    try {
        const page = await watchedPage(context);
        const answer = await page.goto(`${portad.url}/api/index.html`);
        assert.match(answer.headers()['content-security-policy'], /script-src 'self'(;|$)/);
        await page.waitForSelector('.swagger-ui .info .title');
        await page.waitForSelector('.swagger-ui .opblock-tag');
        await page.waitForLoadState('networkidle');
        assert.deepEqual(page.problems, []);
        await screenshot(page, 'api');
    } finally {
        await close();
    }
});
