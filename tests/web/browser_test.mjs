// The browser build in Debian's Chromium, headless, WebGL 2 through SwiftShader, driven over
// the DevTools protocol with puppeteer-core. Each case starts a browser of its own on a fresh
// profile; the page is a phone's: 390x844 turned to landscape, device scale 3, touch.
//   node browser_test.mjs SITE_URL CHROMIUM OUT_DIR [CASE...]
//   (cases: home offline consent touch autoplay; offline needs TQ_SITE and TQ_SERVER, the
//   site's folder and scripts/web/serve.py, to serve the site itself and stop serving it)
import {execFileSync, spawn} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";
import {decodePng} from "./png.mjs";

const [siteUrl, chromium, outDir, ...wanted] = process.argv.slice(2);
const kPhone = {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
                isLandscape: true};
// The fixed waits before the home screen: the boot scene's 0.5 s (content/content.cpp) and
// the loading scene's 2 s (frontend/loading.cpp).
const kFixedWaitSeconds = 2.5;
const kHomeBudgetSeconds = 5;
fs.mkdirSync(outDir, {recursive: true});

const sleep = (s) => new Promise((r) => setTimeout(r, s * 1000));

async function launch(profile) {
  const args = ["--headless=new", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-quic", "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
    "--autoplay-policy=no-user-gesture-required"];
  // Chromium will not start as root without it; it turns the sandbox off, so only then.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({executablePath: chromium, args, userDataDir: profile,
                           protocolTimeout: 120000});
}

// The simulated advertising network's reports of an ad it has not got (no fill, not loaded
// yet), which the game logs as errors as the real SDK does; they are the network's answers.
const kAdReport = /^\[error\] Interstitial ad (failed to load|is not ready)/;

// A page whose console is kept: every line, and the errors (console errors, uncaught
// exceptions, the game's own "[error]" log lines but the ad network's reports).
async function open(browser, viewport = kPhone) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.lines = [];
  page.errors = [];
  page.on("console", (m) => {
    const text = m.text();
    page.lines.push(text);
    if (m.type() === "error" || (text.startsWith("[error]") && !kAdReport.test(text)))
      page.errors.push(text);
  });
  page.on("pageerror", (e) => page.errors.push("uncaught: " + e.message));
  return page;
}

async function waitForLine(page, pattern, seconds) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const hit = page.lines.find((l) => pattern.test(l));
    if (hit) return hit;
    await sleep(0.25);
  }
  throw new Error(`no console line like ${pattern} within ${seconds} s`);
}

let shotNumber = 0;
async function shot(page, name) {
  const file = path.join(outDir, `${String(++shotNumber).padStart(2, "0")}-${name}.png`);
  const png = await page.screenshot({path: file});
  const image = decodePng(Buffer.from(png));
  image.file = file;
  return image;
}

// Colours of the game's buttons.
const isGreen = ([r, g, b]) => g > 140 && g > r + 60 && g > b + 40;    // play, start
const isOrange = ([r, g, b]) => r > 220 && g > 110 && g < 170 && b < 80;  // an open level
const isTitle = ([r, g, b]) => r > 220 && g > 160 && b < 90;             // the yellow title

function pixel(img, x, y) {
  const i = (y * img.width + x) * 4;
  return [img.data[i], img.data[i + 1], img.data[i + 2]];
}

// The centre (in page pixels) and share of the screen of the pixels of one colour, on a grid.
function blob(img, test, region = [0, 0, 1, 1]) {
  const step = 6;
  let n = 0, sx = 0, sy = 0, all = 0;
  for (let y = Math.floor(region[1] * img.height); y < region[3] * img.height; y += step) {
    for (let x = Math.floor(region[0] * img.width); x < region[2] * img.width; x += step) {
      ++all;
      if (test(pixel(img, x, y))) ++n, sx += x, sy += y;
    }
  }
  const scale = img.width / kPhone.width;
  return n ? {x: sx / n / scale, y: sy / n / scale, share: n / all} : {share: 0};
}

