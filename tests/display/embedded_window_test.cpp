/*
 * Tests vond_embedded_window, a window that draws into a backing bitmap and can join one shared
 * list of animating windows, walked by the static tick_animations. probe_window overrides the
 * hooks to count updates, renders, callbacks and redraws, and lets each test swap in its own tick
 * behaviour. The fixture owns every probe and deletes them all before the frame. The tests cover
 * sizing, the sixteen-step flash, duplicate registration, changes to the list during a walk, the
 * base callback and painting.
 */
#include "display/embedded_window.h"

#include "tests/support/debug_log_capture.h"
#include "tests/support/poll_until.h"

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/frame.h>

namespace {

class probe_window : public vond_embedded_window {
  public:
    explicit probe_window(wxWindow *parent)
        : vond_embedded_window(parent, wxID_ANY, "probe", wxDefaultPosition, wxSize(20, 20),
                               0x200000) {}
    ~probe_window() override {
        if (on_destroy) on_destroy();
    }

    void update(bool size_changed) override { updates.push_back(size_changed); }
    // While flashing it fills with the current flash colour, and otherwise with {1, 2, 3}, the
    // colour the paint test looks for.
    void render(vond_bitmap &target) override {
        ++renders;
        target.Clear(is_flashing() ? flash_frame_colour() : vond_rgb{1, 2, 3});
    }
    // Without an on_tick the base flash_tick runs, so start_flash drives a real flash. The return
    // value decides whether the window stays on the animation list.
    bool animation_callback(int elapsed_ms) override {
        ++callbacks;
        return on_tick ? on_tick(elapsed_ms) : flash_tick(elapsed_ms);
    }
    void Refresh(bool erase, const wxRect *rect) override {
        // Counted so the flash test can check how many redraws one flash asks for.
        ++redraws;
        vond_embedded_window::Refresh(erase, rect);
    }

    using vond_embedded_window::paint_window;

    std::vector<bool> updates;
    int renders = 0, callbacks = 0, redraws = 0;
    std::function<bool(int)> on_tick;
    std::function<void()> on_destroy;
};

class embedded_window : public ::testing::Test {
  protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "embedded window test"); }
    void TearDown() override {
        // Nothing may stay on the global list past its window.
        for (auto *w : windows)
            delete w;
        // One tick after the deletes walks the list, so a deleted window still on it would be
        // touched here.
        vond_embedded_window::tick_animations(20);
        delete frame;
    }
    probe_window *make() {
        windows.push_back(new probe_window(frame));
        return windows.back();
    }
    void destroy(probe_window *w) {
        // Removing the pointer first keeps TearDown from deleting the window a second time.
        windows.erase(std::find(windows.begin(), windows.end(), w));
        delete w;
    }

    wxFrame *frame = nullptr;
    std::vector<probe_window *> windows;
};

} // namespace

TEST_F(embedded_window, set_size_raises_to_one_and_replaces_the_bitmap_only_on_change) {
    probe_window *w = make();
    EXPECT_EQ(20, w->backing_bitmap().GetWidth());
    // A size of 0 by -5 is raised to 1 by 1, for both the window and its bitmap.
    w->set_size(0, 0, 0, -5);
    EXPECT_EQ(wxSize(1, 1), w->GetSize());
    EXPECT_EQ(1, w->backing_bitmap().GetWidth());
    EXPECT_EQ(1, w->backing_bitmap().GetHeight());

    w->set_size(3, 4, 30, 10);
    vond_bitmap *kept = &w->backing_bitmap();
    // Same size at a new place: the bitmap object is kept and update receives false.
    w->set_size(5, 6, 30, 10);
    EXPECT_EQ(kept, &w->backing_bitmap());
    EXPECT_EQ(wxPoint(5, 6), w->GetPosition());
    w->set_client_size(40, 12);
    EXPECT_EQ(wxPoint(5, 6), w->GetPosition());
    EXPECT_EQ(40, w->backing_bitmap().GetWidth());
    w->force_update();
    // One entry per call from set_size onward: true for 1 by 1, true for 30 by 10, false for the
    // move, true for the new client size, and true from force_update. Construction adds none.
    EXPECT_THAT(w->updates, ::testing::ElementsAre(true, true, false, true, true));
}

