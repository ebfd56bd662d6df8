// The print page for an ordinary printer: the shift report picture, printed once it has loaded.
(function () {
  const q = new URLSearchParams(location.search);
  const id = q.get('shift');
  const img = document.getElementById('paper');
  document.getElementById('printNow').addEventListener('click', function () { window.print(); });
  if (!/^\d+$/.test(id || '')) { img.alt = 'Không có báo cáo để in'; return; }
  img.addEventListener('load', function () { window.print(); });
  img.src = '/api/shifts/' + id + '/report.png?w=' + (q.get('w') === '58' ? '58' : '80');
})();
