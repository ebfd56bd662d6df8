/*
 * Checks how one notice becomes outbox rows, one per chat of the ready channels, against a test
 * store. The config is read through a callback, so a change to `cfg` shows in the next call, and a
 * second callback counts wake-ups.
 */
#include "features/notify/outbox.h"

#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace brimvex::notify {
namespace {

TEST(QueueNotice, WritesOneRowPerReadyChannelAndChatOnceForEachRef) {
  testkit::TestStore st;
  NotifyConfig cfg;
  int wakes = 0;
  OutboxNotices notices(*st, [&] { return cfg; }, [&] { wakes++; });
  EXPECT_EQ(notices.queueNotice("einvoice", "einv_fail:1", "x"), 0) << "no ready channel";
  cfg.telegram = {true, "tg-token", {"t1"}};
  cfg.zalo = {true, "zl-token", {"z1", "z2"}};
  EXPECT_EQ(notices.queueNotice("einvoice", "einv_fail:1", "Hoá đơn <b>bị</b> từ chối"), 3);
  EXPECT_EQ(notices.queueNotice("einvoice", "einv_fail:1", "again"), 0) << "the same ref once per chat";
  EXPECT_EQ(notices.queueNotice("bank", "", "no ref"), 3);
  EXPECT_EQ(notices.queueNotice("bank", "", "no ref"), 3) << "rows without a ref are never merged";
  // The five calls returned 0, 3, 0, 3 and 3; only those that wrote rows woke the sender.
  EXPECT_EQ(wakes, 3);
  EXPECT_EQ(st.Text("SELECT group_concat(channel || ':' || chat_id, ',') FROM (SELECT * FROM outbox WHERE kind='einvoice' "
                    "ORDER BY id)"),
            "zalo:z1,zalo:z2,telegram:t1");
  // Two notices of three rows; their empty ref is stored as NULL.
  EXPECT_EQ(st.Int("SELECT COUNT(*) FROM outbox WHERE status='pending' AND ref IS NULL"), 6);
  cfg.zalo.enabled = false;
  cfg.telegram.chats.push_back("t2");
  // Zalo is off and t1 already has this ref, which leaves t2.
  EXPECT_EQ(notices.queueNotice("einvoice", "einv_fail:1", "x"), 1) << "a chat added later gets its own";
}

}  // namespace
}  // namespace brimvex::notify
