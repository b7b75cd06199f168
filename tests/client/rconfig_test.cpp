#include "client/rconfig.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <wx/app.h>

#include "client/client_fonts.h"
#include "client/client_version.h"
#include "client/main_window.h"
#include "client/refused_folders.h"
#include "client/session_panels.h"
#include "display/automap_window.h"
#include "display/glyph_font.h"
#include "runtime/atomic_file.h"
#include "runtime/config_directory.h"
#include "runtime/file_size_signal.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "sound/sound_switch.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/deep_folder.h"
#include "tests/support/hang_guard.h"
#include "tests/support/saved_env.h"
#include "tests/support/stepping_clock.h"
#include "tests/support/syscall_faults.h"
#include "tests/support/test_files.h"

namespace {

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_all(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int times_found(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// Every path under dir, relative.
void list_tree(const std::string &dir, const std::string &prefix, std::set<std::string> *out) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        out->insert(prefix + name);
        if (e->d_type == DT_DIR) list_tree(dir + "/" + name, prefix + name + "/", out);
    }
    closedir(d);
}

std::string golden(const char *name) {
    return read_all(std::string(QM_SOURCE_DIR) + "/tests/client/golden/" + name);
}

// Each test has a HOME of its own with the configuration directory in it.
class RConfigFiles : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm_rconfig_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        setenv("HOME", home.c_str(), 1);
        ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
        dir = home + "/.Quellmoor";
        ASSERT_EQ(std::string(vond_client_get_config_directory()), dir);
        rconfig_reset_all();
        rconfig_set_default_fonts("Monospace 8", 8, "Monospace 6", 6);
    }
    void TearDown() override {
        rconfig_reset_all();
        std::string command = "rm -rf '" + home + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
    std::set<std::string> tree() {
        std::set<std::string> all;
        list_tree(dir, "", &all);
        return all;
    }
    std::string system_file() { return dir + "/quellmoor.cfg"; }
    std::string char_file(const std::string &name) {
        return dir + "/char_configs/" + name + ".cfg";
    }
    // xmllint's verdict on a written file.
    void expect_well_formed(const std::string &path) {
        std::string command = "xmllint --noout '" + path + "' 2>&1";
        EXPECT_EQ(system(command.c_str()), 0) << path;
    }
    // The state the golden files hold.
    void build_golden_state() {
        vond_system_config &system = system_config();
        strcpy(system.uuid, "0123456789abcdef0123456789abcdefX");
        system.uuid_create_time = time_t(4102444800LL); // 2100: past 2038
        system.last_voting_time = 1700000000;
        system.last_voting_reminder_time = 1700000100;
        system.voting_reminders = 3;
        set_system_audio(0);
        system.vote_menu_name[0] = strdup("Top & Best");
        system.vote_menu_url[0] = strdup("http://vote.example/?a=1&b=2");
        system.vote_menu_name[5] = strdup("Other");
        system.vote_menu_url[5] = strdup("http://other.example/");
        RConfig::setup_default_config(nullptr);
        RConfig *ayla = RConfig::create_new_config("Ayla", system.current_char_cfg);
        system.current_char_cfg = ayla;
        free(ayla->font);
        ayla->font = strdup("Monospace 10");
        ayla->font_size = 10;
        ayla->compact_mode = 1;
        ayla->group_status_display = 2;
        ayla->current_theme = 80;
        ayla->automap_size = 13;
        ayla->channel_window_enable = 1;
        popup_window_info odd;
        strcpy(odd.name, "tab\tcaf\xe9 <1>");
        odd.x = -5;
        ayla->set_popup_geometry(odd);
        popup_window_info who;
        strcpy(who.name, "who");
        who.x = 100;
        who.y = 200;
        who.columns = 80; // not saved
        who.width = 300;
        who.height = 400;
        ayla->set_popup_geometry(who);
    }

    debug_log_capture log{3};
    saved_env saved_home{"HOME"};
    std::string home, dir;
};

