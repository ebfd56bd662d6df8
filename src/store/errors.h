#pragma once
// The store's fixed error values and UserError (kind + Vietnamese message).
// They live in base so that the shared helpers can raise them too; the store names them here.
#include "base/errors.h"

namespace brimvex::store {

using base::Error;
using base::ErrorKind;
using base::UserError;

using base::ErrBackupNewer;
using base::ErrBadOptions;
using base::ErrBillHasPayments;
using base::ErrCashCounted;
using base::ErrClockToken;
using base::ErrDamaged;
using base::ErrInUse;
using base::ErrInvalid;
using base::ErrNotFound;
using base::ErrNotOurDatabase;
using base::ErrNotRemoteApproval;
using base::ErrOrderNotOpen;
using base::ErrOwnerPIN;
using base::ErrPaymentShort;
using base::ErrPreBillPIN;
using base::ErrPriceUnderMin;
using base::ErrPunchedRecently;
using base::ErrQRBadCard;
using base::ErrQRBlocked;
using base::ErrQRExpired;
using base::ErrQRTooMany;
using base::ErrShiftClosed;
using base::ErrShiftOpen;
using base::ErrSoldOut;
using base::ErrTableBusy;
using base::ErrWrongPIN;

// Invalid input with an English detail ("invalid input: shop name required").
inline Error Invalid(const std::string& detail) { return Error::Wrap(ErrInvalid, detail); }
// A UserError of kind ErrInvalid with a Vietnamese message.
inline UserError UserInvalid(const std::string& msg) { return UserError(ErrInvalid, msg); }
// A UserError of kind ErrInUse with a Vietnamese message.
inline UserError UserInUse(const std::string& msg) { return UserError(ErrInUse, msg); }

}  // namespace brimvex::store