// The share of grid points whose colour changed between two screenshots, in a region.
function changed(a, b, region) {
  const step = 6;
  let n = 0, all = 0;
  for (let y = Math.floor(region[1] * a.height); y < region[3] * a.height; y += step) {
    for (let x = Math.floor(region[0] * a.width); x < region[2] * a.width; x += step) {
      ++all;
      const p = pixel(a, x, y), q = pixel(b, x, y);
      if (Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]) > 40) ++n;
    }
  }
  return n / all;
}

// Grid points of a region that turned white-hot between two screenshots: a missile in
// flight (its pale body glowing, its trail added over the view) is near white and much
// brighter than the ground it crosses.
function turnedWhiteHot(a, b, region, step = 4) {
  let n = 0;
  for (let y = Math.floor(region[1] * a.height); y < region[3] * a.height; y += step) {
    for (let x = Math.floor(region[0] * a.width); x < region[2] * a.width; x += step) {
      const p = pixel(a, x, y), q = pixel(b, x, y);
      if (Math.min(...q) > 200 && q[0] + q[1] + q[2] > p[0] + p[1] + p[2] + 150) ++n;
    }
  }
  return n;
}

// Waits until a button of `test`'s colour covers at least `share` of `region` and has stopped
// moving (menus slide in), and returns where it is.
async function waitForButton(page, name, test, share, region, seconds) {
  const until = Date.now() + seconds * 1000;
  let last = null;
  while (Date.now() < until) {
    const img = await shot(page, name);
    const b = blob(img, test, region);
    if (b.share >= share && last && Math.hypot(b.x - last.x, b.y - last.y) < 3) return b;
    last = b.share >= share ? b : null;
    await sleep(0.5);
  }
  throw new Error(`${name}: no button of its colour on screen within ${seconds} s`);
}

// Every frame the page draws for `before` seconds, then `act()`, then `after` seconds more
// (the DevTools screencast, at the size of the browser's window), decoded and cut to the
// page, so that fractions of the view are the same as in a screenshot.
async function recordFrames(page, before, act, after) {
  const cdp = await page.createCDPSession();
  const frames = {before: [], after: []};
  let list = frames.before;
  cdp.on("Page.screencastFrame", (f) => {
    list.push(f);
    cdp.send("Page.screencastFrameAck", {sessionId: f.sessionId}).catch(() => {});
  });
  await cdp.send("Page.startScreencast", {format: "png", everyNthFrame: 1});
  await sleep(before);
  list = frames.after;
  await act();
  await sleep(after);
  await cdp.send("Page.stopScreencast");
  await cdp.detach();
  // The frames after the act are kept with the screenshots.
  ++shotNumber;
  frames.after.forEach((f, i) => fs.writeFileSync(
      path.join(outDir, `${String(shotNumber).padStart(2, "0")}-frame-${i}.png`), f.data, "base64"));
  const decode = ({data, metadata}) => {
    const img = decodePng(Buffer.from(data, "base64"));
    const scale = img.width / metadata.deviceWidth;
    const top = Math.round(metadata.offsetTop * scale);
    const height = Math.min(img.height - top, Math.round(metadata.deviceHeight * scale));
    const rows = img.data.subarray(top * img.width * 4, (top + height) * img.width * 4);
    return {width: img.width, height, data: rows};
  };
  return {before: frames.before.map(decode), after: frames.after.map(decode)};
}

function check(condition, what) {
  if (!condition) throw new Error(what);
  console.log(`  ok: ${what}`);
}

