// The "Khai trên eTax Mobile" tab of the tax page: the deadline card, every box with its figure and
// a copy button, the app's steps, the owner's record of a filing and its history. Loaded after
// tax.js; it wraps the tax page's loader and, when the dashboard is there, its page navigation.

import { state } from './state.js';
import { register } from './registry.js';
import { menuField, menuSelect } from './menu_admin.js';
import { loadTaxPage, openTaxPage, taxFigure, taxSettingsDialog, taxTools } from './tax.js';
import { $, api, append, closeModal, dialogSave, h, icon, modalShell, money, openModal, pageFill, prepend, replaceKids, toast } from './app.js';

export const etaxPage = { tab: 'estimate', key: '', seq: 0 };

const ETAX_STATUS = {
  open: ['Đang trong kỳ', 'info'],
  due: ['Chờ khai', 'warning'],
  overdue: ['Quá hạn', 'danger'],
  submitted: ['Đã nộp', 'success'],
};

function etaxStatusText(s) { return (ETAX_STATUS[s] || [s])[0]; }
export function etaxDate(d) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(d || '');
  return m ? m[3] + '/' + m[2] + '/' + m[1] : '';
}
function etaxDigits(n) { return String(Math.round(Number(n) || 0)).replace(/\B(?=(\d{3})+(?!\d))/g, '.'); }

// The dashboard's link to the filing opens the tax page on its eTax tab.
function openEtax() {
  etaxPage.tab = 'etax';
  etaxPage.key = '';
  const btn = $('navTax');
  if (btn) btn.click(); else openTaxPage();
}
register({ id: 'etax', open: openEtax });

// The two tabs at the top of the page body, once.
export function etaxTabBar() {
  const body = $('pageBody');
  if ($('taxTabs')) return;
  const bar = h('div', { class: 'tabs', role: 'tablist', id: 'taxTabs' }, [['estimate', 'Ước tính thuế'], ['etax', 'Khai trên eTax Mobile']].map(function (t) {
    const on = etaxPage.tab === t[0];
    return h('button', { class: 'tab' + (on ? ' on' : ''), type: 'button', role: 'tab', 'aria-pressed': on ? 'true' : 'false', 'data-tab': t[0], text: t[1], onclick: function () {
      if (etaxPage.tab === t[0]) return;
      etaxPage.tab = t[0];
      if (t[0] === 'estimate') taxTools();
      loadTaxPage();
    } });
  }));
  prepend(body, bar);
}

function etaxSettingsButton() {
  return h('button', { id: 'taxSettings', class: 'btn primary', type: 'button', text: 'Cài đặt thuế', onclick: function () { taxSettingsDialog(); } });
}

export async function loadEtaxTab() {
  const seq = ++etaxPage.seq;
  let v;
  try {
    v = await api('GET', '/api/tax/etax' + (etaxPage.key ? '?key=' + encodeURIComponent(etaxPage.key) : ''));
  } catch (e) {
    if (state.page !== 'tax' || etaxPage.tab !== 'etax' || seq !== etaxPage.seq) return;
    replaceKids($('pageTools'), etaxSettingsButton());
    pageFill([h('div', { class: 'empty', id: 'etaxEmpty' }, icon('inbox'), h('strong', { text: 'Chưa có kỳ khai' }), h('span', { text: (e && e.message) || 'Không tải được.' }))]);
    etaxTabBar();
    return;
  }
  if (state.page !== 'tax' || etaxPage.tab !== 'etax' || seq !== etaxPage.seq) return;
  etaxPage.key = v.item.key;
  const pick = menuSelect(v.items.map(function (it) { return [it.key, it.label + ' · ' + it.form + ' · ' + etaxStatusText(it.status)]; }), v.item.key, { id: 'etaxKey' });
  pick.addEventListener('change', function () { etaxPage.key = pick.value; loadEtaxTab(); });
  replaceKids($('pageTools'), h('div', { class: 'tool-selects' }, pick),
    h('a', { id: 'etaxPrint', class: 'btn', href: '/api/tax/etax/print?key=' + encodeURIComponent(v.item.key), target: '_blank', rel: 'noopener' }, icon('download'), ' Bản in cho kế toán'),
    etaxSettingsButton());
  pageFill(etaxBody(v));
  etaxTabBar();
}

