// The page's side of the browser build: the functions display/web/web.h declares. Each one
// hands over to Module.vgaspinPage, the run's page object (web/vgaspin.js makes it).
mergeInto(LibraryManager.library, {
  PagePresent: function () {
    return Module.vgaspinPage && Module.vgaspinPage.canvas ? 1 : 0;
  },
  PageOpen: function () {
    Module.vgaspinPage.open();
  },
  PageClose: function () {
    Module.vgaspinPage.close();
  },
  PageWantsRgba: function () {
    return Module.vgaspinPage.wantsRgba() ? 1 : 0;
  },
  PageDraw: function (pixels, colours, rgba, width, rows, left, top, right, bottom, coloursChanged, tNs) {
    Module.vgaspinPage.draw(HEAPU8, pixels, colours, rgba, width, rows, left, top, right, bottom, coloursChanged, tNs);
  },
  PageTextMode: function () {
    Module.vgaspinPage.textMode();
  },
  PageNextKey: function () {
    var keys = Module.vgaspinPage.keys;
    return keys.length ? keys.shift() : -1;
  },
  PageWaitUntil__deps: ['$Asyncify'],
  PageWaitUntil: function (tNs) {
    var page = Module.vgaspinPage;
    // Within the time granted the program goes on at once. A resumed wait goes through the
    // sleep again, which finishes the resumption.
    if (Asyncify.state === Asyncify.State.Normal && page.granted() >= tNs) return;
    page.waitNs = tNs;
    return Asyncify.handleSleep(page.suspend);
  },
  PageCapture: function (retrace, pixels, width, rows, dac, tNs) {
    var page = Module.vgaspinPage;
    if (page && page.picture) {
      page.picture(retrace, HEAPU8.subarray(pixels, pixels + width * rows), width, rows,
                   HEAPU8.subarray(dac, dac + 768), tNs);
    }
  },
  PageCaptureEnd: function (tNs) {
    var page = Module.vgaspinPage;
    if (page && page.captureEnd) page.captureEnd(tNs);
  },
});