TEST_F(embedded_window, flash_runs_sixteen_steps_black_first_and_redraws_seventeen_times) {
    probe_window *w = make();
    w->start_flash();
    EXPECT_TRUE(w->is_animating());
    EXPECT_EQ(vond_rgb_black, w->flash_frame_colour());
    std::vector<int> steps_seen{w->get_flash_steps_left()};
    int ticks = 0;
    // The tick cap turns a flash that never ends into a failure instead of an endless loop.
    while (w->is_animating() && ticks < 1000) {
        vond_embedded_window::tick_animations(20);
        ++ticks;
        if (w->get_flash_steps_left() != steps_seen.back()) {
            steps_seen.push_back(w->get_flash_steps_left());
            EXPECT_EQ(0, ticks % 10) << "a step spans ten ticks";
        }
    }
    // Each of the 16 steps lasts ten 20 ms ticks, so the flash takes 160 ticks. The step counter
    // runs from 16 down to 0, giving 17 values, and 17 redraws are asked for.
    EXPECT_EQ(160, ticks);
    EXPECT_EQ(17, w->redraws);
    EXPECT_EQ(17u, steps_seen.size());
    EXPECT_EQ(0, steps_seen.back());
    EXPECT_FALSE(w->is_flashing());
    vond_embedded_window::tick_animations(20);
    // The last callback returned false and left the list, so another tick adds no call.
    EXPECT_EQ(160, w->callbacks); // off the list: no more calls
}

TEST_F(embedded_window, long_tick_advances_one_step_and_restart_begins_again) {
    probe_window *w = make();
    w->start_flash();
    // A single 500 ms tick moves just one step, from black to white, and the rest of the time is
    // dropped.
    vond_embedded_window::tick_animations(500);
    EXPECT_EQ(15, w->get_flash_steps_left());
    EXPECT_EQ(vond_rgb_white, w->flash_frame_colour());
    vond_embedded_window::tick_animations(190);
    EXPECT_EQ(15, w->get_flash_steps_left()); // the long pause left nothing over
    // Restarting in the middle of a flash resets it to the full 16 steps.
    w->start_flash();
    EXPECT_EQ(16, w->get_flash_steps_left());
}

TEST_F(embedded_window, registering_twice_keeps_one_entry) {
    probe_window *a = make(), *b = make();
    a->on_tick = b->on_tick = [](int) { return true; };
    // Registering an already listed window leaves one entry, so each window is called once per
    // tick. A second unregister does nothing.
    a->register_animation();
    b->register_animation();
    a->register_animation();
    b->register_animation();
    vond_embedded_window::tick_animations(20);
    EXPECT_EQ(1, a->callbacks);
    EXPECT_EQ(1, b->callbacks);
    a->unregister_animation();
    a->unregister_animation();
    vond_embedded_window::tick_animations(20);
    EXPECT_EQ(1, a->callbacks);
    EXPECT_EQ(2, b->callbacks);
}

