#pragma once
// The invoice total in Vietnamese words, as invoices state it beside the figures.
#include <cstdint>
#include <string>

namespace brimvex::einvoice {

// 105000 -> "Một trăm lẻ năm nghìn đồng"; 0 -> "Không đồng"; negative amounts start with "Âm".
// The most negative 64-bit value reads as its neighbour one nearer to zero.
std::string AmountInWords(int64_t amount);

}  // namespace brimvex::einvoice