function etaxBody(v) {
  const it = v.item;
  const yearly = v.no_tax;
  const figures = h('div', { class: 'tax-figs' },
    taxFigure('etaxRevenue', it.status === 'open' ? 'Doanh thu đến hôm nay' : 'Doanh thu kỳ', money(it.revenue), v.bills + ' hoá đơn'),
    yearly ? taxFigure('etaxTax', 'Thuế phải nộp', money(0), 'Doanh thu năm ≤ 1 tỷ: vẫn cần khai doanh thu')
      : taxFigure('etaxTax', 'Thuế phải nộp (ước tính)', money(v.tax_due),
        'GTGT ' + money(v.vat) + ' · TNCN ' + money(v.pit - v.pit_cut) + (v.pit_cut > 0 ? ' (đã giảm 30%)' : '')));
  return [
    h('div', { class: 'alert warn', id: 'etaxDraft', role: 'note', text: v.draft + ' · BrimVEX không nộp tờ khai: bạn tự nộp trên app eTax Mobile.' }),
    etaxDeadlineCard(v),
    figures,
    v.notes.length ? h('ul', { class: 'tax-warnings', id: 'etaxNotes' }, v.notes.map(function (n) { return h('li', { text: n }); })) : null,
    h('div', { class: 'etax-cols' }, etaxStepsCard(v), etaxBoxes(v)),
    etaxFilingCard(v),
    h('p', { class: 'muted small tax-note', text: v.form_basis + '. Doanh thu là tổng các hoá đơn đã thanh toán trong kỳ (sau giảm giá), cùng cơ sở với báo cáo và sổ S1a-HKD. Xem thêm trong Trợ giúp, mục "Khai thuế trên eTax Mobile". Cần kế toán xác nhận trước khi nộp.' }),
  ];
}

function etaxDeadlineCard(v) {
  const it = v.item;
  const st = ETAX_STATUS[it.status] || [it.status, 'info'];
  let line;
  if (it.status === 'submitted' && it.submission) line = 'Đã nộp ngày ' + etaxDate(it.submission.submitted_on);
  else if (it.days_left < 0) line = 'Trễ ' + (-it.days_left) + ' ngày';
  else if (it.days_left === 0) line = 'Hôm nay là hạn cuối';
  else line = 'Còn ' + it.days_left + ' ngày';
  if (it.due_shifted) line += ' · lùi sang ' + etaxDate(it.due_shifted) + ' (ngày nghỉ)';
  return h('div', { class: 'card etax-deadline lvl-' + st[1], id: 'etaxDeadline', 'data-status': it.status },
    h('div', { class: 'etax-deadline-main' },
      h('span', { class: 'badge etax-status ' + ({ warning: 'warn', danger: 'bad', success: 'ok' }[st[1]] || ''), text: st[0] }),
      h('h2', { class: 'card-title', text: it.label + ' · Mẫu ' + it.form }),
      h('div', { class: 'muted small', text: v.form_name })),
    h('div', { class: 'etax-deadline-due' },
      h('div', { class: 'muted small', text: 'Hạn nộp' }),
      h('div', { class: 'etax-due', text: etaxDate(it.due) }),
      h('div', { class: 'small', id: 'etaxDueLine', text: line })));
}

function etaxStepsCard(v) {
  return h('div', { class: 'card etax-steps', id: 'etaxSteps' },
    h('h2', { class: 'card-title', text: 'Các bước trên app eTax Mobile' }),
    h('p', { class: 'muted small', text: 'Chọn trong app: ' + v.app_choice + '.' }),
    h('ol', null, v.steps.map(function (s) { return h('li', null, h('b', { text: s.title }), h('div', { class: 'small', text: s.detail })); })));
}

export function etaxBoxes(v) {
  const inputs = v.fields.filter(function (f) { return f.money && f.input; });
  const compare = v.fields.filter(function (f) { return f.money && !f.input; });
  const texts = v.fields.filter(function (f) { return !f.money; });
  return h('div', { class: 'etax-boxes', id: 'etaxBoxes' },
    h('h3', { class: 'tax-sub', text: 'Ô cần nhập' }),
    inputs.length ? inputs.map(etaxBoxCard) : h('p', { class: 'muted', text: 'Không có doanh thu trong kỳ.' }),
    compare.length ? [h('h3', { class: 'tax-sub', text: 'Số app tự tính — đối chiếu' }), compare.map(etaxBoxCard)] : null,
    h('h3', { class: 'tax-sub', text: 'Thông tin chọn trên tờ khai' }),
    texts.map(etaxBoxCard));
}

function etaxBoxCard(f) {
  let copy = null;
  if (f.money) {
    const digits = String(Math.round(f.value));
    copy = h('button', { class: 'btn sm etax-copy', type: 'button', title: 'Chép số ' + etaxDigits(f.value), text: 'Chép' });
    copy.addEventListener('click', async function () {
      if (await etaxCopy(digits)) {
        copy.classList.add('copied');
        copy.textContent = 'Đã chép';
        setTimeout(function () { copy.classList.remove('copied'); copy.textContent = 'Chép'; }, 1500);
      }
    });
  }
  return h('div', { class: 'card etax-box' + (f.input ? ' etax-input' : ''), 'data-code': f.code },
    h('div', { class: 'etax-box-head' },
      f.code ? h('span', { class: 'tag etax-code', text: f.code }) : null,
      h('span', { class: 'etax-box-label', text: f.label }),
      h('span', { class: 'tag ' + (f.input ? 'warn' : '') + ' etax-role', text: f.input ? 'Bạn nhập' : 'Đối chiếu' })),
    f.row ? h('div', { class: 'muted small etax-row', text: f.row }) : null,
    h('div', { class: 'etax-box-value' },
      h('span', { class: f.money ? 'num etax-figure' : 'etax-text', text: f.money ? etaxDigits(f.value) : f.text || '' }), copy),
    h('div', { class: 'muted small', text: f.help }));
}

