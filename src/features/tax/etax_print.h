#pragma once
// The two printable pages for the accountant: the declaration draft and the eTax Mobile guide.
// Both escape every value for HTML and run only the print button's script file.
#include <cstdint>
#include <string>

#include "base/text.h"
#include "base/time.h"
#include "features/tax/guide.h"

namespace brimvex::tax {

// Scripts only from the program's own files: a typed name can never run as a script.
inline constexpr const char* kPrintPolicy =
    "script-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// The shared head: the shop icon, and the look (A4, serif, the toolbar hidden in print, the red draft box).
inline constexpr const char* kPrintStyle = R"(<link rel="icon" type="image/png" sizes="32x32" href="/icons/favicon-32.png">
<style>
@page{size:A4;margin:14mm}
body{font-family:"Times New Roman",Georgia,serif;font-size:14px;color:#111;margin:0 auto;max-width:190mm;position:relative}
.watermark{position:fixed;top:40%;left:0;right:0;text-align:center;transform:rotate(-30deg);font-size:44px;
 font-weight:bold;color:rgba(185,28,28,.08);z-index:-1;pointer-events:none;white-space:nowrap}
.toolbar{display:flex;gap:12px;align-items:center;padding:10px 0;border-bottom:1px solid #ddd;margin-bottom:12px}
.toolbar button{font-size:15px;padding:6px 14px}
.mark{border:2px solid #b91c1c;color:#b91c1c;background:#fee2e2;font-weight:bold;text-align:center;padding:8px;margin:10px 0}
.nation{text-align:center;font-weight:bold}
h1{text-align:center;font-size:18px;margin:14px 0 4px}
.sub{text-align:center;font-style:italic;margin-bottom:12px}
table{border-collapse:collapse;width:100%;margin:8px 0}
td,th{border:1px solid #444;padding:4px 6px;vertical-align:top}
td.n{text-align:right;white-space:nowrap}
tr.total td{font-weight:bold}
.cats{font-size:12px;color:#555}
.sign{margin-top:28px;text-align:right}
@media print{.toolbar{display:none}}
</style>)";

namespace printing {
inline std::string esc(const std::string& s) { return base::EscapeHTML(s); }
// Money text without a currency sign, escaped.
std::string m(int64_t v);
// "YYYY-MM-DD" as DD/MM/YYYY, escaped.
inline std::string vi(const std::string& date) { return esc(viDate(date)); }
}  // namespace printing

// The first blank-separated word of a form line, or the first two when the second starts with "("
// ("1.1 (a)", "(1)"); "" for "".
std::string etaxShortRow(const std::string& row);
// The one-page guide of the view for the accountant.
std::string EtaxPrintPage(const EtaxView& v, base::Time now);

}  // namespace brimvex::tax