TEST_F(RConfigFiles, SaveWritesTheGoldenFilesByteForByte) {
    build_golden_state();
    ASSERT_EQ(save_system_config(), 1);
    EXPECT_EQ(read_all(system_file()), golden("quellmoor.cfg"));
    EXPECT_EQ(read_all(char_file("Ayla")), golden("Ayla.cfg"));
    expect_well_formed(system_file());
    expect_well_formed(char_file("Ayla"));
    // Only the two files: no temporary left behind, the blank record unsaved.
    EXPECT_EQ(tree(),
              (std::set<std::string>{"char_configs", "char_configs/Ayla.cfg", "quellmoor.cfg"}));
    struct stat st;
    ASSERT_EQ(stat(system_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RConfigFiles, GoldenFilesLoadAndSaveUnchanged) {
    mkdir((dir + "/char_configs").c_str(), 0700);
    write_all(system_file(), golden("quellmoor.cfg"));
    write_all(char_file("Ayla"), golden("Ayla.cfg"));
    write_all(dir + "/bootname.txt", "x");
    write_all(dir + "/sound_version.cfg", "x");
    load_system_config_file();
    vond_system_config &system = system_config();
    // A stored uuid keeps its first 32 characters.
    EXPECT_STREQ(system.uuid, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ((long long)system.uuid_create_time, 4102444800LL);
    EXPECT_EQ(system.system_audio_enable, 0);
    EXPECT_EQ(vond_sound_is_switched_on(), 0);
    ASSERT_NE(system.current_char_cfg, nullptr);
    EXPECT_STREQ(system.current_char_cfg->name, "Ayla");
    EXPECT_STREQ(system.current_char_cfg->get_popup_geometry("tab\tcaf\xe9 <1>").name,
                 "tab\tcaf\xe9 <1>");
    EXPECT_EQ(system.current_char_cfg->get_popup_geometry("tab\tcaf\xe9 <1>").x, -5);
    EXPECT_FALSE(exists(dir + "/bootname.txt"));
    EXPECT_FALSE(exists(dir + "/sound_version.cfg"));
    ASSERT_EQ(save_system_config(), 1);
    std::string saved = golden("quellmoor.cfg");
    const std::string long_uuid = "defX</uuid>";
    ASSERT_NE(saved.find(long_uuid), std::string::npos);
    saved.replace(saved.find(long_uuid), long_uuid.size(), "def</uuid>");
    EXPECT_EQ(read_all(system_file()), saved);
    EXPECT_EQ(read_all(char_file("Ayla")), golden("Ayla.cfg"));
}

TEST_F(RConfigFiles, LoadedValuesAreClampedToTheirRanges) {
    struct {
        const char *key;
        const char *stored;
        int32_t RConfig::*field;
        int32_t loaded;
    } cases[] = {
        {"theme_bg_setting", "6", &RConfig::theme_bg_setting, 3},
        {"font_colors_setting", "-1", &RConfig::font_colors_setting, 0},
        {"current_layout", "-5", &RConfig::current_layout, 0},
        {"current_layout", "7", &RConfig::current_layout, 2},
        {"font_size", "151", &RConfig::font_size, 10},
        {"font_size", "-2147483648", &RConfig::font_size, 10},
        {"font_size", "2", &RConfig::font_size, 2},
        {"button_font_size", "1", &RConfig::button_font_size, 6},
        {"button_font_size", "99999999999", &RConfig::button_font_size, 6},
        {"button_font_size", "150", &RConfig::button_font_size, 150},
        {"input_height", "801", &RConfig::input_height, 48},
        {"input_height", "-2147483648", &RConfig::input_height, 48},
        {"automap_size", "400", &RConfig::automap_size, 400},
        {"automap_size", "45", &RConfig::automap_size, 45},
        {"automap_size", "401", &RConfig::automap_size, 9},
        {"automap_size", "0", &RConfig::automap_size, 9},
        {"channel_window_height", "81", &RConfig::channel_window_height, 25},
        {"group_status_display", "-1", &RConfig::group_status_display, 0},
        {"local_echo", "2", &RConfig::local_echo, 0},
        {"keypad_walking", "-1", &RConfig::keypad_walking, 1},
        {"current_theme", "5", &RConfig::current_theme, 5},
        {"zmud_color_display", "1", &RConfig::font_colors_setting, 2},
        {"use_new_layout", "5", &RConfig::current_layout, 1},
        {"font_size", "twelve", &RConfig::font_size, 8},
    };
    mkdir((dir + "/char_configs").c_str(), 0700);
    for (const auto &c : cases) {
        rconfig_reset_all();
        write_all(char_file("Bo"), std::string("<single_config>\n  <name>Bo</name>\n  <") + c.key +
                                       ">" + c.stored + "</" + c.key + ">\n</single_config>\n");
        RConfig *record = RConfig::find_or_load("Bo");
        ASSERT_NE(record, nullptr) << c.key;
        EXPECT_EQ(record->*c.field, c.loaded) << c.key << " " << c.stored;
    }
}

TEST_F(RConfigFiles, StartUpWithoutUsableFilesKeepsDefaults) {
    // No file at all, then a bad declaration, then a previous character
    // whose file is missing: a blank current record and a default uuid.
    for (const char *content : {"", "<single_config>\n</single_config>\n",
                                "<?xml version=\"1.0\" encoding=\"x\"?>\n<system_config_list>\n"
                                "  <curr_config>Gone</curr_config>\n</system_config_list>\n"}) {
        rconfig_reset_all();
        if (*content) write_all(system_file(), content);
        load_system_config_file();
        vond_system_config &system = system_config();
        ASSERT_NE(system.current_char_cfg, nullptr);
        EXPECT_FALSE(system.current_char_cfg->has_name());
        EXPECT_EQ(std::string(system.uuid).substr(0, 4), "DFLT");
        EXPECT_EQ(strlen(system.uuid), 32u);
    }
    EXPECT_TRUE(log.contains("Warning in load_system_config_file() - bad XML header, bailing."));
    EXPECT_TRUE(log.contains("unable to load or find previous config, using default."));
}

TEST_F(RConfigFiles, NestingBeyond64KeepsTheFileOnceAsBad) {
    std::string deep = "<?xml version=\"1.0\" encoding=\"x\"?>\n<system_config_list>\n"
                       "<uuid>keepme</uuid>\n";
    for (int i = 0; i < 70; i++)
        deep += "<x>";
    write_all(system_file(), deep);
    load_system_config_file();
    EXPECT_EQ(std::string(system_config().uuid).substr(0, 4), "DFLT");
    EXPECT_EQ(read_all(system_file()), deep);
    EXPECT_FALSE(exists(system_file() + ".bad"));
    EXPECT_TRUE(log.contains("cannot be read whole (elements nested deeper than 64"));
    // The save moves it aside first, and only the first save.
    ASSERT_EQ(save_system_config(), 1);
    EXPECT_EQ(read_all(system_file() + ".bad"), deep);
    EXPECT_NE(read_all(system_file()).find("<uuid>DFLT"), std::string::npos);
    ASSERT_EQ(save_system_config(), 1);
    EXPECT_EQ(read_all(system_file() + ".bad"), deep);
}

TEST_F(RConfigFiles, OldStyleCharacterFileMovesIntoTheFolder) {
    std::string old_file = golden("Ayla.cfg");
    write_all(dir + "/Ayla.cfg", old_file);
    RConfig *record = RConfig::find_or_load("Ayla");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->current_theme, 80);
    EXPECT_FALSE(exists(dir + "/Ayla.cfg"));
    EXPECT_EQ(read_all(char_file("Ayla")), old_file);
}

TEST_F(RConfigFiles, CharacterFileWithAnotherNameIsIgnored) {
    mkdir((dir + "/char_configs").c_str(), 0700);
    write_all(char_file("Bo"), "<single_config><name>Cy</name></single_config>");
    RConfig::setup_default_config(nullptr);
    system_config().current_char_cfg->current_theme = 60;
    RConfig::select_for_login("Bo");
    RConfig *bo = system_config().current_char_cfg;
    EXPECT_STREQ(bo->name, "Bo");
    EXPECT_EQ(bo->current_theme, 60); // the blank record took the name
    EXPECT_EQ(RConfig::find("Bo"), bo);
    EXPECT_EQ(RConfig::find(""), nullptr);
    EXPECT_EQ(RConfig::find("Cy"), nullptr);
    EXPECT_TRUE(log.contains("got bad name 'Cy' for loaded config 'Bo'."));
    // A second character starts as a copy of the first.
    RConfig::select_for_login("Dee");
    EXPECT_STREQ(system_config().current_char_cfg->name, "Dee");
    EXPECT_EQ(system_config().current_char_cfg->current_theme, 60);
    EXPECT_EQ(system_config().records.size(), 2u);
}

// A character file this run did not read is never saved over: its folder
// was refused at the login (anyone could write to it) and mended since, or
// another program made it after the login found none. The record stays in
// memory and the log says why; the player is told once a run for the file,
// where the refused folders are told, that this run's settings are lost.
// Once the file is gone the record makes it, and saves over its own file
// from then on.
TEST_F(RConfigFiles, CharacterFileNotReadInThisRunIsNotSavedOver) {
    const std::string folder = dir + "/char_configs";
    const std::string theirs = "<single_config>\n  <name>Ayla</name>\n"
                               "  <font_size>21</font_size>\n</single_config>\n";
    const std::string told = "The file '" + char_file("Ayla") +
                             "' is not saved: it was not read in this run, so it is left as it "
                             "is. Ayla's settings from this run will not be kept.\n";
    const struct {
        const char *what;
        mode_t folder_mode_at_login;
        bool file_at_login;
        int times_told; // the same file again in the same run: once was enough
    } cases[] = {
        {"folder refused at the login", 0777, true, 1},
        {"file made after the login", 0700, false, 0},
    };
    for (const auto &c : cases) {
        rconfig_reset_all();
        unlink(char_file("Ayla").c_str());
        mkdir(folder.c_str(), 0700);
        ASSERT_EQ(chmod(folder.c_str(), c.folder_mode_at_login), 0);
        if (c.file_at_login) write_all(char_file("Ayla"), theirs);
        RConfig::setup_default_config(nullptr);
        RConfig::select_for_login("Ayla");
        current_config().current_theme = 60;
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
        if (!c.file_at_login) write_all(char_file("Ayla"), theirs);

        take_unshown_folder_notices(); // the refused folder's
        const size_t logged = log.text().size();
        testing::internal::CaptureStdout();
        // The uuid's save, then the one at exit.
        const int saved = save_system_config() + save_system_config();
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(saved, 2) << c.what;
        EXPECT_EQ(times_found(take_unshown_folder_notices(), told), c.times_told) << c.what;
        EXPECT_EQ(times_found(printed, told), c.times_told) << c.what << printed;
        EXPECT_EQ(times_found(log.text().substr(logged), told), c.times_told) << c.what;
        EXPECT_EQ(read_all(char_file("Ayla")), theirs) << c.what;
        EXPECT_NE(log.text().find("Unable to save config file '" + char_file("Ayla") +
                                      "' - it was not read in this run",
                                  logged),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(current_config().current_theme, 60) << c.what;
        EXPECT_EQ(tree(),
                  (std::set<std::string>{"char_configs", "char_configs/Ayla.cfg", "quellmoor.cfg"}))
            << c.what;
    }
    unlink(char_file("Ayla").c_str());
    ASSERT_EQ(save_system_config(), 1);
    EXPECT_NE(read_all(char_file("Ayla")).find("<current_theme>60</current_theme>"),
              std::string::npos);
    current_config().current_theme = 61;
    ASSERT_EQ(save_system_config(), 1);
    EXPECT_NE(read_all(char_file("Ayla")).find("<current_theme>61</current_theme>"),
              std::string::npos);

    // An old-style file beside quellmoor.cfg still moves into the folder;
    // the file there, which it stood in for, is kept aside first.
    rconfig_reset_all();
    const std::string old_style = "<single_config>\n  <name>Ayla</name>\n"
                                  "  <current_theme>70</current_theme>\n</single_config>\n";
    write_all(char_file("Ayla"), theirs);
    write_all(dir + "/Ayla.cfg", old_style);
    RConfig::setup_default_config(nullptr);
    RConfig::select_for_login("Ayla");
    EXPECT_EQ(current_config().current_theme, 70);
    EXPECT_FALSE(exists(dir + "/Ayla.cfg"));
    EXPECT_NE(read_all(char_file("Ayla")).find("<current_theme>70</current_theme>"),
              std::string::npos);
    EXPECT_EQ(read_all(char_file("Ayla") + ".bad"), theirs);
}

// A char_configs whose owner took away their own write bit (0500) is
// refused as any folder the client cannot write to: neither a new
// character's file, nor the temporary a save renames over a file, nor a
// kept copy could be made there. Nothing in it is read or written, root's
// run too, and the player is told once which folder, why and what is lost.
TEST_F(RConfigFiles, CharacterFolderItsOwnerMayNotWriteToIsRefused) {
    const std::string folder = dir + "/char_configs";
    const std::string ayla = "<single_config>\n  <name>Ayla</name>\n"
                             "  <font_size>21</font_size>\n</single_config>\n";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    write_all(char_file("Ayla"), ayla);
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    take_unshown_folder_notices();

    testing::internal::CaptureStdout();
    RConfig::setup_default_config(nullptr);
    RConfig::select_for_login("Ayla");
    const int ayla_read = current_config().font_size == 21;
    RConfig::select_for_login("Bo");
    current_config().font_size = 30;
    const int saved = save_system_config() + save_system_config();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);

    ASSERT_EQ(saved, 2);
    EXPECT_EQ(ayla_read, 0);
    EXPECT_EQ(read_all(char_file("Ayla")), ayla);
    EXPECT_EQ(tree(),
              (std::set<std::string>{"char_configs", "char_configs/Ayla.cfg", "quellmoor.cfg"}));
    const std::string told = "The folder '" + folder +
                             "' is not used: it is not a folder the client can write to. Your "
                             "characters' settings will not be read or kept there.\n";
    EXPECT_EQ(times_found(take_unshown_folder_notices(), told), 1);
    EXPECT_EQ(times_found(printed, told), 1) << printed;
    EXPECT_EQ(times_found(log.text(), told), 1);
    EXPECT_TRUE(log.contains("Refusing config directory '" + folder +
                             "': it is not a folder the client can write to."));
}

TEST_F(RConfigFiles, NamesThatAreNotPlainNeverBecomeFiles) {
    RConfig::setup_default_config(nullptr);
    ASSERT_EQ(save_system_config(), 1);
    std::set<std::string> before = tree();
    std::string long_name(300, 'n');
    for (std::string name : {std::string("a/b"), std::string(".."), std::string("."),
                             std::string("quellmoor"), std::string("tab\there"), long_name,
                             std::string("back\\slash"), std::string("caf\xe9")}) {
        RConfig::select_for_login(name.c_str());
        EXPECT_TRUE(system_config().current_char_cfg->name_equals(name.c_str()));
        EXPECT_EQ(save_system_config(), 1);
        EXPECT_EQ(is_plain_character_name(name.c_str()), 0) << name;
    }
    std::set<std::string> after = tree();
    EXPECT_EQ(after, before);
    EXPECT_FALSE(exists(home + "/.Quellmoor.cfg"));
    EXPECT_FALSE(exists(home + "/b.cfg"));
    EXPECT_EQ(is_plain_character_name(std::string(251, 'n').c_str()), 1);
    EXPECT_EQ(is_plain_character_name(std::string(252, 'n').c_str()), 0);
}

TEST_F(RConfigFiles, UuidIsKeptAsSavedAndSavedOnlyWhenItChanges) {
    load_system_config_file();
    std::string uuid(33, 'u');
    uuid[32] = '~';
    // Stored at once, saved by the next tick, once however many came.
    set_uuid("first-of-the-batch");
    set_uuid((uuid + "tail").c_str());
    EXPECT_EQ(std::string(client_uuid()), uuid);
    EXPECT_FALSE(exists(system_file()));
    EXPECT_EQ(save_system_config_if_changed(), 1);
    ASSERT_TRUE(exists(system_file()));
    EXPECT_NE(read_all(system_file()).find("<uuid>" + uuid + "</uuid>"), std::string::npos);
    EXPECT_EQ(save_system_config_if_changed(), 0);
    time_t set_at = system_config().uuid_create_time;
    EXPECT_GT((long long)set_at, 0);

    // Read back from the file, it keeps its first 32 characters.
    rconfig_reset_all();
    load_system_config_file();
    uuid.resize(32);
    EXPECT_EQ(std::string(client_uuid()), uuid);

    // The same uuid again writes nothing; a refused one keeps the old.
    unlink(system_file().c_str());
    set_uuid(uuid.c_str());
    set_uuid("has space");
    set_uuid("tab\t");
    EXPECT_EQ(save_system_config_if_changed(), 0);
    EXPECT_EQ(std::string(client_uuid()), uuid);
    EXPECT_FALSE(exists(system_file()));
    std::string text = log.text();
    size_t first = text.find("refused a uuid with a byte outside 0x21-0x7E");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("refused a uuid with a byte outside 0x21-0x7E", first + 1),
              std::string::npos);

    write_all(system_file(), "<?xml version=\"1\" encoding=\"x\"?>\n<system_config_list>"
                             "<uuid>two words</uuid></system_config_list>\n");
    rconfig_reset_all();
    load_system_config_file();
    EXPECT_EQ(std::string(client_uuid()).substr(0, 4), "DFLT");
}

TEST_F(RConfigFiles, PopupRecordsKeepTheMostRecentlyUsed64) {
    RConfig::setup_default_config(nullptr);
    RConfig &config = current_config();
    for (int i = 0; i < 70; i++) {
        popup_window_info info;
        snprintf(info.name, sizeof info.name, "p%d", i);
        info.x = i;
        config.set_popup_geometry(info);
    }
    popup_window_info again = config.get_popup_geometry("p10");
    again.x = 1000;
    config.set_popup_geometry(again);
    EXPECT_EQ(config.find_popup("p5"), nullptr);
    ASSERT_NE(config.find_popup("p6"), nullptr);
    popup_window_info newest;
    strcpy(newest.name, "p70");
    config.set_popup_geometry(newest);
    EXPECT_EQ(config.popup_count(), 64);
    EXPECT_EQ(config.find_popup("p6"), nullptr); // the least recently used
    EXPECT_NE(config.find_popup("p7"), nullptr);
    EXPECT_EQ(config.get_popup_geometry("p10").x, 1000);
    EXPECT_STREQ(config.popups->next->name, "p10");
    popup_window_info none = config.get_popup_geometry("nothing");
    EXPECT_EQ(none.x, 48);
    EXPECT_EQ(none.y, 48);
    EXPECT_EQ(none.width, 0);

    // Saved and loaded, the order stays and the count too.
    config.set_name("Ayla");
    ASSERT_EQ(save_system_config(), 1);
    std::string saved = read_all(char_file("Ayla"));
    rconfig_reset_all();
    RConfig *loaded = RConfig::find_or_load("Ayla");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->popup_count(), 64);
    EXPECT_STREQ(loaded->popups->next->name, "p10");
    ASSERT_EQ(loaded->save_file(), 1);
    EXPECT_EQ(read_all(char_file("Ayla")), saved);
}

