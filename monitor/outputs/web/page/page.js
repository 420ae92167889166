// SPDX-License-Identifier: GPL-3.0-or-later
// The live page: its texts in the browser's language, an overview of every
// thermometer first (a dense card each: name, value, state, alarm, a
// sparkline of its last hour and that hour's statistics), then a chart of
// the chosen ones over 1, 6 or 24 hours from the monitor's memory, or 7 or 30
// days, a year or a chosen period from its history store, with the alarm
// band; the downloads of the daily table and the excursions and the report
// of the range shown; then the e-mail and MQTT lines. It stays light: the
// sparklines come as one summary of at most the points they draw, the
// chart's history as at most a point per two pixels whatever the range, and
// each poll asks only for what changed since the one before.
// A user logged in over HTTPS also acknowledges and silences alarms from
// the cards; anyone else sees them read-only.
'use strict';
(function () {
  const hour = 3600;
  const day = 24 * hour;
  // The window's 32 curve colours, which stay apart from one another; past
  // the 32nd they come round again.
  const colours = [
    '#ff0000', '#0000ff', '#00cc00', '#1199cc', '#ff44bb', '#665500', '#3344bb', '#44bb88',
    '#771133', '#ee9900', '#ee9988', '#cc99dd', '#dd22ff', '#334444', '#ff3366', '#99aa00',
    '#993300', '#006600', '#770077', '#cc77ff', '#aaaa77', '#443366', '#6699ff', '#5500bb',
    '#aaaabb', '#116644', '#dd6699', '#885544', '#ff6644', '#44aaaa', '#66bb44', '#bb9933',
  ];
  const firstChosen = 4;  // chosen when the browser remembers no choice
  const sparkColumns = 100;  // the sparkline's width in columns
  const sparkRefresh = 600;  // seconds between summaries of the last hour
  const titles = { [hour]: 'The last hour', [6 * hour]: 'The last 6 hours', [day]: 'The last 24 hours',
                   [7 * day]: 'The last 7 days', [30 * day]: 'The last 30 days', [365 * day]: 'The last year' };
  const silenceHours = [[1, '1 h'], [4, '4 h'], [24, '24 h']];
  // Seconds between the chart's ticks: the first that leaves each label
  // twice its width.
  const tickSteps = [5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, hour, 2 * hour, 3 * hour, 6 * hour, 12 * hour,
                     day, 2 * day, 7 * day, 14 * day, 30 * day, 61 * day, 91 * day];
  // The page's own address without a login in it, which fetch refuses
  // (the browser sends the login it took from the address by itself).
  const base = location.origin + location.pathname;
  let texts = { language: '', page: {}, email: {} };
  let interval = 1;
  let unit = '';
  let band = null;  // the alarm band in force, in the unit shown
  let seconds = hour;  // the chart's range up to now
  let period = null;  // { from, to }: a chosen period instead
  let lastAnswer = 0;  // the monitor's time at its last answer
  let version = 0;  // the monitor's version at its last answer: the next poll asks what changed since
  let outputs = {};  // the last e-mail and MQTT statuses
  let sparkFetched = 0;  // the monitor's time at the last summary of the last hour
  let chart = null;
  let session = null;  // { user, token } when the monitor takes this login's actions
  const known = new Map();   // name -> the thermometer as the monitor gave it last
  const cards = new Map();   // name -> card element
  const spark = new Map();   // name -> { points: [[x, y]] }: the last hour, summarised, and what polls brought since
  const recent = new Map();  // name -> { points: [{x, y}], gap } the last hour on the chart
  const older = new Map();   // name -> { range, fetched, pending, points, readings, span }: what lies before the last hour
  const chosen = new Map();  // name -> colour, the thermometers on the chart

  const t = (source) => texts.page[source] || source;
  const fill = (text, ...values) => values.reduce((s, v, i) => s.replace('%' + (i + 1), v), text);
  const clock = (seconds, withSeconds) => new Date(seconds * 1000).toLocaleTimeString(undefined,
    withSeconds ? { hour: '2-digit', minute: '2-digit', second: '2-digit' } : { hour: '2-digit', minute: '2-digit' });
  const dateTime = (when) => new Date(when * 1000).toLocaleString();
  const date = (when) => new Date(when * 1000).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
  // The time of day for today, else date and time.
  const since = (when) => new Date(when * 1000).toDateString() === new Date(lastAnswer * 1000).toDateString()
    ? clock(when, true) : dateTime(when);
  // What the chart shows: from, to, and whether it reaches now.
  const shown = () => period ? { ...period, live: false } : { from: lastAnswer - seconds, to: lastAnswer, live: true };
  // Past the memory's 24 hours the history store answers, by from and to.
  const fromStore = () => period !== null || seconds > day;
  const number = (value) => value.toFixed(2);
  const degrees = (value) => number(value) + ' °' + unit;
  const readingGap = () => 3 * interval + 2;
  // Polls come at the reading interval, but not more than every 2 s: at 32
  // thermometers an answer a second would cost more than the page's budget.
  const pollSeconds = () => Math.max(2, interval);

  // The session of a login over HTTPS; none: the page stays read-only.
  async function loadSession() {
    try {
      session = location.protocol === 'https:' ? await get('api/v1/session') : null;
    } catch (e) {
      session = null;
    }
  }

  // An acknowledgement or a silence; the token is new at each start of the
  // monitor, so a refusal is tried once more with the session fetched again.
  async function act(path, form) {
    for (let attempt = 0; ; attempt++) {
      const response = await fetch(new URL(path, base), {
        method: 'POST', cache: 'no-store', body: new URLSearchParams(form),
        headers: { 'X-HidVarnok-Token': session ? session.token : '' },
      });
      if (response.ok || response.status !== 403 || attempt)
        return response;
      await loadSession();
      if (!session)
        return response;
    }
  }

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

  // The state and the one time it carries.
  function stateText(th) {
    const firing = th.alarms || [];
    switch (th.state) {
      case 'reading':
        return firing.length ? fill(t('alarm since %1'), since(firing[0].since)) : t('reading');
      case 'outside': {
        const outside = firing.find((a) => a.condition === 'outside_band');
        return outside ? fill(t('outside the alarm band since %1'), since(outside.since)) : t('outside the alarm band');
      }
      case 'noReading':
        return th.lastReading ? fill(t('no reading arrives since %1'), since(th.lastReading))
                              : t('no reading arrives yet');
      default: return th.lostSince ? fill(t('lost since %1'), since(th.lostSince)) : t('lost');
    }
  }

  // Who acknowledged, a silence, the minutes outside over 24 hours.
  function alarmText(th) {
    const parts = [];
    const by = [...new Set((th.alarms || []).map((a) => a.acknowledgedBy).filter((b) => b))];
    if (by.length)
      parts.push(fill(t('acknowledged by %1'), by.join(', ')));
    if (th.silencedUntil && th.silencedUntil > lastAnswer)
      parts.push(fill(t('silenced until %1'), since(th.silencedUntil)));
    if (th.minutesOutside24h > 0)
      parts.push(fill(t('%1 min outside in 24 h'), th.minutesOutside24h));
    return parts.join(' · ');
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

  // Each chosen one keeps its colour; a new one takes the first colour no
  // one has, or, past 32, the colours again.
  function choose(name, on) {
    if (on && !chosen.has(name)) {
      const used = new Set(chosen.values());
      chosen.set(name, colours.find((c) => !used.has(c)) || colours[chosen.size % colours.length]);
    } else if (!on) {
      chosen.delete(name);
    }
  }

  function showChoices() {
    for (const [name, c] of cards)
      showChoice(name, c);
  }

  function showChoice(name, c) {
    const box = c.querySelector('.choose input');
    const colour = chosen.get(name);
    box.checked = colour !== undefined;
    c.querySelector('.swatch').style.background = colour || 'transparent';
    c.querySelector('.spark polyline').setAttribute('stroke', colour || 'currentColor');
  }

  function card(name) {
    let c = cards.get(name);
    if (!c) {
      c = element('div', 'card', document.getElementById('thermometers'));
      c.dataset.name = name;
      // The name's row holds the choice for the chart: one line less.
      const head = element('div', 'head', c);
      element('div', 'name', head);
      const label = element('label', 'choose', head);
      for (const part of ['location', 'value', 'state', 'alarm'])
        element('div', part, c);
      const line = c.appendChild(document.createElementNS('http://www.w3.org/2000/svg', 'svg'));
      line.setAttribute('class', 'spark');
      line.setAttribute('viewBox', '0 0 100 24');
      line.setAttribute('preserveAspectRatio', 'none');
      line.setAttribute('aria-hidden', 'true');
      line.appendChild(document.createElementNS(line.namespaceURI, 'polyline'));
      const statistics = element('div', 'statistics', c);
      statistics.title = t('Max, Min and Avg over the last hour');
      for (let i = 0; i < 3; i++)
        element('span', 'pair', statistics);
      const box = element('input', '', label);
      box.type = 'checkbox';
      box.setAttribute('aria-label', `${name}: ${t('On the chart')}`);
      box.addEventListener('change', () => {
        choose(name, box.checked);
        showChoices();
        saveChoice();
        showChart();
      });
      element('span', 'swatch', label);
      if (session)
        addActions(c, name);
      cards.set(name, c);
      showChoice(name, c);
    }
    return c;
  }

  function button(parent, className, text, name, spoken, onClick) {
    const b = element('button', className, parent);
    b.type = 'button';
    b.textContent = text;
    b.setAttribute('aria-label', `${name}: ${spoken}`);
    b.addEventListener('click', onClick);
    return b;
  }

  // What a logged-in user does with a card's alarms: made once, so that
  // focus stays where it is while the polls show the card again.
  function addActions(c, name) {
    const actions = element('div', 'actions', c);
    const id = () => known.get(name).id;
    const send = async (path, form) => {
      const said = actions.querySelector('.refused');
      said.textContent = '';
      try {
        const response = await act(path, form);
        if (!response.ok)
          said.textContent = fill(t('Not taken: %1'), (await response.text()).trim() || response.status);
      } catch (e) {
        said.textContent = t('The monitor does not answer.');
      }
    };
    button(actions, 'acknowledge', t('Acknowledge'), name, t('Acknowledge'),
           () => send('api/v1/alarms/acknowledge', { id: id() }));
    const open = button(actions, 'silence', t('Silence…'), name, t('Silence…'), () => {
      const shown = open.getAttribute('aria-expanded') !== 'true';
      open.setAttribute('aria-expanded', String(shown));
      durations.hidden = !shown;
    });
    open.setAttribute('aria-expanded', 'false');
    const durations = element('div', 'durations', actions);
    durations.setAttribute('role', 'group');
    durations.hidden = true;
    for (const [hours, text] of silenceHours)
      button(durations, '', t(text), name, fill(t('Silence for %1'), t(text)), () => {
        open.setAttribute('aria-expanded', 'false');
        durations.hidden = true;
        send('api/v1/alarms/silence', { id: id(), until: lastAnswer + hours * hour });
      });
    button(actions, 'end-silence', t('End silence'), name, t('End silence'),
           () => send('api/v1/alarms/silence', { id: id(), until: 0 }));
    element('span', 'refused', actions).setAttribute('role', 'status');
  }

  // The actions that apply now: acknowledging while an alarm fires that
  // no one acknowledged, silencing or ending the silence.
  function showActions(c, th) {
    const actions = c.querySelector('.actions');
    if (!actions)
      return;
    const silenced = th.silencedUntil > lastAnswer;
    actions.querySelector('.acknowledge').hidden = !(th.alarms || []).some((a) => !a.acknowledgedBy);
    actions.querySelector('.end-silence').hidden = !silenced;
    const open = actions.querySelector('.silence');
    open.hidden = silenced;
    if (silenced) {
      open.setAttribute('aria-expanded', 'false');
      actions.querySelector('.durations').hidden = true;
    }
  }

  function showThermometer(th) {
    const c = card(th.name);
    const part = (name) => c.querySelector('.' + name);
    c.className = 'card ' + th.state + ((th.alarms || []).length ? ' firing' : '');
    part('name').textContent = th.name;
    // A thermometer without a given name is named after its place.
    part('location').textContent = th.location;
    part('location').hidden = !th.location || th.location === th.name;
    part('value').textContent = th.value === null ? '—' : degrees(th.value);
    part('state').textContent = stateText(th);
    part('alarm').textContent = alarmText(th);
    part('alarm').hidden = !part('alarm').textContent;
    showActions(c, th);
    // The statistics of the hour the sparkline draws.
    const s = th.hour && th.hour.count ? th.hour : null;
    const pairs = c.querySelectorAll('.pair');
    [['Max', 'max'], ['Min', 'min'], ['Avg', 'avg']].forEach(([label, key], i) => {
      pairs[i].textContent = s ? `${t(label)} ${degrees(s[key])}` : '';
    });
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

  // The last hour, or as much of it as there is, in a hundred columns, each
  // the average of its points.
  function drawSparkline(name, now) {
    const kept = spark.get(name);
    const points = kept ? kept.points.filter(([x]) => x >= now - hour) : [];
    const from = points.length ? points[0][0] : now - hour;
    const columns = new Map();
    for (const [x, y] of points) {
      const column = Math.min(sparkColumns - 1, Math.floor((x - from) / Math.max(1, now - from) * sparkColumns));
      const sum = columns.get(column) || [0, 0];
      columns.set(column, [sum[0] + y, sum[1] + 1]);
    }
    const averages = [...columns].sort((a, b) => a[0] - b[0]).map(([x, [sum, n]]) => [x, sum / n]);
    const ys = averages.map(([, y]) => y);
    const low = Math.min(...ys);
    const span = Math.max(...ys) - low || 1;
    cards.get(name).querySelector('.spark polyline').setAttribute('points',
      averages.map(([x, y]) => `${x + 0.5},${(22 - (y - low) / span * 20).toFixed(2)}`).join(' '));
  }

  // Every card's last hour, summarised by the monitor, again every 10 minutes.
  async function loadSparklines() {
    const summary = await get('api/v1/sparklines?columns=' + sparkColumns);
    for (const th of summary.thermometers) {
      const kept = spark.get(th.name);
      // Readings polled while the summary was on its way stay.
      const later = kept ? kept.points.filter(([x]) => x > summary.time) : [];
      spark.set(th.name, { points: th.points.concat(later) });
    }
    sparkFetched = summary.time;
  }

  // A chosen thermometer's last hour for the chart: at most a point per two pixels.
  async function loadRecent(name) {
    const width = Math.ceil(document.getElementById('chart').clientWidth / 2) || 300;
    const history = await get(`api/v1/history?minutes=60&points=${width}&thermometer=${encodeURIComponent(name)}`);
    const gap = Math.max(readingGap(), 2.5 * (history.pointSeconds || 0));
    const data = [];
    for (const [x, y] of history.points)
      addPoint(data, x, y, gap);
    const kept = recent.get(name);
    for (const point of kept ? kept.points : [])
      addPoint(data, point.x, point.y, readingGap());
    recent.set(name, { points: data, loaded: true });
  }

  // What lies before the last hour of a chosen thermometer: the memory's
  // minutes, asked again every minute; the store's summaries (and its
  // readings where they fit), asked again when a point's span has passed.
  async function loadOlder(name, now) {
    const kept = older.get(name);
    const range = period ? `${period.from}-${period.to}` : String(seconds);
    const same = kept && kept.range === range;
    const again = period ? Infinity : Math.max(60, (kept && kept.span) || 0);
    if (same && (kept.pending || now - kept.fetched < again))
      return;
    const asked = { range, fetched: now, pending: true, points: same ? kept.points : [], readings: same ? kept.readings : [],
                    span: same ? kept.span : 60 };
    older.set(name, asked);
    const width = Math.ceil(document.getElementById('chart').clientWidth / 2) || 300;
    const { from, to } = shown();
    try {
      const history = await get(`api/v1/history?points=${width}&thermometer=${encodeURIComponent(name)}`
                                + (fromStore() ? `&from=${from}&to=${to}` : `&minutes=${seconds / 60}`));
      asked.points = history.minutePoints || history.summaries;
      asked.readings = fromStore() ? history.points : [];
      asked.span = history.spanSeconds || 60;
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

  // A tick's label: with seconds when the ticks are less than a minute
  // apart, the date alone when they are days apart, both over several days.
  const tickLabel = (value, step, span) => step >= day ? date(value)
    : span > day ? `${date(value)} ${clock(value, false)}` : clock(value, step < 60);

  // Ticks at round times of the local clock, as far apart as the labels
  // need at the chart's width: none collide, on a phone neither.
  function roundTicks(scale) {
    const ctx = scale.ctx;
    ctx.save();
    ctx.font = Chart.helpers.toFont(scale.options.ticks.font).string;
    const span = Math.max(1, scale.max - scale.min);
    const widest = (step) => Math.max(...[scale.min, scale.max].map((v) => ctx.measureText(tickLabel(v, step, span)).width));
    const step = tickSteps.find((s) => scale.width * s / span >= 2 * widest(s) + 8) || tickSteps[tickSteps.length - 1];
    ctx.restore();
    const offset = -new Date(scale.min * 1000).getTimezoneOffset() * 60;
    const ticks = [];
    for (let v = Math.ceil((scale.min + offset) / step) * step - offset; v <= scale.max; v += step)
      ticks.push({ value: v });
    scale.ticks = ticks;
    scale.tickStep = step;
    scale.tickSpan = span;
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
               ticks: { maxRotation: 0, autoSkip: false, callback(v) { return tickLabel(v, this.tickStep || 60, this.tickSpan || 0); } } },
          y: { title: { display: true, text: '' }, grid: {}, ticks: {} },
        },
        plugins: {
          legend: { position: 'bottom', labels: { boxWidth: 12, filter: (item, data) => !data.datasets[item.datasetIndex].band } },
          tooltip: {
            filter: (item) => !item.dataset.band,
            callbacks: { title: (items) => !items.length ? ''
              : fromStore() ? dateTime(items[0].parsed.x) : clock(items[0].parsed.x, true) },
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

  // Each chosen thermometer: its line (the summaries' means, then the
  // readings, then the last hour while the range reaches now) and, over the
  // summaries, the band from each one's minimum to its maximum. The time
  // axis spans the range or, when the curves are younger, what they hold.
  function showChart() {
    if (!chart || !lastAnswer)
      return;
    const now = lastAnswer;
    const { from, to, live } = shown();
    const datasets = [];
    let first = now;
    for (const [name, colour] of chosen) {
      const line = [];
      const lows = [];
      const highs = [];
      if (!recent.has(name)) {
        recent.set(name, { points: [], loaded: false });
        loadRecent(name).then(showChart).catch(() => recent.delete(name));
      }
      if (to - from > hour) {
        loadOlder(name, now).catch(() => {});
        const kept = older.get(name) || { points: [], readings: [], span: 60 };
        const gap = Math.max(120, 2.5 * kept.span, 2.5 * (to - from) / Math.max(1, kept.points.length));
        for (const [start, min, avg, max] of kept.points) {
          addPoint(line, start + kept.span / 2, avg, gap);
          addPoint(lows, start + kept.span / 2, min, gap);
          addPoint(highs, start + kept.span / 2, max, gap);
        }
        for (const [x, y] of kept.readings)
          addPoint(line, x, y, Math.max(readingGap(), 2.5 * (to - from) / Math.max(1, kept.readings.length)));
      }
      if (live)
        for (const p of recent.get(name).points)
          if (p.y === null || p.x >= from)
            addPoint(line, p.x, p.y, Infinity);
      const drawn = line.find((p) => p.y !== null && p.x >= from);
      if (drawn)
        first = Math.min(first, drawn.x);
      datasets.push({ label: name, data: line, borderColor: colour, backgroundColor: colour, spanGaps: false });
      if (lows.length)
        datasets.push({ band: true, label: name, data: lows, borderWidth: 0, fill: false, spanGaps: false },
                      { band: true, label: name, data: highs, borderWidth: 0, fill: '-1', spanGaps: false,
                        backgroundColor: colour + '55' });
    }
    chart.data.datasets = datasets;
    chart.options.scales.x.min = live ? Math.max(from, Math.min(first, now - 60)) : from;
    chart.options.scales.x.max = to;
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

  function showOutputs() {
    const email = outputs.email;
    let line = t('none since start');
    if (email && email.sent)
      line = fill(t('sent at %1'), dateTime(email.time)) + ` (${email.counters})`;
    else if (email) {
      const reason = (texts.email[email.error] || email.error) + (email.detail ? ': ' + email.detail : '');
      line = fill(t('failed at %1: %2'), dateTime(email.time), reason) + ` (${email.counters})`;
    }
    document.getElementById('email').textContent = line;
    const mqtt = outputs.mqtt || {};
    document.getElementById('mqtt').textContent = mqtt.state === 'connected' ? t('connected')
      : mqtt.state === 'disconnected' ? fill(t('not connected: %1'), mqtt.text) : t('no broker configured');
  }

  // An answer: whole, or what changed since the version asked about.
  function take(now) {
    if (now.changesSince === undefined)
      known.clear();
    for (const th of now.thermometers)
      known.set(th.name, { ...known.get(th.name), ...th });
    if (now.band) {
      band = now.band;
      outputs = { email: now.email, mqtt: now.mqtt };
    }
    version = now.version;
    interval = Math.max(1, now.readInterval);
    lastAnswer = now.time;
  }

  function show(now) {
    take(now);
    const all = [...known.values()];
    const newUnit = all.length ? all[0].unit : unit;
    if (newUnit !== unit) {
      // Another unit: the curves are drawn again from the history.
      recent.clear();
      older.clear();
      spark.clear();
      sparkFetched = 0;
    }
    unit = newUnit;
    if (!chosen.size && !cards.size && all.length) {
      const names = new Set(all.map((th) => th.name));
      const stored = storedChoice();
      const first = Array.isArray(stored) ? stored.filter((name) => names.has(name))
                                          : [...names].slice(0, firstChosen);
      first.forEach((name) => choose(name, true));
    }
    for (const [name, c] of cards)
      if (!known.has(name)) {
        c.remove();
        cards.delete(name);
      }
    if (lastAnswer - sparkFetched >= sparkRefresh) {
      sparkFetched = lastAnswer;
      loadSparklines().then(() => {
        for (const th of known.values()) {
          drawSparkline(th.name, lastAnswer);
          showThermometer(th);
        }
      }).catch(() => { sparkFetched = 0; });
    }
    for (const th of all) {
      const fresh = now.thermometers.some((each) => each.name === th.name);
      if (fresh && th.value !== null && th.lastReading) {
        const kept = spark.get(th.name) || { points: [] };
        const last = kept.points[kept.points.length - 1];
        if (!last || th.lastReading > last[0])
          kept.points.push([th.lastReading, th.value]);
        while (kept.points.length && kept.points[0][0] < now.time - hour)
          kept.points.shift();
        spark.set(th.name, kept);
        const chartKept = recent.get(th.name);
        if (chartKept) {
          addPoint(chartKept.points, th.lastReading, th.value, readingGap());
          while (chartKept.points.length && chartKept.points[0].x < now.time - hour)
            chartKept.points.shift();
        }
      }
      showThermometer(th);
      drawSparkline(th.name, now.time);
    }
    showChoices();
    const problem = document.getElementById('problem');
    problem.hidden = all.length > 0;
    problem.textContent = t('No thermometer yet.');
    document.getElementById('clock').textContent = clock(now.time, true);
    showBand();
    showChart();
    showExports();
    showOutputs();
  }

  async function poll() {
    try {
      show(await get('api/v1/thermometers' + (version ? '?since=' + version : '')));
    } catch (e) {
      const problem = document.getElementById('problem');
      problem.hidden = false;
      problem.textContent = t('The monitor does not answer.');
      showNoAnswer();
    }
    setTimeout(poll, pollSeconds() * 1000);
  }

  function showRange() {
    document.getElementById('curve-title').textContent = period
      ? fill(t('%1 to %2'), dateTime(period.from), dateTime(period.to)) : t(titles[seconds]);
    document.querySelectorAll('#ranges button').forEach((b) => {
      b.setAttribute('aria-pressed', String(!period && Number(b.dataset.seconds) === seconds));
    });
    showExports();
  }

  // The downloads and the report of the range shown, a day at least.
  function showExports() {
    const { from, to } = lastAnswer || period ? shown() : { from: 0, to: 0 };
    const range = `from=${Math.floor(Math.min(from, to - day))}&to=${Math.floor(to)}`;
    document.getElementById('days-csv').href = `api/v1/days?format=csv&${range}`;
    document.getElementById('excursions-csv').href = `api/v1/excursions?format=csv&${range}`;
    document.getElementById('report').href = `report.html?${range}`;
  }

  // A chosen period: from the start of its first day to the end of its last.
  function choosePeriod() {
    const start = document.getElementById('from').valueAsDate;
    const end = document.getElementById('to').valueAsDate;
    if (!start || !end)
      return;
    const local = (d) => new Date(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate()).getTime() / 1000;
    const from = local(start);
    const to = local(end) + day - 1;
    if (to <= from)
      return;
    period = { from, to };
    showRange();
    showChart();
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
        seconds = Number(b.dataset.seconds);
        period = null;
        showRange();
        showChart();
      });
    });
    document.getElementById('show-period').addEventListener('click', choosePeriod);
    document.querySelectorAll('#choice button').forEach((b) => {
      b.addEventListener('click', () => {
        for (const name of known.keys())
          choose(name, b.dataset.choose === 'all');
        showChoices();
        saveChoice();
        showChart();
      });
    });
    showRange();
    await loadSession();
    chart = makeChart();
    if (chart)
      chartColours();
    poll();
  }

  start();
})();
