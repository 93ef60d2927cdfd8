// Headless Chromium driven through its DevTools protocol over a pipe (--remote-debugging-pipe):
// no WebSocket, no port, no browser download. The browser is the one on PATH (chromium,
// chromium-browser, google-chrome) or the one named by CHROMIUM.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

export function findChromium() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const dir of (process.env.PATH ?? '').split(delimiter))
        for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
            try {
                accessSync(join(dir, name), constants.X_OK);
                return join(dir, name);
            } catch {
                // not here
            }
        }
    return null;
}

export class Browser {
    static async launch({ width = 1280, height = 900, timeoutMs = 120000 } = {}) {
        const exe = findChromium();
        if (!exe) throw new Error('no Chromium found: install it (apt-get install chromium) or set CHROMIUM');
        const profile = mkdtempSync(join(tmpdir(), 'bmpdither-chromium-'));
        const args = ['--headless=new', '--remote-debugging-pipe', '--disable-gpu', '--no-first-run',
            '--no-default-browser-check', '--disable-extensions', '--hide-scrollbars', '--force-device-scale-factor=1',
            `--window-size=${width},${height}`, `--user-data-dir=${profile}`, 'about:blank'];
        // Chromium's sandbox cannot start as root; elsewhere it stays on.
        if (process.getuid?.() === 0) args.unshift('--no-sandbox');
        const child = spawn(exe, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
        const browser = new Browser(child, profile, timeoutMs);
        const { targetInfos } = await browser.send('Target.getTargets');
        const page = targetInfos.find((t) => t.type === 'page');
        const { sessionId } = await browser.send('Target.attachToTarget', { targetId: page.targetId, flatten: true });
        browser.session = sessionId;
        await browser.send('Page.enable', {}, sessionId);
        await browser.send('Runtime.enable', {}, sessionId);
        await browser.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false }, sessionId);
        return browser;
    }

    constructor(child, profile, timeoutMs) {
        this.child = child;
        this.profile = profile;
        this.nextId = 1;
        this.waiting = new Map();
        this.listeners = [];
        this.console = [];
        this.stderr = '';
        let buffered = '';
        child.stdio[4].on('data', (chunk) => {
            buffered += chunk.toString('utf8');
            let end;
            while ((end = buffered.indexOf('\0')) >= 0) {
                this.dispatch(JSON.parse(buffered.slice(0, end)));
                buffered = buffered.slice(end + 1);
            }
        });
        child.stderr.on('data', (d) => (this.stderr = (this.stderr + d).slice(-4000)));
        child.on('exit', (code, signal) => {
            for (const { reject } of this.waiting.values()) reject(new Error(`Chromium exited (${code ?? signal}): ${this.stderr}`));
            this.waiting.clear();
        });
        // never outlive the test
        this.deadline = setTimeout(() => {
            console.error(`browser test: over ${timeoutMs / 1000} s, stopping Chromium`);
            child.kill('SIGKILL');
        }, timeoutMs);
        this.deadline.unref();
        this.on('Runtime.consoleAPICalled', (p) => this.console.push(p.args.map((a) => a.value ?? a.description).join(' ')));
        this.on('Runtime.exceptionThrown', (p) => this.console.push(`exception: ${p.exceptionDetails.exception?.description ?? p.exceptionDetails.text}`));
    }

    dispatch(message) {
        if (message.id !== undefined) {
            const w = this.waiting.get(message.id);
            this.waiting.delete(message.id);
            if (message.error) w.reject(new Error(`${w.method}: ${message.error.message}`));
            else w.resolve(message.result);
            return;
        }
        for (const l of this.listeners) if (l.method === message.method) l.handler(message.params);
    }

    on(method, handler) {
        this.listeners.push({ method, handler });
    }

    send(method, params = {}, sessionId = undefined) {
        const id = this.nextId++;
        const message = JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) });
        return new Promise((resolve, reject) => {
            this.waiting.set(id, { resolve, reject, method });
            this.child.stdio[3].write(message + '\0');
        });
    }

    // A command in the page's session.
    page(method, params) {
        return this.send(method, params, this.session);
    }

    async navigate(url) {
        const loaded = new Promise((resolve) => this.on('Page.loadEventFired', resolve));
        await this.page('Page.navigate', { url });
        await loaded;
    }

    // The value of an expression in the page (awaited when it is a promise).
    async evaluate(expression) {
        const r = await this.page('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
        if (r.exceptionDetails) throw new Error(`in the page: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
        return r.result.value;
    }

    // Waits until the expression is true in the page.
    async waitFor(expression, what, timeoutMs = 30000) {
        const until = Date.now() + timeoutMs;
        for (;;) {
            if (await this.evaluate(`Boolean(${expression})`)) return;
            if (Date.now() > until)
                throw new Error(`waited ${timeoutMs / 1000} s for ${what}; status: ${await this.evaluate("document.querySelector('#status')?.textContent")}; console: ${this.console.join(' | ')}`);
            await new Promise((r) => setTimeout(r, 25));
        }
    }

    // Puts a file into a file input, as a user choosing it.
    async setFile(selector, path) {
        const { root } = await this.page('DOM.getDocument', {});
        const { nodeId } = await this.page('DOM.querySelector', { nodeId: root.nodeId, selector });
        await this.page('DOM.setFileInputFiles', { nodeId, files: [path] });
    }

    async screenshot() {
        const { data } = await this.page('Page.captureScreenshot', { format: 'png', captureBeyondViewport: false });
        return Buffer.from(data, 'base64');
    }

    async close() {
        clearTimeout(this.deadline);
        const exited = new Promise((resolve) => (this.child.exitCode !== null ? resolve() : this.child.on('exit', resolve)));
        this.send('Browser.close').catch(() => {});
        const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
        rmSync(this.profile, { recursive: true, force: true });
    }
}
