// The till's word when a transfer paid a bill by itself: a toast for those who take payment, and the
// open dialog of that bill (the pay dialog) closes, since there is nothing left to pay.
'use strict';

var bankLiveEvent = onLiveEvent;
onLiveEvent = function (ev) {
  if (ev && ev.type === 'bank_paid' && canPay()) {
    toast('Đã nhận chuyển khoản: hoá đơn đã thanh toán tự động');
    if (state.cur && ev.order_id === state.cur.id && modalOpen()) closeAllModals();
  }
  bankLiveEvent(ev);
};