// A file as the disk holds it: content, inode and modification time.
struct file_state {
    std::string content;
    ino_t inode = 0;
    long long mtime_ns = -1;
    bool operator==(const file_state &other) const {
        return content == other.content && inode == other.inode && mtime_ns == other.mtime_ns;
    }
};

file_state state_of(const std::string &path) {
    file_state state;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return state;
    state.content = read_all(path);
    state.inode = st.st_ino;
    state.mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return state;
}

TEST_F(RConfigFiles, LoginFloodKeepsTheLast64NewCharactersAndLeavesEarlierFilesAlone) {
    // The player's own characters, saved in an earlier run.
    RConfig::setup_default_config(nullptr);
    RConfig::select_for_login("Ayla");
    current_config().current_theme = 70;
    RConfig::select_for_login("Bo");
    ASSERT_EQ(save_system_config(), 1);
    const file_state ayla = state_of(char_file("Ayla")), bo = state_of(char_file("Bo"));

    rconfig_reset_all();
    load_system_config_file();
    RConfig::select_for_login("Ayla");
    // A character new in this run, saved by the 5-minute save, then changed.
    RConfig::select_for_login("Cy");
    ASSERT_EQ(save_system_config(), 1);
    current_config().current_theme = 90;
    // The server names 300 more, with a 5-minute save in the middle.
    for (int i = 0; i < 300; i++) {
        RConfig::select_for_login(("Flood" + std::to_string(i)).c_str());
        if (i == 100) save_system_config();
    }
    save_system_config(); // the exit's

    // In memory: the player's characters and the 64 new ones played last.
    EXPECT_EQ(system_config().records.size(), 2u + max_new_character_records);
    EXPECT_NE(RConfig::find("Ayla"), nullptr);
    EXPECT_NE(RConfig::find("Bo"), nullptr);
    EXPECT_NE(RConfig::find("Flood236"), nullptr);
    EXPECT_EQ(RConfig::find("Flood235"), nullptr);
    EXPECT_STREQ(current_config().name, "Flood299");
    // On disk: the earlier files untouched, at most 64 new ones, and Cy,
    // forgotten in memory, has its change.
    EXPECT_EQ(state_of(char_file("Ayla")), ayla);
    EXPECT_EQ(state_of(char_file("Bo")), bo);
    int new_files = 0;
    for (const std::string &path : tree())
        if (path.rfind("char_configs/", 0) == 0 && path != "char_configs/Ayla.cfg" &&
            path != "char_configs/Bo.cfg")
            new_files++;
    EXPECT_EQ(new_files, max_new_character_files);
    EXPECT_EQ(RConfig::find("Cy"), nullptr);
    EXPECT_NE(read_all(char_file("Cy")).find("<current_theme>90</current_theme>"),
              std::string::npos);
}

TEST_F(RConfigFiles, VoteMenuKeysAreMatchedByNumberAndCase) {
    write_all(system_file(), "<?xml version=\"1.0\" encoding=\"x\"?>\n<system_config_list>\n"
                             "  <VOTE_Menu15_name>Last</VOTE_Menu15_name>\n"
                             "  <vote_menu15_URL>http://15/</vote_menu15_URL>\n"
                             "  <vote_menu0_url>http://0/</vote_menu0_url>\n"
                             "  <vote_menu16_name>sixteen</vote_menu16_name>\n"
                             "  <vote_menu05_name>padded</vote_menu05_name>\n"
                             "  <vote_menu1_names>plural</vote_menu1_names>\n"
                             "  <vote_menu>bare</vote_menu>\n"
                             "</system_config_list>\n");
    load_system_config_file();
    vond_system_config &system = system_config();
    ASSERT_NE(system.vote_menu_name[15], nullptr);
    EXPECT_STREQ(system.vote_menu_name[15], "Last");
    EXPECT_STREQ(system.vote_menu_url[15], "http://15/");
    EXPECT_STREQ(system.vote_menu_url[0], "http://0/");
    for (int i = 0; i < vote_menu_count; i++)
        if (i != 15) {
            EXPECT_EQ(system.vote_menu_name[i], nullptr) << i;
        }
    EXPECT_EQ(system.vote_menu_url[1], nullptr);
    EXPECT_EQ(system.vote_menu_url[5], nullptr);
}

