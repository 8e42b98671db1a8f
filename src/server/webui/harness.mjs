// Test harness: runs portad on a free loopback port with a temporary state folder, and a
// headless Debian chromium driven by playwright-core, with a fresh profile per browser.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const NPM_DIR = process.env.WEBUI_NPM_DIR || path.resolve(import.meta.dirname, '../../../.cache/npm-webui');
const { chromium } = require(path.join(NPM_DIR, 'node_modules', 'playwright-core'));

export const KEY = 'Tst-key_0x9'; // the tests' own daemon key
export const USER = 'admin';
export const INITIAL_PASSWORD = 'velum';
export const SHOTS = process.env.WEBUI_SHOT_DIR || path.join(os.tmpdir(), 'webui-shots');

export class Portad {
    constructor() {
        this.state = fs.mkdtempSync(path.join(os.tmpdir(), 'webui-portad-'));
    }

    dir(name) {
        const p = path.join(this.state, name);
        fs.mkdirSync(p, { recursive: true });
        return p;
    }

    async start() {
        const bin = process.env.PORTAD_BIN || 'portad';
        const mnt = this.dir('mnt');
        fs.writeFileSync(path.join(mnt, 'daemonKey'), `${KEY}\n`, { mode: 0o600 });
        const env = {
            ...process.env,
            ORVU_DAEMON_KEY_FILE: path.join(mnt, 'daemonKey'),
            PORTAD_MOUNT_CONFIG_DIR: mnt,
            PORTAD_SHARED_FILES_DIR: `${this.dir('html')}/`,
            QT_QPA_PLATFORM: 'offscreen',
            XDG_CONFIG_HOME: this.dir('xdg-config'),
            XDG_CACHE_HOME: this.dir('xdg-cache'),
        };
        const log = fs.openSync(path.join(this.state, 'portad.log'), 'a');
        // Started again, it names its new port after what the log holds already.
        const since = this.log().length;
        this.port = undefined;
        // portad listens on a port of the system's choice and names it in its log.
        this.proc = spawn(bin, ['-a', '127.0.0.1', '-p', '0', '-c', this.dir('config'),
            '-L', this.dir('library'), '-P', this.dir('presets'), '-l', this.dir('log')],
        { env, stdio: ['ignore', log, log] });
        this.exited = new Promise((resolve) => this.proc.once('exit', resolve));
        const deadline = Date.now() + 60000;
        while (Date.now() < deadline) {
            if (this.proc.exitCode !== null) throw new Error(`portad ended at start: ${this.log()}`);
            if (!this.port) {
                const started = /webserver started at: '127\.0\.0\.1:(\d+)'/.exec(this.log().slice(since));
                if (started) {
                    this.port = Number(started[1]);
                    this.url = `http://127.0.0.1:${this.port}`;
                }
            }
            if (this.port) {
                try {
                    const res = await fetch(`${this.url}/v2/status`, { headers: { 'X-API-KEY': KEY } });
                    if (res.ok) return this;
                } catch (e) { /* not answering yet */ }
            }
            await new Promise((r) => setTimeout(r, 100));
        }
        throw new Error(`portad did not start: ${this.log()}`);
    }

    log() {
        try {
            return fs.readFileSync(path.join(this.state, 'portad.log'), 'utf8');
        } catch (e) {
            return '';
        }
    }

    // Direct REST access with the daemon key (past the login), for checking what the UI did.
    async api(method, route, body) {
        const res = await fetch(`${this.url}/v2${route}`, {
            method, headers: { 'X-API-KEY': KEY, ...(body ? { 'Content-Type': 'application/json' } : {}) },
            body: body ? JSON.stringify(body) : undefined,
        });
        const text = await res.text();
        if (!res.ok) throw new Error(`${method} ${route}: ${res.status} ${text}`);
        return text ? JSON.parse(text) : null;
    }

    // Quits the daemon and starts it again on the same state folder (on a new port).
    async restart() {
        this.proc.kill('SIGTERM');
        const code = await this.exited;
        if (code !== 0) throw new Error(`portad ended with ${code}: ${this.log().slice(-4000)}`);
        return this.start();
    }

    // Quits the daemon (it saves and ends with status 0; a sanitizer report makes it fail).
    async stop() {
        let code = this.proc ? this.proc.exitCode : 0;
        if (this.proc && code === null) {
            this.proc.kill('SIGTERM');
            code = await this.exited;
        }
        const log = this.log();
        fs.rmSync(this.state, { recursive: true, force: true });
        if (code !== 0) throw new Error(`portad ended with ${code}: ${log.slice(-4000)}`);
    }
}

// A browser context with a fresh profile. options: viewport, httpCredentials.
export async function openBrowser(options = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'webui-chromium-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium',
        headless: true,
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
            '--disable-component-update', '--no-first-run'],
        viewport: options.viewport || { width: 1280, height: 900 },
        httpCredentials: options.httpCredentials,
    });
    const close = async () => {
        await context.close();
        fs.rmSync(profile, { recursive: true, force: true });
    };
    return { context, close };
}

// A page that records console errors, uncaught exceptions and failed requests.
export async function watchedPage(context) {
    const page = context.pages()[0] || await context.newPage();
    page.problems = [];
    page.on('console', (msg) => { if (msg.type() === 'error') page.problems.push(`console: ${msg.text()}`); });
    page.on('pageerror', (err) => page.problems.push(`exception: ${err.message}`));
    page.on('requestfailed', (req) => page.problems.push(`request failed: ${req.url()} ${req.failure()?.errorText}`));
    return page;
}

export async function screenshot(page, name) {
    fs.mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: path.join(SHOTS, `${name}.png`), fullPage: true });
}

export const VIEWS = ['status', 'pipeline', 'personalities', 'io', 'library', 'presets', 'preview', 'overlay', 'network', 'system'];
