// The tuning report: the trade-off of the records tried with the chosen
// record marked, the held-out curve and, per stroke, the raw path with the
// outputs of the start and the best record, drawn with the bundled
// charting library (uPlot) from the data in the page. What has nothing to
// draw is left to the words the page gives.
(function () {
  'use strict';

  const data = JSON.parse(document.getElementById('tune-data').textContent);
  const colours = {
    tried: '#9aa7b8', feasible: '#5b8fd6', front: '#222222', start: '#d13b1f', best: '#18a33a',
    target: '#aa55cc', raw: '#8c8c8c', startOut: '#e07b00', bestOut: '#1f6fd1',
    searchedBest: '#7a4fc4', heldOut: '#1f6fd1', searched: '#e07b00',
  };
  const startDash = [5, 3];
  let strokeCharts = [];

  const element = QuillonPage.element;
  const inOrder = QuillonPage.inOrder;
  const dots = QuillonPage.dots;
  const faceted = QuillonPage.faceted;

  // The scatter of every record tried; none without a point (the page says
  // why).
  function tradeoffChart() {
    const pts = data.points;
    if (pts.length === 0) return null;
    const pick = function (keep) {
      const x = [];
      const y = [];
      pts.forEach(function (p, i) { if (keep(p, i)) { x.push(p[0]); y.push(p[1]); } });
      return [x, y];
    };
    const infeasible = pick(function (p) { return p[2] === 0; });
    const feasible = pick(function (p) { return p[2] === 1; });
    const front = [data.front.map(function (i) { return pts[i][0]; }),
                   data.front.map(function (i) { return pts[i][1]; })];
    const one = function (i) { return i >= 0 ? [[pts[i][0]], [pts[i][1]]] : [[], []]; };
    const lags = pts.map(function (p) { return p[1]; });
    const lagHi = Math.max.apply(null, lags.concat([1]));
    const series = [{},
      faceted('records outside the target', colours.tried, dots(2.5), { fill: colours.tried, width: 0 }),
      faceted('records within the target', colours.feasible, dots(2.5), { fill: colours.feasible, width: 0 }),
      faceted('trade-off front', colours.front, inOrder, { width: 1.5 }),
      faceted('start', colours.start, dots(7), { fill: colours.start, width: 0 }),
      faceted('chosen record', colours.best, dots(7), { fill: colours.best, width: 0 }),
    ];
    const values = [null, infeasible, feasible, front, one(data.start), one(data.best)];
    if (data.searched_best != null && data.searched_best >= 0) {
      series.push(faceted("the search's own best", colours.searchedBest, dots(9, true), { width: 2.5 }));
      values.push(one(data.searched_best));
    }
    if (data.target !== null) {
      series.push(faceted('jitter target', colours.target, inOrder, { width: 1.5, dash: [6, 4] }));
      values.push([[data.target, data.target], [0, lagHi * 1.05]]);
    }
    // The axes' names, unless the data names its own.
    const opts = {
      mode: 2,
      width: 900,
      height: 420,
      scales: { x: { time: false }, y: {} },
      axes: [{ label: (data.axes && data.axes.x) || 'jitter, output / raw on still stretches' },
             { label: (data.axes && data.axes.y) || '|lag| in steady movement (ms)' }],
      cursor: { drag: { x: true, y: true, uni: 20 }, points: { show: false } },
      legend: { live: false },
      series: series,
    };
    return new uPlot(opts, values, document.getElementById('tradeoff'));
  }

  // The held-out curve: a chart per unit of its lines, the figure at each
  // new best against the records measured when it was found, the chosen
  // point marked by a line across and a dot on each line. A unit that no
  // point measured says so instead.
  function curveCharts() {
    const curve = data.curve;
    const host = document.getElementById('curve');
    if (!curve || !host || curve.records.length === 0) return [];
    const units = [];
    for (const line of curve.lines) if (units.indexOf(line.unit) < 0) units.push(line.unit);
    const charts = [];
    const chosenAt = curve.chosen >= 0 ? curve.records[curve.chosen] : null;
    for (const unit of units) {
      const lines = curve.lines.filter(function (l) { return l.unit === unit; });
      const box = element('div', 'curve-box');
      box.appendChild(element('div', 'chart-title', unit + ' at each new best'));
      const el = element('div', 'chart curve');
      el.dataset.unit = unit;
      box.appendChild(el);
      host.appendChild(box);
      const measured = lines.some(function (l) { return l.values.some(function (v) { return v != null; }); });
      if (!measured) {
        el.appendChild(element('p', 'empty', 'not measured at any point of the curve'));
        continue;
      }
      const series = [{ label: 'records measured' }];
      const values = [curve.records];
      for (const l of lines) {
        const none = l.values.every(function (v) { return v == null; });
        series.push({ label: l.label + (none ? ' (not measured)' : ''), stroke: l.held ? colours.heldOut : colours.searched,
                      width: l.held ? 2.5 : 1.5, dash: l.held ? undefined : [5, 3], points: { show: true, size: 6 } });
        values.push(l.values);
      }
      const mark = function (u) {
        if (chosenAt == null) return;
        const ctx = u.ctx;
        const x = u.valToPos(chosenAt, 'x', true);
        ctx.save();
        ctx.strokeStyle = colours.best;
        ctx.fillStyle = colours.best;
        ctx.lineWidth = 2 * devicePixelRatio;
        ctx.setLineDash([4 * devicePixelRatio, 3 * devicePixelRatio]);
        ctx.beginPath();
        ctx.moveTo(x, u.bbox.top);
        ctx.lineTo(x, u.bbox.top + u.bbox.height);
        ctx.stroke();
        lines.forEach(function (l, k) {
          const v = l.values[curve.chosen];
          if (v == null || !u.series[k + 1].show) return;
          ctx.beginPath();
          ctx.arc(x, u.valToPos(v, 'y', true), 6 * devicePixelRatio, 0, 2 * Math.PI);
          ctx.fill();
        });
        ctx.restore();
      };
      charts.push(new uPlot({
        width: 640,
        height: 240,
        // One point alone still gets an axis around it.
        scales: { x: { time: false, range: function (u, min, max) { return min === max ? [min - 1, max + 1] : [min, max]; } } },
        axes: [{ label: 'records measured' }, { label: unit }],
        cursor: { drag: { x: true, y: false } },
        legend: { live: false },
        hooks: { draw: [mark] },
        series: series,
      }, values, el));
    }
    return charts;
  }

  function planeChart(el, stroke) {
    const xs = [stroke.rx, stroke.sx].concat(stroke.bx ? [stroke.bx] : []);
    const ys = [stroke.ry, stroke.sy].concat(stroke.by ? [stroke.by] : []);
    // The start's output, thin and dashed, over the best's.
    const series = [{}, faceted('raw', colours.raw, inOrder, { width: 3 })];
    const values = [null, [stroke.rx, stroke.ry]];
    if (stroke.bx) {
      series.push(faceted('best', colours.bestOut, inOrder, { width: 2.5 }));
      values.push([stroke.bx, stroke.by]);
    }
    series.push(faceted('start', colours.startOut, inOrder, { width: 1.5, dash: startDash }));
    values.push([stroke.sx, stroke.sy]);
    return new uPlot({
      mode: 2,
      width: 520,
      height: 520,
      scales: QuillonPage.planeScales(xs, ys),
      axes: [{ label: 'x (px)' }, { label: 'y (px)' }],
      cursor: { drag: { x: true, y: true, uni: 20 }, points: { show: false } },
      legend: { live: false },
      series: series,
    }, values, el);
  }

  function timeChart(el, stroke, axis) {
    const series = [{ label: 't (ms)' },
      { label: 'raw ' + axis, stroke: colours.raw, width: 3, points: { show: false } }];
    const values = [stroke.t, stroke['r' + axis]];
    if (stroke['b' + axis]) {
      series.push({ label: 'best ' + axis, stroke: colours.bestOut, width: 2.5, points: { show: false } });
      values.push(stroke['b' + axis]);
    }
    series.push({ label: 'start ' + axis, stroke: colours.startOut, width: 1.5, dash: startDash, points: { show: false } });
    values.push(stroke['s' + axis]);
    return new uPlot({
      width: 620,
      height: 240,
      scales: { x: { time: false } },
      axes: [{ label: 'time in the stroke (ms)' }, { label: axis + ' (px)' }],
      cursor: { sync: { key: 'time', scales: ['x', null] }, drag: { x: true, y: false } },
      series: series,
    }, values, el);
  }

  function summary(who, text) {
    const p = element('p', 'stroke-summary');
    p.appendChild(element('span', 'who', who + ': '));
    p.appendChild(document.createTextNode(text));
    return p;
  }

  function showStroke(index) {
    for (const c of strokeCharts) c.destroy();
    strokeCharts = [];
    const host = document.getElementById('stroke-view');
    host.textContent = '';
    const stroke = data.strokes[index];
    const left = element('div', 'run');
    left.appendChild(summary('start', stroke.start));
    if (stroke.best) left.appendChild(summary('best', stroke.best));
    left.appendChild(element('div', 'chart-title', 'path in the plane'));
    const plane = element('div', 'chart plane');
    left.appendChild(plane);
    const right = element('div', 'run');
    right.appendChild(element('div', 'chart-title', 'x over time'));
    const xt = element('div', 'chart time-x');
    right.appendChild(xt);
    right.appendChild(element('div', 'chart-title', 'y over time'));
    const yt = element('div', 'chart time-y');
    right.appendChild(yt);
    host.appendChild(left);
    host.appendChild(right);
    strokeCharts.push(planeChart(plane, stroke));
    strokeCharts.push(timeChart(xt, stroke, 'x'));
    strokeCharts.push(timeChart(yt, stroke, 'y'));
  }

  function setup() {
    const tradeoff = tradeoffChart();
    const count = data.strokes.length;
    const curves = curveCharts();
    window.tuneState = {
      points: data.points.length, front: data.front.length, start: data.start, best: data.best,
      tradeoff: tradeoff !== null, curvePoints: data.curve ? data.curve.records.length : 0,
      curveCharts: curves.length, stroke: -1, strokeCharts: 0,
    };
    window.tuneCharts = { tradeoff: tradeoff, curves: curves, strokes: function () { return strokeCharts; } };
    const go = QuillonPage.strokeSwitch(count, function (i) {
      const s = data.strokes[i];
      const seconds = s.t.length ? (s.t[s.t.length - 1] / 1000).toFixed(2) : '0.00';
      return 'stroke ' + (i + 1) + ': ' + s.source + ', ' + seconds + ' s';
    }, function (i) {
      showStroke(i);
      window.tuneState.stroke = i;
      window.tuneState.strokeCharts = strokeCharts.length;
    });
    if (count === 0) {
      document.getElementById('stroke-view').appendChild(element('p', 'empty', 'The recordings hold no stroke.'));
    } else {
      go(0);
    }
    document.body.dataset.ready = 'yes';
  }

  setup();
})();
