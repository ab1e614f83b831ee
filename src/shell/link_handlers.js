// External links go to the system's default handler instead of navigating the web view. Two
// handlers, as the shell's two plugins install them: the shell-access handler on the body runs
// first (bubbling order), so a plain click on a blank-target link is opened once; the opener
// handler on the window also takes Ctrl- and Shift-clicks on any web, mail or phone link.
(function () {
  'use strict';
  if (window.__BRIMOR_LINKS__) return;
  Object.defineProperty(window, '__BRIMOR_LINKS__', { value: true });

  function send(cmd, args) {
    var bridge = window.__BRIMOR__;
    if (!bridge) return;
    // The handlers neither await nor show the outcome.
    bridge.invoke(cmd, args).catch(function () {});
  }

  // Opener plugin: the window, any link whose address is a web, mail or phone URL.
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var anchor = e.composedPath().find(function (el) {
      return el instanceof Node && el.nodeName.toUpperCase() === 'A';
    });
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try {
      url = new URL(anchor.href);
    } catch (err) {
      return;
    }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    send('plugin:opener|open_url', { url: url.toString() });
  });

  // Shell-access plugin: the body, blank-target links only; the walk stops at the first anchor.
  function onBodyClick(e) {
    var target = e.target;
    while (target != null) {
      if (target instanceof Element && target.matches('a')) {
        var href = target.href;
        if (href && ['http://', 'https://', 'mailto:', 'tel:'].some(function (p) { return href.startsWith(p); }) &&
            target.target === '_blank') {
          send('plugin:shell|open', { path: href });
          e.preventDefault();
        }
        break;
      }
      target = target.parentElement;
    }
  }
  function installBodyHandler() {
    document.body.addEventListener('click', onBodyClick);
  }
  if (document.readyState === 'interactive' || document.readyState === 'complete') {
    installBodyHandler();
  } else {
    window.addEventListener('DOMContentLoaded', installBodyHandler, true);
  }
})();
