/*
 * Checks how the answer to a request is kept under a key so that a repeat can be recognised and
 * given the first answer. A key is recorded either together with its answer by IdemPut, or earlier
 * as a claim inside the change's own transaction, which a later IdemPut completes. IdemCompare
 * sorts a request into fresh, repeated or wrongly reused, and purging by the store's clock frees
 * old keys.
 */
#include "db/idempotency.h"

#include <gtest/gtest.h>

#include "testkit/clock.h"
#include "testkit/testkit.h"

namespace brimvex::db {
namespace {

using namespace std::chrono_literals;

TEST(IdempotencyStoreTest, KeyRule) {
  struct Case {
    std::string key;
    bool ok;
  } cases[] = {
      {std::string(7, 'a'), false}, {std::string(8, 'a'), true},  {std::string(100, 'Z'), true},
      {std::string(101, 'a'), false}, {"abc-DEF_0123", true},     {"abc.defgh", false},
      {"abc defgh", false},          {"abcdéfgh", false},         {"", false},
  };
  // Keys of 8 to 100 characters pass when made of ASCII letters, digits, '-' and '_'; a dot, a
  // blank or an accented letter is refused.
  for (const Case& c : cases) EXPECT_EQ(validIdemKey(c.key), c.ok) << c.key;
}

TEST(IdempotencyStoreTest, PutGetKeepsTheFirstAnswerBytes) {
  testkit::TestStore ts;
  EXPECT_EQ(IdemGet(*ts, "key-00000001"), std::nullopt);
  // The explicit length keeps the zero byte: 8 bytes of JSON, then \n, \0 and \xff make 11.
  // Without it the string would end at \0.
  std::string body("{\"id\":1}\n\0\xff", 11);
  IdemPut(*ts, "key-00000001", 4, "POST", "/api/orders", 201, body);
  // Same key with another staff id, path, status and body: none of them may replace the first
  // answer.
  IdemPut(*ts, "key-00000001", 5, "POST", "/api/orders/9/items", 200, "other");
  auto got = IdemGet(*ts, "key-00000001");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->staff_id, 4);
  EXPECT_EQ(got->method, "POST");
  EXPECT_EQ(got->path, "/api/orders");
  EXPECT_EQ(got->status, 201);
  EXPECT_EQ(got->body, body);

  IdemPut(*ts, "key-00000002", 0, "POST", "/api/orders", 200, "");
  EXPECT_EQ(IdemGet(*ts, "key-00000002")->body, "");
}

TEST(IdempotencyStoreTest, AClaimLivesAndDiesWithItsChange) {
  testkit::TestStore ts;
  IdemClaim claim{"key-00000003", 4, "POST", "/api/orders"};
  // A change that fails takes its claim with it.
  EXPECT_THROW(ts->Write([&](Tx& tx) {
    // The claim is written before the throw, so it is the rollback that must remove it.
    claimTx(tx, claim, 7);
    throw std::runtime_error("refused");
  }),
               std::runtime_error);
  EXPECT_EQ(IdemGet(*ts, claim.key), std::nullopt);

  ts->Write([&](Tx& tx) { claimTx(tx, claim, 7); });
  auto got = IdemGet(*ts, claim.key);
  ASSERT_TRUE(got);
  // Status 0 marks a claim whose answer is not yet stored, though the resource id is already
  // known.
  EXPECT_EQ(got->status, 0);
  EXPECT_EQ(got->resource_id, 7);
  // A claim still without an answer already counts as a replay, so the repeat is not taken for a
  // fresh request.
  EXPECT_EQ(IdemCompare(got, 4, "POST", "/api/orders"), IdemMatch::Replay);

  // The answer fills the claim once; a later answer is ignored.
  IdemPut(*ts, claim.key, 4, "POST", "/api/orders", 201, "{\"id\":7}\n");
  IdemPut(*ts, claim.key, 4, "POST", "/api/orders", 200, "other");
  got = IdemGet(*ts, claim.key);
  EXPECT_EQ(got->status, 201);
  EXPECT_EQ(got->body, "{\"id\":7}\n");
  // IdemPut is given no resource id, so the one from the claim must survive the fill.
  EXPECT_EQ(got->resource_id, 7);

  // A key already recorded fails the change that claims it again.
  EXPECT_THROW(ts->Write([&](Tx& tx) { claimTx(tx, claim, 8); }), DbError);
  // Without a key nothing is recorded.
  ts->Write([&](Tx& tx) { claimTx(tx, IdemClaim{}, 9); });
  // The one row is key-00000003; the refused second claim and the empty claim added none.
  EXPECT_EQ(ts.Int("SELECT COUNT(*) FROM idempotency_keys"), 1);
}

TEST(IdempotencyStoreTest, CompareNamesTheReuse) {
  IdemResult stored{4, "POST", "/api/orders/7/items", 200, "{}"};
  EXPECT_EQ(IdemCompare(std::nullopt, 4, "POST", "/api/orders"), IdemMatch::Fresh);
  EXPECT_EQ(IdemCompare(stored, 4, "POST", "/api/orders/7/items"), IdemMatch::Replay);
  // From here each call differs from the stored request in one thing: staff, order number, action,
  // then method.
  EXPECT_EQ(IdemCompare(stored, 5, "POST", "/api/orders/7/items"), IdemMatch::OtherStaff);
  EXPECT_EQ(IdemCompare(stored, 4, "POST", "/api/orders/8/items"), IdemMatch::OtherRequest);
  EXPECT_EQ(IdemCompare(stored, 4, "POST", "/api/orders/7/send"), IdemMatch::OtherRequest);
  EXPECT_EQ(IdemCompare(stored, 4, "PUT", "/api/orders/7/items"), IdemMatch::OtherRequest);
}

TEST(IdempotencyStoreTest, PurgeFollowsTheStoreClock) {
  testkit::TestStore ts;
  testkit::FakeClock clock(std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + 8h);
  ts->SetClock(clock);
  IdemPut(*ts, "old-key-0001", 1, "POST", "/api/orders", 201, "a");
  clock.advance(1h);
  IdemPut(*ts, "new-key-0001", 1, "POST", "/api/orders", 201, "b");

  clock.advance(24h);  // the first key is 25 h old, the second exactly 24 h
  // The limit is strict: a key aged exactly 24 h stays.
  purgeIdem(*ts);
  EXPECT_EQ(IdemGet(*ts, "old-key-0001"), std::nullopt);
  EXPECT_TRUE(IdemGet(*ts, "new-key-0001"));

  clock.advance(1s);
  // Now the second key is 24 h and 1 s old. The result counts removed rows: 1, as the first key is
  // already gone.
  EXPECT_EQ(IdemPurge(*ts, clock.get() - 24h), 1);
  EXPECT_EQ(IdemGet(*ts, "new-key-0001"), std::nullopt);

  // Gone after the purge, the key is stored afresh.
  IdemPut(*ts, "old-key-0001", 2, "POST", "/api/orders", 200, "c");
  EXPECT_EQ(IdemGet(*ts, "old-key-0001")->body, "c");
}

}  // namespace
}  // namespace brimvex::db
