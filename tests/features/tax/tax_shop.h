#pragma once
// A served shop for the tax tests: an owner and a cashier signed in, two categories (drinks and
// bottled goods), and paid bills written straight into the tables with their lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testkit/signin_fixture.h"

namespace brimvex::taxtest {

using nlohmann::json;
using testkit::Reply;

inline constexpr const char* kOwnerPIN = "482913";

struct Line {
  int64_t item;  // 1 coffee (drinks), 2 water (bottled goods)
  int64_t price;
  int64_t qty = 1;
  std::string status = "sent";
};

struct TaxShop : testkit::SigninServer {
  std::string owner, cashier;
  int bills = 0;

  // The owner and the cashier sign in at `start` (the fixture clock's time when none is given).
  explicit TaxShop(std::optional<base::Time> start = std::nullopt) {
    if (start) clock.set(*start);
    owner = login(addStaff("Chủ", "owner", kOwnerPIN), kOwnerPIN).token();
    cashier = login(addStaff("Lan", "cashier", "2749"), "2749").token();
    st.Sql("INSERT INTO categories(id, name, sort) VALUES(1, 'Đồ uống', 0), (2, 'Nước đóng chai', 1);"
           "UPDATE categories SET tax_group='goods' WHERE id=2;"
           "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 2, 'Nước suối', 10000);");
    record();
  }

  // A bill closed at `closed` (UTC stored form) with its lines and a bill discount in đồng.
  int64_t Bill(const std::string& closed, const std::vector<Line>& lines, int64_t discount = 0,
               const std::string& status = "paid", std::optional<int64_t> mergedInto = std::nullopt) {
    int n = ++bills;
    return st->Write([&](db::Tx& tx) {
      tx.Exec("INSERT INTO orders(code, kind, status, opened_by, opened_at, closed_at, discount_type, discount_value,"
              " merged_into) VALUES(?, 'takeaway', ?, 1, ?, ?, ?, ?, ?)",
              "B" + std::to_string(n), status, closed, closed,
              discount ? std::optional<std::string>("amount") : std::nullopt, discount, mergedInto);
      int64_t id = tx.LastInsertId();
      for (const Line& l : lines)
        tx.Exec("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at)"
                " VALUES(?, ?, 'món', 'bar', ?, ?, ?, 1, ?)",
                id, l.item, l.price, l.qty, l.status, closed);
      return id;
    });
  }

  Reply get(const std::string& path, const std::string& token = "") {
    return call("GET", path, nullptr, token.empty() ? owner : token);
  }
};

}  // namespace brimvex::taxtest