TEST_F(embedded_window, the_walk_survives_windows_leaving_or_dying_during_it) {
    // List order is last registered first: d, c, b, a.
    probe_window *a = make(), *b = make(), *c = make(), *d = make();
    for (auto *w : {a, b, c, d}) {
        w->on_tick = [](int) { return true; };
        w->register_animation();
    }
    probe_window *late = make();
    late->on_tick = [](int) { return true; };
    // late joins at the head, behind the walk's current position, so it is first called on the
    // next tick.
    d->on_tick = [&](int) {
        late->register_animation(); // goes to the head: first called next tick
        return true;
    };
    c->on_tick = [&](int) {
        destroy(b); // the walk's remembered successor dies
        return true;
    };
    // The order is d, c, b, a. c deletes b, which the walk would visit next, yet the walk still
    // reaches a.
    vond_embedded_window::tick_animations(20);
    EXPECT_EQ(1, a->callbacks);
    EXPECT_EQ(0, late->callbacks);

    // The second tick runs late, d, c, a. c removes a, which is still ahead in the walk, and then
    // itself, so a gets no call.
    c->on_tick = [&](int) {
        a->unregister_animation();
        c->unregister_animation(); // itself, then returns false as well
        return false;
    };
    vond_embedded_window::tick_animations(20);
    EXPECT_EQ(1, late->callbacks);
    EXPECT_EQ(1, a->callbacks);
    EXPECT_FALSE(c->is_animating());
    EXPECT_TRUE(d->is_animating());

    // d deletes itself inside its own callback, and later ticks must still reach late.
    d->on_tick = [&](int) {
        destroy(d); // a window that destroys itself in its callback
        return false;
    };
    vond_embedded_window::tick_animations(20);
    EXPECT_EQ(2, late->callbacks);
    vond_embedded_window::tick_animations(20);
    EXPECT_EQ(3, late->callbacks);
}

TEST_F(embedded_window, destroying_a_flashing_window_leaves_the_rest_of_the_list) {
    probe_window *a = make(), *b = make(), *c = make();
    a->start_flash();
    b->start_flash();
    c->start_flash();
    // Each window gets one tick, then b leaves from the middle of the list. Nine more ticks make
    // ten, one full step, and both neighbours still reach 15.
    vond_embedded_window::tick_animations(20);
    destroy(b);
    for (int i = 0; i < 9; ++i)
        vond_embedded_window::tick_animations(20);
    EXPECT_EQ(15, a->get_flash_steps_left());
    EXPECT_EQ(15, c->get_flash_steps_left());
}

TEST_F(embedded_window, base_callback_logs_and_leaves_the_list) {
    class plain : public vond_embedded_window {
      public:
        using vond_embedded_window::vond_embedded_window;
        void update(bool) override {}
        void render(vond_bitmap &) override {}
    };
    // The base constructor also raises a 0 by -3 size to a 1 by 1 bitmap.
    plain *p = new plain(frame, wxID_ANY, "plain", wxDefaultPosition, wxSize(0, -3), 0);
    EXPECT_EQ(1, p->backing_bitmap().GetWidth());
    EXPECT_EQ(1, p->backing_bitmap().GetHeight());
    debug_log_capture log(1);
    p->register_animation();
    // Without an override, the base animation_callback logs this error and drops the window from
    // the list.
    vond_embedded_window::tick_animations(20);
    EXPECT_FALSE(p->is_animating());
    EXPECT_EQ("Error in vond_embedded_window::animation_callback(), this handler should never be "
              "called.\n",
              log.text());
    delete p;
}

TEST_F(embedded_window, paint_renders_shown_windows_only) {
    probe_window *w = make();
    w->set_size(0, 0, 50, 30);
    w->Hide();
    // A hidden window renders nothing when painted.
    w->paint_window();
    EXPECT_EQ(0, w->renders);

    w->Show();
    frame->SetClientSize(100, 100);
    frame->Show();
    // Until the toolkit asks for a paint; the 30 s only turn a hang into a
    // failure.
    poll_until([&] { return w->renders != 0; }, std::chrono::milliseconds(10), hang_limit,
               [&] {
                   // Each poll asks for a redraw, flushes it and yields to the event loop, so the
                   // toolkit can deliver the paint.
                   w->redraw();
                   w->Update();
                   wxTheApp->Yield(true);
               });
    EXPECT_GT(w->renders, 0);
    // The bottom-right pixel of the 50 by 30 bitmap holds probe_window's render colour.
    EXPECT_EQ((vond_rgb{1, 2, 3}), (vond_rgb{w->backing_bitmap().pixel_at(49, 29)[0],
                                             w->backing_bitmap().pixel_at(49, 29)[1],
                                             w->backing_bitmap().pixel_at(49, 29)[2]}));
}
