// SPDX-License-Identifier: GPL-3.0-or-later
// The live page in Debian's headless Chromium against the real service on
// 32 simulated thermometers (and on two behind a login, over plain HTTP and
// over HTTPS): what a user on a LAN sees, at the width of a desktop and of a
// phone, in light and dark mode, and what a logged-in one does with an alarm.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { accessibilityViolations, launchChromium, startService, within } from './service.mjs';

// Kathmandu is 5:45 ahead of UTC: ticks at round local times are round
// there and not in UTC.
const timezoneId = 'Asia/Kathmandu';

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser.close(); });

// The cards as the page shows them: name, place, state, statistics and
// whether they say they are greyed out, in the page's order.
function cards(page) {
  return page.$$eval('.card', (all) => all.map((c) => ({
    name: c.dataset.name,
    text: c.innerText,
    state: c.querySelector('.state').innerText,
    classes: c.className,
  })));
}

async function openPage(context, url, count) {
  const page = await context.newPage();
  await page.goto(url);
  await within(60, async () => (await page.$$('.card')).length === count);
  return page;
}

// An hour of log rows a second apart, ending now, for each folder: what a
// service started again rebuilds its histories from. 12 to 14 °C, below
// what the simulated thermometers read, so the minimum lies in the log.
function writeHourOfLogs(dir, folders) {
  const now = Math.floor(Date.now() / 1000);
  const two = (n) => String(n).padStart(2, '0');
  const local = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} `
    + `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  const begun = new Date((now - 3600) * 1000);
  const file = `${begun.getFullYear()}Y${begun.getMonth() + 1}m${begun.getDate()}d`
    + `${begun.getHours()}H${begun.getMinutes()}M${begun.getSeconds()}S.csv`;
  folders.forEach((folder, i) => {
    const rows = ['NO,DateTime,Temp'];
    for (let s = 0; s < 3600; s++)
      rows.push(`${s + 1},${local(new Date((now - 3600 + s) * 1000))},`
                + `${(13 + Math.sin((s + 100 * i) / 300)).toFixed(2)} C`);
    mkdirSync(join(dir, folder), { recursive: true });
    writeFileSync(join(dir, folder, file), rows.join('\n') + '\n');
  });
}

// What the page fetched while `during` ran: bytes received (headers and
// body as sent, compressed or not) by path.
async function pageWeight(context, during) {
  const answers = [];
  const listen = (response) => answers.push(response);
  context.on('response', listen);
  try {
    await during();
  } finally {
    context.off('response', listen);
  }
  const byPath = {};
  let total = 0;
  for (const response of answers) {
    const sizes = await response.request().sizes();
    const bytes = sizes.responseHeadersSize + sizes.responseBodySize;
    const path = new URL(response.url()).pathname;
    byPath[path] = (byPath[path] || 0) + bytes;
    total += bytes;
  }
  return { total, byPath, count: answers.length };
}

// Every card drawn from its hour and the chart's curves loaded.
async function settled(page) {
  await within(60, () => page.evaluate(() => {
    const cards = [...document.querySelectorAll('.card')];
    const chart = Chart.getChart('chart');
    return cards.length > 0 && cards.every((c) => c.querySelector('svg polyline').points.numberOfItems > 50
                                               && /Min/.test(c.querySelector('.statistics').textContent))
      && chart && chart.data.datasets.length > 0
      && chart.data.datasets.every((d) => d.data.filter((p) => p.y !== null).length > 100);
  }));
}

// The first of two thermometers above its band from its first reading, with
// no hold: its alarm fires at once; the second stays inside.
const firingAtOnce = {
  thermometers: 2,
  users: { ann: 'secret one' },
  config: ['m_ALower=10', 'm_AUpper=25'],
  names: ['sim-1.1=Fridge', 'sim-1.2=Rack'],
  alarms: ['Hold=0'],
  env: { HIDVARNOK_SIMULATE_PROGRAMME: '1: 30; *: 20' },
};

// The card named `name`'s buttons as a screen reader names them, the hidden left out.
function buttons(page, name) {
  return page.$$eval(`.card[data-name="${name}"] button`,
                     (all) => all.filter((b) => b.checkVisibility()).map((b) => b.getAttribute('aria-label')));
}

