/*
 * Exercises the debug log. Its file is opened by the first line written, and a new name clears an
 * earlier failed open. Any path other than a regular file, or a link of ours to one, is refused,
 * and overlong lines are cut. The library log sink is driven too: its lines are gated by level,
 * message bits and mask, and its dump shows printable bytes. Each test runs inside a log_capture,
 * whose argument the sink test varies as the level and whose file the tests read back. A line
 * written before any name goes to stdout and blocks later naming.
 */
#include "runtime/debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/log_sink.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"

namespace {

TEST(DebugLog, OpensOnFirstLineAndAppendsWith0644) {
    log_capture log(1);
    // Under umask 022 the new log must come out 0644. The mask is restored only after the reopen
    // below, so both opens run under it.
    mode_t old_mask = umask(022);
    EXPECT_FALSE(vond_client_debug_logfile_is_open());
    vond_client_debug_printf("first %d\n", 1);
    EXPECT_TRUE(vond_client_debug_logfile_is_open());
    struct stat st;
    ASSERT_EQ(stat(log.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // After the close, naming the same path again makes the next line reopen the file; the
    // expected contents prove the first line was kept.
    vond_client_debug_logfile_close();

    // A second open appends instead of truncating.
    vond_client_set_debug_logfile_name(log.path().c_str());
    vond_client_debug_printf("second");
    umask(old_mask);
    EXPECT_EQ(log.contents(), "first 1\nsecond");
    EXPECT_STREQ(vond_client_get_debug_logfile_name(), log.path().c_str());
}

// Only a regular file, or a link of ours to one, takes the log. Anything else
// is refused at once - a FIFO without a reader would otherwise hold the open
// for good - and is left as it was. A link another user made (in /tmp, say)
// is not followed, so its target keeps its contents.
TEST(DebugLog, OpensOnlyARegularFileAndNeverWaits) {
    log_capture log(1);
    const std::string dir = log.folder();
    const std::string file = dir + "/file", fifo = dir + "/fifo";
    { std::ofstream(file) << "precious\n"; }
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink(file.c_str(), (dir + "/our_link").c_str()), 0);
    ASSERT_EQ(symlink(fifo.c_str(), (dir + "/link_to_fifo").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()), 0);
    // Another user's link needs root to make; without it that case is left out.
    const bool can_chown = geteuid() == 0;
    // lchown to another owner needs root. That link points at the same file, so following it would
    // show up as an extra line in the file's contents.
    if (can_chown) {
        ASSERT_EQ(symlink(file.c_str(), (dir + "/their_link").c_str()), 0);
        ASSERT_EQ(lchown((dir + "/their_link").c_str(), 65534, 65534), 0);
    }
    const struct {
        const char *name;
        bool opens;
    } cases[] = {
        {"fifo", false},       {"link_to_fifo", false}, {"folder", false},  {"dangling", false},
        {"their_link", false}, {"our_link", true},      {"new_name", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "their_link" && !can_chown) continue;
        const std::string path = dir + "/" + c.name;
        // run_guarded keeps a blocking open from stalling the suite. The outcome adds 1 when the
        // log is open and 2 when the failed flag is set, so a refused path must give exactly 2 and
        // an accepted one exactly 1.
        const int outcome = run_guarded([&] {
            vond_client_set_debug_logfile_name(path.c_str());
            vond_client_debug_printf("line\n");
            const int opened = vond_client_debug_logfile_is_open();
            return (opened ? 1 : 0) | (vond_client_debug_logfile_failed() ? 2 : 0);
        });
        EXPECT_EQ(outcome, c.opens ? 1 : 2) << "-1: the open hung";
    }
    // Only the open through our own link reached the file.
    EXPECT_EQ(read_file(file), "precious\nline\n");
    struct stat info;
    // lstat inspects the FIFO itself rather than following anything. The dangling link's target
    // must still not exist afterwards.
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(lstat((dir + "/gone").c_str(), &info), -1) << "a dangling link's target was made";
}

TEST(DebugLog, LongLineIsCutTo10239Characters) {
    log_capture log(1);
    std::string big(20000, 'x');
    vond_client_debug_printf("%s", big.c_str());
    // The 20000-character line is cut rather than dropped, and no newline is added.
    EXPECT_EQ(log.contents(), std::string(10239, 'x'));
}

TEST(DebugLog, UnopenablePathFailsOnceAndSilencesUntilRenamed) {
    log_capture log(3);
    std::string bad = log.folder() + "/missing/dir/log.txt";
    ASSERT_NE(vond_client_set_debug_logfile_name(bad.c_str()), nullptr);
    vond_client_debug_printf("lost line\n");
    EXPECT_FALSE(vond_client_debug_logfile_is_open());
    // After a failed open the flag stays set, and later lines are dropped without another open.
    EXPECT_EQ(vond_client_debug_logfile_failed(), 1);
    vond_client_debug_printf("also lost\n");
    EXPECT_EQ(vond_client_debug_logfile_failed(), 1);

    // A new name clears the flag and the next line opens it.
    vond_client_set_debug_logfile_name(log.path().c_str());
    // The file is expected open as soon as it is renamed. At level 3 the open notice naming the
    // path lands in the file, and the lost lines never appear.
    EXPECT_EQ(vond_client_debug_logfile_failed(), 0);
    EXPECT_TRUE(vond_client_debug_logfile_is_open());
    vond_client_debug_printf("kept\n");
    std::string all = log.contents();
    EXPECT_EQ(all.find("lost"), std::string::npos);
    EXPECT_NE(all.find("opened logfile '" + log.path() + "'"), std::string::npos);
    EXPECT_NE(all.find("kept\n"), std::string::npos);
}

TEST(DebugLog, LineBeforeNamingGoesToStdoutAndNamingIsThenRefused) {
    log_capture log(1);
    vond_client_set_debug_logfile_name(nullptr);

    std::string out_path = log.folder() + "/stdout.txt";
    // stdout is flushed before the swap so earlier buffered output does not reach the capture
    // file. Its descriptor is saved with dup so it can be restored afterwards.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int redirected = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(redirected, 0);
    dup2(redirected, STDOUT_FILENO);
    close(redirected);

    vond_client_debug_printf("early line\n");
    // A line written before any name counts as an open log on stdout. Naming afterwards therefore
    // returns null, leaves the name null and prints the refusal to that same stdout.
    EXPECT_EQ(vond_client_set_debug_logfile_name(log.path().c_str()), nullptr);
    EXPECT_EQ(vond_client_get_debug_logfile_name(), nullptr);
    vond_client_debug_logfile_close();

    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(read_file(out_path),
              "early line\n"
              "Error in vond_client_set_debug_logfile_name(), logfile already open.\n");
}

TEST(DebugLog, AutoOpenNameOpensUnderTmp) {
    log_capture log(1);
    std::string name = "qm_autoopen_" + std::to_string(getpid()) + ".txt";
    std::string path = "/tmp/" + name;
    unlink(path.c_str());
    // The auto-open name is relative and resolves under /tmp. Once that log is open, a second
    // auto-open name is refused, and the refusal is written into the log itself.
    ASSERT_NE(vond_client_set_autoopen_debug_logfile_name(name.c_str()), nullptr);
    vond_client_debug_printf("auto\n");
    EXPECT_STREQ(vond_client_get_debug_logfile_name(), path.c_str());
    EXPECT_EQ(vond_client_set_autoopen_debug_logfile_name("other"), nullptr);
    vond_client_debug_logfile_close();
    EXPECT_EQ(
        read_file(path),
        "auto\nError in vond_client_set_autoopen_debug_logfile_name(), logfile already open.\n");
    unlink(path.c_str());
}

// One row per line sent to the library sink: the capture level, the message bits, the mask in
// force, and whether the line must appear.
struct sink_case {
    int level;
    int bits;
    int mask;
    bool written;
};

TEST(LogSink, LevelBitsAndMaskGateLines) {
    const sink_case cases[] = {
        {1, 256, 0, false}, {1, 4, 0, true},   {3, 256, 0, true},   {3, 4, 0, true},
        {2, 257, 0, false}, {3, 257, 0, true}, {1, 257, 256, true}, {0, 4, 0, false},
        {3, 6, 6, false},   {1, 6, 4, true},   {1, 512, 0, true},   {3, 0, 0, false},
    };
    for (const sink_case &c : cases) {
        log_capture log(c.level);
        // The mask goes back to 0 after each row, so the next row starts without one. In these
        // rows, level 0 and bits 0 write nothing.
        library_log_set_mask(c.mask);
        library_log_message("sink line", c.bits, vond_log_utilities);
        library_log_set_mask(0);
        EXPECT_EQ(log.count("sink line\n"), c.written ? 1 : 0)
            << "level " << c.level << " bits " << c.bits << " mask " << c.mask;
    }
}

TEST(LogSink, DisabledSinkWritesNothing) {
    log_capture log(1);
    // Lines sent while the sink is disabled are dropped, not held until it is enabled again.
    library_log_disable();
    library_log_message("quiet", vond_log_critical, vond_log_utilities);
    library_log_enable();
    library_log_message("loud", vond_log_critical, vond_log_utilities);
    EXPECT_EQ(log.contents(), "loud\n");
}

TEST(LogSink, DumpShowsPrintableBytesOnlyAboveLevel1) {
    // At level 2, printable bytes and '\n' pass, while 0, 127 and '\r' each become '.'. At level 1
    // the dump writes nothing at all.
    const char data[] = {'a', '\n', 0, '~', 127, '\r', 'z'};
    {
        log_capture log(2);
        library_log_dump(data, sizeof data);
        EXPECT_EQ(log.contents(), "a\n.~..z");
    }
    {
        log_capture log(1);
        library_log_dump(data, sizeof data);
        EXPECT_EQ(log.contents(), "");
    }
}

// Many threads race for the first open and then write whole lines; every line
// must arrive intact and the file must have been opened exactly once.
TEST(DebugLog, ConcurrentWritersOpenOnceAndNeverInterleave) {
    log_capture log(3);
    const int threads = 8;
    const int lines = 400;
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([t, &ready] {
            // ready works as a spin barrier, so every thread starts at the same moment and the
            // race for the first open really happens.
            ready++;
            while (ready.load() < threads) {
            }
            // Each thread pads with its own letter and its own length, 200 + 37 per thread index
            // (459 for thread 7), so any interleaved or cut line fails the exact comparison below.
            std::string pad(200 + t * 37, char('a' + t));
            for (int i = 0; i < lines; i++) {
                // Odd lines use the debug printf and even lines the library sink, so both write
                // paths are mixed in one file.
                if (i % 2)
                    vond_client_debug_printf("T%d L%d %s\n", t, i, pad.c_str());
                else
                    library_log_message(
                        ("T" + std::to_string(t) + " L" + std::to_string(i) + " " + pad).c_str(),
                        vond_log_error, vond_log_utilities);
            }
        });
    }
    for (std::thread &w : workers)
        w.join();

    EXPECT_EQ(log.count("opened logfile"), 1);
    std::string all = log.contents();
    std::vector<int> seen(threads, 0);
    size_t start = 0;
    int total = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = all.substr(start, end - start);
        start = end + 1;
        // The open notice is the one line not written by a worker, so it is skipped.
        if (line.rfind("vond_client_try_open", 0) == 0) continue;
        int t = -1, i = -1;
        ASSERT_EQ(sscanf(line.c_str(), "T%d L%d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads);
        std::string expected = "T" + std::to_string(t) + " L" + std::to_string(i) + " " +
                               std::string(200 + t * 37, char('a' + t));
        ASSERT_EQ(line, expected);
        // Each thread's lines must stay in order, even though whole lines from different threads
        // interleave freely.
        EXPECT_EQ(i, seen[t]) << "lines of one thread stay in order";
        seen[t]++;
        total++;
    }
    EXPECT_EQ(total, threads * lines);
}

} // namespace