// Whatever stops a file being read to its end keeps it, byte for byte, as
// "<file>.bad" before the save writes the file anew (and not before); what
// could be read is used.
TEST_F(RConfigFiles, FilesNotReadWholeAreKeptAsBadBeforeTheSave) {
    const std::string record = "<single_config>\n  <name>Bo</name>\n"
                               "  <current_theme>70</current_theme>\n</single_config>\n";
    struct {
        const char *what;
        std::string content;
        int theme; // of the record afterwards
    } character_cases[] = {
        {"a document type line", "<!DOCTYPE single_config>\n" + record, 1},
        {"a declaration", "<?xml version=\"1.0\" encoding=\"x\"?>\n" + record, 1},
        {"cut short", record.substr(0, record.size() - 10), 70},
        {"a value with a raw tab",
         "<single_config>\n  <name>Bo</name>\n  <font>a\tb</font>\n"
         "  <current_theme>71</current_theme>\n</single_config>\n",
         71},
        {"a stray closing tag first", "</old>\n" + record, 1},
        // A copied or renamed file, and one without a name: the login
        // makes a record of its own, and the player's file is kept.
        {"another character's name",
         "<single_config>\n  <name>Ayla</name>\n  <font_size>19</font_size>\n"
         "  <current_theme>70</current_theme>\n</single_config>\n",
         1},
        {"no name",
         "<single_config>\n  <font_size>19</font_size>\n"
         "  <current_theme>70</current_theme>\n</single_config>\n",
         1},
        {"this character and another",
         record + "<single_config>\n  <name>Cy</name>\n</single_config>\n", 70},
    };
    mkdir((dir + "/char_configs").c_str(), 0700);
    for (const auto &c : character_cases) {
        rconfig_reset_all();
        unlink((char_file("Bo") + ".bad").c_str());
        write_all(char_file("Bo"), c.content);
        RConfig::setup_default_config(nullptr);
        RConfig::select_for_login("Bo");
        EXPECT_EQ(current_config().current_theme, c.theme) << c.what;
        EXPECT_EQ(read_all(char_file("Bo")), c.content) << c.what;
        EXPECT_FALSE(exists(char_file("Bo") + ".bad")) << c.what;
        ASSERT_EQ(save_system_config(), 1);
        EXPECT_EQ(read_all(char_file("Bo") + ".bad"), c.content) << c.what;
        EXPECT_NE(read_all(char_file("Bo")).find("<name>Bo</name>"), std::string::npos) << c.what;
    }
    // A file read whole leaves no copy.
    rconfig_reset_all();
    unlink((char_file("Bo") + ".bad").c_str());
    write_all(char_file("Bo"), record);
    RConfig::setup_default_config(nullptr);
    RConfig::select_for_login("Bo");
    EXPECT_EQ(current_config().current_theme, 70);
    ASSERT_EQ(save_system_config(), 1);
    EXPECT_FALSE(exists(char_file("Bo") + ".bad"));

    const std::string header = "<?xml version=\"1.0\" encoding=\"x\"?>\n";
    const std::string list = "<system_config_list>\n  <uuid>kept-uuid</uuid>\n"
                             "  <voting_reminders>7</voting_reminders>\n</system_config_list>\n";
    for (const std::string &content :
         {header + "<!DOCTYPE system_config_list>\n" + list, list, header + list.substr(0, 60),
          header + "<system_config_list>\n  <uuid>caf\xe9</uuid>\n</system_config_list>\n"}) {
        rconfig_reset_all();
        unlink((system_file() + ".bad").c_str());
        write_all(system_file(), content);
        load_system_config_file();
        ASSERT_EQ(save_system_config(), 1);
        EXPECT_EQ(read_all(system_file() + ".bad"), content);
        EXPECT_NE(read_all(system_file()).find("<uuid>"), std::string::npos);
    }

    // Files the reader refuses to open: one far too large (sparse), a link.
    // The same file, not a copy, is moved aside.
    rconfig_reset_all();
    unlink((system_file() + ".bad").c_str());
    unlink(char_file("Bo").c_str());
    write_all(system_file(), header + list);
    ASSERT_EQ(truncate(system_file().c_str(), (1ll << 30) + 1), 0);
    ASSERT_EQ(symlink(system_file().c_str(), char_file("Bo").c_str()), 0);
    struct stat huge, st;
    ASSERT_EQ(stat(system_file().c_str(), &huge), 0);
    load_system_config_file();
    RConfig::select_for_login("Bo");
    ASSERT_EQ(stat(system_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, huge.st_ino);
    ASSERT_EQ(save_system_config(), 1);
    ASSERT_EQ(stat((system_file() + ".bad").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, huge.st_ino);
    EXPECT_EQ(st.st_size, huge.st_size);
    ASSERT_EQ(lstat((char_file("Bo") + ".bad").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(read_all(char_file("Bo")).find("<name>Bo</name>"), std::string::npos);

    // An old-style file cut short moves into the folder as what could be read
    // and stays as ".bad" beside it, not deleted.
    rconfig_reset_all();
    const std::string cut = record.substr(0, record.size() - 10);
    write_all(dir + "/Bo.cfg", cut);
    RConfig::setup_default_config(nullptr);
    RConfig::select_for_login("Bo");
    EXPECT_EQ(current_config().current_theme, 70);
    EXPECT_FALSE(exists(dir + "/Bo.cfg"));
    EXPECT_EQ(read_all(dir + "/Bo.cfg.bad"), cut);
}

// A file refused again in a later run is kept under the next free name,
// "<file>.bad", then ".bad.1" to ".bad.9": a kept copy is never replaced.
// Once all ten are taken the oldest stay and the refused file is not saved
// over.
TEST_F(RConfigFiles, KeptCopiesAreNeverReplaced) {
    mkdir((dir + "/char_configs").c_str(), 0700);
    const std::string earlier = "kept from an earlier incident\n";
    write_all(char_file("Ayla") + ".bad", earlier);
    write_all(system_file() + ".bad", earlier);
    auto refused = [](int run) {
        return "<single_config>\n  <name>Cy</name>\n  <font_size>" + std::to_string(10 + run) +
               "</font_size>\n</single_config>\n";
    };
    const std::string bad_header = "<?xml version=\"1.0\" encoding=\"x\"?>\n"
                                   "<!DOCTYPE system_config_list>\n<system_config_list>\n"
                                   "</system_config_list>\n";
    for (int run = 1; run <= 10; run++) {
        SCOPED_TRACE(run);
        rconfig_reset_all();
        write_all(char_file("Ayla"), refused(run));
        if (run == 1) write_all(system_file(), bad_header);
        load_system_config_file();
        RConfig::select_for_login("Ayla");
        ASSERT_EQ(save_system_config(), 1);
        const std::string kept = char_file("Ayla") + ".bad." + std::to_string(run);
        if (run < 10) {
            EXPECT_EQ(read_all(kept), refused(run));
            EXPECT_NE(read_all(char_file("Ayla")).find("<name>Ayla</name>"), std::string::npos);
        } else {
            EXPECT_FALSE(exists(kept));
            EXPECT_EQ(read_all(char_file("Ayla")), refused(run));
            EXPECT_TRUE(log.contains("Unable to save config file '" + char_file("Ayla") +
                                     "' - it cannot be read whole, and its kept copies"));
        }
    }
    EXPECT_EQ(read_all(char_file("Ayla") + ".bad"), earlier);
    for (int run = 1; run < 10; run++)
        EXPECT_EQ(read_all(char_file("Ayla") + ".bad." + std::to_string(run)), refused(run));
    EXPECT_EQ(read_all(system_file() + ".bad"), earlier);
    EXPECT_EQ(read_all(system_file() + ".bad.1"), bad_header);
}

// A character's file not read whole is kept before the save even when its
// name leaves no room for ".bad": the kept copy's name is cut short to the
// longest a file name may be, and each later run's copy takes the next
// number as ever. The log names the copy as it is kept, at the default level.
TEST_F(RConfigFiles, FilesWithTheLongestNamesAreKeptUnderAShortenedName) {
    mkdir((dir + "/char_configs").c_str(), 0700);
    debug_log_level = 1;
    auto cut_short = [](const std::string &name, int run) {
        return "<single_config>\n  <name>" + name + "</name>\n  <font_size>" +
               std::to_string(10 + run) + "</font_size>\n";
    };
    for (size_t length : {247u, 251u}) {
        SCOPED_TRACE(length);
        const std::string name = "Ayla" + std::string(length - 4, 'n');
        const std::string file_name = name + ".cfg";
        for (int run = 0; run < 2; run++) {
            rconfig_reset_all();
            write_all(char_file(name), cut_short(name, run));
            RConfig::setup_default_config(nullptr);
            RConfig::select_for_login(name.c_str());
            current_config().current_theme = 60 + run;
            ASSERT_EQ(save_system_config(), 1);
            const std::string suffix = run ? ".bad." + std::to_string(run) : ".bad";
            const std::string kept =
                file_name.substr(0, std::min(file_name.size(), NAME_MAX - suffix.size())) + suffix;
            EXPECT_EQ(read_all(dir + "/char_configs/" + kept), cut_short(name, run)) << kept;
            if (!run) {
                EXPECT_TRUE(log.contains("keeps it as '" + dir + "/char_configs/" + kept +
                                         "' (or the next free '.bad.N') first."));
            }
            EXPECT_TRUE(log.contains(") kept as '" + dir + "/char_configs/" + kept + "'.")) << kept;
            EXPECT_NE(read_all(char_file(name)).find("<current_theme>" + std::to_string(60 + run)),
                      std::string::npos);
        }
        EXPECT_FALSE(log.contains("Unable to save config file"));
    }
}

// A settings file kept as a link into a dotfiles folder that cannot be read
// whole: the link stays, a copy of its target's bytes is kept beside it, and
// the save goes through the link to the target. A target beyond the size
// bound cannot be copied: the save leaves it and the link alone.
TEST_F(RConfigFiles, LinkToAFileNotReadWholeStaysALinkAndItsTargetIsKept) {
    const std::string dotfiles = home + "/dotfiles";
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/char_configs").c_str(), 0700), 0);
    const std::string ayla = "<single_config>\n  <name>Ayla</name>\n"
                             "  <font_size>19</font_size>\n</single_config>\n";
    struct {
        const char *what;
        int system; // the system file, else Ayla's
        std::string content;
        int keeps; // 0: too large to keep, nothing saved
    } cases[] = {
        {"system file with a bad XML header", 1,
         "<?xml version=\"1.0\" encoding=\"x\"?>\n<!DOCTYPE x>\n<system_config_list>\n"
         "</system_config_list>\n",
         1},
        {"character file with another name", 0,
         "<single_config>\n  <name>Cy</name>\n</single_config>\n", 1},
        {"character file cut short", 0, ayla.substr(0, ayla.size() - 10), 1},
        {"character file beyond the size bound", 0, ayla, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rconfig_reset_all();
        const std::string link = c.system ? system_file() : char_file("Ayla");
        const std::string target = dotfiles + (c.system ? "/quellmoor.cfg" : "/Ayla.cfg");
        unlink(link.c_str());
        unlink((link + ".bad").c_str());
        write_all(target, c.content);
        if (!c.keeps) {
            ASSERT_EQ(truncate(target.c_str(), (1ll << 30) + 1), 0);
        }
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        struct stat before;
        ASSERT_EQ(stat(target.c_str(), &before), 0);

        load_system_config_file();
        RConfig::select_for_login("Ayla");
        current_config().font_size = 21;
        ASSERT_EQ(save_system_config(), 1);
        ASSERT_EQ(save_system_config(), 1); // kept once

        char linked[PATH_MAX] = {};
        ASSERT_GT(readlink(link.c_str(), linked, sizeof linked - 1), 0);
        EXPECT_EQ(std::string(linked), target);
        std::set<std::string> dotfiles_tree;
        list_tree(dotfiles, "", &dotfiles_tree);
        EXPECT_EQ(dotfiles_tree.size(), 1u);
        EXPECT_FALSE(exists(link + ".bad.1"));
        if (c.keeps) {
            struct stat kept;
            ASSERT_EQ(lstat((link + ".bad").c_str(), &kept), 0);
            EXPECT_TRUE(S_ISREG(kept.st_mode));
            EXPECT_EQ(read_all(link + ".bad"), c.content);
            EXPECT_NE(read_all(target).find(c.system ? "<curr_config>Ayla</curr_config>"
                                                     : "<font_size>21</font_size>"),
                      std::string::npos)
                << read_all(target);
        } else {
            struct stat after;
            ASSERT_EQ(stat(target.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_FALSE(exists(link + ".bad"));
            EXPECT_TRUE(log.contains("Unable to save config file '" + link +
                                     "' - it cannot be read whole and cannot be kept as '" + link +
                                     ".bad' (File too large)"));
        }
        unlink(target.c_str());
        unlink(link.c_str());
    }
}

// A kept copy that cannot be written (past the file-size limit, or its flush
// refused for want of room) leaves no part of itself behind, the file and
// its link as they were, and the log gives the failed call's own reason.
TEST_F(RConfigFiles, LinkedFileWhoseCopyCannotBeWrittenSaysWhy) {
    const std::string dotfiles = home + "/dotfiles";
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/char_configs").c_str(), 0700), 0);
    const rlim_t file_size_limit = 128 << 10;
    const std::string link = char_file("Ayla"), target = dotfiles + "/Ayla.cfg";
    // Cut short and twice the limit: the copy runs into the limit half-way.
    const std::string whole = "<single_config>\n  <name>Ayla</name>\n  <notes>" +
                              std::string(2 * file_size_limit, 'n') +
                              "</notes>\n</single_config>\n";
    const std::string cut = whole.substr(0, whole.size() - 10);
    write_all(target, cut);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    struct {
        const char *what;
        int error;
    } cases[] = {{"past the file-size limit", EFBIG}, {"the flush finds no room", ENOSPC}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int outcome = run_guarded([&] {
            if (c.error == EFBIG) {
                vond_ignore_file_size_signal(); // as the client does from start-up
                const struct rlimit limit = {file_size_limit, file_size_limit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
            } else if (!make_flushes_fail(c.error)) {
                return 3;
            }
            load_system_config_file();
            RConfig::select_for_login("Ayla");
            current_config().font_size = 21;
            return RConfig::find("Ayla")->save_file() == 0 ? 0 : 1;
        });
        if (outcome == 3) GTEST_SKIP() << "no seccomp filter in this environment";
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(read_all(target), cut);
        char linked[PATH_MAX] = {};
        ASSERT_GT(readlink(link.c_str(), linked, sizeof linked - 1), 0);
        EXPECT_EQ(std::string(linked), target);
        EXPECT_FALSE(exists(link + ".bad"));
        EXPECT_TRUE(log.contains("Unable to save config file '" + link +
                                 "' - it cannot be read whole and cannot be kept as '" + link +
                                 ".bad' (" + strerror(c.error) + ").\n"))
            << log.text();
    }
}

// Over two runs, a linked settings file whose target cannot be read whole
// either time: the first run's copy stays as it was and the second goes to
// the next free name.
TEST_F(RConfigFiles, LinkedFileNotReadWholeInTwoRunsKeepsEachRunsCopy) {
    const std::string dotfiles = home + "/dotfiles";
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/char_configs").c_str(), 0700), 0);
    const std::string link = char_file("Ayla"), target = dotfiles + "/Ayla.cfg";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    auto cut_short = [](int run) {
        const std::string whole = "<single_config>\n  <name>Ayla</name>\n  <font_size>" +
                                  std::to_string(10 + run) + "</font_size>\n</single_config>\n";
        return whole.substr(0, whole.size() - 10);
    };
    for (int run = 1; run <= 2; run++) {
        SCOPED_TRACE(run);
        rconfig_reset_all(); // a new run: nothing of the last one is remembered
        write_all(target, cut_short(run));
        load_system_config_file();
        RConfig::select_for_login("Ayla");
        EXPECT_EQ(current_config().font_size, 10 + run);
        ASSERT_EQ(save_system_config(), 1);
    }
    EXPECT_EQ(read_all(link + ".bad"), cut_short(1));
    EXPECT_EQ(read_all(link + ".bad.1"), cut_short(2));
    EXPECT_FALSE(exists(link + ".bad.2"));
    char linked[PATH_MAX] = {};
    ASSERT_GT(readlink(link.c_str(), linked, sizeof linked - 1), 0);
    EXPECT_EQ(std::string(linked), target);
    const std::string saved = read_all(target);
    EXPECT_NE(saved.find("<font_size>12</font_size>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("</single_config>"), std::string::npos) << saved;
}

// An old-style file that is a link to a file cut short: the link itself is
// moved aside, its target untouched, so the next login reads the settings
// saved in the folder and keeps nothing more.
TEST_F(RConfigFiles, OldStyleLinkToACutShortFileMovesAsideOnce) {
    const std::string dotfiles = home + "/dotfiles";
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
    const std::string target = dotfiles + "/Bo.cfg", old_file = dir + "/Bo.cfg";
    const std::string record = "<single_config>\n  <name>Bo</name>\n"
                               "  <current_theme>70</current_theme>\n</single_config>\n";
    const std::string cut = record.substr(0, record.size() - 10);
    write_all(target, cut);
    ASSERT_EQ(symlink(target.c_str(), old_file.c_str()), 0);
    for (int run = 1; run <= 2; run++) {
        SCOPED_TRACE(run);
        rconfig_reset_all();
        load_system_config_file();
        RConfig::select_for_login("Bo");
        EXPECT_EQ(current_config().current_theme, run == 1 ? 70 : 75);
        current_config().current_theme = 75;
        ASSERT_EQ(save_system_config(), 1);
    }
    struct stat st;
    EXPECT_NE(lstat(old_file.c_str(), &st), 0);
    ASSERT_EQ(lstat((old_file + ".bad").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_all(old_file + ".bad"), cut);
    EXPECT_NE(lstat((old_file + ".bad.1").c_str(), &st), 0);
    EXPECT_EQ(read_all(target), cut);
    EXPECT_NE(read_all(char_file("Bo")).find("<current_theme>75</current_theme>"),
              std::string::npos);
}

// Saves as a player without root's rights meets them: a file keeps the mode
// its owner gave it (new ones are 0600); one its owner made read-only, or a
// link's read-only target, is left as it is with the failed save's log
// line; a link to a writable file in a folder that takes no temporary
// (0555) has its target written in place, with a log line. Links stay.
class RConfigPermissions : public RConfigFiles {
  protected:
    void SetUp() override {
        RConfigFiles::SetUp();
        dotfiles = home + "/dotfiles";
        locked = home + "/locked";
        ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/char_configs").c_str(), 0700), 0);
        // The child's log lines go to the file this process opened.
        vond_client_ensure_debug_logfile();
    }
    void TearDown() override {
        chmod(locked.c_str(), 0700);
        RConfigFiles::TearDown();
    }
    void lay(const std::string &path, const std::string &text, mode_t mode) {
        write_all(path, text);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
    void lay_link(const std::string &link, const std::string &target, const std::string &text,
                  mode_t mode) {
        lay(target, text, mode);
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    }
    // Hands the home to the unprivileged user, locks the locked folder and
    // runs body there; its exit status.
    template <class Body> int run_as_player(Body body) {
        if (geteuid() == 0) {
            std::string command = "chown -R " + std::to_string(unprivileged_test_user) + ":" +
                                  std::to_string(unprivileged_test_user) + " '" + home + "'";
            if (system(command.c_str()) != 0) return -2;
        }
        chmod(locked.c_str(), 0555);
        return run_guarded_unprivileged(body);
    }
    static std::string character(const char *name) {
        return std::string("<single_config>\n  <name>") + name +
               "</name>\n  <font_size>19</font_size>\n</single_config>\n";
    }
    static mode_t mode_of(const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    static bool is_link(const std::string &path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    std::string system_list(const char *current) {
        return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<system_config_list>\n  <uuid>0123456789abcdef0123456789abcdef</uuid>\n"
                           "  <curr_config>") +
               current + "</curr_config>\n</system_config_list>\n";
    }

    std::string dotfiles, locked;
};

TEST_F(RConfigPermissions, CharacterFilesKeepTheirModesAndReadOnlyOnesAreSpared) {
    lay(system_file(), system_list("Ayla"), 0644);
    lay(char_file("Ayla"), character("Ayla"), 0640);
    lay_link(char_file("Bo"), dotfiles + "/Bo.cfg", character("Bo"), 0604);
    lay(char_file("Cy"), character("Cy"), 0444);
    lay_link(char_file("Dee"), dotfiles + "/Dee.cfg", character("Dee"), 0444);
    lay_link(char_file("Eve"), locked + "/Eve.cfg", character("Eve"), 0640);
    const ino_t eve = file_inode(locked + "/Eve.cfg");
    // Read-only and not read whole (another character's name): not kept
    // aside either.
    lay(char_file("Gus"), character("Cy"), 0444);

    ASSERT_EQ(run_as_player([] {
                  load_system_config_file();
                  for (const char *name : {"Bo", "Cy", "Dee", "Eve", "Fay", "Gus", "Ayla"}) {
                      RConfig::select_for_login(name);
                      current_config().font_size = 30;
                  }
                  return save_system_config() == 1 ? 0 : 1;
              }),
              0);

    const std::string saved = "<font_size>30</font_size>";
    struct {
        std::string path, file; // the name in char_configs, the file written
        mode_t mode;
        int written;
    } files[] = {
        {system_file(), system_file(), 0644, 1},
        {char_file("Ayla"), char_file("Ayla"), 0640, 1},
        {char_file("Bo"), dotfiles + "/Bo.cfg", 0604, 1},
        {char_file("Cy"), char_file("Cy"), 0444, 0},
        {char_file("Dee"), dotfiles + "/Dee.cfg", 0444, 0},
        {char_file("Eve"), locked + "/Eve.cfg", 0640, 1},
        {char_file("Fay"), char_file("Fay"), 0600, 1},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(is_link(f.path), f.path != f.file);
        EXPECT_EQ(mode_of(f.file), f.mode);
        const std::string text = read_all(f.file);
        if (f.path == system_file())
            EXPECT_NE(text.find("<curr_config>Ayla</curr_config>"), std::string::npos);
        else
            EXPECT_EQ(text.find(saved) != std::string::npos, f.written == 1) << text;
        EXPECT_EQ(log.contains("Unable to save config file '" + f.path + "'."), !f.written);
    }
    EXPECT_EQ(read_all(char_file("Gus")), character("Cy"));
    EXPECT_EQ(mode_of(char_file("Gus")), 0444u);
    EXPECT_FALSE(exists(char_file("Gus") + ".bad"));
    EXPECT_TRUE(log.contains("Unable to save config file '" + char_file("Gus") +
                             "' - it cannot be read whole, and its owner made it read-only."));
    EXPECT_EQ(file_inode(locked + "/Eve.cfg"), eve);
    EXPECT_TRUE(log.contains("Warning: config file '" + char_file("Eve") +
                             "' was saved in place, not atomically"));
    std::set<std::string> names;
    list_tree(locked, "", &names);
    EXPECT_EQ(names, std::set<std::string>{"Eve.cfg"});
}

TEST_F(RConfigPermissions, SystemFileReadOnlyIsSparedAndInALockedFolderIsWrittenInPlace) {
    lay(char_file("Ayla"), character("Ayla"), 0600);
    lay_link(system_file(), locked + "/quellmoor.cfg", system_list("Bo"), 0640);
    const ino_t linked = file_inode(locked + "/quellmoor.cfg");
    auto play_ayla = [] {
        load_system_config_file();
        RConfig::select_for_login("Ayla");
        current_config().font_size = 30;
        return save_system_config();
    };
    ASSERT_EQ(run_as_player(play_ayla), 1);
    EXPECT_TRUE(is_link(system_file()));
    EXPECT_EQ(file_inode(locked + "/quellmoor.cfg"), linked);
    EXPECT_EQ(mode_of(locked + "/quellmoor.cfg"), 0640u);
    EXPECT_NE(read_all(system_file()).find("<curr_config>Ayla</curr_config>"), std::string::npos);
    EXPECT_NE(read_all(char_file("Ayla")).find("<font_size>30</font_size>"), std::string::npos);
    EXPECT_TRUE(log.contains("Warning: config file '" + system_file() +
                             "' was saved in place, not atomically"));

    // Made read-only: left as it is, and the save stops there.
    ASSERT_EQ(unlink(system_file().c_str()), 0);
    lay(system_file(), system_list("Bo"), 0444);
    lay(char_file("Ayla"), character("Ayla"), 0600);
    ASSERT_EQ(run_as_player(play_ayla), 0);
    EXPECT_EQ(read_all(system_file()), system_list("Bo"));
    EXPECT_EQ(mode_of(system_file()), 0444u);
    EXPECT_TRUE(log.contains("Unable to save system config - cannot open config file '" +
                             system_file() + "'."));
}

// Settings files linked into a folder that takes no temporary are saved in
// place. When that save fails (a full disk refuses the new length, or the
// flush fails after the new bytes went over the old), the file keeps its old
// settings and the log says so after the failure's own line.
TEST_F(RConfigPermissions, FailedInPlaceSaveKeepsTheOldSettingsAndSaysSo) {
    const auto expect_logged_in_order = [&](const std::string &first, const std::string &then) {
        const std::string text = log.text();
        const size_t at = text.find(first);
        ASSERT_NE(at, std::string::npos) << first;
        EXPECT_NE(text.find(then, at), std::string::npos) << then;
    };
    const auto kept_line = [](const std::string &path) {
        return "The old settings in config file '" + path + "' were kept.\n";
    };
    struct {
        const char *name;
        bool flush_fails; // else no space for the new length
    } cases[] = {{"Ayla", false}, {"Bo", true}};
    for (const auto &c : cases)
        lay_link(char_file(c.name), locked + "/" + c.name + ".cfg", character(c.name), 0640);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = locked + "/" + c.name + ".cfg";
        const ino_t inode = file_inode(target);
        const int outcome = run_as_player([&] {
            RConfig *record = RConfig::find_or_load(c.name);
            if (!record) return 2;
            record->font_size = 30;
            if (!(c.flush_fails ? make_flushes_fail()
                                : inject_syscall_faults({{SYS_fallocate, ENOSPC}})))
                return 3;
            return record->save_file() == 0 ? 0 : 1;
        });
        if (outcome == 3) GTEST_SKIP() << "no seccomp filter in this environment";
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(read_all(target), character(c.name));
        EXPECT_EQ(file_inode(target), inode);
        EXPECT_TRUE(is_link(char_file(c.name)));
        expect_logged_in_order("Unable to save config file '" + char_file(c.name) + "'.\n",
                               kept_line(char_file(c.name)));
    }

    // The system file, saved last, likewise.
    lay_link(system_file(), locked + "/quellmoor.cfg", system_list("Ayla"), 0640);
    EXPECT_EQ(run_as_player([] {
                  load_system_config_file();
                  current_config().font_size = 30;
                  return make_flushes_fail() ? save_system_config() : 3;
              }),
              0);
    EXPECT_EQ(read_all(locked + "/quellmoor.cfg"), system_list("Ayla"));
    expect_logged_in_order("Error in RConfig::save_system_config_file(), unable to write to "
                           "system config file '" +
                               system_file() + "'.\n",
                           kept_line(system_file()));
    std::set<std::string> names;
    list_tree(locked, "", &names);
    EXPECT_EQ(names, (std::set<std::string>{"Ayla.cfg", "Bo.cfg", "quellmoor.cfg"}));
}

// An in-place save whose every cut to length fails. New settings at least
// as long as the old ones already leave the file at their length: that cut
// has nothing to do, and the save succeeds. Shorter ones fail the save and
// are written back over, and the file reads as before. Only a write-back
// that cannot shorten the file again (the flush failing after longer new
// settings) says, once, that the file may be damaged.
TEST_F(RConfigPermissions, InPlaceSaveWhoseCutFailsFailsOnlyWhenTheLengthIsWrong) {
    const std::string padding = "  <player_notes>" + std::string(4000, 'n') + "</player_notes>\n";
    const auto damaged_line = [](const std::string &path) {
        return "Error: config file '" + path +
               "' could not be put back as it was after a failed in-place save - it may be "
               "damaged.\n";
    };
    enum outcome { saved, kept, damaged };
    struct {
        const char *name;
        bool longer_before; // the old file is longer than the new settings
        bool flush_fails;
        outcome expected;
    } cases[] = {
        {"Ayla", true, false, kept}, {"Bo", false, false, saved}, {"Cy", false, true, damaged}};
    for (const auto &c : cases) {
        std::string old_text = character(c.name);
        if (c.longer_before) old_text.insert(old_text.find("</single_config>"), padding);
        lay_link(char_file(c.name), locked + "/" + c.name + ".cfg", old_text, 0640);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = locked + "/" + c.name + ".cfg";
        const std::string old_text = read_all(target);
        const int result = run_as_player([&] {
            RConfig *record = RConfig::find_or_load(c.name);
            if (!record) return 2;
            record->font_size = 30;
            const bool faults =
                c.flush_fails ? inject_syscall_faults({{SYS_ftruncate, EIO}}) && make_flushes_fail()
                              : inject_syscall_faults({{SYS_ftruncate, EIO}});
            if (!faults) return 3;
            return record->save_file() ? 1 : 0;
        });
        if (result == 3) GTEST_SKIP() << "no seccomp filter in this environment";
        EXPECT_EQ(result, c.expected == saved ? 1 : 0);
        const std::string text = log.text();
        const std::string on_disk = read_all(target);
        const std::string failed = "Unable to save config file '" + char_file(c.name) + "'.\n";
        const std::string kept_line =
            "The old settings in config file '" + char_file(c.name) + "' were kept.\n";
        const size_t damaged_at = text.find(damaged_line(char_file(c.name)));
        EXPECT_TRUE(is_link(char_file(c.name)));
        switch (c.expected) {
        case saved:
            EXPECT_NE(on_disk.find("<font_size>30</font_size>"), std::string::npos) << on_disk;
            EXPECT_EQ(on_disk.find("</single_config>"), on_disk.size() - 17) << on_disk;
            EXPECT_EQ(text.find(failed), std::string::npos) << text;
            EXPECT_EQ(text.find(kept_line), std::string::npos);
            EXPECT_EQ(damaged_at, std::string::npos);
            break;
        case kept:
            EXPECT_EQ(on_disk, old_text);
            EXPECT_NE(text.find(kept_line), std::string::npos) << text;
            EXPECT_EQ(damaged_at, std::string::npos);
            break;
        case damaged:
            EXPECT_NE(on_disk, old_text);
            EXPECT_EQ(text.find(kept_line), std::string::npos);
            EXPECT_NE(damaged_at, std::string::npos) << text;
            EXPECT_EQ(text.find(damaged_line(char_file(c.name)), damaged_at + 1),
                      std::string::npos);
            break;
        }
    }
}

// A settings file linked into a folder that takes no temporary, which the
// player may write but not read (0200): its old bytes can be neither kept
// aside nor held for a write-back, so it is left as it is, and the log gives
// the refusal as the reason.
TEST_F(RConfigPermissions, UnreadableLinkedFileIsLeftAloneAndTheLogSaysWhy) {
    const std::string target = locked + "/Ayla.cfg";
    lay_link(char_file("Ayla"), target, character("Ayla"), 0200);
    const ino_t inode = file_inode(target);
    EXPECT_EQ(run_as_player([] {
                  load_system_config_file();
                  RConfig::select_for_login("Ayla");
                  current_config().font_size = 30;
                  return RConfig::find("Ayla")->save_file();
              }),
              0);
    EXPECT_EQ(mode_of(target), 0200u);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    EXPECT_EQ(read_all(target), character("Ayla"));
    EXPECT_EQ(file_inode(target), inode);
    EXPECT_TRUE(is_link(char_file("Ayla")));
    EXPECT_FALSE(exists(char_file("Ayla") + ".bad"));
    EXPECT_TRUE(log.contains("Unable to save config file '" + char_file("Ayla") +
                             "' - it cannot be read whole and cannot be kept as '" +
                             char_file("Ayla") + ".bad' (" + strerror(EACCES) + ").\n"))
        << log.text();
}

// A save killed between its temporary and the rename leaves the temporary:
// the next start removes it, and nothing else, whatever the player called
// a backup. Temporaries of the older "<file>.XXXXXX" form are left alone.
TEST_F(RConfigFiles, StartUpRemovesTheTemporariesOfAnInterruptedSaveOnly) {
    mkdir((dir + "/char_configs").c_str(), 0700);
    const char *kept[] = {"quellmoor.cfg.backup",
                          "char_configs/Ayla.cfg.before",
                          "char_configs/Ayla.cfg.241214",
                          "quellmoor.cfg.bad",
                          "quellmoor.cfg.Ab12Cd",
                          "notes.txt",
                          "char_configs/Ayla.cfg",
                          "char_configs/Ayla.cfg.bad",
                          "char_configs/Sir Bo.cfg.000000",
                          ".vond-save-Ab12C.tmp",
                          "char_configs/x.vond-save-Ab12Cd.tmp"};
    for (const char *name : kept)
        write_all(dir + "/" + name, "x");
    // Of the form, but not regular files: left alone too.
    mkdir((dir + "/.vond-save-Dd22Ee.tmp").c_str(), 0700);
    ASSERT_EQ(symlink((dir + "/notes.txt").c_str(),
                      (dir + "/char_configs/.vond-save-Zz11Yy.tmp").c_str()),
              0);
    std::set<std::string> expected = tree();
    // Saves of both files that never reach their rename, as a kill leaves them
    // on a file system without unnamed files (elsewhere it leaves nothing).
    const int killed = run_guarded([&] {
        if (!inject_syscall_faults(
                {{SYS_openat, EOPNOTSUPP, 2, unsigned(O_TMPFILE & ~O_DIRECTORY)}}))
            return 3;
        for (const std::string &path : {system_file(), char_file("Ayla")}) {
            auto *file = new vond_atomic_file; // never closed: the process ends
            if (!file->open(path.c_str(), vond_atomic_temp_unique) || !file->write("<half", 5))
                return 1;
        }
        return 0;
    });
    if (killed == 3) GTEST_SKIP() << "no seccomp filter in this environment";
    ASSERT_EQ(killed, 0);
    std::set<std::string> leftovers;
    for (const std::string &name : tree())
        if (!expected.count(name)) leftovers.insert(name);
    ASSERT_EQ(leftovers.size(), 2u);
    for (const std::string &name : leftovers)
        EXPECT_TRUE(vond_atomic_file::is_unique_temp_name(name.c_str() + name.rfind('/') + 1))
            << name;

    load_system_config_file();
    EXPECT_EQ(tree(), expected);
    for (const char *name : kept)
        EXPECT_EQ(read_all(dir + "/" + name), "x") << name;
}

// A name whose file name reaches the 255-byte limit is saved at every exit
// and read back at the next login; its temporary is no longer.
TEST_F(RConfigFiles, CharacterNamesUpToTheFileNameLimitAreSaved) {
    for (size_t length : {245u, 250u, 251u}) {
        SCOPED_TRACE(length);
        const std::string name = "Ayla" + std::string(length - 4, 'n');
        rconfig_reset_all();
        RConfig::setup_default_config(nullptr);
        RConfig *record =
            RConfig::create_new_config(name.c_str(), system_config().current_char_cfg);
        record->font_size = 19;
        ASSERT_EQ(save_system_config(), 1);
        EXPECT_NE(read_all(char_file(name)).find("<font_size>19</font_size>"), std::string::npos);
        EXPECT_FALSE(log.contains("Unable to save config file"));
        rconfig_reset_all();
        RConfig *loaded = RConfig::find_or_load(name.c_str());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->font_size, 19);
    }
}

// The longest settings folder the client takes holds every file a save
// makes: a character whose file name is as long as a file name may be is
// saved (its path PATH_MAX - 1 bytes long), with the system file, and read
// back.
TEST_F(RConfigFiles, TheLongestFolderUsedHoldsTheLongestCharactersFile) {
    const std::string name(NAME_MAX - 4, 'n');
    const std::string in_folder = "/char_configs/" + name + ".cfg";
    const std::string folder_name = "/.Quellmoor";
    deep_folder deep(home, PATH_MAX - 1 - in_folder.size() - folder_name.size());
    ASSERT_GE(deep.fd, 0);
    const std::string folder = deep.path + folder_name;
    setenv("HOME", deep.path.c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
    ASSERT_EQ(std::string(vond_client_get_config_directory()), folder);
    RConfig::setup_default_config(nullptr);
    RConfig *record = RConfig::create_new_config(name.c_str(), system_config().current_char_cfg);
    record->font_size = 19;
    ASSERT_EQ((folder + in_folder).size(), size_t(PATH_MAX - 1));
    ASSERT_EQ(save_system_config(), 1);
    EXPECT_FALSE(log.contains("Unable to save")) << log.text();
    EXPECT_NE(read_all(folder + in_folder).find("<font_size>19</font_size>"), std::string::npos);
    EXPECT_NE(read_all(folder + "/quellmoor.cfg").find("<curr_config>" + name), std::string::npos);
    rconfig_reset_all();
    RConfig *loaded = RConfig::find_or_load(name.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->font_size, 19);
}

// Settings kept as links into a dotfiles folder are read at start-up and
// saved through the links: the links stay, their targets get the new
// content, and nothing else is left in either folder.
TEST_F(RConfigFiles, LinkedSettingsFilesAreReadAndSavedThroughTheLinks) {
    const std::string dotfiles = home + "/dotfiles";
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/char_configs").c_str(), 0700), 0);
    write_all(dotfiles + "/quellmoor.cfg",
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<system_config_list>\n"
              "  <uuid>0123456789abcdef0123456789abcdef</uuid>\n"
              "  <curr_config>Ayla</curr_config>\n</system_config_list>\n");
    write_all(dotfiles + "/Ayla.cfg", "<single_config>\n  <name>Ayla</name>\n"
                                      "  <font_size>19</font_size>\n</single_config>\n");
    const std::string links[][2] = {{system_file(), dotfiles + "/quellmoor.cfg"},
                                    {char_file("Ayla"), dotfiles + "/Ayla.cfg"}};
    for (const auto &link : links)
        ASSERT_EQ(symlink(link[1].c_str(), link[0].c_str()), 0);
    const std::set<std::string> layout = tree();

    load_system_config_file();
    EXPECT_STREQ(client_uuid(), "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(current_config().name_equals("Ayla"));
    EXPECT_EQ(current_config().font_size, 19);
    current_config().font_size = 21;
    ASSERT_EQ(save_system_config(), 1);

    for (const auto &link : links) {
        char target[4096] = {};
        ASSERT_GT(readlink(link[0].c_str(), target, sizeof target - 1), 0) << link[0];
        EXPECT_EQ(std::string(target), link[1]);
    }
    EXPECT_NE(read_all(dotfiles + "/Ayla.cfg").find("<font_size>21</font_size>"),
              std::string::npos);
    EXPECT_NE(read_all(dotfiles + "/quellmoor.cfg").find("<curr_config>Ayla</curr_config>"),
              std::string::npos);
    EXPECT_EQ(tree(), layout);
    std::set<std::string> dotfiles_tree;
    list_tree(dotfiles, "", &dotfiles_tree);
    EXPECT_EQ(dotfiles_tree, (std::set<std::string>{"Ayla.cfg", "quellmoor.cfg"}));

    // The next start reads the saved value through the link.
    rconfig_reset_all();
    load_system_config_file();
    EXPECT_EQ(current_config().font_size, 21);
}

// The real window and the test server: 300 uuid tags in one packet cost one
// save of the system file, by the tick that received them. The saves are
// counted as the disk sees them: renames onto quellmoor.cfg.
TEST_F(RConfigFiles, UuidTagsOfOneBatchAreSavedOnceByTheTick) {
    set_system_audio(0);
    if (!text_font) create_client_fonts();
    trust_test_ca();
    load_system_config_file();
    std::string tags;
    for (int i = 0; i < 300; i++)
        tags += ";suuid;batch-" + std::to_string(i) + ";euuid;";
    test_game_server::settings s;
    s.script = "expect _rClient\nsend " + tags + "\n";
    auto server = serve_configured(s);
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);

    // The loop's clock stands still while the window connects: only the
    // server ends the connect.
    auto still = std::make_unique<still_clock>();
    vond_mw *mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    EXPECT_TRUE(tick_window_until(mw, [] { return std::string(client_uuid()) == "batch-299"; }))
        << server->record();
    still.reset();
    int saves = 0;
    alignas(inotify_event) char events[64 * 1024];
    ssize_t n;
    while ((n = read(watch, events, sizeof events)) > 0) {
        for (char *p = events; p < events + n;) {
            const inotify_event *event = reinterpret_cast<const inotify_event *>(p);
            if ((event->mask & IN_MOVED_TO) && event->len && !strcmp(event->name, "quellmoor.cfg"))
                saves++;
            p += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(saves, 1);
    EXPECT_NE(read_all(system_file()).find("<uuid>batch-299</uuid>"), std::string::npos);
    mw->exit_countdown = 0;
    close_test_window(mw);
}

// Stored files read at start-up and login, as the server and the player meet
// them: a uuid of 33 characters goes out as its first 32; an older file's
// map cell size beyond what the map draws gives the largest it draws (not
// the default), and that is what is written back.
TEST_F(RConfigFiles, StoredUuidAndMapSizeAsTheServerAndThePlayerMeetThem) {
    set_system_audio(0);
    if (!text_font) create_client_fonts();
    trust_test_ca();
    mkdir((dir + "/char_configs").c_str(), 0700);
    write_all(system_file(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                             "<system_config_list>\n"
                             "  <uuid>0123456789abcdef0123456789abcdefX</uuid>\n"
                             "  <curr_config>Bo</curr_config>\n</system_config_list>\n");
    write_all(char_file("Bo"), "<single_config>\n  <name>Bo</name>\n"
                               "  <current_layout>1</current_layout>\n"
                               "  <automap_size>45</automap_size>\n</single_config>\n");
    load_system_config_file();
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Bo\\n;elogin;\n";
    auto server = serve_configured(s);

    auto still = std::make_unique<still_clock>(); // while it connects, as above
    vond_mw *mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    EXPECT_TRUE(tick_window_until(mw, [&] { return mw->session_state == session_playing; }))
        << server->record();
    still.reset();
    EXPECT_TRUE(
        server->record_has("C:_rClient 0123456789abcdef0123456789abcdef " QUELLMOOR_CLIENT_VERSION))
        << server->record();
    const int largest = vond_automap_renderer::max_cell_size;
    EXPECT_EQ(mw->automap->renderer->cell_size, largest);
    EXPECT_EQ(mw->automap->get_width(), 18 * largest + 3 + 2);
    ASSERT_EQ(save_system_config(), 1);
    EXPECT_NE(read_all(char_file("Bo")).find("<automap_size>" + std::to_string(largest) + "<"),
              std::string::npos)
        << read_all(char_file("Bo"));
    EXPECT_NE(read_all(system_file()).find("<uuid>0123456789abcdef0123456789abcdef</uuid>"),
              std::string::npos);
    mw->exit_countdown = 0;
    close_test_window(mw);
}

// A save that runs out of file size fails and leaves the old files as they
// were, without a temporary file.
TEST_F(RConfigFiles, SaveBeyondTheFileSizeLimitLeavesTheOldFile) {
    build_golden_state();
    ASSERT_EQ(save_system_config(), 1);
    std::set<std::string> before = tree();
    system_config().current_char_cfg->current_theme = 90;
    strcpy(system_config().uuid, "changed");
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        vond_ignore_file_size_signal(); // as the client does from start-up
        struct rlimit limit = {200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(save_system_config() == 0 && RConfig::find("Ayla")->save_file() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_all(system_file()), golden("quellmoor.cfg"));
    EXPECT_EQ(read_all(char_file("Ayla")), golden("Ayla.cfg"));
    EXPECT_EQ(tree(), before);
}

} // namespace

namespace {

// The session's panels read their settings from the current record.
TEST(RConfigPanelDefaults, PanelSettingsFollowTheCurrentRecord) {
    rconfig_reset_all();
    typedef character_config_panel panel;
    struct {
        panel::setting which;
        int32_t RConfig::*field;
    } cases[] = {
        {panel::status_bar, &RConfig::status_bar},
        {panel::sky_bar, &RConfig::sky_bar},
        {panel::hpbar_enable, &RConfig::hpbar_enable},
        {panel::exp_display, &RConfig::exp_display},
        {panel::enemy_hpbar_enable, &RConfig::enemy_hpbar_enable},
        {panel::colorflash_enable, &RConfig::colorflash_enable},
        {panel::channel_window_enable, &RConfig::channel_window_enable},
        {panel::channel_window_dupe, &RConfig::channel_window_dupe},
    };
    for (const auto &c : cases) {
        RConfig &config = current_config();
        EXPECT_EQ(current_record_setting(c.which), config.*c.field) << c.which;
        config.*c.field = !(config.*c.field);
        EXPECT_EQ(current_record_setting(c.which), config.*c.field) << c.which;
    }
    rconfig_reset_all();
}

} // namespace
