// The sample evening of tools/evening.script, played by the real test server
// to the real quellmoor program under a window manager: every panel shows
// its part of the evening on the screen, the sound reaches the audio device,
// and the hint buttons and the popup send what the script gave them.
//
// The audio device is ALSA's file plugin writing into a pipe that the test
// reads, so the client plays to a device paced by the reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_screen_capture.h"
#include "tests/client/x11_test_window.h"

namespace {

// ---- what a capture shows ----

int count_exact(const screen_image &image, screen_rgb colour) {
    int n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            n += image.at(x, y) == colour;
    return n;
}

// Smoothed text on black: colour, dimmed to at least half.
bool dimmed(screen_rgb p, screen_rgb colour) {
    const int top = std::max({colour[0], colour[1], colour[2]});
    const int have = std::max({p[0], p[1], p[2]});
    if (2 * have < top) return false;
    for (int i = 0; i < 3; i++)
        if (std::abs(p[i] * top - colour[i] * have) > 4 * top) return false;
    return true;
}

int count_dimmed(const screen_image &image, screen_rgb colour) {
    int n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            n += dimmed(image.at(x, y), colour);
    return n;
}

// The default theme's buttons are blue; labels yellow on them.
bool bluish(screen_rgb p) {
    return p[2] >= p[0] + 40 && p[2] >= p[1] + 40;
}
bool label_yellow(screen_rgb p) {
    return p[0] >= 100 && p[1] >= 100 && 2 * p[2] < p[0];
}

struct span {
    int from, to; // to excluded
};

// Rows in which at least half of the columns [x0, x1) are bluish: the
// buttons of a column, top to bottom.
std::vector<span> button_rows(const screen_image &image, int x0, int x1) {
    std::vector<span> out;
    int start = -1;
    for (int y = 0; y <= image.height; y++) {
        int n = 0;
        for (int x = x0; y < image.height && x < x1; x++)
            n += bluish(image.at(x, y));
        const bool on = y < image.height && 2 * n >= x1 - x0;
        if (on && start < 0) start = y;
        if (!on && start >= 0) {
            out.push_back({start, y});
            start = -1;
        }
    }
    return out;
}

// Bluish runs at least 20 pixels wide along row y: the buttons of a row.
std::vector<span> button_columns(const screen_image &image, int y) {
    std::vector<span> out;
    int start = -1;
    for (int x = 0; x <= image.width; x++) {
        const bool on = x < image.width && bluish(image.at(x, y));
        if (on && start < 0) start = x;
        if (!on && start >= 0) {
            if (x - start >= 20) out.push_back({start, x});
            start = -1;
        }
    }
    return out;
}

int count_in(const screen_image &image, span xs, span ys,
             const std::function<bool(screen_rgb)> &what) {
    int n = 0;
    for (int y = std::max(ys.from, 0); y < std::min(ys.to, image.height); y++)
        for (int x = std::max(xs.from, 0); x < std::min(xs.to, image.width); x++)
            n += what(image.at(x, y));
    return n;
}

// The colour most pixels of the rectangle have: a button's face.
screen_rgb face(const screen_image &image, span xs, span ys) {
    std::map<screen_rgb, int> seen;
    for (int y = ys.from; y < ys.to; y++)
        for (int x = xs.from; x < xs.to; x++)
            seen[image.at(x, y)]++;
    return std::max_element(seen.begin(), seen.end(),
                            [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
}

// Groups of label pixels along a row band, more than 12 pixels apart.
int label_groups(const screen_image &image, const std::function<bool(screen_rgb)> &what) {
    int top = -1;
    for (int y = 0; y < image.height && top < 0; y++)
        for (int x = 0; x < image.width && top < 0; x++)
            if (what(image.at(x, y))) top = y;
    if (top < 0) return 0;
    int groups = 0, last = -100;
    for (int x = 0; x < image.width; x++) {
        if (count_in(image, {x, x + 1}, {top, top + 14}, what) == 0) continue;
        if (x - last > 12) groups++;
        last = x;
    }
    return groups;
}

// The right column: the direction pad's four rows of buttons, then the hint
// buttons, along the pad's left column and along its middle one.
struct right_column {
    span left_xs, middle_xs;
    std::vector<span> left, middle;
    explicit right_column(const screen_image &image)
        : left_xs{image.width - 97, image.width - 71}, middle_xs{image.width - 64,
                                                                 image.width - 38},
          left(button_rows(image, left_xs.from, left_xs.to)),
          middle(button_rows(image, middle_xs.from, middle_xs.to)) {}
};

// What the evening should have put on the screen by its end, panel by
// panel; empty when everything shows.
std::string missing_panels(const screen_image &image) {
    std::string missing;
    auto need = [&missing](bool shown, const std::string &what) {
        if (!shown) missing += what + "\n";
    };
    need(image.width > 0 && image.cut_off == 0, "the whole main window on the screen");
    if (!missing.empty()) return missing;

    // The rooms' and the prompt's colours (bold cyan, yellow).
    need(count_dimmed(image, {64, 255, 255}) >= 20, "room titles in cyan");
    need(count_dimmed(image, {170, 136, 0}) >= 20, "prompts in yellow");
    // The map around the last room: forest above the river.
    need(count_exact(image, {0, 240, 240}) >= 1000 && count_exact(image, {0, 128, 0}) >= 1000,
         "the map's river and forest");
    // The group display's health and movement bars (its own colours).
    need(count_exact(image, {160, 0, 0}) >= 20 && count_exact(image, {192, 192, 0}) >= 20,
         "the group's bars");
    // The stats bar: health 131 of 150, experience 65.5%.
    need(count_exact(image, {128, 0, 0}) >= 200 && count_exact(image, {48, 0, 48}) >= 50,
         "the stats bar's health and experience");
    // The status bar: the dusk sky of minute 1150 and the clock right of it.
    const screen_rgb dusk{56, 113, 170};
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (image.at(x, y) == dusk) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    need(right - left >= 100, "the dusk sky");
    need(right >= 0 && count_in(image, {right + 1, image.width}, {top, bottom + 1},
                                [](screen_rgb p) {
                                    return std::min({p[0], p[1], p[2]}) >= 128;
                                }) >= 10,
         "the clock right of the sky");
    // Chatter: gossip in magenta, the auction in green, and the two channels
    // unread in their tabs (red labels on the tabs' blue).
    need(count_dimmed(image, {255, 64, 255}) >= 20 && count_dimmed(image, {85, 255, 85}) >= 20,
         "the chatter");
    need(label_groups(image,
                      [](screen_rgb p) { return p[0] >= 180 && p[1] <= 10 && p[2] <= 48; }) == 2,
         "two unread channel tabs");
    // The direction pad, switched on by "config": north and south lit like
    // "Out", up and the west side not.
    right_column column(image);
    if (column.left.size() < 8 || column.middle.size() < 4) {
        need(false, "the direction pad over four hint buttons");
    } else {
        const screen_rgb lit = face(image, column.middle_xs, column.middle[2]);
        need(face(image, column.middle_xs, column.middle[1]) == lit &&
                 face(image, column.middle_xs, column.middle[3]) == lit &&
                 face(image, column.middle_xs, column.middle[0]) != lit &&
                 face(image, column.left_xs, column.left[2]) != lit,
             "north and south lit on the direction pad");
        for (size_t i = 4; i < 8; i++)
            need(count_in(image, {image.width - 97, image.width - 3}, column.left[i],
                          label_yellow) >= 10,
                 "hint button " + std::to_string(i - 3) + "'s label");
    }
    // The F-key bar and the popup bar along the bottom: F1, F2, F3 and F8
    // labelled, then the popup's button.
    const std::vector<span> bottom_buttons = button_columns(image, image.height - 6);
    if (bottom_buttons.size() < 9) {
        need(false, "eight F-keys and a popup button");
    } else {
        std::string labelled;
        for (size_t i = 0; i < 9; i++) {
            const span xs = bottom_buttons[i];
            const span ys{image.height - 3 - (xs.to - xs.from), image.height - 3};
            labelled += count_in(image, xs, ys, label_yellow) >= 10 ? '1' : '0';
        }
        need(labelled == "111000011", "F-key and popup labels 111000011, not " + labelled);
    }
    return missing;
}

// Polls done() every tenth of a second until it holds; false after the
// deadline, which only guards against a hang (a capture and its checks take
// a while themselves, so the time is taken from the clock).
bool within(int seconds, const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        usleep(100000);
    }
    return true;
}

// ---- the audio device ----

// Reads what the client plays, a tenth of a second at a time, and counts
// the samples that are not silence.
class audio_pipe {
  public:
    explicit audio_pipe(const std::string &path) {
        if (mkfifo(path.c_str(), 0600) != 0) return;
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) reader = std::thread([this] { read_all(); });
    }
    ~audio_pipe() {
        stop = true;
        if (reader.joinable()) reader.join();
        if (fd >= 0) close(fd);
    }
    bool open_ok() const { return fd >= 0; }
    long sounding() const { return samples.load(); }

  private:
    void read_all() {
        std::vector<int16_t> buffer(8820);
        while (!stop) {
            ssize_t n = read(fd, buffer.data(), buffer.size() * sizeof(int16_t));
            if (n > 0) {
                long heard = 0;
                for (ssize_t i = 0; i < n / ssize_t(sizeof(int16_t)); i++)
                    heard += buffer[size_t(i)] != 0;
                samples += heard;
            }
            usleep(20000);
        }
    }

    int fd = -1;
    std::atomic<bool> stop{false};
    std::atomic<long> samples{0};
    std::thread reader;
};

class EveningProgram : public program_under_window_manager {
  protected:
    void SetUp() override {
        program_under_window_manager::SetUp();
        if (HasFatalFailure()) return;
        const std::string config = home + "/.Quellmoor";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((config + "/char_configs").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((config + "/soundpack").c_str(), 0700), 0);
        // The owl, one second of tone: far longer than the bump of the
        // failed move.
        const std::string owl = config + "/soundpack/owl.ogg";
        ASSERT_EQ(
            system(("sox -q -n -r 44100 -c 1 '" + owl + "' synth 1 sine 440 gain -3").c_str()), 0);
        // The player has ticked the tabbed channel window.
        std::ofstream(config + "/char_configs/Ayla.cfg")
            << "<single_config>\n<name>Ayla</name>\n"
               "<channel_window_enable>1</channel_window_enable>\n</single_config>\n";
        audio.reset(new audio_pipe(folder + "/audio"));
        ASSERT_TRUE(audio->open_ok());
        std::ofstream(home + "/.asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n"
                                              "  file \""
                                           << folder << "/audio\"\n  format \"raw\"\n}\n";
    }
    void TearDown() override {
        stop_process(client);
        audio.reset();
        program_under_window_manager::TearDown();
    }

    std::unique_ptr<audio_pipe> audio;
};

TEST_F(EveningProgram, EveryPanelShowsItsPartOfTheEvening) {
    test_game_server::settings s;
    s.script = read_file(QM_SOURCE_DIR "/tools/evening.script");
    ASSERT_NE(s.script.find("expect _rClient"), std::string::npos);
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);

