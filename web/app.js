// The preview page: opens a picture, has the engine dither it by every method in workers, and
// shows the results as tiles. Plain script, no modules: it works from file:// as from a server.
// bmpdither-engine.js (made by tools/build-wasm.sh) gives the workers' source and the engine.
'use strict';

(function () {
    const $ = (selector) => document.querySelector(selector);
    // The controls, their groups and their words come from the engine's option table (each
    // option's group, label and whether the page offers it: the tiles are the methods, the
    // downloads choose the file and its form).
    const capital = (text) => text.charAt(0).toUpperCase() + text.slice(1);
    const MAX_PREVIEW_PIXELS = 16 * 1024 * 1024;

    const state = {
        workers: [],
        methods: [],
        options: [],
        presets: [],
        devices: [],
        picture: null, // {name, pixels, width, height, layout} or {name, file, width, height}
        job: 0,
        chosen: null,
        tiles: new Map(), // method -> {element, canvas}
        shown: null, // the size of the last tiles: {width, height}
        leftOut: new Map(), // method -> the engine's reason, for the job shown
        workersReady: null, // a promise: every worker has loaded the engine
    };

    // ---- workers

    let nextRequest = 1;
    const pending = new Map(); // request id -> {resolve, reject, onTile}

    function startWorkers(wasm) {
        const source = URL.createObjectURL(new Blob([self.BMPDITHER_WORKER], { type: 'text/javascript' }));
        const count = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1));
        const ready = [];
        for (let i = 0; i < count; i++) {
            const worker = new Worker(source);
            worker.onmessage = ({ data }) => onWorkerMessage(data);
            worker.onerror = (e) => fail(`the engine's worker failed: ${e.message}`);
            state.workers.push(worker);
            ready.push(request(worker, { type: 'init', wasm: wasm.slice().buffer }));
        }
        return Promise.all(ready).then((answers) => answers[0]);
    }

    function request(worker, message, onTile) {
        const id = nextRequest++;
        return new Promise((resolve, reject) => {
            pending.set(id, { resolve, reject, onTile });
            const transfer = message.wasm ? [message.wasm] : [];
            worker.postMessage({ ...message, id }, transfer);
        });
    }

    function onWorkerMessage(m) {
        const p = pending.get(m.id);
        if (!p) return;
        if (m.type === 'tile') {
            p.onTile(m);
            return;
        }
        pending.delete(m.id);
        if (m.type === 'error') p.reject(Object.assign(new Error(m.reason), { code: m.code }));
        else p.resolve(m);
    }

    // ---- controls from the engine's own option table

    const CUSTOM = 'custom';

    // One control an option: a list for a choice (the filters this build has; the devices and
    // palette presets with their descriptions), a box for a flag, a slider for a share, a number or
    // text field.
    function control(o) {
        const box = document.createElement('label');
        let input;
        if (o.name === 'colors') {
            // gray levels, a preset, or the user's own colours
            input = document.createElement('select');
            input.add(new Option('gray levels', ''));
            for (const p of state.presets) input.add(new Option(`${p.name}: ${p.description}`, p.name));
            input.add(new Option('custom colours…', CUSTOM));
            const custom = document.createElement('input');
            custom.id = 'custom-colors';
            custom.placeholder = '#000000,#ffffff,#ff0000';
            custom.hidden = true;
            custom.addEventListener('change', () => render());
            input.addEventListener('change', () => (custom.hidden = input.value !== CUSTOM));
            box.append(`${o.label} `, input, custom);
        } else if (o.kind === 'choice') {
            input = document.createElement('select');
            for (const c of o.choices) {
                const device = o.name === 'device' && state.devices.find((d) => d.name === c);
                input.add(new Option(device ? `${c}: ${device.description}` : c, c, c === o.default, c === o.default));
            }
            box.append(`${o.label} `, input);
        } else if (o.kind === 'flag') {
            input = document.createElement('input');
            input.type = 'checkbox';
            input.checked = o.default;
            box.append(input, ` ${o.label}`);
        } else if (o.kind === 'number' && o.min === 0 && o.max === 1) {
            // a share, 0 to 1: a slider
            input = document.createElement('input');
            Object.assign(input, { type: 'range', min: o.min, max: o.max, step: 0.05, value: o.default });
            const shown = document.createElement('output');
            shown.textContent = o.default;
            for (const event of ['input', 'change']) input.addEventListener(event, () => (shown.textContent = input.value));
            box.append(`${o.label} `, input, shown);
        } else {
            input = document.createElement('input');
            input.type = o.kind === 'number' ? 'number' : 'text';
            // a number in the engine's range, from its default (or its least, where the default
            // 0 is the engine's own: 2 gray levels), in steps of the values it takes (quarter turns)
            if (o.kind === 'number') {
                Object.assign(input, { min: o.min, max: o.max, value: Math.max(o.default, o.min) });
                if (o.values) input.step = o.values[1] - o.values[0];
            } else input.placeholder = String(o.default ?? o.valueName);
            box.append(`${o.label} `, input);
        }
        if (o.help) box.title = o.help;
        input.dataset.option = o.name;
        input.dataset.kind = o.kind;
        if (input.type === 'checkbox') input.defaultChecked = input.checked;
        else if (input.tagName === 'INPUT') input.defaultValue = input.value; // what a form reset gives back
        input.addEventListener('change', () => render());
        return box;
    }

    // A fieldset a group, those of the pixels first, then the picture's, then the files'.
    function buildControls() {
        const sets = new Map();
        const rank = { pixels: 0, picture: 1, file: 2 };
        for (const o of state.options) {
            if (!o.control) continue;
            if (!sets.has(o.group)) {
                const set = document.createElement('fieldset');
                set.innerHTML = `<legend>${capital(o.group)}</legend>`;
                sets.set(o.group, { set, rank: rank[o.scope] });
            }
            const group = sets.get(o.group);
            group.rank = Math.min(group.rank, rank[o.scope]);
            group.set.append(control(o));
        }
        const ordered = [...sets.values()].sort((a, b) => a.rank - b.rank);
        $('#engine-options').append(...ordered.map((g) => g.set));
        syncControls();
    }

    // A palette's colours are their own: levels and invert are for gray. A slider shows its value.
    function syncControls() {
        const palette = document.querySelector('[data-option=colors]').value !== '';
        for (const name of ['levels', 'invert']) document.querySelector(`[data-option=${name}]`).disabled = palette;
        for (const range of document.querySelectorAll('input[type=range][data-option]')) range.nextSibling.textContent = range.value;
    }

    // The options the controls give, those at their defaults left to the engine.
    function chosenOptions() {
        syncControls();
        const options = {};
        for (const input of document.querySelectorAll('[data-option]')) {
            if (input.disabled) continue;
            const { option, kind } = input.dataset;
            let value = kind === 'flag' ? input.checked : kind === 'number' ? Number(input.value) : input.value;
            if (option === 'colors' && value === CUSTOM) value = $('#custom-colors').value.trim();
            if (value === '' || (kind === 'number' && input.value === input.defaultValue)) continue;
            const row = state.options.find((o) => o.name === option);
            if (value === row.default) continue;
            options[option] = value;
        }
        return options;
    }

    // ---- pictures

    const ENGINE_READS = [
        (b) => b[0] === 0x42 && b[1] === 0x4d, // BMP
        (b) => b[0] === 0x50 && b[1] >= 0x31 && b[1] <= 0x37, // PNM and PAM: P1 to P7
    ];

    async function openFile(file) {
        if (!file) return;
        const started = performance.now();
        const bytes = new Uint8Array(await file.arrayBuffer());
        let picture;
        if (ENGINE_READS.some((test) => test(bytes))) {
            // the engine's own reader: the module's rules for palettes and row order
            picture = { name: file.name, file: bytes };
        } else {
            let bitmap;
            try {
                bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
            } catch (e) {
                fail(`${file.name}: the browser cannot read this picture`);
                return;
            }
            if (bitmap.width * bitmap.height > MAX_PREVIEW_PIXELS) {
                fail(`${file.name}: ${bitmap.width}×${bitmap.height} is more than the page previews (16 megapixels)`);
                return;
            }
            const canvas = document.createElement('canvas');
            canvas.width = bitmap.width;
            canvas.height = bitmap.height;
            const ctx = canvas.getContext('2d', { willReadFrequently: true });
            ctx.drawImage(bitmap, 0, 0);
            const data = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
            picture = { name: file.name, pixels: new Uint8Array(data.buffer), width: bitmap.width, height: bitmap.height, layout: 'rgba' };
        }
        state.picture = picture;
        render(started);
    }

    function baseName(name) {
        return (name || 'picture').replace(/\.[^.]*$/, '') || 'picture';
    }

    // ---- tiles

    function tile(method) {
        let t = state.tiles.get(method.name);
        if (t) return t;
        const element = document.createElement('figure');
        element.className = 'tile';
        element.dataset.method = method.name;
        element.title = method.description;
        const view = document.createElement('div');
        view.className = 'view';
        const canvas = document.createElement('canvas');
        canvas.dataset.method = method.name;
        canvas.width = canvas.height = 0; // until there is a picture
        view.append(canvas);
        const caption = document.createElement('figcaption');
        caption.textContent = method.name;
        element.append(view, caption);
        element.addEventListener('click', () => choose(method.name));
        view.addEventListener('scroll', () => syncScroll(view));
        $('#tiles').append(element);
        t = { element, canvas, view };
        state.tiles.set(method.name, t);
        return t;
    }

    let syncing = false;
    function syncScroll(from) {
        if (syncing) return;
        syncing = true;
        for (const { view } of state.tiles.values())
            if (view !== from) {
                view.scrollLeft = from.scrollLeft;
                view.scrollTop = from.scrollTop;
            }
        syncing = false;
    }

    function choose(name) {
        state.chosen = name;
        for (const [method, t] of state.tiles) t.element.classList.toggle('chosen', method === name);
    }

    function applyZoom() {
        const zoom = Number(document.querySelector('input[name="zoom"]:checked').value);
        // 1x is one picture pixel a screen pixel, on any display
        const scale = zoom / (window.devicePixelRatio || 1);
        for (const { canvas } of state.tiles.values()) {
            canvas.style.width = `${canvas.width * scale}px`;
            canvas.style.height = `${canvas.height * scale}px`;
        }
    }

    // One method's tile: its pixels, or, where the engine refuses the method for these options
    // (the module's own rule with a palette), the tile left out and the reason kept for the note.
    function drawTile(m) {
        const t = state.tiles.get(m.method);
        t.element.classList.toggle('refused', m.reason !== undefined);
        if (m.reason !== undefined) {
            state.leftOut.set(m.method, m.reason.replace(/^bad option \((.*)\)$/, '$1'));
            t.canvas.width = t.canvas.height = 0;
            return;
        }
        if (t.canvas.width !== m.width || t.canvas.height !== m.height) {
            t.canvas.width = m.width;
            t.canvas.height = m.height;
        }
        t.canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(m.rgba.buffer), m.width, m.height), 0, 0);
        // the colours written, for the PNG download, where the tile shows the panel's
        t.written = m.written ? new ImageData(new Uint8ClampedArray(m.written.buffer), m.width, m.height) : null;
        state.shown = { width: m.width, height: m.height };
    }

    function startJob(picture) {
        state.leftOut.clear();
        // the engine refuses a BMP or PNM file beyond the preview's size by itself
        const options = { ...chosenOptions(), maxPixels: MAX_PREVIEW_PIXELS };
        document.body.dataset.options = JSON.stringify(options);
        document.body.dataset.shown = measuredShown() ? 'measured' : 'written';
        setStatus(`Dithering ${picture.name} by ${state.methods.length} methods…`);
        return { job: ++state.job, options };
    }

    function finishJob(job, picture, started) {
        if (job !== state.job) return;
        applyZoom();
        const ms = Math.round(performance.now() - started);
        const note = $('#left-out');
        note.textContent = Array.from(state.leftOut, ([method, reason]) => `${method} is left out: ${reason}.`).join(' ');
        note.hidden = state.leftOut.size === 0;
        const { width, height } = state.shown ?? { width: 0, height: 0 };
        document.body.dataset.renderMs = String(ms);
        document.body.dataset.rendered = String(job);
        document.body.dataset.picture = picture.name;
        $('#picture-info').textContent = `${picture.name}: ${width}×${height}`;
        setStatus(`${state.methods.length - state.leftOut.size} methods on ${width}×${height} in ${ms} ms.`);
    }

    // The first tiles, drawn by the page's own engine as soon as it has loaded (before any
    // worker has): a screenshot of the page shows them.
    function renderHere(engine) {
        const picture = state.picture;
        const started = performance.now();
        const { job, options } = startJob(picture);
        for (const { name } of state.methods) {
            try {
                const r = engine.ditherPixels(picture.pixels,
                    { ...options, method: name, width: picture.width, height: picture.height, layout: picture.layout });
                const measured = measuredShown() && r.measured !== undefined;
                drawTile({ method: name, rgba: engine.toRGBA(r, { measured }), written: measured ? engine.toRGBA(r) : undefined,
                    width: r.width, height: r.height });
            } catch (e) {
                drawTile({ method: name, code: e.code, reason: e.reason ?? String(e) });
            }
        }
        finishJob(job, picture, started);
    }

    // Dithers the picture by every method, shared among the workers; draws each tile as it comes.
    async function render(started = performance.now()) {
        const picture = state.picture;
        if (!picture || !state.workersReady) return;
        const { job, options } = startJob(picture);
        await state.workersReady;
        const shares = state.workers.map(() => []);
        state.methods.forEach((m, i) => shares[i % shares.length].push(m.name));
        const jobs = state.workers.map((worker, i) =>
            request(worker, { type: 'dither', picture, options, methods: shares[i], measured: measuredShown() },
                (m) => job === state.job && drawTile(m)));
        Promise.all(jobs).then(() => finishJob(job, picture, started), (e) => job === state.job &&
            fail(`${picture.name}: ${e.message}${e.code === 5 ? ' (the page previews up to 16 megapixels)' : ''}`));
    }

    // Whether the tiles show a measured palette's colours as the panel shows them.
    function measuredShown() {
        return $('#measured').checked;
    }

    function setStatus(text, bad = false) {
        const s = $('#status');
        s.textContent = text;
        s.classList.toggle('bad', bad);
    }

    function fail(text) {
        setStatus(text, true);
    }

    // ---- downloads

    function save(blob, name) {
        const a = document.createElement('a');
        a.href = URL.createObjectURL(blob);
        a.download = name;
        document.body.append(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    }

    // A file's name from what the engine wrote: netpbm's by its magic number.
    function extensionOf(format, bytes) {
        if (format === 'pbm') return { 0x34: 'pbm', 0x35: 'pgm', 0x36: 'ppm' }[bytes[1]] ?? 'pnm';
        return { bmp: 'bmp', escpos: 'bin', raw: 'raw', c: 'h' }[format];
    }

    function download(button) {
        const picture = state.picture;
        const method = state.chosen;
        if (!picture || !method) {
            fail('Open a picture and click a tile first.');
            return;
        }
        const format = button.dataset.download;
        const base = `${baseName(picture.name)}-${method}`;
        if (format === 'png') {
            const t = state.tiles.get(method);
            let canvas = t.canvas;
            if (t.written) {
                canvas = document.createElement('canvas');
                canvas.width = t.written.width;
                canvas.height = t.written.height;
                canvas.getContext('2d').putImageData(t.written, 0, 0);
            }
            canvas.toBlob((blob) => save(blob, `${base}.png`), 'image/png');
            return;
        }
        const options = { ...chosenOptions(), method, format };
        if (button.dataset.planes) options.planes = true;
        request(state.workers[0], { type: 'file', picture, options }).then((m) => {
            const name = `${base}${button.dataset.planes ? '-planes' : ''}.${extensionOf(format, m.bytes)}`;
            save(new Blob([m.bytes], { type: 'application/octet-stream' }), name);
            setStatus(`${name}: ${m.bytes.length} bytes.`);
        }, (e) => fail(`${base} as ${button.textContent}: ${e.message}`));
    }

    // ---- start

    function listen() {
        $('#file').addEventListener('change', (e) => openFile(e.target.files[0]));
        document.addEventListener('dragover', (e) => e.preventDefault());
        document.addEventListener('drop', (e) => {
            e.preventDefault();
            openFile(e.dataTransfer.files[0]);
        });
        document.addEventListener('paste', (e) => {
            const item = Array.from(e.clipboardData.items).find((i) => i.kind === 'file');
            if (item) openFile(item.getAsFile());
        });
        for (const r of document.querySelectorAll('input[name="zoom"]')) r.addEventListener('change', applyZoom);
        $('#measured').addEventListener('change', () => render());
        for (const b of document.querySelectorAll('[data-download]')) b.addEventListener('click', () => download(b));
    }

    // A picture made here for the first tiles: sky, a shaded ball, fine lines and a gray ramp.
    function samplePicture(width = 320, height = 200) {
        const px = new Uint8Array(width * height * 4);
        const [cx, cy, radius] = [0.34 * width, 0.46 * height, 0.3 * height];
        const light = [-0.5, -0.6, 0.62];
        for (let y = 0; y < height; y++)
            for (let x = 0; x < width; x++) {
                const t = y / height;
                let c = t < 0.72 ? [110 + 110 * t, 150 + 80 * t, 235 - 20 * t] : [120 - 60 * t, 150 - 50 * t, 60];
                const [dx, dy] = [(x - cx) / radius, (y - cy) / radius];
                if (dx * dx + dy * dy < 1) {
                    const n = [dx, dy, Math.sqrt(1 - dx * dx - dy * dy)];
                    const lit = 0.12 + 0.88 * Math.max(0, n[0] * light[0] + n[1] * light[1] + n[2] * light[2]);
                    c = [235 * lit, 95 * lit, 45 * lit];
                } else if (x > 0.68 * width && x < 0.94 * width && t > 0.12 && t < 0.62) {
                    c = ((x >> 1) + (y >> 2)) % 3 === 0 ? [30, 30, 30] : [245, 245, 240]; // lines a few pixels apart
                }
                if (t >= 0.9) c = [255 * x / (width - 1), 255 * x / (width - 1), 255 * x / (width - 1)];
                px.set([c[0], c[1], c[2], 255], 4 * (y * width + x));
            }
        return { name: 'sample (made in the page)', pixels: px, width, height, layout: 'rgba' };
    }

    async function start() {
        if (!self.BMPDITHER_WORKER || !self.BMPDITHER_WASM || !self.bmpditherEngine) {
            fail('The engine is not built: run sh tools/build-wasm.sh');
            return;
        }
        listen();
        const wasm = Uint8Array.from(atob(self.BMPDITHER_WASM), (c) => c.charCodeAt(0));
        state.workersReady = startWorkers(wasm);
        // the page's own engine: the tables, and the first tiles at once
        const engine = self.bmpditherEngine;
        await engine.init(wasm);
        state.methods = engine.methods();
        state.options = engine.options();
        state.presets = engine.presets();
        state.devices = engine.devices();
        $('#version').textContent = `bmpdither engine ${engine.version()}`;
        buildControls();
        for (const m of state.methods) tile(m);
        choose(state.options.find((o) => o.name === 'method').default ?? state.methods[0].name);
        if (state.picture) {
            render(); // opened while the engine loaded
        } else {
            state.picture = samplePicture();
            renderHere(engine);
            setStatus('A picture made in the page: open your own to see it through every method.');
        }
        await state.workersReady;
        if (new URLSearchParams(location.search).has('selftest')) {
            const out = $('#selftest');
            const answer = await request(state.workers[0], { type: 'selftest' });
            out.textContent = answer.lines.join('\n') + '\n';
            out.hidden = false;
            document.body.dataset.selftest = 'done';
        }
    }

    start().catch((e) => fail(`The engine did not start: ${e.message}`));
})();
