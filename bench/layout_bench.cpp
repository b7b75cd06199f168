// The main window's layout with every panel on, in each of the three
// layouts: well under 1 ms (placing only; painting happens later, on the
// toolkit's paint). A flood of 1000 setting changes in one tick costs one
// layout and one report: the "layouts" counter stays at 1 per tick.
#include "bench/bench_toolkit.h"
#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/panel_manager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <wx/app.h>

namespace {

// Counts the layouts that reach it (the popup bar's slot).
class counting_panel : public vond_panel_manager {
  public:
    explicit counting_panel(wxWindow *parent) : vond_panel_manager(parent) {}
    void show(bool) override {}
    void layout() override { layouts++; }
    void rebuild_images() override {}
    long layouts = 0;
};

struct window_fixture {
    explicit window_fixture(int layout) {
        if (!text_font) create_client_fonts();
        set_system_audio(0);
        setenv("QUELLMOOR_HOST", "no-such-host.invalid", 1);
        RConfig &c = current_config();
        c.set_defaults();
        c.current_layout = layout;
        c.direction_button_enable = 1;
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        popups = new counting_panel(mw);
        mw->popup_bar = popups;
        mw->run_pending_settings_work();
    }
    ~window_fixture() {
        mw->popup_bar = nullptr;
        delete popups;
        mw->Destroy();
        wxTheApp->ProcessIdle();
        unsetenv("QUELLMOOR_HOST");
    }
    vond_mw *mw;
    counting_panel *popups;
};

void BM_main_window_layout(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    window_fixture f(int(state.range(0)));
    for (auto _ : state)
        f.mw->do_layout();
}
BENCHMARK(BM_main_window_layout)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_thousand_setting_changes_in_one_tick(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    window_fixture f(2);
    long ticks = 0;
    const long before = f.popups->layouts;
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++) {
            RConfig::SetHintButtonEnable(i & 1);
            RConfig::SetStatusBar(i & 1);
        }
        f.mw->run_pending_settings_work();
        ticks++;
    }
    state.counters["layouts_per_tick"] = double(f.popups->layouts - before) / double(ticks);
}
BENCHMARK(BM_thousand_setting_changes_in_one_tick)->Unit(benchmark::kMicrosecond);

} // namespace
