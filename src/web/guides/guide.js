// The guides' way back to BrimVEX, and the online copy of a chapter the shop server does not carry.
(function () {
  document.querySelectorAll('a[data-back]').forEach(function (a) {
    a.addEventListener('click', function (e) {
      e.preventDefault();
      if (history.length > 1) { history.back(); return; }
      // Opened from the help dialog in a tab of its own: closing it shows BrimVEX again. A tab the
      // browser will not let the page close goes to the staff page instead.
      window.close();
      setTimeout(function () { location.href = '/'; }, 300);
    });
  });
  const online = document.getElementById('onlineCopy');
  const m = location.pathname.match(/^\/guides\/(?:manual\/)?([a-z0-9-]+)\.html$/);
  if (online && m) online.href = online.getAttribute('href') + m[1] + location.hash;
})();
