// The updater keeps its own names (the manifest, the lock, "tmp", the
// player's "custom" folder) off the server's list, but a pack's folder whose
// name only begins like one of them is the pack's: its sounds are fetched.
// Against a real web server; what counts is the files on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "sound/soundpack_updater.h"
#include "tests/net/python_http_server.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/test_files.h"

namespace {

TEST(SoundpackFolderNames, FoldersNamedLikeTheStartOfAnOwnNameAreFetched) {
    const std::string root = make_temp_folder("soundpack_folder_names");
    const std::string config = root + "/config", pack = config + "/soundpack/";
    mkdir(config.c_str(), 0700);
    const char *fetched[] = {
        "update/rain.ogg",          "down/rain.ogg", "c/rain.ogg", "tm/rain.ogg",
        "update_manifest/rain.ogg", "cust/rain.ogg"};
    std::string list;
    for (const char *name : fetched) {
        write_test_file(root + "/www/soundpack/" + name, "new rain");
        list += std::string("0123456789abcdef0000 8 ") + name + "\n";
    }
    // Still never fetched, though served.
    write_test_file(root + "/www/soundpack/custom/rain.ogg", "new rain");
    list += "0123456789abcdef0000 8 custom/rain.ogg\n";
    write_test_file(root + "/www/soundpack/file_manifest_audio.txt.gz", gzip_text(list));

    python_http_server server(root + "/www");
    ASSERT_NE(server.port, 0);
    vond_soundpack::updater_server where = {};
    strcpy(where.host, "127.0.0.1");
    where.port = server.port;
    EXPECT_EQ(vond_soundpack::run_update_attempt(config.c_str(), where), 21600000);
    for (const char *name : fetched)
        EXPECT_EQ(read_file(pack + name), "new rain") << name;
    struct stat st;
    EXPECT_NE(stat((pack + "custom/rain.ogg").c_str(), &st), 0);
    remove_tree(root);
}

} // namespace
