// The customer display: says hello for a pairing code, then follows the till it is paired to.
(function () {
  const $ = function (id) { return document.getElementById(id); };
  const THANKS_MS = 8000;
  let shopName = '';
  let stream = null;
  let showingCode = false;
  let reading = false, readAgain = false;
  let thanksTimer = null, thanksNo = null, thanksDone = null;
  let helloTimer = null;

  const WALLETS = { momo: 'MoMo', zalopay: 'ZaloPay', vnpay: 'VNPay-QR', shopeepay: 'ShopeePay' };

  function money(n) { return String(Math.round(n || 0)).replace(/\B(?=(\d{3})+(?!\d))/g, '.') + 'đ'; }
  function pad3(n) { return String(n).padStart(3, '0'); }
  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function banner(on) { $('cdBanner').hidden = !on; }
  function show(id) {
    ['cdCode', 'cdWelcome', 'cdThanks', 'cdBill'].forEach(function (s) { $(s).hidden = s !== id; });
  }
  function setShop(name) {
    shopName = name || shopName || 'BrimVEX';
    document.querySelectorAll('.cd-shop-name').forEach(function (e) { e.textContent = shopName; });
    $('cdLogo').textContent = Array.from(shopName)[0] || 'B';
  }

  function clock() {
    const d = new Date(Date.now() + 7 * 3600 * 1000);
    $('cdClock').textContent = String(d.getUTCHours()).padStart(2, '0') + ':' + String(d.getUTCMinutes()).padStart(2, '0');
  }

  function hello() {
    clearTimeout(helloTimer);
    fetch('/api/display/screen/hello', { method: 'POST', credentials: 'same-origin' })
      .then(function (r) {
        if (!r.ok) throw new Error('hello ' + r.status);
        return r.json();
      })
      .then(function (h) {
        banner(false);
        if (h.paired) {
          showingCode = false;
          if (!stream) openStream();
          readView();
          return;
        }
        showCode(h.code);
        // A new code may come with a new token: the stream must carry the new cookie.
        openStream();
      })
      .catch(function () {
        banner(true);
        helloTimer = setTimeout(hello, 3000);
      });
  }

  function showCode(code) {
    showingCode = true;
    $('cdCodeDigits').textContent = code.slice(0, 3) + ' ' + code.slice(3);
    show('cdCode');
  }

  function openStream() {
    if (stream) stream.close();
    const es = new EventSource('/api/display/screen/events');
    stream = es;
    es.addEventListener('hello', function () { banner(false); readView(); });
    es.onmessage = function () { readView(); };
    es.onerror = function () {
      if (stream !== es) return;
      if (es.readyState === EventSource.CLOSED) {
        // Refused (unpaired, no slot): start again with a hello.
        stream = null;
        setTimeout(hello, 2000);
      } else {
        banner(true);
      }
    };
  }

  function readView() {
    if (reading) { readAgain = true; return; }
    reading = true;
    fetch('/api/display/screen/view', { credentials: 'same-origin', cache: 'no-store' })
      .then(function (r) {
        if (r.status === 401) { hello(); return null; }
        if (!r.ok) throw new Error('view ' + r.status);
        return r.json();
      })
      .then(function (v) {
        if (!v) return;
        banner(false);
        if (!v.paired) { showCode(v.code); return; }
        showingCode = false;
        setShop(v.shop_name);
        render(v);
      })
      .catch(function () { banner(true); })
      .then(function () {
        reading = false;
        if (readAgain) { readAgain = false; readView(); }
      });
  }

  function render(v) {
    const o = v.order;
    if (v.phase === 'thanks' && o) {
      if (thanksDone === o.daily_no) { show('cdWelcome'); return; }
      $('cdThanksNo').textContent = 'Số ' + pad3(o.daily_no);
      $('cdThanksWait').hidden = o.kind !== 'takeaway';
      $('cdThanksBank').hidden = v.paid_via !== 'bank';
      show('cdThanks');
      if (thanksNo !== o.daily_no) {
        thanksNo = o.daily_no;
        clearTimeout(thanksTimer);
        thanksTimer = setTimeout(function () { thanksDone = thanksNo; thanksNo = null; show('cdWelcome'); }, THANKS_MS);
      }
      return;
    }
    clearTimeout(thanksTimer);
    thanksNo = null;
    if (v.phase === 'idle' || !o) { thanksDone = null; show('cdWelcome'); return; }
    thanksDone = null;
    renderBill(v, o);
    show('cdBill');
  }

  function renderBill(v, o) {
    $('cdBillNo').textContent = o.daily_no ? 'Số ' + o.daily_no : '';
    const chip = $('cdChip');
    chip.hidden = !o.daily_no;
    chip.querySelector('b').textContent = o.daily_no ? ' ' + o.daily_no : '';

    const lines = $('cdLines');
    lines.textContent = '';
    if (!o.items.length) lines.appendChild(el('div', 'cd-empty', 'Đang gọi món…'));
    let count = 0;
    o.items.forEach(function (it) {
      count += it.qty;
      const row = el('div', 'cd-line');
      row.appendChild(el('div', 'cd-line-qty', it.qty_text ? '' : it.qty + '×'));
      row.appendChild(el('div', 'cd-line-name', it.name + (it.qty_text ? ' · ' + it.qty_text : '')));
      row.appendChild(el('div', 'cd-line-total', money(it.line_total)));
      const sub = [];
      if (it.options && it.options.length) sub.push(it.options.join(', '));
      if (it.note) sub.push(it.note);
      if (sub.length) { row.appendChild(el('div')); row.appendChild(el('div', 'cd-line-sub', sub.join(' · '))); }
      lines.appendChild(row);
    });
    lines.scrollTop = lines.scrollHeight;

    const cust = $('cdCustomer');
    cust.hidden = !o.has_customer;
    if (o.has_customer) {
      let t = 'Xin chào ' + (o.customer || 'quý khách') + (o.tier ? ' · ' + o.tier : '');
      if (o.points) t += ' · ' + o.points + ' điểm' + (o.points_earned ? ' (+' + o.points_earned + ')' : '');
      cust.textContent = t;
    }

    const totals = $('cdTotals');
    totals.textContent = '';
    const row = function (label, value) {
      const r = el('div', 'cd-row');
      r.appendChild(el('span', '', label));
      r.appendChild(el('span', '', value));
      totals.appendChild(r);
    };
    if (o.discount || (o.promos && o.promos.length)) row('Tạm tính', money(o.subtotal));
    (o.promos || []).forEach(function (p) { row('KM: ' + p.label, '-' + money(p.amount)); });
    if (o.discount) row('Giảm giá' + (o.discount_label ? ' ' + o.discount_label : ''), '-' + money(o.discount));
    if (o.redeem_points) row('Đổi ' + o.redeem_points + ' điểm', '-' + money(o.redeem));
    if (o.paid) row('Đã trả', money(o.paid));
    const due = o.paid ? o.due : o.total;
    $('cdDue').textContent = money(due);

    const panel = $('cdPanel');
    panel.textContent = '';
    const m = v.phase === 'pay' ? v.method : '';
    if (m === 'vietqr' && v.vietqr) {
      const q = v.vietqr;
      panel.appendChild(el('div', 'cd-panel-title', 'Quét mã để thanh toán'));
      const img = el('img');
      img.alt = 'VietQR';
      img.src = '/api/display/screen/vietqr.png?v=' + encodeURIComponent(q.amount + '-' + q.purpose);
      panel.appendChild(img);
      panel.appendChild(el('div', 'cd-panel-title', money(q.amount)));
      panel.appendChild(el('div', '', q.bank_name));
      panel.appendChild(el('div', '', 'Chủ TK: ' + q.account_name));
      panel.appendChild(el('div', '', 'STK ' + q.account));
      panel.appendChild(el('div', '', 'Nội dung: ' + q.purpose));
    } else if (WALLETS[m]) {
      panel.appendChild(el('div', 'cd-panel-title', 'Quét mã ' + WALLETS[m]));
      panel.appendChild(el('div', 'cd-panel-title', money(due)));
      panel.appendChild(el('div', '', 'Nhập đúng số tiền ' + money(due) + ' trong app ' + WALLETS[m]));
    } else if (m === 'cash') {
      panel.appendChild(el('div', 'cd-panel-title', 'Thanh toán tiền mặt'));
      if (v.received) {
        row('Khách đưa', money(v.received));
        row('Tiền thối', money(v.change));
      }
    } else if (v.phase === 'pay') {
      const text = { card: 'Thanh toán bằng thẻ', transfer: 'Chuyển khoản' }[m] || 'Đang thanh toán…';
      panel.appendChild(el('div', 'cd-panel-title', text));
      panel.appendChild(el('div', '', count + ' món'));
    } else {
      panel.appendChild(el('div', '', count + ' món'));
    }
  }

  setShop('');
  clock();
  setInterval(clock, 15000);
  setInterval(function () { if (showingCode) hello(); else readView(); }, 60000);
  show('cdWelcome');
  fetch('/api/health', { credentials: 'same-origin' })
    .then(function (r) { return r.ok ? r.json() : {}; })
    .then(function (h) { setShop(h.shop_name); })
    // Without the health answer the view brings the shop name once paired.
    .catch(function () { setShop(''); })
    .then(hello);
})();
