// The web login: switched on from the UI, then the page needs the user's credentials; the
// password change form reports the server's answer and the new password takes effect.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Portad, openBrowser, watchedPage, screenshot, USER, INITIAL_PASSWORD } from './harness.mjs';

let portad;
before(async () => { portad = await new Portad().start(); });
after(async () => { await portad.stop(); });

// Status of loading the page; the browser gives up on credentials it was handed that fail.
async function load(page, url) {
    try {
        return (await page.goto(url)).status();
    } catch (e) {
        if (/ERR_INVALID_AUTH_CREDENTIALS/.test(e.message)) return 401;
        throw e;
    }
}

async function withBrowser(credentials, fn) {
    const { context, close } = await openBrowser({ httpCredentials: credentials });
    try {
        return await fn(await watchedPage(context));
    } finally {
        await close();
    }
}

test('login switched on in the UI, then the page needs the credentials', async () => {
    // the browser holds the credentials it answers a login request with, as a user would type them
    await withBrowser({ username: USER, password: INITIAL_PASSWORD }, async (page) => {
        await page.goto(`${portad.url}/index.html#/system`);
        const login = page.locator('.card[data-resource="/system/config"] [data-field="authenticationEnable"] input');
        const written = page.waitForResponse((r) => r.url().endsWith('/v2/system/config') && r.request().method() === 'PUT');
        let seenPut = false;
        const reread = page.waitForResponse((r) => {
            if (r.url().endsWith('/v2/system/config') && r.request().method() === 'PUT') seenPut = true;
            return seenPut && r.url().endsWith('/v2/system/config') && r.request().method() === 'GET';
        });
        await login.check();
        assert.equal((await written).status(), 200);
        // the page goes on working once the browser has logged in
        assert.equal((await reread).status(), 200);
        assert.equal(await login.isChecked(), true);
        assert.deepEqual(page.problems.filter((p) => !p.includes('401')), []);
    });
    assert.equal((await portad.api('GET', '/system/config')).authenticationEnable, true);

    for (const [label, credentials, status] of [
        ['none', undefined, 401],
        ['wrong password', { username: USER, password: 'nope' }, 401],
        ['initial password', { username: USER, password: INITIAL_PASSWORD }, 200],
    ]) {
        await withBrowser(credentials, async (page) => {
            assert.equal(await load(page, `${portad.url}/index.html#/status`), status, label);
            if (status === 200) {
                await page.waitForSelector('.page[data-view="status"] table.kv');
                await page.waitForLoadState('networkidle');
                assert.deepEqual(page.problems, []);
            }
        });
    }
});

// Each answer the password form shows, with what its current-password field holds then. The
// page loads again at the first request that meets the changed password (the banner refresh,
// every 2 s), which a loaded machine can bring before a poll of the page sees the answer: the
// page reports each change itself.
async function watchAnswers(page) {
    const shown = [];
    let wake = () => {};
    await page.exposeFunction('reportAnswer', (answer) => { shown.push(answer); wake(); });
    await page.evaluate(() => {
        const result = document.querySelector('.password-form .result');
        new MutationObserver(() => window.reportAnswer({
            good: result.classList.contains('good'), bad: result.classList.contains('bad'),
            text: result.textContent, current: document.getElementById('pw-current').value,
        })).observe(result, { attributes: true, childList: true, characterData: true, subtree: true });
    });
    // The first answer shown from the next on that is good or bad.
    let seen = 0;
    return async function nextAnswer(timeoutMs = 60000) {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            while (seen < shown.length) {
                const answer = shown[seen++];
                if (answer.good || answer.bad) return answer;
            }
            const left = deadline - Date.now();
            if (left <= 0) throw new Error(`no answer shown; seen: ${JSON.stringify(shown)}`);
            await new Promise((resolve) => {
                const timer = setTimeout(resolve, left);
                wake = () => { clearTimeout(timer); resolve(); };
            });
        }
    };
}

// Fills the password form and sends it.
async function submitPassword(page, current, next, again = next) {
    await page.fill('#pw-current', current);
    await page.fill('#pw-new', next);
    await page.fill('#pw-again', again);
    await page.click('.password-form button[type="submit"]');
}

