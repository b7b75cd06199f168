// "Follow the desktop" against the real accessibility bus: a D-Bus session
// and at-spi-bus-launcher of the test's own, whose ScreenReaderEnabled the
// test sets as the desktop would.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/screen_reader_mode.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/saved_env.h"
#include "tests/support/spawn_to_file.h"
#include "tests/support/ssip_peer.h"

namespace {

class bus_reader_host : public screen_reader_host {
  public:
    void tell_player(const char *text) override { told.push_back(text); }
    void listen_to_main_output(vond_line_listener *) override {}
    void listen_to_channels(vond_line_listener *) override {}
    std::vector<std::string> told;
};

class ScreenReaderBus : public testing::Test {
  protected:
    void SetUp() override {
        for (const char *program : {"/usr/bin/dbus-daemon", "/usr/libexec/at-spi-bus-launcher"})
            if (access(program, X_OK)) GTEST_SKIP() << program << " is not installed";
        const std::string address = "unix:path=" + folder + "/bus";
        const std::string listen = "--address=" + address;
        const char *bus_argv[] = {"dbus-daemon", "--session",    "--nofork",
                                  "--nopidfile", listen.c_str(), nullptr};
        bus = spawn_to_file(const_cast<char *const *>(bus_argv), environ, folder + "/bus.out");
        ASSERT_GT(bus, 0);
        ASSERT_TRUE(poll_until([&] { return access((folder + "/bus").c_str(), F_OK) == 0; }));
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // The accessibility bus's socket goes in the test's own folder, not
        // in one every test of the user shares.
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        const char *launcher_argv[] = {"/usr/libexec/at-spi-bus-launcher", nullptr};
        launcher = spawn_to_file(const_cast<char *const *>(launcher_argv), environ,
                                 folder + "/launcher.out");
        ASSERT_GT(launcher, 0);
    }
    void TearDown() override {
        for (pid_t pid : {launcher, bus}) {
            if (pid <= 0) continue;
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        remove_tree(folder);
    }
    // What the desktop does when the player turns the screen reader on or off.
    bool desktop_sets(bool on) {
        const std::string command =
            std::string("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                        "--method org.freedesktop.DBus.Properties.Set org.a11y.Status "
                        "ScreenReaderEnabled '<") +
            (on ? "true" : "false") + ">' >/dev/null";
        return system(command.c_str()) == 0;
    }
    bool mode_becomes(screen_reader_mode &mode, bool on) {
        return poll_until([&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return mode.is_on() == on;
        });
    }
    log_capture log{1};
    std::string folder = make_temp_folder("qm_a11y_bus");
    saved_env runtime_dir{"XDG_RUNTIME_DIR"};
    ssip_peer peer{folder + "/ssip"};
    pid_t bus = -1, launcher = -1;
};

TEST_F(ScreenReaderBus, FollowsTheDesktopsScreenReaderWhileRunning) {
    ASSERT_TRUE(poll_until([&] { return desktop_sets(true); }));
    bus_reader_host host;
    accessibility_settings follow;
    screen_reader_mode mode(host, follow, peer.address().c_str());
    // On at start, as the desktop already says.
    ASSERT_TRUE(mode_becomes(mode, true)) << log.contents();
    ASSERT_TRUE(desktop_sets(false));
    ASSERT_TRUE(mode_becomes(mode, false));
    EXPECT_EQ(host.told.back(), "Screen reader mode is off.");
    ASSERT_TRUE(desktop_sets(true));
    ASSERT_TRUE(mode_becomes(mode, true));
    // Set off by the player, the desktop no longer decides. A proxy of the
    // test's own on the same connection hears the change after the mode's.
    mode.set_screen_reader_setting(screen_reader_off);
    GDBusProxy *witness = g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_NONE,
                                                        nullptr, "org.a11y.Bus", "/org/a11y/bus",
                                                        "org.a11y.Status", nullptr, nullptr);
    ASSERT_NE(witness, nullptr);
    auto witness_hears = [&](bool on) {
        return poll_until([&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            GVariant *value = g_dbus_proxy_get_cached_property(witness, "ScreenReaderEnabled");
            const bool now = value && g_variant_get_boolean(value);
            if (value) g_variant_unref(value);
            return now == on;
        });
    };
    ASSERT_TRUE(desktop_sets(false));
    ASSERT_TRUE(witness_hears(false));
    ASSERT_TRUE(desktop_sets(true));
    ASSERT_TRUE(witness_hears(true));
    g_object_unref(witness);
    EXPECT_FALSE(mode.is_on());
}

} // namespace
