// The page's side of the browser build: the functions display/web/web.h declares. Each one
// hands over to Module.vgaspinPage, the run's page object (web/vgaspin.js makes it).
mergeInto(LibraryManager.library, {
  vgaspin_web_page_present: function () {
    return Module.vgaspinPage && Module.vgaspinPage.canvas ? 1 : 0;
  },
  vgaspin_web_open: function () {
    Module.vgaspinPage.open();
  },
  vgaspin_web_close: function () {
    Module.vgaspinPage.close();
  },
  vgaspin_web_draw: function (rgba, width, rows) {
    Module.vgaspinPage.draw(HEAPU8.subarray(rgba, rgba + width * rows * 4), width, rows);
  },
  vgaspin_web_text_mode: function () {
    Module.vgaspinPage.textMode();
  },
  vgaspin_web_next_key: function () {
    var keys = Module.vgaspinPage.keys;
    return keys.length ? keys.shift() : -1;
  },
  vgaspin_web_budget_ns: function () {
    return Module.vgaspinPage.budgetNs;
  },
  vgaspin_web_wait__deps: ['$Asyncify'],
  vgaspin_web_wait: function (tNs) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.vgaspinPage.waitFor(tNs, wakeUp);
    });
  },
  vgaspin_web_capture: function (retrace, pixels, width, rows, dac) {
    var page = Module.vgaspinPage;
    if (page && page.picture) {
      page.picture(retrace, HEAPU8.subarray(pixels, pixels + width * rows), width, rows,
                   HEAPU8.subarray(dac, dac + 768));
    }
  },
});