// A request of the page on its way while the password changes, as a loaded machine sends it:
// the status line's next request waits in the browser until the server has changed the
// password, so that it meets the new one; its refusal reaches the page after the change's
// answer or, with `first`, before it. Resolves once that request waits.
async function requestAcrossTheChange(page, { first = false } = {}) {
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    let waiting;
    const onItsWay = new Promise((resolve) => { waiting = resolve; });
    let armed = true;
    await page.route('**/v2/sdiInputStatus', async (route) => {
        if (armed) {
            armed = false;
            waiting();
            await released;
        }
        await route.continue();
    });
    if (first) {
        await page.route('**/v2/system/password', async (route) => {
            const answer = await route.fetch();
            const refusal = page.waitForEvent('requestfinished', { predicate: (r) => r.url().endsWith('/v2/sdiInputStatus'), timeout: 30000 });
            release();
            await refusal;
            await route.fulfill({ response: answer });
        });
    } else {
        page.waitForResponse((r) => r.url().endsWith('/v2/system/password'), { timeout: 60000 }).finally(release);
    }
    // the status line asks every 2 s
    let timer;
    await Promise.race([onItsWay, new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error('the status line sent nothing')), 30000);
    })]).finally(() => clearTimeout(timer));
}

// Main-frame navigations of the page from now on.
function navigationsOf(page) {
    const seen = { count: 0 };
    page.on('framenavigated', (f) => { if (f === page.mainFrame()) seen.count += 1; });
    return seen;
}

test('password change shows the answer and the new password works', async () => {
    const credentials = { username: USER, password: INITIAL_PASSWORD };
    await withBrowser(credentials, async (page) => {
        await page.goto(`${portad.url}/index.html#/system`);
        assert.match(await page.locator('.password-form .hint').textContent(), new RegExp(`"${USER}"`));
        const nextAnswer = await watchAnswers(page);
        const change = async (current, next, again = next) => {
            await submitPassword(page, current, next, again);
            return nextAnswer();
        };
        for (const [current, next, again, good, text] of [
            [INITIAL_PASSWORD, 'one', 'two', false, 'The two new passwords differ.'],
            ['wrong', 'grade-room', 'grade-room', false, 'Incorrect password, please try again.'],
            [INITIAL_PASSWORD, 'grade-room', 'grade-room', true, 'Password successfully updated.'],
        ]) {
            const answer = await change(current, next, again);
            assert.deepEqual([answer.good, answer.text.slice(0, text.length)], [good, text], JSON.stringify(answer));
            // the form is emptied once the password changed, and only then
            assert.equal(answer.current === '', good, JSON.stringify(answer));
        }
    });
    for (const [password, status] of [[INITIAL_PASSWORD, 401], ['grade-room', 200]]) {
        await withBrowser({ username: USER, password }, async (page) => {
            assert.equal(await load(page, `${portad.url}/index.html`), status, password);
        });
    }
});

// What the README tells a newcomer: the user name and the initial password of the web login.
function readmeLogin() {
    const readme = fs.readFileSync(path.resolve(import.meta.dirname, '../../../README.md'), 'utf8').replace(/\s+/g, ' ');
    const user = /asks for the user "([a-z]+)"/.exec(readme);
    const password = /initial password is "([^"]+)"/.exec(readme);
    assert.ok(user && password, 'the README names the login\'s user and initial password');
    return { username: user[1], password: password[1] };
}

test('a newcomer logs in with the README\'s words and reads the password change before logging in again', async () => {
    const own = await new Portad().start();
    const { context, close } = await openBrowser({ httpCredentials: readmeLogin() });
    try {
        const page = await watchedPage(context);
        await page.goto(`${own.url}/index.html#/system`);
        const hint = page.locator('.card[data-resource="/system/config"] .login-hint');
        assert.match(await hint.textContent(), new RegExp(`user "${readmeLogin().username}"`));
        const written = page.waitForResponse((r) => r.url().endsWith('/v2/system/config') && r.request().method() === 'PUT');
        await page.locator('.card[data-resource="/system/config"] [data-field="authenticationEnable"] input').check();
        assert.equal((await written).status(), 200);
        // the login holds from now on: the page goes on with the README's credentials
        await page.waitForResponse((r) => r.url().endsWith('/v2/status') && r.status() === 200, { timeout: 30000 });
        assert.equal((await own.api('GET', '/system/config')).authenticationEnable, true);

        // The answer stays on the page: the page's requests wait (the status line tries twice)
        // rather than meet the new password and bring the login prompt over it, and one already
        // on its way that meets it loads nothing.
        const navigations = navigationsOf(page);
        await requestAcrossTheChange(page);
        await submitPassword(page, readmeLogin().password, 'new-grade');
        const result = page.locator('.password-form .result.good');
        await result.waitFor({ timeout: 15000 });
        await page.waitForFunction(() => Number(document.documentElement.dataset.held || 0) >= 2, null, { timeout: 30000 });
        assert.equal(navigations.count, 0);
        assert.match(await result.textContent(), new RegExp(`^Password successfully updated\\. Log in again as "${readmeLogin().username}" with the new password`));
        await screenshot(page, 'password-changed');
        // the user logs in again when ready, with the new password; the answer is not repeated
        await context.setHTTPCredentials({ username: readmeLogin().username, password: 'new-grade' });
        const reloaded = page.waitForEvent('load');
        await result.locator('button', { hasText: 'Log in again' }).click();
        await reloaded;
        await page.waitForSelector('.page[data-view="system"] .password-form');
        await page.waitForResponse((r) => r.url().endsWith('/v2/status') && r.status() === 200, { timeout: 30000 });
        assert.equal(await page.locator('#messages .msg-note', { hasText: 'Password successfully updated.' }).count(), 0);
        // (requests of the page that the prompt left behind were abandoned)
        assert.deepEqual(page.problems.filter((p) => !/401|ERR_ABORTED|ERR_INVALID_AUTH_CREDENTIALS/.test(p)), []);
    } finally {
        await close();
        await own.stop();
    }
});

