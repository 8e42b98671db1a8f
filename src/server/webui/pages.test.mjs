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
