// The live page: its texts in the browser's language, a card per
// thermometer, the last hour's curve, the e-mail and MQTT lines; it asks the
// monitor for the thermometers every reading interval.
'use strict';
(function () {
  const hour = 3600;
  const colours = ['#1565c0', '#c62828', '#2e7d32', '#6a1b9a', '#ef6c00', '#00838f', '#ad1457', '#4e342e'];
  let texts = { language: '', page: {}, email: {} };
  let interval = 1;
  let unit = '';
  let chart = null;
  const cards = new Map();   // name -> card element
  const curves = new Map();  // name -> data set of the chart

  const t = (source) => texts.page[source] || source;
  const fill = (text, ...values) => values.reduce((s, v, i) => s.replace('%' + (i + 1), v), text);
  const clock = (seconds, withSeconds) => new Date(seconds * 1000).toLocaleTimeString(undefined,
    withSeconds ? { hour: '2-digit', minute: '2-digit', second: '2-digit' } : { hour: '2-digit', minute: '2-digit' });
  const dateTime = (seconds) => new Date(seconds * 1000).toLocaleString();
  const number = (value) => value.toFixed(2);

  async function get(path) {
    const response = await fetch(path, { cache: 'no-store' });
    if (!response.ok)
      throw new Error(path + ': ' + response.status);
    return response.json();
  }

  function element(tag, className, parent) {
    const e = document.createElement(tag);
    e.className = className;
    parent.appendChild(e);
    return e;
  }

  function stateText(th) {
    switch (th.state) {
      case 'reading': return t('reading');
      case 'outside': return t('outside the alarm band');
      case 'noReading':
        return th.lastReading ? fill(t('no reading arrives since %1'), clock(th.lastReading, true))
                              : t('no reading arrives yet');
      default: return t('lost');
    }
  }

  function card(name) {
    let c = cards.get(name);
    if (!c) {
      c = element('div', 'card', document.getElementById('thermometers'));
      c.dataset.name = name;
      for (const part of ['name', 'location', 'value', 'state', 'statistics', 'last'])
        element('div', part, c);
      cards.set(name, c);
    }
    return c;
  }

  function showThermometer(th) {
    const c = card(th.name);
    const part = (name) => c.querySelector('.' + name);
    c.className = 'card ' + th.state;
    part('name').textContent = th.name;
    part('location').textContent = th.location;
    part('value').textContent = th.value === null ? '—' : number(th.value) + ' °' + th.unit;
    part('state').textContent = stateText(th);
    const s = th.statistics;
    part('statistics').textContent = s
      ? `${t('Max')} ${number(s.max)}  ${t('Min')} ${number(s.min)}  ${t('Avg')} ${number(s.avg)}` : '';
    part('last').textContent = th.lastReading ? fill(t('Last reading: %1'), dateTime(th.lastReading)) : '';
  }

  // A break in the line where readings stopped for longer than a few intervals.
  function addPoint(data, x, y) {
    const last = data.length ? data[data.length - 1] : null;
    if (last && x <= last.x)
      return;
    if (last && last.y !== null && x - last.x > 3 * interval + 2)
      data.push({ x: last.x + 1, y: null });
    data.push({ x, y });
  }

  function makeChart() {
    if (typeof Chart === 'undefined')
      return null;
    return new Chart(document.getElementById('chart'), {
      type: 'line',
      data: { datasets: [] },
      options: {
        animation: false, maintainAspectRatio: false, parsing: false, normalized: true,
        elements: { point: { radius: 0 }, line: { borderWidth: 2, tension: 0 } },
        scales: {
          x: { type: 'linear', ticks: { maxTicksLimit: 7, callback: (v) => clock(v, false) } },
          y: { title: { display: true, text: '' } },
        },
        plugins: {
          legend: { position: 'bottom' },
          tooltip: { callbacks: { title: (items) => items.length ? clock(items[0].parsed.x, true) : '' } },
        },
      },
    });
  }

  async function loadCurve(name) {
    const history = await get('api/v1/history?minutes=60&thermometer=' + encodeURIComponent(name));
    const data = [];
    for (const [x, y] of history.points)
      addPoint(data, x, y);
    const curve = curves.get(name);
    for (const point of curve.data)
      addPoint(data, point.x, point.y);
    curve.data = data;
  }

  function showCurves(now) {
    if (!chart)
      return;
    for (const th of now.thermometers) {
      let curve = curves.get(th.name);
      if (!curve) {
        const colour = colours[curves.size % colours.length];
        curve = { label: th.name, data: [], borderColor: colour, backgroundColor: colour, spanGaps: false };
        curves.set(th.name, curve);
        chart.data.datasets.push(curve);
        loadCurve(th.name).catch(() => {});
      }
      if (th.value !== null && th.lastReading)
        addPoint(curve.data, th.lastReading, th.value);
      while (curve.data.length && curve.data[0].x < now.time - hour)
        curve.data.shift();
    }
    chart.options.scales.x.min = now.time - hour;
    chart.options.scales.x.max = now.time;
    chart.options.scales.y.title.text = '°' + unit;
    chart.update('none');
  }

  function showOutputs(now) {
    const email = now.email;
    let line = t('none since start');
    if (email && email.sent)
      line = fill(t('sent at %1'), dateTime(email.time)) + ` (${email.counters})`;
    else if (email) {
      const reason = (texts.email[email.error] || email.error) + (email.detail ? ': ' + email.detail : '');
      line = fill(t('failed at %1: %2'), dateTime(email.time), reason) + ` (${email.counters})`;
    }
    document.getElementById('email').textContent = line;
    const mqtt = now.mqtt;
    document.getElementById('mqtt').textContent = mqtt.state === 'connected' ? t('connected')
      : mqtt.state === 'disconnected' ? fill(t('not connected: %1'), mqtt.text) : t('no broker configured');
  }

  function show(now) {
    interval = Math.max(1, now.readInterval);
    const newUnit = now.thermometers.length ? now.thermometers[0].unit : unit;
    if (newUnit !== unit && chart) {
      // Another unit: the curves are drawn again from the history.
      curves.clear();
      chart.data.datasets = [];
    }
    unit = newUnit;
    for (const th of now.thermometers)
      showThermometer(th);
    const problem = document.getElementById('problem');
    problem.hidden = now.thermometers.length > 0;
    problem.textContent = t('No thermometer yet.');
    document.getElementById('clock').textContent = clock(now.time, true);
    showCurves(now);
    showOutputs(now);
  }

  async function poll() {
    try {
      show(await get('api/v1/thermometers'));
    } catch (e) {
      const problem = document.getElementById('problem');
      problem.hidden = false;
      problem.textContent = t('The monitor does not answer.');
    }
    setTimeout(poll, interval * 1000);
  }

  async function start() {
    try {
      texts = await get('api/v1/texts?languages=' + encodeURIComponent(navigator.languages.join(',')));
    } catch (e) {
      // The texts as in the code.
    }
    document.documentElement.dataset.language = texts.language;
    document.querySelectorAll('[data-text]').forEach((e) => { e.textContent = t(e.dataset.text); });
    chart = makeChart();
    poll();
  }

  start();
})();