// A server of the site of its own (the offline case stops it): its address and stop().
async function serveSite() {
  const server = spawn("python3", [process.env.TQ_SERVER, process.env.TQ_SITE, "0"],
                       {stdio: ["ignore", "pipe", "inherit"]});
  const url = await new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (d) => {
      text += d;
      const m = /(http:\S+)/.exec(text);
      if (m) resolve(m[1]);
    });
    server.on("exit", () => reject(new Error("the site's server did not start")));
  });
  const exited = new Promise((resolve) => server.on("exit", resolve));
  const stop = () => {
    server.kill();
    return exited;
  };
  return {url, stop};
}

async function homeScreen(page) {
  // The play button (green, bottom middle) under the yellow title.
  const play = await waitForButton(page, "home", isGreen, 0.12, [0.3, 0.6, 0.7, 1], 60);
  const img = await shot(page, "home");
  check(blob(img, isTitle, [0.3, 0, 0.7, 0.2]).share > 0.05, "the home screen shows the title");
  return play;
}

const cases = {
  // The page loads with no console error and shows the home screen, in time.
  async home() {
    const browser = await launch(fs.mkdtempSync(path.join(os.tmpdir(), "tq-web-")));
    try {
      const page = await open(browser);
      await page.goto(siteUrl);
      // Small, quick looks at where the play button comes, for the time it takes.
      let seconds = null;
      const region = {x: 0.4 * kPhone.width, y: 0.7 * kPhone.height, width: 0.2 * kPhone.width,
                      height: 0.2 * kPhone.height, scale: 0.25};
      for (const until = Date.now() + 60000; seconds === null && Date.now() < until;) {
        const look = decodePng(Buffer.from(await page.screenshot({clip: region})));
        if (blob(look, isGreen).share > 0.5) {
          seconds = await page.evaluate(() => (performance.now() -
              (performance.timing.responseStart - performance.timing.navigationStart)) / 1000);
        }
      }
      check(seconds !== null, "the play button comes up");
      await homeScreen(page);
      console.log(`  first byte to home screen: ${seconds.toFixed(1)} s ` +
                  `(budget ${kHomeBudgetSeconds} s beyond the ${kFixedWaitSeconds} s of fixed waits)`);
      // Reported, not judged: on a machine busy with other builds it runs over (bench/README).
      if (seconds >= kHomeBudgetSeconds + kFixedWaitSeconds) console.log("  over the budget");
      const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
      check(size[0] === 2532 && size[1] === 1170, `the canvas is at device pixels (${size})`);
      const scroll = await page.evaluate(() => [document.scrollingElement.scrollHeight,
                                                innerHeight]);
      check(scroll[0] <= scroll[1], "the page does not scroll");
      // The site's baked font atlas serves: a start that found it unusable would bake the
      // glyphs again (half a second) and keep a copy among the saves.
      const baked = await page.evaluate(() => FS.analyzePath("/save/font_atlas.bin").exists);
      check(!baked, "the shipped font atlas is used, not baked again");
      check(page.errors.length === 0, `no console errors (${page.errors.join(" | ")})`);
    } finally {
      await browser.close();
    }
  },

  // Loaded once, the service worker keeps the site: with the server gone and the browser
  // offline, a reload still starts the game and shows the home screen, every file from the
  // worker's cache.
  async offline() {
    if (!process.env.TQ_SITE || !process.env.TQ_SERVER) throw new Error("TQ_SITE/TQ_SERVER unset");
    const server = await serveSite();
    const browser = await launch(fs.mkdtempSync(path.join(os.tmpdir(), "tq-web-")));
    try {
      const page = await open(browser);
      await page.goto(server.url);
      await homeScreen(page);
      // The worker is active once it has put every file of the site in its cache.
      const cached = await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        const names = await caches.keys();
        const files = [];
        for (const name of names) {
          for (const r of await (await caches.open(name)).keys()) files.push(new URL(r.url).pathname);
        }
        return {names, files};
      });
      console.log(`  cached: ${cached.files.join(" ")}`);
      check(cached.names.length === 1 && ["/", "/tanqueta.wasm", "/tanqueta.data"]
                .every((f) => cached.files.includes(f)), "the service worker keeps the site");

      await server.stop();
      await page.setOfflineMode(true);
      page.lines = [];
      page.errors = [];
      const fromNetwork = [];
      page.on("response", (r) => { if (!r.fromServiceWorker()) fromNetwork.push(r.url()); });
      await page.reload();
      await homeScreen(page);
      check(fromNetwork.length === 0, `offline, every file came from the cache (${fromNetwork})`);
      check(page.errors.length === 0, `no console errors offline (${page.errors.join(" | ")})`);
    } finally {
      await browser.close();
      await server.stop();
    }
  },

  // Where consent is required (?ads=region=eea) the consent form comes over the home screen
  // and is answered by a tap; the answer is in the browser's storage at once, and after a
  // reload the game starts its ads on the stored answer without asking again.
  async consent() {
    const browser = await launch(fs.mkdtempSync(path.join(os.tmpdir(), "tq-web-")));
    try {
      const page = await open(browser);
      await page.goto(siteUrl + "?ads=region=eea");
      // The form's accept button (blue) on its white card, over the home screen.
      const isAccept = ([r, g, b]) => b > 190 && g > 80 && g < 150 && r < 80;
      const accept = await waitForButton(page, "consent", isAccept, 0.1, [0.2, 0.55, 0.5, 0.85], 60);
      // The card: white where the home screen has its sky and the level.
      const card = (img) => blob(img, ([r, g, b]) => r > 225 && g > 225 && b > 225,
                                 [0.3, 0.25, 0.7, 0.45]).share > 0.5;
      check(card(await shot(page, "consent")), "the consent form is on screen");
      await page.touchscreen.tap(accept.x, accept.y);
      let closed = false;
      for (const until = Date.now() + 15000; !closed && Date.now() < until; await sleep(0.5)) {
        closed = !card(await shot(page, "consent-answered"));
      }
      check(closed, "a tap on the accept button closes the form");

      // The answer as the browser keeps it (IndexedDB, as the page's file system stores it).
      const stored = async () => page.evaluate(() => new Promise((resolve) => {
        const open = indexedDB.open("/save");
        open.onerror = () => resolve(null);
        open.onsuccess = () => {
          const get = open.result.transaction("FILE_DATA").objectStore("FILE_DATA")
                          .get("/save/ads_consent.json");
          get.onsuccess = () => resolve(get.result ? new TextDecoder().decode(get.result.contents) : null);
          get.onerror = () => resolve(null);
        };
      }));
      let kept = null;
      for (const until = Date.now() + 5000; !kept && Date.now() < until; await sleep(0.25)) kept = await stored();
      console.log(`  stored: ${kept && kept.trim()}`);
      check(kept && JSON.parse(kept).form_answer === "accept", "the answer is in the browser's storage");

      page.lines = [];
      await page.goto(siteUrl + "?ads=region=eea");
      await homeScreen(page);
      await waitForLine(page, /^\[info\] Google Mobile Ads initialization complete/, 30);
      const order = ["iniciando ads", "Google Mobile Ads gathering consent."]
                        .map((t) => page.lines.indexOf("[info] " + t));
      check(order[0] >= 0 && order[0] < order[1], "after a reload the ads start on the stored answer");
      await sleep(2);
      const again = await shot(page, "consent-reloaded");
      check(!card(again), "and the form is not shown again");
      check(page.errors.length === 0, `no console errors (${page.errors.join(" | ")})`);
    } finally {
      await browser.close();
    }
  },

  // By touch as on a phone: the graphics level on the settings screen, play, the garage, the
  // level select, the briefing, then the fire button and the stick in level 1. The match's
  // frame rate is measured after them.
  async touch() {
    const browser = await launch(fs.mkdtempSync(path.join(os.tmpdir(), "tq-web-")));
    try {
      const page = await open(browser);
      // No full-screen ad between the level select and the briefing.
      await page.goto(siteUrl + "?ads=fill.interstitial=0");
      let b = await homeScreen(page);
      // First the graphics level, on the settings screen: High, so that the shot below has
      // its trail and flash whatever the automatic level would have stepped down to (at the
      // lowest the missile is a few pixels across).
      const isBlue = ([r, g, bl]) => bl > 180 && r < 100 && g > 80 && g < 140;
      const isPanelButton = ([r, g, bl]) => Math.abs(r - 76) < 12 && Math.abs(g - 82) < 12 &&
                                            Math.abs(bl - 97) < 12;
      const settings = blob(await shot(page, "home"), isBlue, [0.6, 0.7, 0.85, 0.95]);
      await page.touchscreen.tap(settings.x, settings.y);
      check(await page.evaluate(() => document.fullscreenElement !== null),
            "the first tap makes the page full screen");
      const graphics = await waitForButton(page, "settings", isPanelButton, 0.3,
                                           [0.5, 0.52, 0.7, 0.585], 30);
      for (let i = 0; i < 3; ++i) {  // Auto, Low, Medium, High
        await page.touchscreen.tap(graphics.x, graphics.y);
        await sleep(0.5);
      }
      const back = await waitForButton(page, "settings", isGreen, 0.1, [0.4, 0.68, 0.6, 0.85], 10);
      await page.touchscreen.tap(back.x, back.y);
      b = await homeScreen(page);
      await page.touchscreen.tap(b.x, b.y);
      b = await waitForButton(page, "garage", isGreen, 0.08, [0.5, 0.6, 1, 1], 30);
      console.log("  ok: the garage");
      await page.touchscreen.tap(b.x, b.y);
      b = await waitForButton(page, "levels", isOrange, 0.08, [0, 0, 0.4, 0.45], 30);
      console.log("  ok: the level select, level 1 open");
      await page.touchscreen.tap(b.x, b.y);
      b = await waitForButton(page, "briefing", isGreen, 0.1, [0.45, 0.55, 0.7, 0.8], 30);
      console.log("  ok: the briefing of level 1");
      await page.touchscreen.tap(b.x, b.y);
      await sleep(3);

      // Standing still, the view changes only where robots and coins move; driving, the
      // camera follows the tank and most of the view changes.
      const scene = [0.3, 0.25, 0.7, 0.6];
      const still0 = await shot(page, "still");
      await sleep(2);
      const still1 = await shot(page, "still");
      const control = changed(still0, still1, scene);
      // The stick's knob (light grey) and the fire button (red), wherever the HUD has them.
      const isKnob = ([r, g, b]) => r > 200 && g > 200 && b > 190;
      const isFire = ([r, g, b]) => r > 170 && g < 120 && b < 110;
      const stick = blob(still1, isKnob, [0, 0.4, 0.35, 0.8]);  // above the banner
      const fire = blob(still1, isFire, [0.6, 0.35, 1, 0.8]);
      check(stick.share > 0.01 && fire.share > 0.02, "the stick and the fire button are on screen");
      console.log(`  stick at ${stick.x.toFixed(0)},${stick.y.toFixed(0)}, fire at ${fire.x.toFixed(0)},${fire.y.toFixed(0)}`);

      // Fired standing at the base, where little moves: the missile flies out of the muzzle
      // straight ahead, up the middle of the view towards the horizon, where the views
      // standing still show nothing turning white-hot. It is there for a few frames only, so
      // every frame the page draws is looked at.
      const ahead = [0.47, 0.3, 0.53, 0.58];
      const seen = await recordFrames(page, 1, () => page.touchscreen.tap(fire.x, fire.y), 1.5);
      const still = seen.before.at(-1);
      const standing = turnedWhiteHot(seen.before[0], still, ahead, 1);
      const flight = Math.max(0, ...seen.after.map((f) => turnedWhiteHot(still, f, ahead, 1)));
      console.log(`  white-hot points ahead of the tank: ${standing} standing, up to ${flight} in ` +
                  `the ${seen.after.length} frames after the tap on fire`);
      check(seen.before.length >= 2 && flight >= 6 && flight > 3 * standing,
            "the fire button shoots a missile");

      await page.touchscreen.touchStart(stick.x, stick.y);
      for (let i = 1; i <= 5; ++i) await page.touchscreen.touchMove(stick.x, stick.y - 12 * i);
      await sleep(2);
      const moving = await shot(page, "driving");
      await page.touchscreen.touchEnd();
      const drive = changed(still1, moving, scene);
      console.log(`  view changed: ${(control * 100).toFixed(0)}% standing, ` +
                  `${(drive * 100).toFixed(0)}% driving`);
      check(drive > 0.1 && drive > 3 * control, "the stick drives the tank");

      // The match's frame rate at the phone's size.
      const frames = () => page.evaluate(() => Browser.mainLoop.currentFrameNumber);
      const f0 = await frames(), t0 = Date.now();
      await sleep(10);
      const fps = (await frames() - f0) / ((Date.now() - t0) / 1000);
      console.log(`  match frame rate: ${fps.toFixed(1)} frames a second`);
      fs.writeFileSync(path.join(outDir, "fps.txt"), `${fps.toFixed(1)}\n`);

      check(page.errors.length === 0, `no console errors (${page.errors.join(" | ")})`);
    } finally {
      await browser.close();
    }
  },

  // ?level=1&autoplay wins level 1; after a reload the coins and level 2 are still there.
  async autoplay() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tq-web-"));
    const browser = await launch(profile);
    try {
      // At device scale 1: SwiftShader draws a third as many pixels a side, and the match is
      // the same.
      const viewport = {...kPhone, deviceScaleFactor: 1};
      let page = await open(browser, viewport);
      // A browser match runs on the page's real frame times, so two runs of it are not the
      // same match: the autopilot gets a second match if it loses the first, and must win
      // one of the two.
      let result = "";
      for (let attempt = 1; attempt <= 2 && !/won/.test(result); ++attempt) {
        if (attempt > 1) page.lines = [];
        await page.goto(siteUrl + "?level=1&autoplay&seed=1");
        // Counts the copies of the saves to the browser's storage (main.js calls it after each).
        await page.evaluate(() => {
          window.tqPersisted = 0;
          Module.onPersisted = () => ++window.tqPersisted;
        });
        result = await waitForLine(page, /^\[info\] level 1: (won|lost)/, 400);
        console.log(`  match ${attempt}: ${result}`);
      }
      check(/won/.test(result), "level 1 is won on autopilot (in one of two matches)");
      check(page.errors.length === 0, `no console errors (${page.errors.join(" | ")})`);
      await sleep(2);
      check(await page.evaluate(() => window.tqPersisted) > 0, "the saves were copied to storage");

      await page.goto(siteUrl);
      page.lines = [];
      await homeScreen(page);
      const bytes = await page.evaluate(() => Array.from(FS.readFile("/save/prefs.sqlite")));
      const file = path.join(outDir, "prefs.sqlite");
      fs.writeFileSync(file, Buffer.from(bytes));
      const rows = JSON.parse(execFileSync("python3", ["-c", `
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(json.dumps(dict(db.execute("SELECT key, value FROM prefs WHERE key IN ('mycoins', 'nivel1')"))))
`, file]).toString());
      console.log(`  after the reload: ${JSON.stringify(rows)}`);
      check(rows.mycoins > 0, "the coins won survive a reload");
      check(rows.nivel1 >= 1, "level 2 stays unlocked after a reload");
    } finally {
      await browser.close();
    }
  },
};

let failed = 0, passed = 0;
for (const name of wanted.length ? wanted : Object.keys(cases)) {
  console.log(`${name}:`);
  try {
    await cases[name]();
    ++passed;
  } catch (e) {
    ++failed;
    console.log(`  FAILED: ${e.message}`);
  }
}
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
