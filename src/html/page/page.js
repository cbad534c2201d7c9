// The stream page's charts, drawn from the data block in SVG (the CNR heat map
// and the tracking bars on canvases inside it). Every text from the stream is
// set as text, never as markup. Each chart's figure carries data-series and
// data-points: what it drew.
(function () {
  'use strict';

  const D = JSON.parse(document.getElementById('data').textContent);
  const SVGNS = 'http://www.w3.org/2000/svg';
  const main = document.getElementById('main');
  const tip = document.getElementById('tip');
  const COLS = D.columns; // {start: Unix ms of column 0, width: ms, n}
  // The time charts show columns [from, to): a drag narrows it, a double-click widens it again.
  const view = { from: 0, to: Math.max(COLS.n, 1) };
  const timeCharts = [];

  // Chart geometry, in the SVG's own units (it scales to the page's width).
  const W = 1200;
  const LEFT = 110;
  const RIGHT = 130;
  const PW = W - LEFT - RIGHT;

  function h(tag, attrs, parent, text) {
    const e = document.createElement(tag);
    for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = String(text);
    if (parent) parent.appendChild(e);
    return e;
  }
  function s(tag, attrs, parent, text) {
    const e = document.createElementNS(SVGNS, tag);
    for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = String(text);
    if (parent) parent.appendChild(e);
    return e;
  }
  function pad(n, w) { return String(n).padStart(w || 2, '0'); }
  function dateText(ms) {
    const d = new Date(ms);
    return d.getUTCFullYear() + '-' + pad(d.getUTCMonth() + 1) + '-' + pad(d.getUTCDate());
  }
  function clockText(ms) {
    const d = new Date(ms);
    return pad(d.getUTCHours()) + ':' + pad(d.getUTCMinutes()) + ':' + pad(d.getUTCSeconds());
  }
  function timeText(ms) { return dateText(ms) + ' ' + clockText(ms); }
  function spanText(sec) {
    if (sec < 120) return (Math.round(sec * 10) / 10) + ' s';
    if (sec < 7200) return (Math.round(sec / 6) / 10) + ' min';
    return (Math.round(sec / 360) / 10) + ' h';
  }
  function bytesText(b) {
    if (b < 10000) return b + ' B';
    if (b < 1e7) return (b / 1e3).toFixed(1) + ' kB';
    return (b / 1e6).toFixed(1) + ' MB';
  }
  function colMs(c) { return COLS.start + c * COLS.width; }
  function xOf(c) { return LEFT + (c - view.from) / (view.to - view.from) * PW; }
  function colOfX(x) { return view.from + (x - LEFT) / PW * (view.to - view.from); }

  // A figure: title, the chart's own content, and a caption on how to read it.
  function figure(title, caption) {
    const f = h('figure', {}, main);
    h('h2', {}, f, title);
    const body = h('div', {}, f);
    h('figcaption', {}, f, caption);
    return { fig: f, body: body };
  }
  // A part that cannot be drawn yet: its title and what it needs.
  function note(title, why) {
    const f = h('figure', { class: 'note', 'data-left-out': why }, main);
    h('h2', {}, f, title);
    h('p', {}, f, 'Left out: ' + why + '.');
  }
  function counts(fig, series, points) {
    fig.setAttribute('data-series', series);
    fig.setAttribute('data-points', points);
  }

  // Ticks of the time axis at a round step, about eight across the view.
  const STEPS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800,
    21600, 43200, 86400, 172800, 604800];
  function timeAxis(svg, top, bottom) {
    timeTicks(svg, colMs(view.from), colMs(view.to), top, bottom,
      'time (UTC, from ' + timeText(colMs(view.from)) + '; one column ' +
      spanText(COLS.width / 1000) + ')');
  }
  function timeTicks(svg, t0, t1, top, bottom, title) {
    const want = (t1 - t0) / 1000 / 8;
    const step = (STEPS.find(v => v >= want) || STEPS[STEPS.length - 1]) * 1000;
    const g = s('g', { class: 'axis' }, svg);
    for (let t = Math.ceil(t0 / step) * step; t <= t1; t += step) {
      const x = LEFT + (t - t0) / (t1 - t0) * PW;
      s('line', { x1: x, x2: x, y1: top, y2: bottom }, g);
      s('text', { x: x, y: bottom + 13, 'text-anchor': 'middle' }, g, clockText(t));
    }
    s('text', { x: LEFT + PW / 2, y: bottom + 28, 'text-anchor': 'middle', class: 'title' }, g,
      title);
  }

  // The time columns as a chart's horizontal axis: where x lies, what the
  // tooltip calls it, a drag's zoom and a double-click's.
  const columnAxis = {
    at: x => colOfX(x),
    key: p => Math.floor(p),
    label: c => timeText(colMs(c)),
    zoom: (a, b) => {
      if (b - a >= 2) zoom(Math.max(0, Math.floor(a)), Math.min(COLS.n, Math.ceil(b)));
    },
    reset: () => zoom(0, Math.max(COLS.n, 1)),
  };
  // Zoom by dragging across a chart, a tooltip from the chart's own lookup,
  // which gets the axis's key under the pointer (a column unless `axis` says).
  function interact(svg, top, bottom, lookup, axis) {
    const ax = axis || columnAxis;
    let dragFrom = null;
    let sel = null;
    function svgX(ev) {
      const r = svg.getBoundingClientRect();
      return (ev.clientX - r.left) / r.width * W;
    }
    function svgY(ev) {
      const r = svg.getBoundingClientRect();
      return (ev.clientY - r.top) / r.width * W;
    }
    svg.addEventListener('mousedown', ev => {
      const x = svgX(ev);
      if (x < LEFT || x > LEFT + PW) return;
      dragFrom = x;
      sel = s('rect', { class: 'sel', x: x, y: top, width: 0, height: bottom - top }, svg);
      ev.preventDefault();
    });
    svg.addEventListener('mousemove', ev => {
      const x = Math.min(Math.max(svgX(ev), LEFT), LEFT + PW);
      if (dragFrom !== null) {
        sel.setAttribute('x', Math.min(x, dragFrom));
        sel.setAttribute('width', Math.abs(x - dragFrom));
      }
      const c = ax.key(ax.at(x));
      const text = lookup ? lookup(c, svgY(ev)) : null;
      if (text) {
        tip.textContent = ax.label(c) + '\n' + text;
        tip.hidden = false;
        tip.style.left = (ev.clientX + 12) + 'px';
        tip.style.top = (ev.clientY + 12) + 'px';
      } else {
        tip.hidden = true;
      }
    });
    svg.addEventListener('mouseleave', () => { tip.hidden = true; });
    window.addEventListener('mouseup', ev => {
      if (dragFrom === null) return;
      const a = ax.at(Math.min(dragFrom, svgX(ev)));
      const b = ax.at(Math.max(dragFrom, svgX(ev)));
      dragFrom = null;
      sel.remove();
      ax.zoom(a, b);
    });
    svg.addEventListener('dblclick', () => ax.reset());
  }
  function zoom(from, to) {
    view.from = from;
    view.to = to;
    for (const c of timeCharts) c();
  }
  // A chart over time: `draw(svg)` fills a fresh SVG at each zoom.
  function timeChart(body, height, draw) {
    function redraw() {
      body.textContent = '';
      const svg = s('svg', { viewBox: '0 0 ' + W + ' ' + height, role: 'img' }, body);
      draw(svg);
    }
    timeCharts.push(redraw);
    redraw();
  }
  // A path's rectangle over columns a..b (a bar of at least a hair's width).
  function r1(v) { return Math.round(v * 10) / 10; }
  function bar(a, b, y, height) {
    const x = r1(xOf(a));
    return 'M' + x + ',' + y + 'h' + r1(Math.max(xOf(b + 1) - x, 0.8)) + 'v' + height + 'H' + x +
      'Z';
  }
  // Runs [a, b] of the visible columns where `has(c)` holds.
  function runs(has) {
    const out = [];
    for (let c = view.from; c < view.to; c++) {
      if (!has(c)) continue;
      let e = c;
      while (e + 1 < view.to && has(e + 1)) e++;
      out.push([c, e]);
      c = e;
    }
    return out;
  }

  // 1. The stream at a glance.
  function overview() {
    const o = D.overview;
    const f = figure('The stream at a glance',
      'What was read and what it carried; message numbers with their usual interval in ' +
      'seconds, as the summary gives them.' + (o.live ? ' A live input: the page is rewritten ' +
      'while it runs.' : ''));
    const t = h('table', {}, f.body);
    function row(k, v, cls) {
      const r = h('tr', {}, t);
      h('th', {}, r, k);
      h('td', { class: 'text' + (cls ? ' ' + cls : '') }, r, v);
    }
    row('input', o.input);
    if (o.firstMs !== undefined) {
      row('span', timeText(o.firstMs) + ' to ' + timeText(o.lastMs) + ' UTC (' +
        spanText((o.lastMs - o.firstMs) / 1000) + ')');
    }
    row('bytes', o.bytes + ' (' + bytesText(o.bytes) + ')');
    row('frames', o.frames);
    row('CRC failures', o.crcFailures);
    row('skipped bytes', o.skippedBytes + (o.truncatedBytes ? ', incomplete frame at the end: ' +
      o.truncatedBytes + ' bytes' : ''));
    row('formats:', o.formats || '-');
    row('systems:', o.systems || '-');
    row('page written', timeText(o.written) + ' UTC');
    const names = { position: 'position', antennaHeight: 'antenna height' };
    for (const st of o.stations) {
      const parts = [];
      for (const k in st) {
        if (k === 'id' || k === 'lat' || k === 'lon' || k === 'height') continue;
        parts.push((names[k] || k) + ': ' + st[k]);
      }
      if (st.lat !== undefined) {
        parts.push('latitude ' + st.lat.toFixed(7) + '°, longitude ' + st.lon.toFixed(7) +
          '°, height ' + st.height.toFixed(3) + ' m');
      }
      row('station ' + st.id, parts.join('\n'));
    }
    for (const t of o.texts) row('text (1029), station ' + t.station, t.text);
    // -check's verdicts, as standard error gives them.
    const checks = D.extras.checks;
    checks.forEach((c, i) => row(i ? '' : '-check', c.text, c.failed ? 'failed' : c.measured ? 'passed' : ''));
    counts(f.fig, o.stations.length, o.frames);
    f.fig.setAttribute('data-checks', checks.length);
    f.fig.setAttribute('data-checks-failed', checks.filter(c => c.failed).length);
  }

  // 2. One row per message number over time.
  function timeline() {
    const M = D.messages;
    if (!M.length || !COLS.n) {
      note('Message timeline', 'needs messages with a time');
      return;
    }
    const f = figure('Message timeline',
      'One row per message number: a mark where messages came in a time column, red where ' +
      'a step between two was longer than 1.5 times the usual interval. Right: the interval ' +
      '1013 declared and the median measured, in seconds.');
    const RH = 16;
    const top = 10;
    const bottom = top + M.length * RH;
    let total = 0;
    let gaps = 0;
    for (const m of M) {
      for (const n of m.counts) total += n;
      gaps += m.gaps.length;
    }
    counts(f.fig, M.length, total);
    f.fig.setAttribute('data-gaps', gaps);
    timeChart(f.body, bottom + 36, svg => {
      timeAxis(svg, top, bottom);
      s('text', { x: W - RIGHT + 8, y: top - 1, class: 'title' }, svg, 'declared / measured');
      M.forEach((m, i) => {
        const y = top + i * RH;
        s('text', { x: LEFT - 8, y: y + RH - 4, 'text-anchor': 'end' }, svg, m.msg);
        let ticks = '';
        for (const [a, b] of runs(c => m.counts[c] > 0)) ticks += bar(a, b, y + 3, RH - 6);
        if (ticks) s('path', { d: ticks, fill: '#1f77b4' }, svg);
        for (const [start, len] of m.gaps) {
          const a = (start - COLS.start) / COLS.width;
          const b = (start + len - COLS.start) / COLS.width;
          if (b < view.from || a > view.to) continue;
          const xa = xOf(Math.max(a, view.from));
          const xb = xOf(Math.min(b, view.to));
          s('rect', { class: 'gap', x: xa, y: y + RH / 2 - 1.5, width: Math.max(xb - xa, 1),
            height: 3 }, svg);
        }
        const d = m.declared === null ? '-' : m.declared;
        const me = m.measured === null ? '-' : m.measured;
        s('text', { x: W - RIGHT + 8, y: y + RH - 4 }, svg, d + ' / ' + me + ' s');
      });
      s('rect', { class: 'frame', x: LEFT, y: top, width: PW, height: bottom - top }, svg);
      interact(svg, top, bottom, (c, y) => {
        const m = M[Math.floor((y - top) / RH)];
        if (!m || c < 0 || c >= COLS.n) return null;
        return 'message ' + m.msg + ': ' + m.counts[c] + ' in the column';
      });
    });
  }

  // Signals grouped by system, in the order the data gives (system, satellite, signal).
  const SIGS = D.signals;
  // CNR comes as one character per column (see the writer): back to dB-Hz, 0 for none.
  const DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  const DIGIT_VALUE = new Uint8Array(128);
  for (let v = 1; v < 64; v++) DIGIT_VALUE[DIGITS.charCodeAt(v)] = v;
  for (const r of SIGS) {
    const text = r.cnr;
    r.cnr = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) r.cnr[i] = DIGIT_VALUE[text.charCodeAt(i) & 127];
  }
  function sysGroups(rows) {
    const out = [];
    for (const r of rows) {
      if (!out.length || out[out.length - 1].sys !== r.sys) out.push({ sys: r.sys, rows: [] });
      out[out.length - 1].rows.push(r);
    }
    return out;
  }
  // Rows with a y each, a gap between systems.
  function layoutRows(rows, rh, top) {
    const placed = [];
    let y = top;
    for (const g of sysGroups(rows)) {
      placed.push({ head: g.sys, y: y });
      y += rh + 2;
      for (const r of g.rows) {
        placed.push({ row: r, y: y });
        y += rh;
      }
      y += 4;
    }
    return { placed: placed, bottom: y };
  }
  function rowAt(placed, rh, y) {
    for (const p of placed) if (p.row && y >= p.y && y < p.y + rh) return p.row;
    return null;
  }

  // A canvas over a time chart's plot area, drawn in the SVG's own units: it
  // scales and prints with the chart.
  function chartCanvas(svg, top, bottom) {
    const k = Math.min(Math.max(window.devicePixelRatio || 1, 1), 2);
    const fo = s('foreignObject', { x: LEFT, y: top, width: PW, height: bottom - top }, svg);
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(PW * k);
    canvas.height = Math.round((bottom - top) * k);
    canvas.style.cssText = 'display:block;width:100%;height:100%';
    fo.appendChild(canvas);
    const ctx = canvas.getContext('2d');
    ctx.scale(k, k);
    ctx.translate(-LEFT, -top);
    return ctx;
  }

  // 3. Tracking per satellite and signal, then satellites per system and epoch.
  function tracking() {
    if (!SIGS.length || !COLS.n) {
      note('Satellite tracking', 'needs observations (MSM or legacy observables)');
      return;
    }
    const f = figure('Satellite tracking',
      'One row per satellite and signal (RINEX code), grouped by system: a bar where it was ' +
      'observed. Marks: red where the lock time went down (a slip), orange where the ' +
      'half-cycle ambiguity was flagged, grey where a range or phase was marked invalid.');
    const RH = 9;
    const top = 10;
    const L = layoutRows(SIGS, RH, top);
    let nruns = 0;
    let nmarks = 0;
    for (const r of SIGS) {
      nruns += r.runs.length;
      nmarks += r.marks.length;
    }
    counts(f.fig, SIGS.length, nruns);
    f.fig.setAttribute('data-marks', nmarks);
    timeChart(f.body, L.bottom + 36, svg => {
      timeAxis(svg, top, L.bottom);
      // Bars and marks go onto a canvas inside the chart: thousands of them cost
      // the browser far less as pixels than as SVG shapes.
      const ctx = chartCanvas(svg, top, L.bottom);
      ctx.fillStyle = '#2ca02c';
      const marks = [[], [], []];  // slip, half, invalid: [x, y, w] each
      for (const p of L.placed) {
        if (p.head) {
          s('text', { x: 4, y: p.y + RH, class: 'sysname' }, svg, p.head);
          continue;
        }
        const r = p.row;
        s('text', { x: LEFT - 8, y: p.y + RH - 1, 'text-anchor': 'end', 'font-size': 9 }, svg,
          r.sat + ' ' + r.sig);
        for (const [a0, b0] of r.runs) {
          const a = Math.max(a0, view.from);
          const b = Math.min(b0, view.to - 1);
          if (a > b) continue;
          const x = xOf(a);
          ctx.fillRect(x, p.y + 1, Math.max(xOf(b + 1) - x, 0.8), RH - 2);
        }
        // Marks of one kind in neighbouring columns merge into one bar.
        const first = [-1, -1, -1];
        const last = [-1, -1, -1];
        const close = k => {
          const x = xOf(first[k]);
          marks[k].push(x, p.y, Math.max(xOf(last[k] + 1) - x, 1.5));
        };
        for (const [c, bits] of r.marks) {
          if (c < view.from || c >= view.to) continue;
          const k = bits & 1 ? 0 : bits & 2 ? 1 : 2;
          if (first[k] >= 0 && last[k] === c - 1) {
            last[k] = c;
          } else {
            if (first[k] >= 0) close(k);
            first[k] = last[k] = c;
          }
        }
        for (let k = 0; k < 3; k++) if (first[k] >= 0) close(k);
      }
      // Slips drawn last, on top.
      for (const [color, k] of [['#555', 2], ['#ff7f0e', 1], ['#d62728', 0]]) {
        ctx.fillStyle = color;
        const m = marks[k];
        for (let i = 0; i < m.length; i += 3) ctx.fillRect(m[i], m[i + 1], m[i + 2], RH);
      }
      s('text', { x: W - RIGHT + 8, y: top - 1, class: 'title' }, svg, 'slips / half / invalid');
      for (const p of L.placed) {
        if (!p.row) continue;
        s('text', { x: W - RIGHT + 8, y: p.y + RH - 1, 'font-size': 9 }, svg,
          p.row.slips + ' / ' + p.row.halfCycles + ' / ' + p.row.invalid);
      }
      interact(svg, top, L.bottom, (c, y) => {
        const r = rowAt(L.placed, RH, y);
        if (!r || c < 0 || c >= COLS.n) return null;
        const tracked = r.runs.some(([a, b]) => c >= a && c <= b);
        const mark = r.marks.find(m => m[0] === c);
        const what = mark ? [mark[1] & 1 ? 'slip' : '', mark[1] & 2 ? 'half-cycle' : '',
          mark[1] & 4 ? 'invalid value' : ''].filter(Boolean).join(', ') : '';
        return r.sat + ' ' + r.sig + ': ' + (tracked ? 'tracked' : 'not tracked') +
          (what ? ' (' + what + ')' : '');
      });
    });
  }

  const PALETTE = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b', '#e377c2',
    '#17becf', '#bcbd22', '#7f7f7f'];
  function legend(parent, names) {
    const l = h('div', { class: 'legend' }, parent);
    names.forEach((n, i) => {
      const sp = h('span', {}, l);
      h('i', { style: 'background:' + PALETTE[i % PALETTE.length] }, sp);
      sp.appendChild(document.createTextNode(n));
    });
  }

  function satsPerEpoch() {
    const S = D.systems;
    if (!S.length || !COLS.n) return;
    const f = figure('Satellites per system and epoch',
      'Satellites in each epoch of each system: the line is the most in a time column, the ' +
      'band below it reaches down to the fewest.');
    let maxSats = 1;
    let points = 0;
    for (const sy of S) {
      for (const v of sy.max) if (v !== null) { maxSats = Math.max(maxSats, v); points++; }
    }
    counts(f.fig, S.length, points);
    legend(f.body, S.map(sy => sy.name));
    const chart = h('div', {}, f.body);
    const top = 10;
    const bottom = 190;
    const yOf = v => bottom - v / maxSats * (bottom - top);
    timeChart(chart, bottom + 36, svg => {
      timeAxis(svg, top, bottom);
      const g = s('g', { class: 'grid' }, svg);
      const step = maxSats > 20 ? 5 : maxSats > 8 ? 2 : 1;
      for (let v = 0; v <= maxSats; v += step) {
        s('line', { x1: LEFT, x2: LEFT + PW, y1: yOf(v), y2: yOf(v) }, g);
        s('text', { x: LEFT - 6, y: yOf(v) + 4, 'text-anchor': 'end' }, svg, v);
      }
      s('text', { x: 14, y: (top + bottom) / 2, class: 'title',
        transform: 'rotate(-90 14 ' + (top + bottom) / 2 + ')', 'text-anchor': 'middle' }, svg,
        'satellites');
      S.forEach((sy, i) => {
        const color = PALETTE[i % PALETTE.length];
        for (const [a, b] of runs(c => sy.max[c] !== null && sy.max[c] !== undefined)) {
          let line = '';
          let band = '';
          for (let c = a; c <= b; c++) {
            line += (c === a ? 'M' : 'L') + xOf(c + 0.5).toFixed(1) + ',' + yOf(sy.max[c]).toFixed(1);
          }
          for (let c = b; c >= a; c--) band += 'L' + xOf(c + 0.5).toFixed(1) + ',' + yOf(sy.min[c]).toFixed(1);
          s('path', { d: line + band + 'Z', fill: color, 'fill-opacity': 0.15, stroke: 'none' }, svg);
          s('path', { d: a === b ? line + 'h1' : line, fill: 'none', stroke: color,
            'stroke-width': 1.5 }, svg);
        }
      });
      s('rect', { class: 'frame', x: LEFT, y: top, width: PW, height: bottom - top }, svg);
      interact(svg, top, bottom, c => {
        if (c < 0 || c >= COLS.n) return null;
        return S.map(sy => sy.name + ': ' + (sy.max[c] === null ? '-' : sy.min[c] === sy.max[c]
          ? sy.max[c] : sy.min[c] + '..' + sy.max[c])).join('\n');
      });
    });
  }

  // CNR colours from dark blue (weak) through green to yellow (strong).
  const CNR_LO = 20;
  const CNR_HI = 55;
  const CNR_STOPS = [[48, 18, 120], [33, 110, 160], [40, 170, 110], [150, 210, 40], [250, 230, 30]];
  function cnrColorOf(v) {
    const t = Math.min(Math.max((v - CNR_LO) / (CNR_HI - CNR_LO), 0), 1);
    const p = t * (CNR_STOPS.length - 1);
    const i = Math.min(Math.floor(p), CNR_STOPS.length - 2);
    const u = p - i;
    return CNR_STOPS[i].map((a, k) => Math.round(a + (CNR_STOPS[i + 1][k] - a) * u));
  }
  // Whole dB-Hz as the data gives them: one colour each, worked out once.
  const CNR_COLORS = [];
  for (let v = 0; v < 128; v++) CNR_COLORS.push(cnrColorOf(v));
  function cnrColor(v) { return CNR_COLORS[Math.min(Math.max(Math.round(v), 0), 127)]; }

  // 4. CNR per satellite and signal over time.
  function cnrMap() {
    const rows = SIGS.filter(r => r.cnr.length);
    if (!rows.length || !COLS.n) {
      note('CNR per satellite and signal', 'needs MSM4 to MSM7 or legacy observables with CNR');
      return;
    }
    const f = figure('CNR per satellite and signal',
      'Mean carrier-to-noise density ratio (dB-Hz) of each satellite signal in each time ' +
      'column, coloured from ' + CNR_LO + ' dB-Hz or less (dark blue) to ' + CNR_HI +
      ' or more (yellow); white: not observed.');
    let points = 0;
    for (const r of rows) for (const v of r.cnr) if (v > 0) points++;
    counts(f.fig, rows.length, points);
    cnrLegend(f.body);
    const chart = h('div', {}, f.body);
    const RH = 6;
    const top = 10;
    const bottom = top + rows.length * RH;
    timeChart(chart, bottom + 36, svg => {
      timeAxis(svg, top, bottom);
      const n = view.to - view.from;
      // A pixel per column and row, stretched over the plot as it is (no image
      // made of it: encoding one costs more than drawing it).
      const fo = s('foreignObject', { x: LEFT, y: top, width: PW, height: bottom - top }, svg);
      const canvas = document.createElement('canvas');
      canvas.width = n;
      canvas.height = rows.length;
      canvas.style.cssText = 'display:block;width:100%;height:100%;image-rendering:pixelated';
      fo.appendChild(canvas);
      const ctx = canvas.getContext('2d');
      const img = ctx.createImageData(n, rows.length);
      rows.forEach((r, i) => {
        for (let c = view.from; c < view.to; c++) {
          const v = r.cnr[c];
          if (!v) continue;
          const [cr, cg, cb] = cnrColor(v);
          const o = (i * n + c - view.from) * 4;
          img.data[o] = cr;
          img.data[o + 1] = cg;
          img.data[o + 2] = cb;
          img.data[o + 3] = 255;
        }
      });
      ctx.putImageData(img, 0, 0);
      // The systems' names and a line where each begins; satellite labels while they fit.
      rows.forEach((r, i) => {
        const y = top + i * RH;
        if (i === 0 || rows[i - 1].sys !== r.sys) {
          s('line', { x1: 0, x2: LEFT + PW, y1: y, y2: y, stroke: '#999' }, svg);
          s('text', { x: 4, y: y + 10, class: 'sysname' }, svg, r.sys);
        }
        if (i === 0 || rows[i - 1].sat !== r.sat) {
          s('text', { x: LEFT - 6, y: y + RH, 'text-anchor': 'end', 'font-size': 7 }, svg, r.sat);
        }
      });
      s('rect', { class: 'frame', x: LEFT, y: top, width: PW, height: bottom - top }, svg);
      interact(svg, top, bottom, (c, y) => {
        const r = rows[Math.floor((y - top) / RH)];
        if (!r || c < 0 || c >= COLS.n) return null;
        return r.sat + ' ' + r.sig + ': ' + (r.cnr[c] ? r.cnr[c] + ' dB-Hz' : 'no CNR');
      });
    });
  }

  // A tick's number without the float's noise (0.30000000000000004).
  function tickText(v) { return String(Math.round(v * 1e6) / 1e6); }
  // A plain x-y chart (not over time) with axes and titles.
  function xyChart(body, opts, draw) {
    const top = 10;
    const bottom = opts.height || 260;
    const svg = s('svg', { viewBox: '0 0 ' + W + ' ' + (bottom + 40), role: 'img' }, body);
    const xOfV = v => LEFT + (v - opts.x0) / (opts.x1 - opts.x0) * PW;
    const yOfV = v => bottom - (v - opts.y0) / (opts.y1 - opts.y0) * (bottom - top);
    const g = s('g', { class: 'axis' }, svg);
    for (let v = opts.x0; v <= opts.x1 + 1e-9; v += opts.xStep) {
      s('line', { x1: xOfV(v), x2: xOfV(v), y1: top, y2: bottom }, g);
      s('text', { x: xOfV(v), y: bottom + 13, 'text-anchor': 'middle' }, g, tickText(v));
    }
    for (let v = opts.y0; v <= opts.y1 + 1e-9; v += opts.yStep) {
      s('line', { x1: LEFT, x2: LEFT + PW, y1: yOfV(v), y2: yOfV(v) }, g);
      if (opts.yLabels !== false) {
        s('text', { x: LEFT - 6, y: yOfV(v) + 4, 'text-anchor': 'end' }, g, tickText(v));
      }
    }
    s('text', { x: LEFT + PW / 2, y: bottom + 30, 'text-anchor': 'middle', class: 'title' }, svg,
      opts.xTitle);
    s('text', { x: 14, y: (top + bottom) / 2, class: 'title', 'text-anchor': 'middle',
      transform: 'rotate(-90 14 ' + (top + bottom) / 2 + ')' }, svg, opts.yTitle);
    s('rect', { class: 'frame', x: LEFT, y: top, width: PW, height: bottom - top }, svg);
    draw(svg, xOfV, yOfV);
  }

  const SKY = D.extras.sky;
  function skyOf(sat) { return SKY.find(t => t.sat === sat); }

  function cnrElevation() {
    if (!SKY.length) return;
    const bySig = new Map();
    for (const r of SIGS) {
      const t = skyOf(r.sat);
      if (!t || !r.cnr.length) continue;
      const key = r.sys + ' ' + r.sig;
      if (!bySig.has(key)) bySig.set(key, new Map());
      const bins = bySig.get(key);
      for (const [c, el] of t.track) {
        const v = r.cnr[c];
        if (!v || el < 0) continue;
        const b = Math.round(el);
        const acc = bins.get(b) || [0, 0];
        acc[0] += v;
        acc[1]++;
        bins.set(b, acc);
      }
    }
    const keys = [...bySig.keys()].filter(k => bySig.get(k).size);
    if (!keys.length) return;
    const f = figure('CNR against elevation',
      'Mean CNR of each signal per degree of elevation, over all satellites of its system: ' +
      'a healthy antenna shows CNR rising with elevation.');
    let points = 0;
    legend(f.body, keys);
    xyChart(f.body, { x0: 0, x1: 90, xStep: 10, y0: 10, y1: 60, yStep: 10,
      xTitle: 'elevation (degrees)', yTitle: 'CNR (dB-Hz)' }, (svg, xv, yv) => {
      keys.forEach((k, i) => {
        const g = s('g', { fill: PALETTE[i % PALETTE.length] }, svg);
        for (const [el, [sum, n]] of bySig.get(k)) {
          s('circle', { cx: xv(el), cy: yv(Math.min(Math.max(sum / n, 10), 60)), r: 2.5 }, g);
          points++;
        }
      });
    });
    counts(f.fig, keys.length, points);
  }

  // The CNR colour scale, with more keys after it.
  function cnrLegend(parent, more) {
    const sc = h('div', { class: 'legend' }, parent);
    for (let v = CNR_LO; v <= CNR_HI; v += 5) {
      const sp = h('span', {}, sc);
      h('i', { style: 'background:rgb(' + cnrColor(v).join(',') + ')' }, sp);
      sp.appendChild(document.createTextNode(v + ' dB-Hz'));
    }
    for (const [style, text] of more || []) {
      const sp = h('span', {}, sc);
      h('i', { style: style }, sp);
      sp.appendChild(document.createTextNode(text));
    }
  }

  // 5. Where the satellites were in the sky.
  function skyPlot() {
    if (!SKY.length) {
      note('Sky plot', D.extras.skyNote);
      return;
    }
    const f = figure('Sky plot',
      'Each satellite\'s track as seen from the station: north up, east right, the horizon ' +
      'on the outer circle, rings at 30 and 60 degrees of elevation; the label sits at its ' +
      'last position. Coloured by the CNR of its first signal observed then (in RINEX code ' +
      'order, usually L1), grey where none was; a cross where a signal slipped.');
    cnrLegend(f.body, [['background:#bbb', 'no CNR'],
      ['background:none;border:2px solid #d62728;width:6px;height:6px', 'slip']]);
    // A satellite's rows with CNR, in the data's order (by signal code).
    const cnrRows = new Map();
    for (const r of SIGS) {
      if (!r.cnr.length) continue;
      if (!cnrRows.has(r.sat)) cnrRows.set(r.sat, []);
      cnrRows.get(r.sat).push(r);
    }
    function cnrAt(rows, c) {
      for (const r of rows || []) if (r.cnr[c]) return r.cnr[c];
      return 0;
    }
    const R = 200;
    const cx = W / 2;
    const cy = R + 20;
    const svg = s('svg', { viewBox: '0 0 ' + W + ' ' + (2 * R + 40), role: 'img' }, f.body);
    const g = s('g', { class: 'axis' }, svg);
    for (const el of [0, 30, 60]) {
      s('circle', { cx: cx, cy: cy, r: R * (90 - el) / 90, fill: 'none', stroke: '#ccc' }, g);
      s('text', { x: cx + 3, y: cy - R * (90 - el) / 90 + 12 }, g, el + '°');
    }
    s('text', { x: cx, y: cy - R - 4, 'text-anchor': 'middle' }, g, 'N');
    s('text', { x: cx + R + 6, y: cy + 4 }, g, 'E');
    const place = (el, az) => {
      const r = R * (90 - el) / 90;
      const a = az * Math.PI / 180;
      return [(cx + r * Math.sin(a)).toFixed(1), (cy - r * Math.cos(a)).toFixed(1)];
    };
    // One path per whole dB-Hz (0: no CNR), however many satellites.
    const byCnr = new Map();
    const labels = [];
    let points = 0;
    let colored = 0;
    let slips = '';
    let nslips = 0;
    for (const t of SKY) {
      const rows = cnrRows.get(t.sat);
      // A step much longer than the track's shortest breaks the line (set and risen again).
      let step = Infinity;
      for (let i = 1; i < t.track.length; i++) step = Math.min(step, t.track[i][0] - t.track[i - 1][0]);
      let prev = null;
      for (const [c, el, az] of t.track) {
        if (el < 0) {
          prev = null;
          continue;
        }
        const p = place(el, az);
        const v = Math.min(cnrAt(rows, c), 127);
        if (v) colored++;
        const joined = prev && c - prev.c <= 4 * step;
        const d = (joined ? 'M' + prev.p[0] + ',' + prev.p[1] + 'L' : 'M') + p[0] + ',' + p[1] +
          (joined ? '' : 'h0.5');
        byCnr.set(v, (byCnr.get(v) || '') + d);
        prev = { c: c, p: p };
        points++;
      }
      if (prev) labels.push([t.sat, prev.p]);
      for (const [, el, az] of t.slips) {
        if (el < 0) continue;
        const [x, y] = place(el, az);
        slips += 'M' + (x - 3) + ',' + (y - 3) + 'l6,6m0,-6l-6,6';
        nslips++;
      }
    }
    for (const [v, d] of byCnr) {
      s('path', { d: d, fill: 'none', 'stroke-width': 3, 'stroke-linecap': 'round',
        stroke: v ? 'rgb(' + cnrColor(v).join(',') + ')' : '#bbb' }, svg);
    }
    if (slips) s('path', { class: 'slipmark', d: slips }, svg);
    for (const [sat, [x, y]] of labels) {
      s('text', { x: Number(x) + 3, y: Number(y) - 3, 'font-size': 10 }, svg, sat);
    }
    counts(f.fig, SKY.length, points);
    f.fig.setAttribute('data-cnr-points', colored);
    f.fig.setAttribute('data-slips', nslips);
  }

  // 6. Signal quality: multipath and completeness.
  function quality() {
    const MP = D.extras.multipath;
    const CP = D.extras.completeness;
    if (!MP.length && !CP.length) {
      note('Multipath and completeness', D.extras.qualityNote);
      return;
    }
    if (MP.length) {
      const f = figure('Code multipath (RMS)',
        'RMS of the code multipath of each satellite signal over the whole input, metres: ' +
        'longer bars are noisier signals.');
      const maxV = Math.max(0.5, ...MP.map(m => m.rms));
      const step = maxV > 2 ? 1 : maxV > 1 ? 0.5 : 0.1;
      xyChart(f.body, { x0: 0, x1: MP.length, xStep: MP.length, y0: 0,
        y1: Math.ceil(maxV / step) * step, yStep: step, xTitle: 'satellite and signal',
        yTitle: 'RMS (m)' }, (svg, xv, yv) => {
        MP.forEach((m, i) => {
          s('rect', { x: xv(i) + 1, y: yv(m.rms), width: Math.max(xv(1) - xv(0) - 2, 1),
            height: yv(0) - yv(m.rms), fill: '#1f77b4' }, svg);
          if (MP.length <= 120) {
            s('text', { x: xv(i + 0.5), y: yv(0) + 24, 'font-size': 8, 'text-anchor': 'middle',
              transform: 'rotate(-90 ' + xv(i + 0.5) + ' ' + (yv(0) + 24) + ')' }, svg,
              m.sat + ' ' + m.sig);
          }
        });
      });
      counts(f.fig, 1, MP.length);
    }
    if (CP.length) {
      const f = figure('Completeness',
        'Share of the observations expected above the elevation mask that came, percent: ' +
        'each system (bold) over all its signals, then each of its signals (RINEX code).');
      const RH = 18;
      xyChart(f.body, { x0: 0, x1: 100, xStep: 10, y0: 0, y1: CP.length, yStep: CP.length,
        xTitle: 'completeness (%)', yTitle: 'system and signal', height: 20 + CP.length * RH,
        yLabels: false },
      (svg, xv, yv) => {
        CP.forEach((c, i) => {
          const p = c.expected ? 100 * c.received / c.expected : 0;
          const y = yv(CP.length - i) + 2;
          const whole = !c.sig;
          s('rect', { x: xv(0), y: y, width: xv(Math.min(p, 100)) - xv(0), height: RH - 4,
            fill: whole ? '#2ca02c' : '#98df8a' }, svg);
          s('text', { x: LEFT - 6, y: y + RH - 6, 'text-anchor': 'end',
            class: whole ? 'sysname' : '' }, svg, whole ? c.sys : c.sys + ' ' + c.sig);
          s('text', { x: xv(Math.min(p, 100)) + 4, y: y + RH - 6 }, svg, p.toFixed(1) + ' %' +
            ' (' + c.received + ' of ' + c.expected + ')');
        });
      });
      counts(f.fig, CP.filter(c => !c.sig).length, CP.length);
    }
  }

  // 7. Latency of a live input, outages shaded, by the time of arrival: a
  // replayed stream's data can be years older than its arrival.
  function latency() {
    const LT = D.extras.latency;
    const OUT = D.extras.outages;
    if (!D.overview.live) return;
    if (!LT.length && !OUT.length) {
      note('Latency', D.extras.latencyNote);
      return;
    }
    const f = figure('Latency over time',
      'Median seconds from each message\'s own time to its arrival, one line per system, a ' +
      'point each time the page was written (the messages since the point before). Shaded: ' +
      'outages, red where no byte came, orange where a message type fell silent.');
    let t0 = Infinity;
    let t1 = -Infinity;
    let maxV = 0.1;
    let points = 0;
    for (const l of LT) {
      for (const [t, v] of l.points) {
        t0 = Math.min(t0, t);
        t1 = Math.max(t1, t);
        maxV = Math.max(maxV, v);
        points++;
      }
    }
    for (const o of OUT) {
      t0 = Math.min(t0, o.start);
      t1 = Math.max(t1, o.end);
    }
    if (t1 - t0 < 2000) {
      t0 -= 1000;
      t1 += 1000;
    }
    counts(f.fig, LT.length, points);
    f.fig.setAttribute('data-outages', OUT.length);
    legend(f.body, LT.map(l => l.sys));
    const keys = h('div', { class: 'legend' }, f.body);
    for (const [cls, text] of [['outage-nodata', 'no data'], ['outage-silent', 'message silent']]) {
      const sp = h('span', {}, keys);
      h('i', { class: cls }, sp);
      sp.appendChild(document.createTextNode(text));
    }
    const chart = h('div', {}, f.body);
    const full = { t0: t0, t1: t1 };
    const lv = { t0: t0, t1: t1 };
    const top = 10;
    const bottom = 200;
    const yOf = v => bottom - v / maxV * (bottom - top);
    const xOfT = t => LEFT + (t - lv.t0) / (lv.t1 - lv.t0) * PW;
    const axis = {
      at: x => lv.t0 + (x - LEFT) / PW * (lv.t1 - lv.t0),
      key: t => Math.round(t),
      label: t => timeText(t) + ' UTC',
      zoom: (a, b) => {
        if (b - a < 1000) return;
        lv.t0 = a;
        lv.t1 = b;
        redraw();
      },
      reset: () => {
        lv.t0 = full.t0;
        lv.t1 = full.t1;
        redraw();
      },
    };
    function redraw() {
      chart.textContent = '';
      const svg = s('svg', { viewBox: '0 0 ' + W + ' ' + (bottom + 36), role: 'img' }, chart);
      timeTicks(svg, lv.t0, lv.t1, top, bottom, 'arrival time (UTC, from ' + timeText(lv.t0) + ')');
      for (const o of OUT) {
        if (o.end < lv.t0 || o.start > lv.t1) continue;
        const xa = xOfT(Math.max(o.start, lv.t0));
        const xb = xOfT(Math.min(o.end, lv.t1));
        s('rect', { class: o.msg ? 'outage-silent' : 'outage-nodata', x: xa, y: top,
          width: Math.max(xb - xa, 1), height: bottom - top }, svg);
      }
      for (let k = 0; k <= 4; k++) {
        s('text', { x: LEFT - 6, y: yOf(maxV * k / 4) + 4, 'text-anchor': 'end' }, svg,
          (maxV * k / 4).toFixed(2));
      }
      s('text', { x: 14, y: (top + bottom) / 2, class: 'title', 'text-anchor': 'middle',
        transform: 'rotate(-90 14 ' + (top + bottom) / 2 + ')' }, svg, 'latency (s)');
      LT.forEach((l, i) => {
        let d = '';
        for (const [t, v] of l.points) {
          if (t < lv.t0 || t > lv.t1) continue;
          d += (d ? 'L' : 'M') + xOfT(t).toFixed(1) + ',' + yOf(v).toFixed(1);
        }
        if (d) {
          s('path', { d: d.indexOf('L') < 0 ? d + 'h1' : d, fill: 'none', 'stroke-width': 1.5,
            'stroke-linecap': 'round', stroke: PALETTE[i % PALETTE.length] }, svg);
        }
      });
      s('rect', { class: 'frame', x: LEFT, y: top, width: PW, height: bottom - top }, svg);
      interact(svg, top, bottom, t => {
        const lines = [];
        for (const l of LT) {
          let best = null;
          for (const p of l.points) {
            if (!best || Math.abs(p[0] - t) < Math.abs(best[0] - t)) best = p;
          }
          if (best) lines.push(l.sys + ': ' + best[1].toFixed(3) + ' s at ' + clockText(best[0]));
        }
        for (const o of OUT) {
          if (t < o.start || t > o.end) continue;
          lines.push((o.msg ? 'message ' + o.msg + ' silent' : 'no data') + ' from ' +
            clockText(o.start) + (o.open ? ', still' : ' to ' + clockText(o.end)));
        }
        return lines.join('\n');
      }, axis);
    }
    redraw();
  }

  document.title = 'rtcmscope: ' + D.overview.input;
  for (const part of [overview, timeline, tracking, satsPerEpoch, cnrMap, cnrElevation, skyPlot,
    quality, latency]) {
    try {
      const t0 = performance.now();
      part();
      // Each part's time, for the benchmarks.
      document.body.setAttribute('data-ms-' + part.name.toLowerCase(),
        String(Math.round(performance.now() - t0)));
    } catch (e) {
      console.error('rtcmscope page: ' + part.name + ': ' + e);
    }
  }
  // From the start of navigation to the charts drawn, for the benchmarks.
  document.body.setAttribute('data-render-ms', String(Math.round(performance.now())));
  document.body.setAttribute('data-rendered', 'yes');
})();