// Copies the text: the clipboard interface where the browser allows it (a secure page), else the
// copy command on a hidden text area, which also works over the shop network's plain HTTP.
export async function etaxCopy(text) {
  let ok = false;
  if (window.isSecureContext && navigator.clipboard && navigator.clipboard.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      ok = true;
    } catch (e) {
      ok = false;
    }
  }
  if (!ok) {
    const area = h('textarea', { class: 'sr-only', readonly: true, 'aria-hidden': 'true' });
    area.value = text;
    append(document.body, area);
    area.select();
    try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
    area.remove();
  }
  if (ok) toast('Đã chép ' + text);
  else toast('Không chép được — hãy gõ số ' + text, true);
  return ok;
}

function etaxFilingCard(v) {
  const it = v.item;
  const parts = [h('h2', { class: 'card-title', text: 'Đã nộp trên eTax Mobile?' })];
  if (it.submission) {
    parts.push(h('p', { id: 'etaxFiled', text: 'Đã ghi nhận nộp ngày ' + etaxDate(it.submission.submitted_on) + (it.submission.reference ? ' · mã ' + it.submission.reference : '') + '. BrimVEX đã dừng nhắc hạn kỳ này.' }));
  } else {
    parts.push(h('p', { class: 'muted', text: 'Bấm nút bên dưới sau khi app báo "Nộp tờ khai thành công": BrimVEX ghi ngày nộp vào nhật ký và dừng nhắc hạn qua Zalo, Telegram.' }));
  }
  if (it.status === 'open') {
    parts.push(h('p', { class: 'muted', id: 'etaxOpenNote', text: 'Kỳ chưa kết thúc — chỉ khai sau ngày ' + etaxDate(it.to) + '.' }));
  } else {
    parts.push(h('button', { class: 'btn' + (it.submission ? '' : ' primary'), id: 'etaxFile', type: 'button', text: it.submission ? 'Ghi nhận nộp bổ sung' : 'Tôi đã nộp', onclick: function () { etaxFilingDialog(v); } }));
  }
  if (v.submissions.length) {
    parts.push(h('h3', { class: 'tax-sub', text: 'Lịch sử nộp kỳ này' }),
      h('table', { class: 'tbl', id: 'etaxHistory' },
        h('thead', null, h('tr', null, ['Ngày nộp', 'Mã tham chiếu', 'Doanh thu', 'Thuế', 'Người ghi'].map(function (t) { return h('th', { text: t }); }))),
        h('tbody', null, v.submissions.map(function (s) {
          return h('tr', null, h('td', { text: etaxDate(s.submitted_on) }), h('td', { text: s.reference || '—' }),
            h('td', { class: 'num', text: money(s.revenue) }), h('td', { class: 'num', text: money(s.tax) }), h('td', { text: s.staff_name }));
        }))));
  }
  return h('div', { class: 'card etax-filing', id: 'etaxFiling' }, parts);
}

function etaxFilingDialog(v) {
  const it = v.item;
  const today = new Date(Date.now() + 7 * 3600 * 1000).toISOString().slice(0, 10);
  const date = h('input', { class: 'input', id: 'etaxDate', type: 'date', value: today, max: today, min: it.from });
  const ref = h('input', { class: 'input', id: 'etaxRef', type: 'text', maxlength: '80', placeholder: 'VD: mã giao dịch trên thông báo tiếp nhận' });
  const err = h('div', { class: 'form-err', id: 'etaxErr', role: 'alert' });
  const save = h('button', { class: 'btn primary', id: 'etaxSave', type: 'button', text: 'Lưu' });
  save.addEventListener('click', async function () {
    err.textContent = '';
    await dialogSave(save, err, async function () {
      await api('POST', '/api/tax/etax/submitted', { key: it.key, submitted_on: date.value, reference: ref.value });
    }, 'Đã ghi nhận nộp ' + it.label, loadEtaxTab);
  });
  openModal(modalShell('Tôi đã nộp ' + it.form + ' — ' + it.label, [
    h('p', { class: 'muted', text: 'Ghi nhận sẽ dừng nhắc hạn kỳ này và lưu kèm số liệu hiện tại (doanh thu' + (v.no_tax ? '' : ', số thuế') + ').' }),
    menuField('Ngày nộp', date),
    menuField('Mã tham chiếu (không bắt buộc)', ref),
    err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save]));
}

// Other pages copy through this slot, so a console (or a browser test) can stand in for the clipboard.
export const clip = { copy: etaxCopy };
