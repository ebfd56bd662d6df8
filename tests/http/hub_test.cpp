// The live event hub, the stream limiter and the events handler, on fake streams.
#include "testkit/clock.h"
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/server_fixture.h"
#include "http/hub.h"

namespace brimvex::http {
namespace {

using testkit::FakeSink;
using testkit::makeRequest;
using testkit::TestServer;
using nlohmann::json;
using namespace std::chrono_literals;

// Five chunks reach the sink in call order: greeting, three events, ping. The object keys come out
// sorted because nlohmann::json orders them by name, so whole strings can be compared.
TEST(Hub, GreetingThenEventsThenPings) {
  testkit::FakeClock clock;
  Hub hub(1h, clock);
  auto sink = std::make_shared<FakeSink>();
  hub.subscribe(sink, 1767139200123);
  EXPECT_EQ(hub.count(), 1u);
  hub.publish("menu", 0, 0, "", 1767139200500);
  // The arguments after the type are order id, table id and station. A zero id or empty station is
  // left out of the JSON, so this event has no "station" and the next one has no "table_id".
  hub.publish("order_paid", 12, 3, "", 1767139200600);
  hub.publish("station_done", 12, 0, "bar", 1767139200700);
  hub.ping();
  auto got = sink->sent();
  ASSERT_EQ(got.size(), 5u);
  // The reconnect delay and the hello event share one chunk, so a new subscriber has queued
  // exactly one chunk before its first event.
  EXPECT_EQ(got[0], "retry: 3000\n\nevent: hello\ndata: {\"ts\":1767139200123}\n\n");
  EXPECT_EQ(got[1], "data: {\"ts\":1767139200500,\"type\":\"menu\"}\n\n");
  EXPECT_EQ(got[2], "data: {\"order_id\":12,\"table_id\":3,\"ts\":1767139200600,\"type\":\"order_paid\"}\n\n");
  EXPECT_EQ(got[3], "data: {\"order_id\":12,\"station\":\"bar\",\"ts\":1767139200700,\"type\":\"station_done\"}\n\n");
  // A line starting with a colon is a comment in the event stream format: it keeps bytes flowing
  // without raising an event in the browser.
  EXPECT_EQ(got[4], ": ping\n\n");
}

TEST(Hub, ClosedStreamsLeaveAndCloseEndsEverything) {
  testkit::FakeClock clock;
  Hub hub(1h, clock);
  auto a = std::make_shared<FakeSink>(), b = std::make_shared<FakeSink>();
  hub.subscribe(a, 1);
  hub.subscribe(b, 1);
  // Closing from the client's side takes the stream out of the hub at once; no publish is needed
  // to notice it.
  a->Close();
  EXPECT_EQ(hub.count(), 1u);
  // WaitFor answers true on a timeout and false once the hub is closed, so the one-hour wait below
  // returns at once only because close() has already happened.
  EXPECT_TRUE(hub.Done().WaitFor(0ms)) << "open hub: the wait simply times out";
  hub.close();
  EXPECT_TRUE(b->Closed());
  EXPECT_EQ(hub.count(), 0u);
  EXPECT_FALSE(hub.Done().WaitFor(1h)) << "closed hub: waiting returns at once";
  auto late = std::make_shared<FakeSink>();
  // A subscriber that arrives after close() is closed in turn and gets no greeting.
  hub.subscribe(late, 1);
  EXPECT_TRUE(late->Closed());
  EXPECT_TRUE(late->sent().empty());
  // Publishing and closing again on a closed hub must simply return; there is nothing to assert
  // beyond that.
  hub.publish("menu", 0, 0, "");
  hub.close();
}

// A client that reads nothing: every chunk stays queued.
class UnreadSink : public FakeSink {
 public:
  // Nothing is ever taken off, so the pending count grows by one with each chunk sent.
  size_t Pending() const override { return sent().size(); }
};

TEST(Hub, AStreamThatStopsReadingIsDroppedAfterItsBufferFills) {
  testkit::FakeClock clock;
  Hub hub(1h, clock);
  auto stalled = std::make_shared<UnreadSink>();
  auto reading = std::make_shared<FakeSink>();
  hub.subscribe(stalled, 1);
  hub.subscribe(reading, 1);
  // The greeting is the first queued chunk, so 31 events fill the 32 places.
  for (int i = 0; i < 31; ++i) hub.publish("menu", 0, 0, "", 2);
  EXPECT_FALSE(stalled->Closed());
  // The stalled stream already holds 1 + 31 = 32 chunks, so this event finds it full and closes
  // it, while the other subscriber is unaffected.
  hub.publish("menu", 0, 0, "", 3);
  EXPECT_TRUE(stalled->Closed());
  EXPECT_FALSE(reading->Closed());
  EXPECT_EQ(hub.count(), 1u);
}

TEST(Hub, PublishWithoutTimeUsesTheClockInUnixMilliseconds) {
  testkit::FakeClock clock{base::TimePoint(std::chrono::milliseconds(1767139200123))};
  Hub hub(1h, clock);
  auto sink = std::make_shared<FakeSink>();
  hub.subscribe(sink, 1);
  hub.publish("floor", 0, 0, "");
  // Chunk 0 is the greeting. Dropping the six characters of "data: " leaves the JSON; the parser
  // accepts the line ends after it as whitespace.
  auto j = json::parse(sink->sent().at(1).substr(6));
  EXPECT_EQ(j["ts"].get<int64_t>(), 1767139200123);
}

TEST(StreamLimiter, TwelvePerAddressAndNinetySixInTotal) {
  StreamLimiter l;
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(l.acquire("192.168.1.5"));
  EXPECT_FALSE(l.acquire("192.168.1.5"));
  l.release("192.168.1.5");
  EXPECT_TRUE(l.acquire("192.168.1.5")) << "a closed stream frees its slot at once";
  for (int i = 0; i < 84; ++i) ASSERT_TRUE(l.acquire("10.0.0." + std::to_string(i / 12)));
  EXPECT_EQ(l.open(), 96);
  // This address has no stream open, so only the total can refuse it.
  EXPECT_FALSE(l.acquire("10.0.9.9"));
}

TEST(Events, HandlerStreamsAndReleasesItsSlot) {
  TestServer s;
  testkit::FakeClock clock{base::TimePoint(std::chrono::milliseconds(1767139200999))};
  s.st->SetClock(clock);
  s->authenticate = [](const Request&) {
    return std::optional<staff::Caller>(staff::Caller{1, "Lan", staff::Role::kWaiter, true, {}});
  };
  // Order 40 sits at table 7 and order 41 has no table, which gives the handler both outcomes when
  // it looks up the table for an event.
  s.st->Write([](db::Tx& tx) {
    tx.Exec("INSERT INTO staff(id, name, role, pin_hash) VALUES (1, 'Lan', 'waiter', 'x')");
    tx.Exec("INSERT INTO areas(id, name) VALUES (1, 'Trong nhà')");
    tx.Exec("INSERT INTO tables(id, area_id, name) VALUES (7, 1, 'Bàn 7')");
    tx.Exec("INSERT INTO orders(id, code, kind, table_id, opened_by) VALUES (40, 'A40', 'dine_in', 7, 1)");
    tx.Exec("INSERT INTO orders(id, code, kind, table_id, opened_by) VALUES (41, 'A41', 'takeaway', NULL, 1)");
  });
  Request r = makeRequest("GET", "/api/events");
  Response w = s->handler()(r);
  ASSERT_EQ(w.status, 200);
  EXPECT_EQ(w.header("Content-Type"), "text/event-stream; charset=utf-8");
  EXPECT_EQ(w.header("Cache-Control"), "no-store");
  EXPECT_EQ(w.header("X-Accel-Buffering"), "no");
  ASSERT_TRUE(w.stream);
  auto sink = std::make_shared<FakeSink>();
  // The handler only returns a function; the test does the transport's part by calling it with a
  // sink, and that subscribes the stream.
  w.stream(sink);
  EXPECT_EQ(s->streams.open(), 1);
  s->publish("order_paid", 40);
  s->publish("items_added", 41);
  s->publish("menu", 0);
  auto got = sink->sent();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "retry: 3000\n\nevent: hello\ndata: {\"ts\":1767139200999}\n\n");
  EXPECT_EQ(json::parse(got[1].substr(6))["table_id"], 7);
  EXPECT_FALSE(json::parse(got[2].substr(6)).contains("table_id")) << "a bill without a table";
  EXPECT_FALSE(json::parse(got[3].substr(6)).contains("order_id"));
  // One close has to undo both registrations: the limiter's slot and the hub's subscription.
  sink->Close();
  EXPECT_EQ(s->streams.open(), 0);
  EXPECT_EQ(s->hub().count(), 0u);
}

// The slot is taken while the handler answers, before the stream function runs. If the client is
// gone by then, destroying the response has to give the slot back.
TEST(Events, AnAnswerDroppedUnsentReleasesItsSlot) {
  TestServer s;
  s->authenticate = [](const Request&) {
    return std::optional<staff::Caller>(staff::Caller{1, "Lan", staff::Role::kWaiter, true, {}});
  };
  {
    Request r = makeRequest("GET", "/api/events");
    Response w = s->handler()(r);
    EXPECT_EQ(s->streams.open(), 1);
  }
  EXPECT_EQ(s->streams.open(), 0);
}

}  // namespace
}  // namespace brimvex::http
