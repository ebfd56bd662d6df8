#include "features/bills/bill_vietqr.h"

#include "features/bills/errors.h"
#include "features/bills/orders.h"
#include "features/settings/settings.h"

namespace brimvex::bills {

vietqr::vietQRInfo OrderVietQR(db::Store& s, int64_t orderID) {
  Order o = GetOrder(s, orderID);
  settings::Settings set = settings::GetSettings(s);
  if (set.bank_bin.empty() || set.bank_account.empty()) throw base::Error(ErrBankNotConfigured);
  if (o.status != "open" || o.due <= 0) throw base::Error(ErrNothingDue);
  vietqr::vietQRInfo info =
      vietqr::vietQRFor(o.due, o.code, vietqr::BankAccount{set.bank_bin, set.bank_account, set.account_name});
  // The settings keep the fields within the format; an account that still does not fit makes no code.
  if (info.payload.empty()) throw base::Error(ErrBankNotConfigured);
  return info;
}

}  // namespace brimvex::bills