describe('behind a login', () => {
  let service;
  before(async () => { service = await startService(firingAtOnce); });
  after(async () => { await service.stop(); });

  test('opened with the login in its address, the page logs in and shows every thermometer', async () => {
    const context = await browser.newContext();
    const answers = [];
    context.on('response', (r) => answers.push([new URL(r.url()).pathname, r.status()]));
    const page = await context.newPage();
    await page.goto(`http://ann:secret%20one@127.0.0.1:${service.port}/`);
    await within(60, async () => (await page.$$('.card')).length === 2);
    await within(20, () => page.$eval('.card .value', (v) => /°C$/.test(v.textContent)));
    assert.equal(await page.isHidden('#problem'), true, await page.textContent('#problem'));
    // The browser sent the login with the page's own requests, and the server needs it.
    assert.ok(answers.some(([path, status]) => path === '/api/v1/thermometers' && status === 200), answers.join(' '));
    const bare = await (await browser.newContext()).request.get(service.url + 'api/v1/thermometers');
    assert.equal(bare.status(), 401);
    // Over plain HTTP the page stays read-only, an alarm firing or not.
    await within(30, () => page.$eval('.card[data-name="Fridge"]', (c) => c.classList.contains('firing')));
    assert.equal(await page.$$eval('.card button, .card .actions', (all) => all.length), 0);

    // A service started a moment ago: the time axis spans what the curves
    // hold, not an hour with the curves in its last few pixels.
    const axis = await within(30, () => page.evaluate(() => {
      const chart = Chart.getChart('chart');
      const xs = chart.data.datasets.flatMap((d) => d.data.filter((p) => p.y !== null).map((p) => p.x));
      return xs.length > 3 && { min: chart.scales.x.min, max: chart.scales.x.max, first: Math.min(...xs),
                                ticks: chart.scales.x.ticks.length };
    }));
    assert.ok(axis.max - axis.min <= Math.max(60, axis.max - axis.first) + 2, JSON.stringify(axis));
    assert.ok(axis.max - axis.min < 600, JSON.stringify(axis));
    assert.ok(axis.ticks >= 2, JSON.stringify(axis));
    await context.close();
  });
});

describe('behind a login over HTTPS', () => {
  let service;
  let context;
  let page;
  before(async () => {
    service = await startService({ ...firingAtOnce, tls: true });
    context = await browser.newContext({ ignoreHTTPSErrors: true, timezoneId,
                                         httpCredentials: { username: 'ann', password: 'secret one' } });
    page = await context.newPage();
    await page.goto(`https://ann:secret%20one@127.0.0.1:${service.port}/`);
    await within(60, async () => (await page.$$('.card')).length === 2);
  });
  after(async () => {
    await context.close();
    await service.stop();
  });

  test('a logged-in user acknowledges a firing alarm, and the card says by whom', async () => {
    const fridge = page.locator('.card[data-name="Fridge"]');
    await within(30, async () => (await buttons(page, 'Fridge')).includes('Fridge: Acknowledge'));
    // Only a firing alarm no one acknowledged is acknowledged; either may be silenced.
    assert.deepEqual(await buttons(page, 'Fridge'), ['Fridge: Acknowledge', 'Fridge: Silence…']);
    assert.deepEqual(await buttons(page, 'Rack'), ['Rack: Silence…']);
    for (const colorScheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme });
      assert.deepEqual(await accessibilityViolations(page), [], colorScheme);
    }
    await page.getByRole('button', { name: 'Fridge: Acknowledge' }).click();
    await within(20, async () => /acknowledged by ann/.test(await fridge.locator('.alarm').innerText()));
    await within(10, async () => !(await buttons(page, 'Fridge')).includes('Fridge: Acknowledge'));
    assert.equal(await fridge.locator('.refused').innerText(), '');
    // The monitor has it, by the user's name.
    const now = await (await context.request.get(service.url + 'api/v1/thermometers')).json();
    const th = now.thermometers.find((each) => each.name === 'Fridge');
    assert.ok(Number.isInteger(th.id), JSON.stringify(th));
    assert.equal(th.alarms[0].acknowledgedBy, 'ann', JSON.stringify(th));
  });

  test('a logged-in user silences a thermometer for a chosen time and ends the silence', async () => {
    const rack = page.locator('.card[data-name="Rack"]');
    const open = page.getByRole('button', { name: 'Rack: Silence…' });
    await open.click();
    assert.equal(await open.getAttribute('aria-expanded'), 'true');
    assert.deepEqual(await buttons(page, 'Rack'),
                     ['Rack: Silence…', 'Rack: Silence for 1 h', 'Rack: Silence for 4 h', 'Rack: Silence for 24 h']);
    assert.deepEqual(await accessibilityViolations(page), []);
    await page.getByRole('button', { name: 'Rack: Silence for 4 h' }).click();
    await within(20, async () => /silenced until/.test(await rack.locator('.alarm').innerText()));
    await within(10, async () => (await buttons(page, 'Rack')).join() === 'Rack: End silence');
    const silenced = await (await context.request.get(service.url + 'api/v1/thermometers')).json();
    const th = silenced.thermometers.find((each) => each.name === 'Rack');
    assert.ok(Math.abs(th.silencedUntil - (silenced.time + 4 * 3600)) < 30, JSON.stringify(th));
    await page.getByRole('button', { name: 'Rack: End silence' }).click();
    await within(20, async () => (await buttons(page, 'Rack')).join() === 'Rack: Silence…');
    assert.doesNotMatch(await rack.locator('.alarm').innerText(), /silenced/);
  });
});

