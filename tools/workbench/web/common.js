// What the workbench's report page and the tuning report share, inlined
// into both before their own scripts: making elements, the paths of
// faceted series (a path in the plane, dots of a scatter), the plane's
// equal spans, and switching strokes with the buttons, the list and the
// arrow keys. Everything hangs off one global, QuillonPage.
(function () {
  'use strict';

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Draws the points of a faceted series in their own order (a path in the
  // plane goes back and forth in x, which the default paths do not expect);
  // a missing point breaks the line.
  function inOrder(u, seriesIdx, idx0, idx1) {
    const xs = u.data[seriesIdx][0];
    const ys = u.data[seriesIdx][1];
    const path = new Path2D();
    let started = false;
    for (let i = idx0; i <= idx1; i++) {
      if (xs[i] == null || ys[i] == null) { started = false; continue; }
      const x = u.valToPos(xs[i], 'x', true);
      const y = u.valToPos(ys[i], 'y', true);
      if (!started) path.moveTo(x, y); else path.lineTo(x, y);
      started = true;
    }
    return { stroke: path, fill: null, clip: null, band: null, gaps: null, flags: 0 };
  }

  // Dots of a faceted series, each a circle of `radius` CSS pixels, filled
  // unless `ring`.
  function dots(radius, ring) {
    return function (u, seriesIdx, idx0, idx1) {
      const xs = u.data[seriesIdx][0];
      const ys = u.data[seriesIdx][1];
      const path = new Path2D();
      const r = radius * devicePixelRatio;
      for (let i = idx0; i <= idx1; i++) {
        if (xs[i] == null || ys[i] == null) continue;
        const x = u.valToPos(xs[i], 'x', true);
        const y = u.valToPos(ys[i], 'y', true);
        path.moveTo(x + r, y);
        path.arc(x, y, r, 0, 2 * Math.PI);
      }
      return { stroke: path, fill: ring ? null : path, clip: null, band: null, gaps: null, flags: 0 };
    };
  }

  // A series of a chart in the plane (uPlot's mode 2), its x and y scales
  // found from its own values.
  function faceted(label, colour, paths, extra) {
    const s = {
      label: label,
      stroke: colour,
      paths: paths,
      points: { show: false },
      facets: [{ scale: 'x', auto: true }, { scale: 'y', auto: true }],
    };
    return Object.assign(s, extra || {});
  }

  // The least and the largest value of the arrays, missing values left out.
  function extent(arrays) {
    let lo = Infinity;
    let hi = -Infinity;
    for (const a of arrays) {
      for (const v of a) {
        if (v == null) continue;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    }
    return [lo, hi];
  }

  // Scales of the plane that show equal spans on both axes, so that a path
  // keeps its shape, around the points of `xs` and `ys` (arrays of
  // arrays); a zoom shows what was dragged.
  function planeScales(xs, ys) {
    const x = extent(xs);
    const y = extent(ys);
    const half = Math.max(x[1] - x[0], y[1] - y[0], 10) * 0.55;
    const cx = (x[0] + x[1]) / 2;
    const cy = (y[0] + y[1]) / 2;
    const equalSpan = function (range) {
      return function (u, min, max) {
        if (min === range.data[0] && max === range.data[1]) return range.shown.slice();
        return [min, max];
      };
    };
    return {
      x: { time: false, range: equalSpan({ data: x, shown: [cx - half, cx + half] }) },
      y: { dir: -1, range: equalSpan({ data: y, shown: [cy - half, cy + half] }) },
    };
  }

  // The stroke list, the previous and next buttons and the arrow keys call
  // `show(i)` for stroke i of `count`, whose titles `titles(i)` gives;
  // returns the function that switches strokes.
  function strokeSwitch(count, titles, show) {
    const select = document.getElementById('stroke');
    for (let i = 0; i < count; i++) select.appendChild(new Option(titles(i), String(i)));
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
    return go;
  }

  window.QuillonPage = {
    element: element, inOrder: inOrder, dots: dots, faceted: faceted, extent: extent,
    planeScales: planeScales, strokeSwitch: strokeSwitch,
  };
})();
