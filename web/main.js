// The page around the game: its command line from the address, the saves on the browser's
// storage, full screen and landscape on the first touch, no scrolling or zooming, and the
// service worker that keeps the site for offline starts.
"use strict";

// The address's parameters the game takes as its command-line options:
// ?level=1&autoplay&lang=es&ads=region=eea. Anything else in the address is left alone.
const kUrlOptions = ["level", "autoplay", "lang", "ads", "seed"];

function gameArguments(search) {
  // The saves live in /save, which the page keeps in IndexedDB.
  const args = ["--data-dir", "/save"];
  for (const [key, value] of new URLSearchParams(search)) {
    if (!kUrlOptions.includes(key)) continue;
    args.push("--" + key);
    if (value !== "") args.push(value);
  }
  return args;
}

const statusLine = document.getElementById("status");

// Before the game starts: the saves' folder, filled from the browser's storage.
function mountSaves() {
  FS.mkdir("/save");
  FS.mount(IDBFS, {}, "/save");
  Module.addRunDependency("saves");
  FS.syncfs(true, (error) => {
    if (error) console.warn("the saved games could not be read: " + error);
    Module.removeRunDependency("saves");
  });
}

var Module = {
  canvas: document.getElementById("canvas"),
  arguments: gameArguments(location.search),
  preRun: [mountSaves],
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  setStatus: (text) => {
    statusLine.textContent = text ? "Loading…" : "";
  },
  onRuntimeInitialized: () => {
    statusLine.textContent = "";
  },
  onAbort: (what) => {
    statusLine.textContent = "The game stopped: " + what;
  },
};

// Writes that are still on their way to the browser's storage go out when the page is
// hidden or closed.
function saveNow() {
  if (typeof FS !== "undefined" && FS.syncfs) FS.syncfs(false, () => {});
}
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "hidden") saveNow();
});
window.addEventListener("pagehide", saveNow);

// The first touch: full screen, turned to landscape where the browser allows it, and the
// sound started (browsers hold it until the player touches the page). On the touch's end:
// a browser lets a page go full screen from a touch once it is a tap, not while the finger
// is still down (it could be the start of a scroll).
function firstTouch(event) {
  const audio = Module.SDL2 && Module.SDL2.audioContext;
  if (audio && audio.state === "suspended") audio.resume();
  if (event.pointerType !== "touch" || document.fullscreenElement) return;
  const page = document.documentElement;
  if (!page.requestFullscreen) return;
  page.requestFullscreen({navigationUI: "hide"})
    .then(() => screen.orientation && screen.orientation.lock &&
                screen.orientation.lock("landscape"))
    .catch(() => {});
}
window.addEventListener("pointerup", firstTouch, {capture: true});

// No page scrolling, pull-to-refresh or pinch zoom while playing.
for (const type of ["touchmove", "gesturestart", "gesturechange"]) {
  document.addEventListener(type, (e) => e.preventDefault(), {passive: false});
}
document.addEventListener("contextmenu", (e) => e.preventDefault());

if ("serviceWorker" in navigator && location.protocol !== "file:") {
  navigator.serviceWorker.register("sw.js").catch((error) => {
    console.warn("no offline copy: " + error);
  });
}