describe('32 thermometers', () => {
  let service;
  let context;
  let page;
  let firstOpen;
  before(async () => {
    const folders = Array.from({ length: 32 }, (_, i) => (i === 2 ? 'Freezer' : `sim-1.${i + 1}`));
    service = await startService({
      thermometers: 32,
      config: ['m_ALower=20', 'm_AUpper=26'],
      names: ['sim-1.3=Freezer'],
      before: (dir) => writeHourOfLogs(join(dir, 'logs'), folders),
    });
    context = await browser.newContext({ timezoneId, viewport: { width: 1280, height: 800 } });
    // The service rebuilds the hour from the logs before the page opens.
    await within(60, async () => {
      const now = await (await context.request.get(service.url + 'api/v1/sparklines')).json();
      return now.thermometers.length === 32 && now.thermometers.every((th) => th.hour && th.hour.count > 3000);
    });
    firstOpen = await pageWeight(context, async () => {
      page = await openPage(context, service.url, 32);
      await settled(page);
      // Readings on every card, a few seconds' worth.
      await within(60, async () => (await cards(page)).every((c) => /°C/.test(c.text)));
      await page.waitForTimeout(4000);
    });
  });
  after(async () => {
    await context.close();
    await service.stop();
  });

  test('the overview comes first: every card whole on a 1280 x 800 screen, in one scroll on a phone, the chart under it', async () => {
    const layout = () => page.evaluate(() => {
      window.scrollTo(0, 0);
      const box = (e) => e.getBoundingClientRect();
      const parts = [...document.querySelectorAll('.card')].flatMap((c) =>
        ['.name', '.value', '.state', '.spark'].map((part) => ({ name: c.dataset.name, part, rect: box(c.querySelector(part)) })));
      return {
        parts: parts.map(({ name, part, rect }) => ({ name, part, top: rect.top, bottom: rect.bottom,
                                                      left: rect.left, right: rect.right, height: rect.height })),
        overviewBottom: box(document.getElementById('thermometers')).bottom,
        chartTop: box(document.getElementById('curve')).top,
        width: innerWidth,
        height: innerHeight,
      };
    });
    const desk = await layout();
    for (const p of desk.parts) {
      assert.ok(p.height > 0 && p.top >= 0 && p.bottom <= desk.height && p.left >= 0 && p.right <= desk.width,
                `at 1280 x 800: ${p.name} ${p.part} at ${JSON.stringify(p)}`);
    }
    assert.ok(desk.chartTop - desk.overviewBottom < 80, JSON.stringify(desk.chartTop));
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      const phone = await layout();
      for (const p of phone.parts)
        assert.ok(p.height > 0 && p.left >= 0 && p.right <= phone.width, `at 390: ${p.name} ${p.part} ${JSON.stringify(p)}`);
      console.log(`overview: ends at ${Math.round(desk.overviewBottom)} px at 1280 x 800, `
                  + `${Math.round(phone.overviewBottom)} px at 390 x 844`);
      assert.ok(phone.overviewBottom <= 3 * phone.height, `the phone's overview ends at ${phone.overviewBottom} px`);
      assert.ok(phone.chartTop - phone.overviewBottom < 80);
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });

  test('after a restart, a card\'s statistics agree with the history it draws', async () => {
    await within(30, async () => {
      const shown = await page.$$eval('.card', (all) => all.map((c) => ({
        name: c.dataset.name,
        stats: Object.fromEntries([...c.querySelectorAll('.pair')].map((p) => {
          const [label, value] = p.textContent.split(' ');
          return [label, Number(value)];
        })),
      })));
      const problems = [];
      for (const { name, stats } of shown) {
        const history = await (await context.request.get(
          `${service.url}api/v1/history?minutes=60&thermometer=${encodeURIComponent(name)}`)).json();
        const ys = history.points.map(([, y]) => y);
        const low = Math.min(...ys);
        const high = Math.max(...ys);
        // The card may lag a poll behind: it holds every reading but the last few seconds'.
        const last = history.points.at(-1)[0];
        const highBefore = Math.max(...history.points.filter(([x]) => x <= last - 6).map(([, y]) => y));
        // The hour rebuilt from the log holds the minimum: 12 to 14 °C.
        if (low > 14 || Math.abs(stats.Min - low) > 0.011 || stats.Max < highBefore - 0.011 || stats.Max > high + 0.011
            || stats.Avg < low || stats.Avg > high)
          problems.push(`${name}: card ${JSON.stringify(stats)}, history ${low}..${high}`);
      }
      if (problems.length)
        console.log(problems.slice(0, 3).join('\n'));
      return problems.length === 0;
    });
  });

  test('page weight: the first open, a reload and an hour of polling stay within budget', async () => {
    const kb = (bytes) => Math.round(bytes / 102.4) / 10;
    const reload = await pageWeight(context, async () => {
      await page.reload();
      await within(60, async () => (await page.$$('.card')).length === 32);
      await settled(page);
    });
    const minute = await pageWeight(context, () => page.waitForTimeout(60000));
    const polls = minute.byPath['/api/v1/thermometers'] || 0;
    const sparklines = firstOpen.byPath['/api/v1/sparklines'] || 0;
    // An hour: sixty such minutes, and the sparklines' summary again every ten.
    const hourOfPolling = polls * 60 + 6 * sparklines;
    const figures = {
      firstOpenKB: kb(firstOpen.total), firstOpenRequests: firstOpen.count, reloadKB: kb(reload.total),
      pollingPerHourKB: kb(hourOfPolling), pollsPerMinute: minute.count,
      firstOpenByPath: Object.fromEntries(Object.entries(firstOpen.byPath).map(([p, b]) => [p, kb(b)])),
    };
    console.log(`page weight at 32 thermometers with a full hour: ${JSON.stringify(figures)}`);
    assert.ok(firstOpen.total <= 300 * 1024, JSON.stringify(figures));
    assert.ok(reload.total <= 60 * 1024, JSON.stringify(figures));
    assert.ok(hourOfPolling <= 2 * 1024 * 1024, JSON.stringify(figures));
  });

  test('each card draws its own sparkline and the chart shows the chosen ones in distinct colours', async () => {
    const sparklines = await page.$$eval('.card', (all) => all.map((c) => {
      const line = c.querySelector('svg polyline');
      return line ? line.points.numberOfItems : 0;
    }));
    assert.equal(sparklines.length, 32);
    assert.ok(sparklines.every((n) => n >= 2), `points per sparkline: ${sparklines}`);

    const legend = () => page.evaluate(() => Chart.getChart('chart').legend.legendItems
      .map((item) => ({ text: item.text, colour: item.strokeStyle })));
    const shown = await legend();
    assert.ok(shown.length >= 1 && shown.length <= 8, `${shown.length} curves on the chart`);
    assert.equal(new Set(shown.map((s) => s.colour)).size, shown.length, JSON.stringify(shown));

    // Another one chosen on its card joins in a colour of its own; unchosen, it leaves.
    const other = 'sim-1.20';
    assert.ok(!shown.some((s) => s.text === other));
    await page.locator(`.card[data-name="${other}"] input[type=checkbox]`).check();
    const more = await legend();
    assert.equal(more.length, shown.length + 1);
    assert.ok(more.some((s) => s.text === other));
    assert.equal(new Set(more.map((s) => s.colour)).size, more.length, JSON.stringify(more));
    await page.locator(`.card[data-name="${other}"] input[type=checkbox]`).uncheck();
    assert.deepEqual(await legend(), shown);

    // All of them, each in a colour of its own, as the window draws them; then none.
    const everyone = await pageWeight(context, async () => {
      await page.getByRole('button', { name: 'All', exact: true }).click();
      await settled(page);
    });
    const all = await legend();
    assert.equal(all.length, 32);
    assert.equal(new Set(all.map((s) => s.colour)).size, 32, JSON.stringify(all));
    console.log(`all 32 on the chart: ${Math.round(everyone.total / 1024)} KB more`);
    await page.getByRole('button', { name: 'None', exact: true }).click();
    assert.deepEqual(await legend(), []);
    for (const { text } of shown)
      await page.locator(`.card[data-name="${text}"] input[type=checkbox]`).check();
    assert.deepEqual(await legend(), shown);
  });

  test('the time labels never collide, on a desktop or a phone, in any range', async () => {
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 844 });
      for (const range of ['1 h', '6 h', '24 h', '7 d', '30 d', '1 y']) {
        await page.getByRole('button', { name: range, exact: true }).click();
        await page.waitForTimeout(300);
        const labels = await page.evaluate(() => {
          const chart = Chart.getChart('chart');
          const x = chart.scales.x;
          const ctx = chart.ctx;
          ctx.save();
          ctx.font = Chart.helpers.toFont(x.options.ticks.font).string;
          const boxes = x.ticks.map((tick, i) => {
            const label = String(tick.label);
            const w = ctx.measureText(label).width;
            const at = x.getPixelForTick(i);
            return { label, left: at - w / 2, right: at + w / 2 };
          });
          ctx.restore();
          return { boxes, width: chart.width };
        });
        const where = `${range} at ${width} px: ${JSON.stringify(labels.boxes.map((b) => b.label))}`;
        assert.ok(labels.boxes.length >= 2, where);
        for (let i = 1; i < labels.boxes.length; i++)
          assert.ok(labels.boxes[i].left > labels.boxes[i - 1].right + 4, where);
        assert.ok(labels.boxes[0].left >= 0 && labels.boxes.at(-1).right <= labels.width, where);
      }
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByRole('button', { name: '1 h' }).click();
  });

  test('a place is shown once, beside a name given to it', async () => {
    for (const card of await cards(page)) {
      const place = card.name === 'Freezer' ? 'sim-1.3' : card.name;
      const times = card.text.split(place).length - 1;
      assert.equal(times, 1, `${card.name}: ${JSON.stringify(card.text)}`);
    }
  });

  test('the statistics carry the unit and keep each label, value and unit on one line, also on a phone', async () => {
    for (const width of [1280, 320]) {
      await page.setViewportSize({ width, height: 900 });
      const lines = await page.$$eval('.card .statistics', (all) => all.map((s) => {
        // Each pair's characters: on one line when their boxes share a top.
        const text = s.textContent;
        const pairs = [...text.matchAll(/(Max|Min|Avg) -?[0-9]+\.[0-9]{2} °C/g)];
        const walker = document.createTreeWalker(s, NodeFilter.SHOW_TEXT);
        const nodes = [];
        for (let offset = 0, n = walker.nextNode(); n; offset += n.length, n = walker.nextNode())
          nodes.push({ n, offset });
        const at = (i) => { const e = nodes.filter((x) => x.offset <= i).pop(); return [e.n, i - e.offset]; };
        const tops = pairs.map((m) => {
          const tops = new Set();
          for (let i = m.index; i < m.index + m[0].length; i++) {
            if (text[i] === ' ')
              continue;
            const [node, start] = at(i);
            const range = document.createRange();
            range.setStart(node, start);
            range.setEnd(node, start + 1);
            tops.add(Math.round(range.getBoundingClientRect().top));
          }
          return tops.size;
        });
        return { text, tops };
      }));
      for (const { text, tops } of lines) {
        assert.equal(tops.length, 3, `at ${width} px: ${JSON.stringify(text)}`);
        assert.deepEqual(tops, [1, 1, 1], `at ${width} px, broken inside a pair: ${JSON.stringify(text)}`);
      }
    }
    await page.setViewportSize({ width: 1280, height: 900 });
  });

  test('the JSON gives the alarm band in force and the chart draws it', async () => {
    const now = await (await context.request.get(service.url + 'api/v1/thermometers')).json();
    assert.deepEqual(now.band, { lower: 20, upper: 26 });
    assert.match(await page.textContent('#band'), /20\.00 °C.*26\.00 °C/);
    // Outside the band the chart is tinted, inside it is not; at 28 °C sim-1.7 is above it.
    await page.locator('.card[data-name="sim-1.7"] input[type=checkbox]').check();
    const tinted = await page.evaluate(() => {
      const chart = Chart.getChart('chart');
      const { left, top, bottom } = chart.chartArea;
      const y = chart.scales.y;
      const share = (from, to) => {
        let count = 0;
        let all = 0;
        for (let v = from; v <= to; v += (to - from) / 20) {
          const py = y.getPixelForValue(v);
          if (py <= top + 2 || py >= bottom - 2)
            continue;
          const alpha = chart.ctx.getImageData(Math.round((left + 3) * devicePixelRatio),
                                               Math.round(py * devicePixelRatio), 1, 1).data[3];
          all += 1;
          count += alpha > 0 ? 1 : 0;
        }
        return all ? count / all : null;
      };
      return { inside: share(20.2, 25.8), above: share(26.2, Math.min(y.max, 31)) };
    });
    assert.ok(tinted.above > 0.8, JSON.stringify(tinted));
    assert.ok(tinted.inside < 0.2, JSON.stringify(tinted));
  });

  test('1 h, 6 h and 24 h: minute points as minimum, average and maximum, ticks at round local times', async () => {
    // The server keeps a day, but one started for a test has minutes only:
    // its history of sim-1.1 is a made-up day, with an hour missing 7 to 8
    // hours ago (the 6 hours reach back to its full start).
    const now = (await (await context.request.get(service.url + 'api/v1/thermometers')).json()).time;
    await page.route('**/api/v1/history?*', async (route) => {
      const query = new URL(route.request().url()).searchParams;
      if (query.get('thermometer') !== 'sim-1.1')
        return route.continue();
      const minutes = Number(query.get('minutes'));
      const response = await route.fetch();
      const real = await response.json();
      const minutePoints = [];
      for (let m = Math.floor((now - minutes * 60) / 60) * 60; m < now - 3600; m += 60)
        if (m < now - 8 * 3600 || m > now - 7 * 3600)
          minutePoints.push([m, 18, 20, 22]);
      // Its own headers: the real answer came gzipped.
      return route.fulfill({ json: { ...real, minutePoints } });
    });
    // Only sim-1.1 on the chart.
    const checked = page.locator('.card input[type=checkbox]:checked');
    while (await checked.count())
      await checked.first().uncheck();
    await page.locator('.card[data-name="sim-1.1"] input[type=checkbox]').check();

    const steps = { '1 h': 600, '6 h': 3600, '24 h': 3 * 3600 };
    for (const [range, step] of Object.entries(steps)) {
      await page.getByRole('button', { name: range }).click();
      const seconds = { '1 h': 3600, '6 h': 6 * 3600, '24 h': 24 * 3600 }[range];
      const view = await within(20, () => page.evaluate((seconds) => {
        const chart = Chart.getChart('chart');
        const x = chart.scales.x;
        const ys = new Set(chart.data.datasets.flatMap((d) => d.data.map((p) => p.y)));
        const minMaxAvg = [18, 20, 22].every((v) => ys.has(v));
        // The hour the log gave may begin a little after the range does.
        if (Math.abs(x.max - x.min - seconds) > 120 || minMaxAvg !== (seconds > 3600))
          return null;
        return { min: x.min, max: x.max, ticks: x.ticks.map((t) => [t.value, t.label]) };
      }, seconds));
      assert.ok(Math.abs(view.max - now) < 30, `${range}: ends at ${view.max}, now ${now}`);
      assert.ok(view.ticks.length >= 4 && view.ticks.length <= 12, `${range}: ${JSON.stringify(view.ticks)}`);
      const offset = (5 * 60 + 45) * 60;
      for (const [value, label] of view.ticks) {
        assert.equal((value + offset) % step, 0, `${range}: tick at ${value} (${label})`);
        assert.match(label, /^[0-9]{1,2}:[0-9]{2}( [AP]M)?$/, `${range}: tick at ${value}`);
      }
    }

    // The band between minimum and maximum: drawn 12 hours ago, not in the hour without points.
    const fill = await page.evaluate((now) => {
      const chart = Chart.getChart('chart');
      const alpha = (t, v) => chart.ctx.getImageData(Math.round(chart.scales.x.getPixelForValue(t) * devicePixelRatio),
                                                     Math.round(chart.scales.y.getPixelForValue(v) * devicePixelRatio),
                                                     1, 1).data[3];
      return { drawn: alpha(now - 12 * 3600, 21.3), gap: alpha(now - 7.5 * 3600, 21.3) };
    }, now);
    assert.ok(fill.drawn > 0 && fill.gap === 0, JSON.stringify(fill));
    await page.unroute('**/api/v1/history?*');
    await page.getByRole('button', { name: '1 h' }).click();
  });

  for (const colorScheme of ['light', 'dark']) {
    test(`no WCAG AA violation in ${colorScheme} mode`, async () => {
      await page.emulateMedia({ colorScheme });
      await page.waitForTimeout(1500);
      assert.deepEqual(await accessibilityViolations(page), []);
    });
  }

  test('when the server stops answering, every card says so and turns grey, until it answers again', async () => {
    await page.emulateMedia({ colorScheme: 'light' });
    service.child.kill('SIGSTOP');
    try {
      await within(60, async () => (await cards(page)).every((c) => /^no answer since [0-9]/.test(c.state)));
      assert.equal(await page.textContent('#problem'), 'The monitor does not answer.');
      const colours = await page.$$eval('.card', (all) => all.map((c) => getComputedStyle(c).borderLeftColor));
      assert.ok(colours.every((c) => {
        const [r, g, b] = c.match(/[0-9]+/g).map(Number);
        return Math.max(r, g, b) - Math.min(r, g, b) < 16;
      }), colours.join(' '));
      for (const colorScheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme });
        assert.deepEqual(await accessibilityViolations(page), [], colorScheme);
      }
    } finally {
      service.child.kill('SIGCONT');
    }
    await within(60, async () => (await cards(page)).every((c) => !/no answer/.test(c.state)));
    assert.equal(await page.isHidden('#problem'), true);
  });

  test('a lost thermometer says since when', async () => {
    service.unplug(true);
    try {
      const lost = await within(60, async () => {
        const all = await cards(page);
        return all.every((c) => /^lost since [0-9]{1,2}:[0-9]{2}:[0-9]{2}/.test(c.state)) && all;
      });
      assert.equal(lost.length, 32);
      const now = await (await context.request.get(service.url + 'api/v1/thermometers')).json();
      for (const th of now.thermometers) {
        assert.equal(th.state, 'lost');
        assert.ok(Number.isInteger(th.lostSince) && Math.abs(th.lostSince - now.time) < 60, JSON.stringify(th));
      }
    } finally {
      service.unplug(false);
    }
  });
});
