// A page that failed to load or to set itself up says so in the error banner instead of leaving
// a blank or half-drawn screen. No imports: it must work when nothing else loaded.
export function showFailure(error, where) {
  console.error('brimvex: ' + (where ? where + ': ' : ''), error);
  const boot = document.getElementById('boot');
  if (boot) boot.classList.add('hidden');
  const t = document.getElementById('toast');
  if (!t) return;
  const text = document.createElement('span');
  text.className = 'toast-text';
  text.textContent = 'Trang chưa tải được hết (' + ((error && error.message) || error) + ') — tải lại trang';
  t.replaceChildren(text);
  t.className = 'toast bad';
  t.setAttribute('role', 'alert');
}

// Loaded before the page's modules: a module that cannot be fetched fails the main script's tag,
// one that throws as it runs reaches the window.
const main = document.getElementById('mainModule');
if (main) main.addEventListener('error', () => showFailure(new Error('không tải được ' + main.getAttribute('src')), 'load'));
window.addEventListener('error', (e) => showFailure(e.error || e.message, 'run'));
