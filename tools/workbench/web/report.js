// The workbench report page: draws the selected stroke with the bundled
// charting library (uPlot) from the data embedded in the page. The runs of
// a comparison are overlaid in one chart per view, each in its own colour;
// the charts over time share their time axis and zoom together.
(function () {
  'use strict';

  const data = JSON.parse(document.getElementById('report-data').textContent);
  const rawColour = '#8c8c8c';
  const truthColour = '#009e73';  // the true path, where the page knows it
  const palette = ['#1f6fd1', '#d62728', '#2ca02c', '#9467bd', '#8c564b', '#e377c2', '#17becf', '#bcbd22'];
  // A single run keeps the prediction's own colour; in a comparison each
  // run's lines share the run's colour and differ by their dashes.
  const predictedColour = '#e07b00';
  const dashes = { predicted: [6, 4], without: [2, 3], across: [5, 3] };
  const planeSize = 460;
  const timeWidth = 720;
  const timeHeight = 200;
  const wideWidth = planeSize + 24 + timeWidth;  // a view across the page
  const single = data.runs.length < 2;
  let charts = {};
  let timeCharts = [];
  let linking = false;
  const element = QuillonPage.element;
  const inOrder = QuillonPage.inOrder;

  function runColour(r) { return palette[r % palette.length]; }
  function stageColour(r) { return single ? predictedColour : runColour(r); }

  // The stroke of each run that has it with the same frames as the first.
  function strokesAt(index) {
    const base = data.runs[0] && data.runs[0].strokes[index];
    return data.runs.map(function (run) {
      const s = run.strokes[index];
      if (!s || !base || s.t.length !== base.t.length || s.t.length === 0) return null;
      return s;
    });
  }

  // Lines of a path (in the plane or over time): raw once, then for each
  // run its output, its prediction stage and its output with the prediction
  // off, and the true path over them all where the page has it (the true
  // samples, at their own times).
  function pathSeries(strokes, xKey, yKey) {
    const lines = [];
    const first = strokes.find(function (s) { return s; });
    lines.push({ label: 'raw', colour: rawColour, width: 3, x: first['r' + xKey], y: first['r' + yKey] });
    strokes.forEach(function (s, r) {
      if (!s) return;
      const name = single ? '' : data.runs[r].label + ': ';
      lines.push({ label: name + 'output', colour: runColour(r), width: 2, x: s['o' + xKey], y: s['o' + yKey], run: r });
      if (s['p' + xKey]) {
        lines.push({ label: name + 'prediction stage', colour: stageColour(r), width: 2, dash: dashes.predicted,
                     x: s['p' + xKey], y: s['p' + yKey], run: r });
      }
      if (s['w' + xKey]) {
        lines.push({ label: name + 'prediction off', colour: runColour(r), width: 1.5, dash: dashes.without,
                     x: s['w' + xKey], y: s['w' + yKey], run: r });
      }
    });
    if (first.tt) {
      lines.push({ label: 'true path', colour: truthColour, width: 1.5, x: first['t' + xKey], y: first['t' + yKey],
                   truth: true });
    }
    return lines;
  }

  // The true path at the frames' times `t`, linear between true samples
  // (`tt`, `tv`, a null between true strokes); null where no true stroke
  // spans a frame. It gives the chart's scales their range; the line drawn
  // is that of the true samples themselves (truePath).
  function trueAtFrames(t, tt, tv) {
    const out = new Array(t.length).fill(null);
    let i = 0;
    for (let j = 0; j + 1 < tt.length; j++) {
      const a = tt[j];
      const b = tt[j + 1];
      if (a == null || b == null) continue;
      while (i < t.length && t[i] < a) i++;
      for (let k = i; k < t.length && t[k] <= b; k++) {
        out[k] = b > a ? tv[j] + (tv[j + 1] - tv[j]) * (t[k] - a) / (b - a) : tv[j + 1];
      }
    }
    return out;
  }

  // Draws a series of a chart over time through the true samples at their
  // own times instead of its values at the frames' times.
  function truePath(tt, tv) {
    return function (u, seriesIdx) {
      const path = new Path2D();
      const lo = u.scales.x.min;
      const hi = u.scales.x.max;
      const scale = u.series[seriesIdx].scale;
      let started = false;
      for (let j = 0; j < tt.length; j++) {
        if (tt[j] == null || tv[j] == null) { started = false; continue; }
        // What shows, and the sample on either side of it.
        if (tt[j] < lo && tt[j + 1] != null && tt[j + 1] < lo) continue;
        const x = u.valToPos(tt[j], 'x', true);
        const y = u.valToPos(tv[j], scale, true);
        if (!started) path.moveTo(x, y); else path.lineTo(x, y);
        started = true;
        if (tt[j] > hi) { started = false; }
      }
      return { stroke: path, fill: null, clip: null, band: null, gaps: null, flags: 0 };
    };
  }

  function planeChart(el, strokes) {
    const lines = pathSeries(strokes, 'x', 'y');
    const series = [{}];
    const values = [null];
    for (const l of lines) {
      series.push({ label: l.label, stroke: l.colour, width: l.width, dash: l.dash, paths: inOrder,
                    points: { show: false }, facets: [{ scale: 'x', auto: true }, { scale: 'y', auto: true }] });
      values.push([l.x, l.y]);
    }
    return new uPlot({
      mode: 2,
      width: planeSize,
      height: planeSize,
      scales: QuillonPage.planeScales(lines.map(function (l) { return l.x; }), lines.map(function (l) { return l.y; })),
      axes: [{ label: 'x (px)' }, { label: 'y (px)' }],
      cursor: { drag: { x: true, y: true, uni: 20 }, points: { show: false } },
      legend: { show: false },
      series: series,
    }, values, el);
  }

  // Zooming one chart over time zooms all of them to the same times.
  function linkTime(u, key) {
    if (key !== 'x' || linking) return;
    linking = true;
    const min = u.scales.x.min;
    const max = u.scales.x.max;
    for (const other of timeCharts) {
      if (other !== u && (other.scales.x.min !== min || other.scales.x.max !== max)) {
        other.setScale('x', { min: min, max: max });
      }
    }
    linking = false;
  }

  // A chart over the stroke's time: `lines` of {label, colour, width, dash, y}
  // and, for a line not drawn through its values, its `paths`.
  function timeChart(el, t, lines, yLabel, width) {
    const series = [{ label: 't (ms)' }];
    const values = [t];
    for (const l of lines) {
      const s = { label: l.label, stroke: l.colour, width: l.width, dash: l.dash, points: { show: false }, spanGaps: false };
      if (l.paths) s.paths = l.paths;
      series.push(s);
      values.push(l.y);
    }
    const chart = new uPlot({
      width: width || timeWidth,
      height: timeHeight,
      scales: { x: { time: false } },
      axes: [{ label: 'time in the stroke (ms)' }, { label: yLabel }],
      cursor: { sync: { key: 'time', scales: ['x', null] }, drag: { x: true, y: false } },
      legend: { show: false },
      hooks: { setScale: [linkTime] },
      series: series,
    }, values, el);
    timeCharts.push(chart);
    return chart;
  }

  function difference(a, b) {
    return a.map(function (v, i) { return v == null || b[i] == null ? null : v - b[i]; });
  }

  // Counts of the values in equal bins from 0 to the largest of all sets.
  function histogram(el, sets, xLabel) {
    let top = 0;
    for (const s of sets) for (const v of s.values) if (v > top) top = v;
    const bins = 20;
    const width = top > 0 ? top / bins : 1;
    const centres = [];
    for (let i = 0; i < bins; i++) centres.push((i + 0.5) * width);
    const series = [{ label: xLabel }];
    const values = [centres];
    for (const s of sets) {
      const counts = new Array(bins).fill(0);
      for (const v of s.values) counts[Math.min(bins - 1, Math.floor(v / width))] += 1;
      series.push({ label: s.label, stroke: s.colour, width: 2, dash: s.dash, points: { show: false },
                    paths: uPlot.paths.stepped({ align: 0 }) });
      values.push(counts);
    }
    return new uPlot({
      width: planeSize,
      height: timeHeight,
      scales: { x: { time: false } },
      axes: [{ label: xLabel }, { label: 'frames' }],
      cursor: { drag: { x: true, y: false } },
      legend: { show: false },
      series: series,
    }, values, el);
  }

  function nonNull(a) { return (a || []).filter(function (v) { return v != null; }); }

  // A view in the grid of views: its title and its chart's element.
  function view(host, name, title) {
    const box = element('div', 'view view-box-' + name);
    box.appendChild(element('div', 'chart-title', title));
    const el = element('div', 'chart view-' + name);
    el.dataset.view = name;
    box.appendChild(el);
    host.appendChild(box);
    return el;
  }

  function note(el, text) { el.appendChild(element('p', 'empty', text)); }

  function show(index) {
    for (const name of Object.keys(charts)) charts[name].destroy();
    charts = {};
    timeCharts = [];
    const host = document.getElementById('runs');
    host.textContent = '';
    const strokes = strokesAt(index);
    const drawn = strokes.filter(function (s) { return s; }).length;
    data.runs.forEach(function (run, r) {
      const s = run.strokes[index];
      const line = element('p', 'stroke-summary');
      line.dataset.run = String(r);
      if (!single) line.appendChild(element('span', 'swatch')).style.background = runColour(r);
      line.appendChild(document.createTextNode((single ? '' : run.label + ': ') +
        (s ? s.summary + ' \u2014 ' : 'no such stroke in this run')));
      if (s) line.appendChild(element('span', 'stroke-engagement' + (s.filtered ? '' : ' not-filtered'), s.engagement));
      host.appendChild(line);
    });
    const grid = element('div', 'views');
    host.appendChild(grid);
    if (drawn === 0) {
      note(host, 'no such stroke in these runs');
      finish(index, 0);
      return;
    }
    const first = strokes.find(function (s) { return s; });
    const t = first.t;

    charts.plane = planeChart(view(grid, 'plane', 'path in the plane'), strokes);
    for (const axis of ['x', 'y']) {
      const lines = pathSeries(strokes, axis, axis).map(function (l) {
        const line = { label: l.label, colour: l.colour, width: l.width, dash: l.dash, y: l.x };
        if (l.truth) {
          line.y = trueAtFrames(t, first.tt, l.x);
          line.paths = truePath(first.tt, l.x);
        }
        return line;
      });
      charts['time-' + axis] = timeChart(view(grid, 'time-' + axis, axis + ' over time'), t, lines, axis + ' (px)');
    }

    const corrections = [];
    strokes.forEach(function (s, r) {
      if (!s) return;
      const name = single ? '' : data.runs[r].label + ': ';
      corrections.push({ label: name + 'x', colour: runColour(r), width: 2, y: difference(s.ox, s.rx) });
      corrections.push({ label: name + 'y', colour: runColour(r), width: 2, dash: dashes.across, y: difference(s.oy, s.ry) });
    });
    charts.correction = timeChart(view(grid, 'correction', 'output \u2212 raw over time: the correction per axis'),
      t, corrections, 'output \u2212 raw (px)', wideWidth);

    const speeds = [{ label: 'raw', colour: rawColour, width: 3, y: first.vr }];
    strokes.forEach(function (s, r) {
      if (s) speeds.push({ label: (single ? '' : data.runs[r].label + ': ') + 'output', colour: runColour(r), width: 2, y: s.vo });
    });
    charts.speed = timeChart(view(grid, 'speed', 'speed over time'), t, speeds, 'speed (cm/s)', wideWidth);

    const errors = [];
    strokes.forEach(function (s, r) {
      if (!s || !s.ed) return;
      const name = single ? '' : data.runs[r].label + ': ';
      errors.push({ label: name + 'along', colour: runColour(r), width: 2, y: s.ea });
      errors.push({ label: name + 'across', colour: runColour(r), width: 2, dash: dashes.across, y: s.ec });
    });
    const errorHost = view(grid, 'error', 'prediction error over time (output against the raw point one latency later)');
    if (errors.length > 0) {
      charts.error = timeChart(errorHost, t, errors, 'error (px)', wideWidth);
    } else {
      note(errorHost, 'no prediction error: the library did not predict on this stroke');
    }

    const spreadHost = grid;
    const spreads = [{ label: 'raw', colour: rawColour, values: first.sr }];
    strokes.forEach(function (s, r) {
      if (s) spreads.push({ label: (single ? '' : data.runs[r].label + ': ') + 'output', colour: runColour(r), values: s.so });
    });
    const spreadView = view(spreadHost, 'hist-jitter', 'jitter spread, finger still: distance from the stretch mean');
    if (first.sr.length > 0) {
      charts['hist-jitter'] = histogram(spreadView, spreads, 'distance (px)');
    } else {
      note(spreadView, 'no still stretch in this stroke');
    }
    const errorHistHost = grid;
    const errorSets = [];
    strokes.forEach(function (s, r) {
      if (s && s.ed) errorSets.push({ label: (single ? '' : data.runs[r].label + ': ') + 'output', colour: runColour(r), values: nonNull(s.ed) });
    });
    const errorHistView = view(errorHistHost, 'hist-error', 'prediction error: distance from the raw point one latency later');
    if (errorSets.length > 0) {
      charts['hist-error'] = histogram(errorHistView, errorSets, 'distance (px)');
    } else {
      note(errorHistView, 'no prediction error on this stroke');
    }
    finish(index, drawn);
  }

  function finish(index, drawn) {
    for (const tr of document.querySelectorAll('#stroke-table tbody tr')) {
      tr.classList.toggle('selected', Number(tr.dataset.stroke) === index);
    }
    window.reportState = { stroke: index, runsDrawn: drawn, charts: Object.keys(charts).length,
                           views: Object.keys(charts) };
    window.reportCharts = charts;
    document.body.dataset.ready = 'yes';
  }

  // Which run is which: its colour, its label and the settings behind it.
  function legend() {
    const host = document.getElementById('legend');
    data.runs.forEach(function (run, r) {
      const item = element('div', 'legend-run');
      item.dataset.run = String(r);
      item.appendChild(element('span', 'swatch')).style.background = runColour(r);
      item.appendChild(element('span', 'legend-label', run.label));
      if (run.settings) item.appendChild(element('span', 'legend-settings', run.settings));
      host.appendChild(item);
    });
    host.appendChild(element('div', 'legend-key',
      'lines: solid the output; dashed the prediction stage (before the filter); dotted the output with the ' +
      'prediction off; grey the raw path' +
      (data.runs.length > 0 && data.runs[0].strokes.some(function (s) { return s.tt; }) ? '; green the true path' : '')));
  }

  function short(engagement) {
    if (engagement.indexOf('not filtered') === 0) return 'not filtered';
    if (engagement.indexOf('filtered in part') === 0) return 'in part';
    return 'filtered';
  }

  // All strokes with their main figures; a click on a heading sorts, a
  // click on a row shows that stroke.
  function strokeTable(count, go) {
    const table = document.getElementById('stroke-table');
    const columns = [
      { name: 'stroke', value: function (i) { return i + 1; } },
      { name: 'time (s)', value: function (i) { const s = data.runs[0].strokes[i]; return s && s.t.length ? s.t[s.t.length - 1] / 1000 : null; } },
      { name: 'frames', value: function (i) { const s = data.runs[0].strokes[i]; return s ? s.t.length : null; } },
    ];
    data.runs.forEach(function (run, r) {
      const pre = single ? '' : run.label + ': ';
      const at = function (i) { return run.strokes[i]; };
      columns.push({ name: pre + 'engagement', text: true, value: function (i) { return at(i) ? short(at(i).engagement) : ''; } });
      columns.push({ name: pre + 'jitter output/raw', value: function (i) { return at(i) ? at(i).figures.jitter : null; } });
      columns.push({ name: pre + 'lag (ms)', value: function (i) { return at(i) ? at(i).figures.lag : null; } });
      columns.push({ name: pre + 'prediction error (px)', value: function (i) { return at(i) ? at(i).figures.error : null; } });
      columns.push({ name: pre + 'overshoot (px)', value: function (i) { return at(i) ? at(i).figures.overshoot : null; } });
    });
    const head = element('thead');
    const headRow = element('tr');
    head.appendChild(headRow);
    const body = element('tbody');
    table.appendChild(head);
    table.appendChild(body);
    let order = [];
    for (let i = 0; i < count; i++) order.push(i);
    let sortedBy = 0;
    let ascending = true;
    function fill() {
      body.textContent = '';
      for (const i of order) {
        const tr = element('tr');
        tr.dataset.stroke = String(i);
        for (const c of columns) {
          const v = c.value(i);
          tr.appendChild(element('td', c.text ? 'text' : 'value',
            v == null ? '-' : c.text ? v : String(Math.round(v * 100) / 100)));
        }
        tr.addEventListener('click', function () { go(i); });
        body.appendChild(tr);
      }
      const current = window.reportState ? window.reportState.stroke : 0;
      for (const tr of body.querySelectorAll('tr')) tr.classList.toggle('selected', Number(tr.dataset.stroke) === current);
    }
    columns.forEach(function (c, k) {
      const th = element('th', '', c.name);
      th.addEventListener('click', function () {
        ascending = sortedBy === k ? !ascending : true;
        sortedBy = k;
        order.sort(function (a, b) {
          const va = c.value(a);
          const vb = c.value(b);
          if (va == null && vb == null) return a - b;
          if (va == null) return 1;
          if (vb == null) return -1;
          const d = c.text ? String(va).localeCompare(String(vb)) : va - vb;
          return (ascending ? d : -d) || a - b;
        });
        for (const h of headRow.querySelectorAll('th')) h.removeAttribute('aria-sort');
        th.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
        fill();
      });
      headRow.appendChild(th);
    });
    fill();
  }

  function setup() {
    const count = Math.max.apply(null, data.runs.map(function (r) { return r.strokes.length; }).concat([0]));
    const first = data.runs[0] ? data.runs[0].strokes : [];
    legend();
    const go = QuillonPage.strokeSwitch(count, function (i) {
      return 'stroke ' + (i + 1) + (first[i] ? ': ' + first[i].title : '');
    }, show);
    if (count === 0) {
      document.getElementById('runs').appendChild(element('p', 'empty', 'The recording holds no stroke.'));
      window.reportState = { stroke: -1, runsDrawn: 0, charts: 0, views: [] };
      document.body.dataset.ready = 'yes';
      return;
    }
    strokeTable(count, go);
    go(0);
  }

  setup();
})();
