// The till's word when a transfer paid a bill by itself: a toast for those who take payment, and the
// open dialog of that bill (the pay dialog) closes, since there is nothing left to pay.

import { state } from './state.js';
import { register } from './registry.js';
import { canPay, closeAllModals, modalOpen, toast } from './app.js';

register({
  id: 'bank',
  live: function (ev) {
    if (ev.type !== 'bank_paid' || !canPay()) return;
    toast('Đã nhận chuyển khoản: hoá đơn đã thanh toán tự động');
    if (state.cur && ev.order_id === state.cur.id && modalOpen()) closeAllModals();
  },
});
