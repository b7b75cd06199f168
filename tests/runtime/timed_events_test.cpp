/*
 * Tests a queue of timed callback events. Each event is allocated with new, posted with a delay in
 * milliseconds, and then run and deleted by run_due_events, or by run_due_events_at for a given
 * time in microseconds. Every callback appends a string to the shared calls vector, which is how
 * the tests see what ran, with which arguments and in what order. Where several events fall due in
 * one run, the tests sort calls before comparing them. The counted_event type tracks how many
 * events are still alive, which lets the tests see when the queue deletes events.
 */
#include "runtime/timed_events.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/time_util.h"
#include "tests/support/stepping_clock.h"

namespace {

// Global rather than a fixture member because the callbacks are plain functions. Each entry holds
// the callback's name and its arguments, so one vector comparison checks both.
std::vector<std::string> calls;

void on_null() {
    calls.push_back("null");
}
void on_v1(void *p) {
    calls.push_back("v1:" + std::to_string(*static_cast<int *>(p)));
}
void on_c1(char *s) {
    // A null argument is written as NULL, so an event built with nullptr can still be checked by
    // its text.
    calls.push_back(std::string("c1:") + (s ? s : "NULL"));
}
void on_c1_c2(char *a, char *b) {
    calls.push_back(std::string("c2:") + (a ? a : "NULL") + "," + (b ? b : "NULL"));
}
void on_i1(int i) {
    calls.push_back("i1:" + std::to_string(i));
}

// Set by a test before it posts on_repost. The callback posts i - 1 back to this queue until i
// reaches 0, so a start of 2 gives three calls in all.
vond_event_queue *reposting_queue;
void on_repost(int i) {
    calls.push_back("repost:" + std::to_string(i));
    if (i > 0) reposting_queue->post(new vond_event_i1(on_repost, i - 1), 0);
}

// Atomic because PostIsSafeFromManyThreads constructs events on four threads at once. It counts
// events that have been constructed and not yet destroyed.
std::atomic<int> live_events{0};
struct counted_event : vond_event_base {
    counted_event() { live_events++; }
    ~counted_event() override { live_events--; }
    void call_callback() override { calls.push_back("counted"); }
};

class TimedEvents : public ::testing::Test {
  protected:
    // calls is global and outlives each test, so it is emptied before every test.
    void SetUp() override { calls.clear(); }
    vond_event_queue queue;
};

} // namespace

TEST_F(TimedEvents, EachKindCallsWithItsArgumentsAndOwnsItsStrings) {
    int value = 7;
    char text[] = "hello";
    queue.post(new vond_event_null(on_null), 0);
    queue.post(new vond_event_v1(on_v1, &value), 0);
    queue.post(new vond_event_c1(on_c1, text), 0);
    queue.post(new vond_event_c1_c2(on_c1_c2, "a", nullptr), 0);
    queue.post(new vond_event_i1(on_i1, -3), 0);
    strcpy(text, "xxxxx"); // the event keeps its own copy
    queue.run_due_events();
    // The tests pin only which events run, not their order, so the strings are sorted before
    // comparing.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"c1:hello", "c2:a,NULL", "i1:-3", "null", "v1:7"}));
    calls.clear();
    queue.run_due_events(); // each ran once and is gone
    EXPECT_TRUE(calls.empty());
}

TEST_F(TimedEvents, DelayedEventWaitsUntilItsTime) {
    int64_t before = vond_gettimeofday_useconds();
    queue.post(new vond_event_i1(on_i1, 1), 1000);
    int64_t after = vond_gettimeofday_useconds();
    // The 1000 ms delay is 1,000,000 us. The due time lies between before + 1,000,000 and after +
    // 1,000,000, so one microsecond short of the earliest bound is surely too early and the latest
    // bound is surely late enough.
    queue.run_due_events_at(before + 999999);
    EXPECT_TRUE(calls.empty());
    queue.run_due_events_at(after + 1000000);
    EXPECT_EQ(calls, std::vector<std::string>{"i1:1"});
}

TEST_F(TimedEvents, EventsPostedByCallbackWaitForNextRun) {
    reposting_queue = &queue;
    queue.post(new vond_event_i1(on_repost, 2), 0);
    // Each run adds exactly one call, because the event a callback posts is held until the next
    // run. The fourth run finds nothing, since repost:0 posts no further event.
    queue.run_due_events();
    EXPECT_EQ(calls, std::vector<std::string>{"repost:2"});
    queue.run_due_events();
    queue.run_due_events();
    queue.run_due_events();
    EXPECT_EQ(calls, (std::vector<std::string>{"repost:2", "repost:1", "repost:0"}));
}

// Runs at a time taken after the posts, so a pause of the test's thread
// makes no difference short of a day.
TEST_F(TimedEvents, NotDueEventsStayWhileDueOnesAroundThemRun) {
    const int day_ms = 24 * 3600 * 1000;
    queue.post(new vond_event_i1(on_i1, 1), 0);
    queue.post(new vond_event_i1(on_i1, 2), day_ms);
    queue.post(new vond_event_i1(on_i1, 3), 0);
    int64_t after = vond_gettimeofday_useconds();
    queue.run_due_events_at(after);
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"i1:1", "i1:3"}));
    calls.clear();
    // The product is taken in int64_t because 86,400,000 ms times 1000 is 86,400,000,000 us, which
    // is beyond the range of a 32-bit int.
    queue.run_due_events_at(after + int64_t(day_ms) * 1000);
    EXPECT_EQ(calls, std::vector<std::string>{"i1:2"});
}

TEST_F(TimedEvents, PostIsSafeFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; i++)
                queue.post(new counted_event, 0);
        });
    for (auto &th : threads)
        th.join();
    // Four threads post 500 events each. All 2000 are alive before the run, and all are run and
    // deleted by the single call that follows.
    EXPECT_EQ(live_events.load(), 2000);
    queue.run_due_events();
    EXPECT_EQ(calls.size(), 2000u);
    EXPECT_EQ(live_events.load(), 0);
}

TEST(TimedEventQueue, DestructionDeletesEventsNotYetRun) {
    // This test has no fixture, so the counter is reset here. The counter is a global shared with
    // the fixture tests.
    live_events = 0;
    {
        vond_event_queue q;
        q.post(new counted_event, 0);
        q.post(new counted_event, 60000);
        q.run_due_events();           // one runs, one moves to the queue
        q.post(new counted_event, 0); // and one stays pending
        // Two events are alive: the one delayed by 60 s and the one posted after the run.
        EXPECT_EQ(live_events.load(), 2);
    }
    EXPECT_EQ(live_events.load(), 0);
}

// Due times come from the program's clock, so an event posted under a driven
// clock runs when that clock, not the machine's, reaches it.
TEST_F(TimedEvents, DueTimesFollowTheProgramsClock) {
    // With the clock at 1,000,000,000,000 us when the event is posted, the 250 ms delay gives a
    // due time of 1,000,000,250,000 us, as next_due_us confirms. Advancing 249,999 us leaves the
    // event 1 us short; the next 1 us step makes it due.
    stepping_clock clock(0, 1000000000000LL);
    queue.post(new vond_event_i1(on_i1, 1), 250);
    clock.advance_us(249999);
    queue.run_due_events();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(queue.next_due_us(), 1000000250000LL);
    clock.advance_us(1);
    queue.run_due_events();
    EXPECT_EQ(calls, std::vector<std::string>{"i1:1"});
}
