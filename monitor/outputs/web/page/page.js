// The live page: its texts in the browser's language, a card per
// thermometer with a sparkline of its last hour, a chart of the chosen ones
// over 1, 6 or 24 hours with the alarm band, the e-mail and MQTT lines; it
// asks the monitor for the thermometers every reading interval.
'use strict';
(function () {
  const hour = 3600;
  // Told apart on a light and a dark background; as many as may be chosen at once.
  const colours = ['#4e79a7', '#f28e2b', '#e15759', '#59a14f', '#76b7b2', '#b07aa1', '#ff9da7', '#9c755f'];
  const firstChosen = 4;  // chosen when the browser remembers no choice
  const titles = { 60: 'The last hour', 360: 'The last 6 hours', 1440: 'The last 24 hours' };
  const tickSteps = { 60: 600, 360: hour, 1440: 3 * hour };  // seconds between ticks
  // The page's own address without a login in it, which fetch refuses
  // (the browser sends the login it took from the address by itself).
  const base = location.origin + location.pathname;
  let texts = { language: '', page: {}, email: {} };
  let interval = 1;
  let unit = '';
  let band = null;  // the alarm band in force, in the unit shown
  let minutes = 60;  // the chart's range
  let lastAnswer = 0;  // the monitor's time at its last answer
  let chart = null;
  const cards = new Map();   // name -> card element
  const recent = new Map();  // name -> the last hour's points, [{x, y}] with y null at a break
  const older = new Map();   // name -> { minutes, fetched, pending, points }: the minutes before the last hour
  const chosen = new Map();  // name -> colour, the thermometers on the chart

  const t = (source) => texts.page[source] || source;
  const fill = (text, ...values) => values.reduce((s, v, i) => s.replace('%' + (i + 1), v), text);
  const clock = (seconds, withSeconds) => new Date(seconds * 1000).toLocaleTimeString(undefined,
    withSeconds ? { hour: '2-digit', minute: '2-digit', second: '2-digit' } : { hour: '2-digit', minute: '2-digit' });
  const dateTime = (seconds) => new Date(seconds * 1000).toLocaleString();
  // The time of day for today, else date and time.
  const since = (seconds) => new Date(seconds * 1000).toDateString() === new Date(lastAnswer * 1000).toDateString()
    ? clock(seconds, true) : dateTime(seconds);
  const number = (value) => value.toFixed(2);
  const degrees = (value) => number(value) + ' °' + unit;

  async function get(path) {
    const response = await fetch(new URL(path, base),
      { cache: 'no-store', signal: AbortSignal.timeout(Math.max(5, 2 * interval) * 1000) });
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
        return th.lastReading ? fill(t('no reading arrives since %1'), since(th.lastReading))
                              : t('no reading arrives yet');
      default: return th.lostSince ? fill(t('lost since %1'), since(th.lostSince)) : t('lost');
    }
  }

  // The choice of the chart's thermometers, kept by the browser.
  function saveChoice() {
    try {
      localStorage.setItem('chosen', JSON.stringify([...chosen.keys()]));
    } catch (e) {
      // Not kept: the page chooses again next time.
    }
  }

  function storedChoice() {
    try {
      return JSON.parse(localStorage.getItem('chosen'));
    } catch (e) {
      return null;
    }
  }

  function choose(name, on) {
    if (on && !chosen.has(name) && chosen.size < colours.length) {
      const used = new Set(chosen.values());
      chosen.set(name, colours.find((c) => !used.has(c)));
    } else if (!on) {
      chosen.delete(name);
    }
    for (const [each, c] of cards)
      showChoice(each, c);
  }

  function showChoice(name, c) {
    const box = c.querySelector('.choose input');
    const colour = chosen.get(name);
    box.checked = colour !== undefined;
    box.disabled = !box.checked && chosen.size >= colours.length;
    c.querySelector('.swatch').style.background = colour || 'transparent';
    c.querySelector('.spark polyline').setAttribute('stroke', colour || 'currentColor');
  }

  function card(name) {
    let c = cards.get(name);
    if (!c) {
      c = element('div', 'card', document.getElementById('thermometers'));
      c.dataset.name = name;
      for (const part of ['name', 'location', 'value', 'state'])
        element('div', part, c);
      const spark = c.appendChild(document.createElementNS('http://www.w3.org/2000/svg', 'svg'));
      spark.setAttribute('class', 'spark');
      spark.setAttribute('viewBox', '0 0 100 24');
      spark.setAttribute('preserveAspectRatio', 'none');
      spark.setAttribute('aria-hidden', 'true');
      spark.appendChild(document.createElementNS(spark.namespaceURI, 'polyline'));
      const statistics = element('div', 'statistics', c);
      for (let i = 0; i < 3; i++)
        element('span', 'pair', statistics);
      element('div', 'last', c);
      const label = element('label', 'choose', c);
      const box = element('input', '', label);
      box.type = 'checkbox';
      box.setAttribute('aria-label', `${name}: ${t('On the chart')}`);
      box.addEventListener('change', () => {
        choose(name, box.checked);
        saveChoice();
        showChart();
      });
      element('span', 'swatch', label);
      element('span', 'choose-text', label).textContent = t('On the chart');
      cards.set(name, c);
      showChoice(name, c);
    }
    return c;
  }

  function showThermometer(th) {
    const c = card(th.name);
    const part = (name) => c.querySelector('.' + name);
    c.className = 'card ' + th.state;
    part('name').textContent = th.name;
    // A thermometer without a given name is named after its place.
    part('location').textContent = th.location;
    part('location').hidden = !th.location || th.location === th.name;
    part('value').textContent = th.value === null ? '—' : degrees(th.value);
    part('state').textContent = stateText(th);
    const s = th.statistics;
    const pairs = c.querySelectorAll('.pair');
    [['Max', 'max'], ['Min', 'min'], ['Avg', 'avg']].forEach(([label, key], i) => {
      pairs[i].textContent = s ? `${t(label)} ${degrees(s[key])}` : '';
    });
    part('last').textContent = th.lastReading ? fill(t('Last reading: %1'), dateTime(th.lastReading)) : '';
  }

  // Every card greyed out: what it shows is as old as the monitor's last answer.
  function showNoAnswer() {
    for (const c of cards.values()) {
      c.classList.add('stale');
      c.querySelector('.state').textContent = fill(t('no answer since %1'), since(lastAnswer));
    }
  }

  // A break in the line where points stopped for longer than gap seconds.
  function addPoint(data, x, y, gap) {
    const last = data.length ? data[data.length - 1] : null;
    if (last && x <= last.x)
      return;
    if (last && last.y !== null && x - last.x > gap)
      data.push({ x: last.x + 1, y: null });
    data.push({ x, y });
  }

  const readingGap = () => 3 * interval + 2;

  // The last hour, or as much of it as there is, in a hundred columns, each
  // the average of its points.
  function drawSparkline(name, now) {
    const points = recent.get(name).filter((p) => p.y !== null);
    const from = points.length ? Math.max(now - hour, points[0].x) : now - hour;
    const columns = new Map();
    for (const p of points) {
      const column = Math.min(99, Math.floor((p.x - from) / Math.max(1, now - from) * 100));
      const sum = columns.get(column) || [0, 0];
      columns.set(column, [sum[0] + p.y, sum[1] + 1]);
    }
    const averages = [...columns].sort((a, b) => a[0] - b[0]).map(([x, [sum, n]]) => [x, sum / n]);
    const ys = averages.map(([, y]) => y);
    const low = Math.min(...ys);
    const span = Math.max(...ys) - low || 1;
    cards.get(name).querySelector('.spark polyline').setAttribute('points',
      averages.map(([x, y]) => `${x + 0.5},${(22 - (y - low) / span * 20).toFixed(2)}`).join(' '));
  }

  async function loadRecent(name) {
    const history = await get('api/v1/history?minutes=60&thermometer=' + encodeURIComponent(name));
    const data = [];
    for (const [x, y] of history.points)
      addPoint(data, x, y, readingGap());
    for (const point of recent.get(name) || [])
      addPoint(data, point.x, point.y, readingGap());
    recent.set(name, data);
  }

  // The minutes before the last hour of a chosen thermometer, asked again every minute.
  async function loadOlder(name, now) {
    const kept = older.get(name);
    if (kept && kept.minutes === minutes && (kept.pending || now - kept.fetched < 60))
      return;
    const asked = { minutes, fetched: now, pending: true, points: kept && kept.minutes === minutes ? kept.points : [] };
    older.set(name, asked);
    try {
      const history = await get(`api/v1/history?minutes=${minutes}&thermometer=${encodeURIComponent(name)}`);
      asked.points = history.minutePoints;
    } finally {
      asked.pending = false;
    }
    showChart();
  }

  // The alarm band on the chart: what lies outside it tinted, its limits as lines.
  const bandPlugin = {
    id: 'alarmBand',
    beforeDatasetsDraw(c) {
      if (!band)
        return;
      const { ctx, chartArea: area, scales: { y } } = c;
      const at = (value) => Math.max(area.top, Math.min(area.bottom, y.getPixelForValue(value)));
      const upper = at(band.upper);
      const lower = at(band.lower);
      const style = getComputedStyle(document.documentElement);
      ctx.save();
      ctx.fillStyle = style.getPropertyValue('--band-tint');
      ctx.fillRect(area.left, area.top, area.width, upper - area.top);
      ctx.fillRect(area.left, lower, area.width, area.bottom - lower);
      ctx.strokeStyle = style.getPropertyValue('--warn');
      ctx.lineWidth = 1;
      ctx.beginPath();
      for (const edge of [upper, lower])
        if (edge > area.top && edge < area.bottom) {
          ctx.moveTo(area.left, edge);
          ctx.lineTo(area.right, edge);
        }
      ctx.stroke();
      ctx.restore();
    },
  };

  // Ticks at round times of the local clock: every 10 minutes, hour or 3 hours.
  function roundTicks(scale) {
    const step = tickSteps[minutes];
    const offset = -new Date(scale.min * 1000).getTimezoneOffset() * 60;
    const ticks = [];
    for (let v = Math.ceil((scale.min + offset) / step) * step - offset; v <= scale.max; v += step)
      ticks.push({ value: v });
    scale.ticks = ticks;
  }

  // The chart's colours follow the page's, light or dark.
  function chartColours() {
    const style = getComputedStyle(document.documentElement);
    const text = style.getPropertyValue('--dim').trim();
    const line = style.getPropertyValue('--line').trim();
    const { x, y } = chart.options.scales;
    for (const axis of [x, y]) {
      axis.ticks.color = text;
      axis.grid.color = line;
      axis.grid.borderColor = line;
    }
    y.title.color = text;
    chart.options.plugins.legend.labels.color = text;
  }

  function makeChart() {
    if (typeof Chart === 'undefined')
      return null;
    matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
      chartColours();
      chart.update('none');
    });
    return new Chart(document.getElementById('chart'), {
      type: 'line',
      data: { datasets: [] },
      plugins: [bandPlugin],
      options: {
        animation: false, maintainAspectRatio: false, parsing: false, normalized: true,
        elements: { point: { radius: 0 }, line: { borderWidth: 2, tension: 0 } },
        scales: {
          x: { type: 'linear', afterBuildTicks: roundTicks, grid: {},
               ticks: { maxRotation: 0, callback: (v) => clock(v, false) } },
          y: { title: { display: true, text: '' }, grid: {}, ticks: {} },
        },
        plugins: {
          legend: { position: 'bottom', labels: { filter: (item, data) => !data.datasets[item.datasetIndex].band } },
          tooltip: {
            filter: (item) => !item.dataset.band,
            callbacks: { title: (items) => items.length ? clock(items[0].parsed.x, true) : '' },
          },
        },
      },
    });
  }

  // The alarm band's limits join the y axis when they lie near the curves.
  function bandRange(datasets) {
    let low = Infinity;
    let high = -Infinity;
    for (const d of datasets)
      for (const p of d.data)
        if (p.y !== null) {
          low = Math.min(low, p.y);
          high = Math.max(high, p.y);
        }
    if (!band || low > high)
      return {};
    const span = Math.max(high - low, 1);
    const near = (value) => value >= low - span && value <= high + span;
    return { min: near(band.lower) ? band.lower : undefined, max: near(band.upper) ? band.upper : undefined };
  }

  // Each chosen thermometer: its line (the minutes' averages, then every
  // reading of the last hour) and, over the minutes, the band from each
  // minute's minimum to its maximum.
  function showChart() {
    if (!chart || !lastAnswer)
      return;
    const now = lastAnswer;
    const datasets = [];
    for (const [name, colour] of chosen) {
      const line = [];
      const lows = [];
      const highs = [];
      if (minutes > 60) {
        loadOlder(name, now).catch(() => {});
        const minutePoints = (older.get(name) || { points: [] }).points;
        for (const [minute, min, avg, max] of minutePoints) {
          addPoint(line, minute + 30, avg, 120);
          addPoint(lows, minute + 30, min, 120);
          addPoint(highs, minute + 30, max, 120);
        }
      }
      for (const p of recent.get(name) || [])
        if (p.y === null || p.x >= now - minutes * 60)
          addPoint(line, p.x, p.y, readingGap());
      datasets.push({ label: name, data: line, borderColor: colour, backgroundColor: colour, spanGaps: false });
      if (lows.length)
        datasets.push({ band: true, label: name, data: lows, borderWidth: 0, fill: false, spanGaps: false },
                      { band: true, label: name, data: highs, borderWidth: 0, fill: '-1', spanGaps: false,
                        backgroundColor: colour + '55' });
    }
    chart.data.datasets = datasets;
    chart.options.scales.x.min = now - minutes * 60;
    chart.options.scales.x.max = now;
    const { min, max } = bandRange(datasets);
    chart.options.scales.y.suggestedMin = min;
    chart.options.scales.y.suggestedMax = max;
    chart.options.scales.y.title.text = '°' + unit;
    chart.update('none');
  }

  function showBand() {
    document.getElementById('band').textContent = band
      ? fill(t('Alarm band: %1 to %2'), degrees(band.lower), degrees(band.upper)) : '';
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
    lastAnswer = now.time;
    band = now.band;
    const newUnit = now.thermometers.length ? now.thermometers[0].unit : unit;
    if (newUnit !== unit) {
      // Another unit: the curves are drawn again from the history.
      recent.clear();
      older.clear();
    }
    unit = newUnit;
    if (!chosen.size && !cards.size && now.thermometers.length) {
      const names = new Set(now.thermometers.map((th) => th.name));
      const stored = storedChoice();
      const first = Array.isArray(stored) ? stored.filter((name) => names.has(name))
                                          : [...names].slice(0, firstChosen);
      first.forEach((name) => choose(name, true));
    }
    for (const th of now.thermometers) {
      showThermometer(th);
      if (!recent.has(th.name)) {
        recent.set(th.name, []);
        loadRecent(th.name).then(() => drawSparkline(th.name, lastAnswer)).catch(() => {});
      }
      const data = recent.get(th.name);
      if (th.value !== null && th.lastReading)
        addPoint(data, th.lastReading, th.value, readingGap());
      while (data.length && data[0].x < now.time - hour)
        data.shift();
      drawSparkline(th.name, now.time);
    }
    const problem = document.getElementById('problem');
    problem.hidden = now.thermometers.length > 0;
    problem.textContent = t('No thermometer yet.');
    document.getElementById('clock').textContent = clock(now.time, true);
    showBand();
    showChart();
    showOutputs(now);
  }

  async function poll() {
    try {
      show(await get('api/v1/thermometers'));
    } catch (e) {
      const problem = document.getElementById('problem');
      problem.hidden = false;
      problem.textContent = t('The monitor does not answer.');
      showNoAnswer();
    }
    setTimeout(poll, interval * 1000);
  }

  function showRange() {
    document.getElementById('curve-title').textContent = t(titles[minutes]);
    document.querySelectorAll('#ranges button').forEach((b) => {
      b.setAttribute('aria-pressed', String(Number(b.dataset.minutes) === minutes));
    });
  }

  async function start() {
    try {
      texts = await get('api/v1/texts?languages=' + encodeURIComponent(navigator.languages.join(',')));
    } catch (e) {
      // The texts as in the code.
    }
    document.documentElement.dataset.language = texts.language;
    document.documentElement.lang = texts.language ? texts.language.replace('_', '-') : 'en';
    document.querySelectorAll('[data-text]').forEach((e) => { e.textContent = t(e.dataset.text); });
    document.querySelectorAll('#ranges button').forEach((b) => {
      b.addEventListener('click', () => {
        minutes = Number(b.dataset.minutes);
        showRange();
        showChart();
      });
    });
    showRange();
    chart = makeChart();
    if (chart)
      chartColours();
    poll();
  }

  start();
})();
