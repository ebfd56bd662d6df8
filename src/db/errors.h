#pragma once
// The database file's own failures.
#include "base/errors.h"

namespace brimvex::db {

// The file was found damaged: the shop port answers as the recovery page's own API does.
inline constexpr base::ErrorKind ErrDamaged{"database is damaged", 503, "recovery",
                                            "Dữ liệu bị hỏng, BrimVEX đang ở chế độ khôi phục"};
// A write the disk had no room for.
inline constexpr const base::ErrorKind& ErrDiskFull = base::ErrDiskFull;
// The database file open is no longer the one at its path (deleted, moved or replaced): writes stop,
// since they would land in a file nobody will open again.
inline constexpr base::ErrorKind ErrFileGone{
    "database file missing", 503, "database_missing",
    "Không thấy file dữ liệu brimvex.db trong thư mục dữ liệu (bị xoá hoặc chuyển đi). BrimVEX đã ngừng lưu để "
    "không mất dữ liệu: báo chủ quán trả file về chỗ cũ (ví dụ từ Thùng rác) và đừng tắt BrimVEX."};
// The database file cannot be written (its read-only mark or the folder's rights).
inline constexpr base::ErrorKind ErrReadOnly{
    "database file read-only", 503, "database_read_only",
    "File dữ liệu brimvex.db đang ở chế độ chỉ đọc nên BrimVEX không lưu được. Báo chủ quán bỏ chế độ chỉ đọc của "
    "file rồi thử lại."};
// Any other failure of the database; answered as an internal error.
inline constexpr base::ErrorKind ErrDatabase{"database error"};

}  // namespace brimvex::db
