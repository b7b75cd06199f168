#include "runtime/thread.h"

#include <atomic>
#include <fstream>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/mutex.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"

namespace {

// True once thread id sleeps (state 'S' in /proc), false when done is set
// first: the thread ran past the point where it should have slept. Fails
// only a hang, after 30 s.
bool eventually_asleep(pid_t id, const std::atomic<int> &done) {
    const std::string path = "/proc/self/task/" + std::to_string(id) + "/stat";
    bool asleep = false;
    poll_until(
        [&] {
            if (done.load()) return true;
            std::ifstream stat(path);
            std::string line;
            std::getline(stat, line);
            size_t close = line.rfind(')'); // the name may hold spaces and parentheses
            if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S')
                return false;
            asleep = !done.load();
            return true;
        },
        std::chrono::milliseconds(1));
    return asleep;
}

struct thread_probe {
    vond_thread_blocker done;
    int value = 0;
    pthread_t ran_on{};
};

void probe_entry(void *argument) {
    auto *probe = static_cast<thread_probe *>(argument);
    probe->value = 42;
    probe->ran_on = pthread_self();
    probe->done.unblock();
}

} // namespace

TEST(Thread, CreateRunsEntryDetachedOnAnotherThread) {
    thread_probe probe;
    ASSERT_EQ(vond_thread_create("probe", probe_entry, &probe), 1);
    probe.done.block();
    EXPECT_EQ(probe.value, 42);
    EXPECT_FALSE(pthread_equal(probe.ran_on, pthread_self()));
}

TEST(Thread, CreateWithoutEntryFailsWithLogLine) {
    log_capture log(1);
    EXPECT_EQ(vond_thread_create("none", nullptr, nullptr), 0);
    EXPECT_EQ(log.count("Error in vond_thread_create(), thread create failed?\n"), 1);
}

TEST(ThreadBlocker, CountsUnblocksAndWaitsForTheNext) {
    vond_thread_blocker blocker;
    blocker.unblock();
    blocker.unblock();
    blocker.block();
    blocker.block(); // both return at once

    // The waiter must be seen asleep inside block() before the check that it
    // has not passed: a thread that merely has not started proves nothing.
    std::atomic<int> passed{0};
    std::atomic<pid_t> waiter_id{0};
    std::thread waiter([&] {
        waiter_id = gettid();
        blocker.block();
        passed = 1;
    });
    while (waiter_id.load() == 0 && passed.load() == 0)
        std::this_thread::yield();
    ASSERT_TRUE(eventually_asleep(waiter_id.load(), passed)) << "block() did not wait";
    EXPECT_EQ(passed.load(), 0);
    blocker.unblock();
    waiter.join();
    EXPECT_EQ(passed.load(), 1);
}

TEST(ThreadBlocker, DestroyingWithPendingUnblockIsReported) {
    log_capture log(1);
    { vond_thread_blocker idle; }
    {
        vond_thread_blocker left_over;
        left_over.unblock();
    }
    EXPECT_EQ(
        log.count("Error in ~vond_thread_blocker(), unblock counter was nonzero on destruct?\n"),
        1);
}

TEST(Mutex, GuardsSharedCounterAndTryLockSeesOtherHolder) {
    static vond_mutex mutex; // a global-style object, as its users have it
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; i++) {
                vond_mutex_lock hold(mutex);
                counter++;
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(counter, 200000);

    mutex.lock();
    int other = -1;
    std::thread([&] { other = mutex.try_lock(); }).join();
    EXPECT_EQ(other, 0);
    mutex.unlock();
    ASSERT_EQ(mutex.try_lock(), 1);
    mutex.unlock();
}
