// The workbench report page: draws the selected stroke of each run with the
// bundled charting library (uPlot) from the data embedded in the page.
(function () {
  'use strict';

  const data = JSON.parse(document.getElementById('report-data').textContent);
  const colours = { raw: '#8c8c8c', output: '#1f6fd1', predicted: '#e07b00' };
  const widths = { raw: 3, output: 2, predicted: 2 };
  const predictedDash = [6, 4];
  // One run gets the page's width; two share it.
  const single = data.runs.length < 2;
  const planeSize = single ? 600 : 480;
  const timeWidth = single ? 900 : 480;
  const timeHeight = 220;
  let charts = [];

  // Draws the points of a faceted series in their own order (a path in the
  // plane goes back and forth in x, which the default paths do not expect).
  function inOrder(u, seriesIdx, idx0, idx1) {
    const xs = u.data[seriesIdx][0];
    const ys = u.data[seriesIdx][1];
    const path = new Path2D();
    for (let i = idx0; i <= idx1; i++) {
      const x = u.valToPos(xs[i], 'x', true);
      const y = u.valToPos(ys[i], 'y', true);
      if (i === idx0) path.moveTo(x, y); else path.lineTo(x, y);
    }
    return { stroke: path, fill: null, clip: null, band: null, gaps: null, flags: 0 };
  }

  function extent(arrays) {
    let lo = Infinity;
    let hi = -Infinity;
    for (const a of arrays) {
      for (const v of a) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    }
    return [lo, hi];
  }

  // Equal spans on both axes of the plane, so that the path keeps its shape.
  function planeRanges(stroke) {
    const xs = [stroke.rx, stroke.ox].concat(stroke.px ? [stroke.px] : []);
    const ys = [stroke.ry, stroke.oy].concat(stroke.py ? [stroke.py] : []);
    const x = extent(xs);
    const y = extent(ys);
    const half = Math.max(x[1] - x[0], y[1] - y[0], 10) * 0.55;
    const cx = (x[0] + x[1]) / 2;
    const cy = (y[0] + y[1]) / 2;
    return {
      x: { data: x, shown: [cx - half, cx + half] },
      y: { data: y, shown: [cy - half, cy + half] },
    };
  }

  // Asked for the whole data (at first, and when zoomed out), the scale
  // shows the equal-span range; a zoom gets the range it asks for.
  function equalSpan(range) {
    return function (u, min, max) {
      if (min === range.data[0] && max === range.data[1]) return range.shown.slice();
      return [min, max];
    };
  }

  function planeSeries(label, colour, width, dash) {
    return {
      label: label,
      stroke: colour,
      width: width,
      dash: dash,
      paths: inOrder,
      points: { show: false },
      facets: [{ scale: 'x', auto: true }, { scale: 'y', auto: true }],
    };
  }

  function planeChart(el, stroke) {
    const ranges = planeRanges(stroke);
    const series = [{}, planeSeries('raw', colours.raw, widths.raw), planeSeries('output', colours.output, widths.output)];
    const values = [null, [stroke.rx, stroke.ry], [stroke.ox, stroke.oy]];
    if (stroke.px) {
      series.push(planeSeries('predicted', colours.predicted, widths.predicted, predictedDash));
      values.push([stroke.px, stroke.py]);
    }
    const opts = {
      mode: 2,
      width: planeSize,
      height: planeSize,
      scales: {
        x: { time: false, range: equalSpan(ranges.x) },
        y: { dir: -1, range: equalSpan(ranges.y) },
      },
      axes: [{ label: 'x (px)' }, { label: 'y (px)' }],
      cursor: { drag: { x: true, y: true, uni: 20 }, points: { show: false } },
      legend: { live: false },
      series: series,
    };
    return new uPlot(opts, values, el);
  }

  function timeChart(el, stroke, axis, syncKey) {
    const raw = axis === 'x' ? stroke.rx : stroke.ry;
    const out = axis === 'x' ? stroke.ox : stroke.oy;
    const pred = axis === 'x' ? stroke.px : stroke.py;
    const series = [
      { label: 't (ms)' },
      { label: 'raw ' + axis, stroke: colours.raw, width: widths.raw, points: { show: false } },
      { label: 'output ' + axis, stroke: colours.output, width: widths.output, points: { show: false } },
    ];
    const values = [stroke.t, raw, out];
    if (pred) {
      series.push({
        label: 'predicted ' + axis,
        stroke: colours.predicted,
        width: widths.predicted,
        dash: predictedDash,
        points: { show: false },
      });
      values.push(pred);
    }
    const opts = {
      width: timeWidth,
      height: timeHeight,
      scales: { x: { time: false } },
      axes: [{ label: 'time in the stroke (ms)' }, { label: axis + ' (px)' }],
      cursor: { sync: { key: syncKey, scales: ['x', null] }, drag: { x: true, y: false } },
      series: series,
    };
    return new uPlot(opts, values, el);
  }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function show(index) {
    for (const c of charts) c.destroy();
    charts = [];
    const host = document.getElementById('runs');
    host.textContent = '';
    let drawn = 0;
    data.runs.forEach(function (run, r) {
      const column = element('div', 'run');
      column.dataset.run = String(r);
      column.appendChild(element('h2', '', run.label));
      const stroke = run.strokes[index];
      if (!stroke || stroke.t.length === 0) {
        column.appendChild(element('p', 'empty', 'no such stroke in this run'));
        host.appendChild(column);
        return;
      }
      column.appendChild(element('p', 'stroke-summary', stroke.summary));
      column.appendChild(element('p', 'stroke-engagement' + (stroke.filtered ? '' : ' not-filtered'), stroke.engagement));
      column.appendChild(element('div', 'chart-title', 'path in the plane'));
      const plane = element('div', 'chart plane');
      column.appendChild(plane);
      column.appendChild(element('div', 'chart-title', 'x over time'));
      const xt = element('div', 'chart time-x');
      column.appendChild(xt);
      column.appendChild(element('div', 'chart-title', 'y over time'));
      const yt = element('div', 'chart time-y');
      column.appendChild(yt);
      host.appendChild(column);
      charts.push(planeChart(plane, stroke));
      charts.push(timeChart(xt, stroke, 'x', 'time'));
      charts.push(timeChart(yt, stroke, 'y', 'time'));
      drawn += 1;
    });
    window.reportState = { stroke: index, runsDrawn: drawn, charts: charts.length };
    window.reportCharts = charts;
    document.body.dataset.ready = 'yes';
  }

  function setup() {
    const select = document.getElementById('stroke');
    const count = Math.max.apply(null, data.runs.map(function (r) { return r.strokes.length; }).concat([0]));
    const first = data.runs[0] ? data.runs[0].strokes : [];
    for (let i = 0; i < count; i++) {
      const s = first[i];
      const text = 'stroke ' + (i + 1) + (s ? ': ' + s.title : '');
      select.appendChild(new Option(text, String(i)));
    }
    const go = function (i) {
      if (i < 0 || i >= count) return;
      select.value = String(i);
      show(i);
    };
    select.addEventListener('change', function () { go(Number(select.value)); });
    document.getElementById('previous').addEventListener('click', function () { go(Number(select.value) - 1); });
    document.getElementById('next').addEventListener('click', function () { go(Number(select.value) + 1); });
    document.addEventListener('keydown', function (e) {
      if (e.target === select) return;
      if (e.key === 'ArrowLeft') go(Number(select.value) - 1);
      if (e.key === 'ArrowRight') go(Number(select.value) + 1);
    });
    if (count === 0) {
      document.getElementById('runs').appendChild(element('p', 'empty', 'The recording holds no stroke.'));
      window.reportState = { stroke: -1, runsDrawn: 0, charts: 0 };
      document.body.dataset.ready = 'yes';
      return;
    }
    go(0);
  }

  setup();
})();