    x11_window_info main_window = wait_for_player_window();
    ASSERT_NE(main_window.id, 0u);
    move_window(main_window.id, 0, 0);

    screen_image shown;
    const bool all_shown = within(90, [&] {
        shown = x11_capture_window(main_window.id, display.c_str());
        return missing_panels(shown).empty();
    });
    ASSERT_TRUE(all_shown) << "missing:\n"
                           << missing_panels(shown) << server.record()
                           << read_file(home + "/.Quellmoor/rclient_log.txt");

    EXPECT_TRUE(wait_for([&] { return audio->sounding() >= 60000; }))
        << audio->sounding() << " samples not silent";

    // Each hint button sends its command; the next is clicked once it has.
    right_column column(shown);
    const char *commands[] = {"look\n", "score\n", "who\n", "rest\n"};
    std::string expected;
    for (size_t i = 4; i < 8; i++) {
        expected += commands[i - 4];
        click(main_window.id, shown.width - 50, (column.left[i].from + column.left[i].to) / 2);
        EXPECT_TRUE(wait_for([&] { return sent(server) == expected; })) << sent(server);
    }

    // Control-1 opens the popup, which holds the diverted list of players.
    // Pressed once: a second Control-1 would close the popup again.
    ASSERT_TRUE(activate(main_window.id));
    press({"ctrl+1"});
    ASSERT_TRUE(wait_for([&] {
        return sent(server).find("rclwindow open who\nwho\n") != std::string::npos;
    })) << sent(server);
    x11_window_info popup = wait_for_window("Who is online");
    ASSERT_NE(popup.id, 0u);
    screen_image list;
    EXPECT_TRUE(within(30, [&] {
        list = x11_capture_window(popup.id, display.c_str());
        return count_dimmed(list, {255, 255, 85}) >= 100;
    })) << count_dimmed(list, {255, 255, 85});
}

} // namespace
