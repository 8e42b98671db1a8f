// The processing daemon beside the test's portad, on a simulated board of its own made as the
// run command makes it: SDI input 1 carrying a 1080i59.94 signal of colour bars over a grey
// ramp, the die at 45 C. lumod follows portad over REST with the tests' daemon key; its
// websocket port is one that the portad harness holds for the run of the test.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { watchedPage } from './harness.mjs';

const HERE = import.meta.dirname;
const LUMOD = process.env.LUMOD_BIN || 'lumod';
const KVX3SIM = process.env.KVX3SIM_BIN || 'kvx3sim';
const PYTHON = '/usr/bin/python3';

// The Velia personality on one of its engine designs: a switch to it loads that design.
export const VELIA_ENGINE = {
    enabled: true, conversion: 'HLG to SDR', mode: 'Display Light', method: 'Max(RGB)', sdrEotf: '2.4 Gamma',
    clamping: '-7 to 109 IRE', implementation: 'Engine', hdrRef: 75, sdrRef: 100, hdrPeak: 1000, gammaComp: false,
    preKnee: 90, preAmount: 0.4, postKnee: 80, postAmount: 0.3,
};

// A port held until release() (see hold_port in portad_harness.py): its holder is a small
// Python process that keeps the socket while its standard input stays open.
async function holdPort() {
    const holder = spawn(PYTHON, ['-c', 'import sys; sys.path.insert(0, sys.argv[1]); import portad_harness as h; '
        + 'print(h.hold_port(), flush=True); sys.stdin.read()', path.resolve(HERE, '../rest/test')],
    { stdio: ['pipe', 'pipe', 'inherit'] });
    const line = await new Promise((resolve, reject) => {
        readline.createInterface({ input: holder.stdout }).once('line', resolve);
        holder.once('exit', (code) => reject(new Error(`the port holder ended with ${code}`)));
    });
    return { port: Number(line), release: () => holder.stdin.end() };
}

// Environment for portad beside the board: its dynamic-LUT store and websocket link are this
// test's own. Call before starting portad.
export async function prepareBoard() {
    const ws = await holdPort();
    const dynlut = `tn_dynlut_webui_${process.pid}`;
    Object.assign(process.env, { PORTAD_DYNLUT_KEY: dynlut, PORTAD_LUMOD_WEBSOCKET_URL: `ws://127.0.0.1:${ws.port}` });
    return new Board(ws, dynlut);
}

class Board {
    constructor(ws, dynlut) {
        this.ws = ws;
        this.dynlut = dynlut;
    }

    board(...args) {
        return execFileSync(KVX3SIM, ['-d', this.sim, ...args], { encoding: 'utf8' });
    }

    // Makes the board and starts its FPGA manager under a platform root of lumod's, before
    // start(): lumod's design loads then go through it. Resolves once it answers every write.
    async startFpgaManager(portad) {
        this.makeBoard(portad);
        this.root = path.join(this.state, 'root');
        fs.mkdirSync(this.root, { recursive: true });
        this.manager = spawn(KVX3SIM, ['-d', this.sim, 'fpga', '0', this.root], { stdio: ['ignore', 'pipe', 'inherit'] });
        const lines = readline.createInterface({ input: this.manager.stdout });
        await new Promise((resolve, reject) => {
            lines.on('line', (line) => { if (/ready$/.test(line)) resolve(); });
            this.manager.once('exit', (code) => reject(new Error(`the FPGA manager ended with ${code}`)));
        });
    }

    makeBoard(portad) {
        if (this.sim) return;
        this.state = portad.dir('board');
        this.sim = path.join(this.state, 'kvx3sim');
        this.board('init', '0');
    }

    // Starts lumod beside the running portad, with `extraEnv` added to its environment.
    start(portad, extraEnv = {}) {
        this.makeBoard(portad);
        this.board('input', '0', '0', 'format=2');
        const picture = path.join(this.state, 'input-picture');
        execFileSync(PYTHON, [path.resolve(HERE, '../../../platform/kvx3sim/tools/testpicture.py'), '1920', '1080', picture]);
        this.board('picture', '0', '0', 'ycbcr422-10', '1920x1080', picture);
        this.board('temp', '0', '45');
        const dir = (name, mode) => {
            const p = path.join(this.state, name);
            fs.mkdirSync(p, { recursive: true, mode });
            return p;
        };
        const env = {
            ...process.env,
            ORVU_KVX3_SIM: this.sim,
            ORVU_DAEMON_KEY_FILE: path.join(portad.dir('mnt'), 'daemonKey'),
            LUMOD_WEBSOCKET_PORT: String(this.ws.port),
            LUMOD_DYNLUT_KEY: this.dynlut,
            QT_QPA_PLATFORM: 'offscreen',
            XDG_CACHE_HOME: dir('xdg-cache'),
            XDG_RUNTIME_DIR: dir('xdg-runtime', 0o700),
            ...(this.root ? { ORVU_PLATFORM_ROOT: this.root } : {}),
            ...extraEnv,
        };
        fs.chmodSync(env.XDG_RUNTIME_DIR, 0o700);
        this.outPath = path.join(this.state, 'lumod.out');
        const out = fs.openSync(this.outPath, 'a');
        // lumod's library folder holds portad's library as "library" below it
        this.proc = spawn(LUMOD, ['-a', '127.0.0.1', '-p', String(portad.port), '-l', dir('log'),
            '-L', portad.state, '-e', dir('extra')], { env, stdio: ['ignore', out, out] });
        this.exited = new Promise((resolve) => this.proc.once('exit', (code, signal) => resolve(code ?? signal)));
        return this;
    }

    // A watched page of the status page, once it shows that lumod has reported.
    async statusPage(context, portad, timeout) {
        const page = await watchedPage(context);
        await page.goto(`${portad.url}/index.html#/status`);
        try {
            await page.waitForFunction(() => /last reported at/.test(document.querySelector('.report-time')?.textContent || ''),
                null, { timeout });
        } catch (e) {
            throw new Error(`lumod did not report\n${this.output().slice(-4000)}`);
        }
        return page;
    }

    output() {
        try {
            return fs.readFileSync(this.outPath, 'utf8');
        } catch (e) {
            return '';
        }
    }

    // Freezes lumod (SIGSTOP) or lets it go on (SIGCONT).
    pause() { this.proc.kill('SIGSTOP'); }

    resume() { this.proc.kill('SIGCONT'); }

    // Ends lumod (going on first if frozen) and gives up the port.
    async stop() {
        if (this.proc && this.proc.exitCode === null && this.proc.signalCode === null) {
            this.proc.kill('SIGCONT');
            this.proc.kill('SIGTERM');
            const timer = setTimeout(() => this.proc.kill('SIGKILL'), 60000);
            await this.exited;
            clearTimeout(timer);
        }
        if (this.manager && this.manager.exitCode === null) {
            this.manager.kill('SIGTERM');
            await new Promise((resolve) => this.manager.once('exit', resolve));
        }
        this.ws.release();
    }
}
