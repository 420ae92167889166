// SPDX-License-Identifier: GPL-3.0-or-later
// The printable report of a period (from and to in the address, seconds
// since the epoch; the last 7 days without them): for each thermometer its
// curve (the band from each summary's lowest to its highest, the means as
// a line), its daily table and its excursions; printed, one thermometer a
// page.
'use strict';
(function () {
  const day = 86400;
  const svg = 'http://www.w3.org/2000/svg';
  const asked = new URLSearchParams(location.search);
  const to = Number(asked.get('to')) || Math.floor(Date.now() / 1000);
  const from = Number(asked.get('from')) || to - 7 * day;
  let texts = { page: {} };
  const t = (source) => texts.page[source] || source;
  const fill = (text, ...values) => values.reduce((s, v, i) => s.replace('%' + (i + 1), v), text);
  const dateTime = (when) => new Date(when * 1000).toLocaleString();
  const number = (value) => value === null || value === undefined ? '' : value.toFixed(2);

  async function get(path) {
    const response = await fetch(new URL(path, location.href), { cache: 'no-store' });
    if (!response.ok)
      throw new Error(path + ': ' + response.status);
    return response.json();
  }

  function element(tag, parent, text) {
    const e = parent.appendChild(document.createElement(tag));
    if (text !== undefined)
      e.textContent = text;
    return e;
  }

  function table(parent, heads, rows) {
    const body = element('table', parent);
    const head = element('tr', element('thead', body));
    for (const h of heads)
      element('th', head, h).scope = 'col';
    const lines = element('tbody', body);
    for (const row of rows) {
      const line = element('tr', lines);
      row.forEach((cell) => element('td', line, String(cell)));
    }
  }

  // The curve over the period: 600 x 160 units, the lowest and highest
  // values and the period's ends written beside it.
  function curve(parent, history, unit) {
    const points = (history.summaries || []).map(([x, low, mean, high]) => ({ x, low, mean, high }))
      .concat((history.points || []).map(([x, y]) => ({ x, low: y, mean: y, high: y })));
    if (!points.length)
      return;
    const low = Math.min(...points.map((p) => p.low));
    const high = Math.max(...points.map((p) => p.high));
    const span = high - low || 1;
    const px = (x) => ((x - from) / Math.max(1, to - from) * 600).toFixed(1);
    const py = (y) => (150 - (y - low) / span * 140).toFixed(1);
    const picture = parent.appendChild(document.createElementNS(svg, 'svg'));
    picture.setAttribute('class', 'report-curve');
    picture.setAttribute('viewBox', '0 0 600 160');
    picture.setAttribute('role', 'img');
    picture.setAttribute('aria-label', `${history.thermometer}: ${number(low)} … ${number(high)} °${unit}`);
    const band = picture.appendChild(document.createElementNS(svg, 'polygon'));
    band.setAttribute('class', 'band');
    band.setAttribute('points', points.map((p) => `${px(p.x)},${py(p.high)}`)
      .concat(points.slice().reverse().map((p) => `${px(p.x)},${py(p.low)}`)).join(' '));
    const line = picture.appendChild(document.createElementNS(svg, 'polyline'));
    line.setAttribute('points', points.map((p) => `${px(p.x)},${py(p.mean)}`).join(' '));
    const scale = element('p', parent, `${dateTime(from)} – ${dateTime(to)}: ${number(low)} … ${number(high)} °${unit}`);
    scale.className = 'scale';
  }

  async function thermometer(parent, name, days, excursions, unit) {
    const section = element('section', parent);
    section.className = 'report-thermometer';
    section.dataset.name = name;
    element('h2', section, name);
    try {
      curve(section, await get(`api/v1/history?points=300&from=${from}&to=${to}&thermometer=${encodeURIComponent(name)}`),
            unit);
    } catch (e) {
      // Its tables without the curve.
    }
    element('h3', section, t('Day'));
    table(section, [t('Day'), t('Readings'), `${t('Min')} °${unit}`, `${t('Mean')} °${unit}`, `${t('Max')} °${unit}`,
                    t('Minutes outside'), t('Excursions')],
          days.map((d) => [d.date, d.readings, number(d.min), number(d.mean), number(d.max), d.minutesOutside, d.excursions]));
    element('h3', section, t('Excursions'));
    if (!excursions.length)
      element('p', section, t('No excursion.'));
    else
      table(section, [t('Since'), t('Until'), t('Minutes'), t('Side'), `${t('Peak')} °${unit}`, t('Acknowledged by')],
            excursions.map((e) => [dateTime(e.since), e.until ? dateTime(e.until) : t('still outside'), e.minutes,
                                   t(e.side), number(e.peak), e.acknowledgedBy || '']));
  }

  async function start() {
    try {
      texts = await get('api/v1/texts?languages=' + encodeURIComponent(navigator.languages.join(',')));
    } catch (e) {
      // The texts as in the code.
    }
    document.documentElement.lang = texts.language ? texts.language.replace('_', '-') : 'en';
    document.querySelectorAll('[data-text]').forEach((e) => { e.textContent = t(e.dataset.text); });
    document.getElementById('period-shown').textContent = fill(t('%1 to %2'), dateTime(from), dateTime(to));
    document.getElementById('print').addEventListener('click', () => window.print());
    try {
      const range = `from=${from}&to=${to}`;
      const [days, excursions] = await Promise.all([get('api/v1/days?' + range), get('api/v1/excursions?' + range)]);
      const names = [...new Set(days.days.map((d) => d.thermometer).concat(excursions.excursions.map((e) => e.thermometer)))];
      const parent = document.getElementById('thermometers-report');
      for (const name of names)
        await thermometer(parent, name, days.days.filter((d) => d.thermometer === name),
                          excursions.excursions.filter((e) => e.thermometer === name), days.unit);
    } catch (e) {
      const problem = document.getElementById('problem');
      problem.hidden = false;
      problem.textContent = t('The history store does not answer.');
    }
    document.body.dataset.ready = 'true';
  }

  start();
})();