test('a request refused for the new password before the change\'s answer comes leaves the answer on the page', async () => {
    const own = await new Portad().start();
    try {
        await own.api('PUT', '/system/config', { authenticationEnable: true });
        await withBrowser({ username: USER, password: INITIAL_PASSWORD }, async (page) => {
            await page.goto(`${own.url}/index.html#/system`);
            await page.waitForSelector('.card[data-resource="/system/config"] .login-hint');
            const navigations = navigationsOf(page);
            await requestAcrossTheChange(page, { first: true });
            await submitPassword(page, INITIAL_PASSWORD, 'new-grade');
            const result = page.locator('.password-form .result.good');
            await result.waitFor({ timeout: 15000 });
            await page.waitForFunction(() => Number(document.documentElement.dataset.held || 0) >= 2, null, { timeout: 30000 });
            assert.equal(navigations.count, 0);
            assert.match(await result.textContent(), /^Password successfully updated\. Log in again as /);
        });
    } finally {
        await own.stop();
    }
});

// The browser keeps the device cookie of its login, out of the page's reach; after portad
// starts again it logs in at once while wrong passwords from its own address fill that
// address's line, and a client of that address without the cookie is told to come back later.
test('the browser\'s device cookie lets it in past guesses on its address, after a restart', async () => {
    // A login whose turn would come after more than 1 s is answered 429 at once.
    process.env.PORTAD_LOGIN_MAX_WAIT_MS = '1000';
    const own = new Portad();
    try {
        await own.start();
        await own.api('PUT', '/system/config', { authenticationEnable: true });
        const basic = (password) => ({ Authorization: `Basic ${Buffer.from(`${USER}:${password}`).toString('base64')}` });
        await withBrowser({ username: USER, password: INITIAL_PASSWORD }, async (page) => {
            assert.equal(await load(page, `${own.url}/index.html#/status`), 200);
            const cookie = (await page.context().cookies()).find((c) => c.name === 'orvu_device');
            assert.ok(cookie, 'no device cookie');
            assert.equal(cookie.httpOnly, true);
            assert.equal(cookie.sameSite, 'Strict');
            assert.equal(await page.evaluate(() => document.cookie.includes('orvu_device')), false);

            await own.restart();
            const url = `${own.url}/v2/status`;
            // Three at once, then held 0.25, 0.5, 1 and 2 s.
            for (let i = 0; i < 7; i++) assert.equal((await fetch(url, { headers: basic(`guess${i}`) })).status, 401);
            // Three at once: one is held 4 s, the others would wait longer than 1 s.
            const guesses = Array.from({ length: 3 }, (_, i) => fetch(url, { headers: basic(`parallel${i}`) }));
            const first = await Promise.race(guesses);
            assert.equal(first.status, 429);
            const script = await fetch(url, { headers: basic(INITIAL_PASSWORD) });
            assert.equal(script.status, 429);
            assert.match(script.headers.get('retry-after'), /^[1-4]$/);

            const sent = [];
            page.on('request', (r) => { if (r.url().startsWith(own.url)) sent.push(r.allHeaders()); });
            assert.equal(await load(page, `${own.url}/index.html#/status`), 200);
            await page.waitForSelector('.page[data-view="status"] table.kv');
            assert.ok((await Promise.all(sent)).some((h) => (h.cookie || '').includes(`orvu_device=${cookie.value}`)), 'the cookie was not sent');
            assert.deepEqual((await Promise.all(guesses)).map((r) => r.status).sort(), [401, 429, 429]);
        });
    } finally {
        delete process.env.PORTAD_LOGIN_MAX_WAIT_MS;
        await own.stop();
    }
});
