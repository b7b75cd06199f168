/*
 * Tests the updater's file manifest: which file names are accepted, how a name becomes a local
 * path, and how record lines are parsed, with syntax errors logged. Saving is checked for its
 * exact column layout, mode 0600, and an old file left intact when the save cannot finish. Loading
 * is checked against files on disk, where prune drops records that no longer match. A round trip
 * shows that anything parse_line accepts comes back from save_file and load_file unchanged and in
 * the same order.
 */
#include "net/file_manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "runtime/fixed_string.h"
#include "tests/runtime/log_capture.h"

namespace {

// Binary mode writes the bytes unchanged, and an existing file is replaced.
void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The lines that save_file writes before the records; the load test puts them at the top of its
// manifest as well.
const char *const header = "# This is an automatically generated file - do not modify\n"
                           "# It contains a list of the files currently managed by the\n"
                           "# updater.  Changing or deleting it may cause your next\n"
                           "# update to download far more things than it needs.\n"
                           "\n";

} // namespace

TEST(file_manifest, name_rule_keeps_every_name_inside_the_folder) {
    struct {
        const char *name;
        int safe;
    } cases[] = {
        {"door.ogg", 1},
        {"weather/rain heavy.ogg", 1},
        {"a/b/c/d.ogg", 1},
        {"..\\..\\escaped\\deeper/x.ogg", 0},
        {"../x.ogg", 0},
        {"a/../x.ogg", 0},
        {"a/..", 0},
        {"..", 0},
        {"/../x.ogg", 0},
        {".//../x.ogg", 0},
        {".", 0},
        {"/", 0},
        {".//./", 0},
        {"", 0},
        // Kept inside the folder where the name points.
        {"a/./x.ogg", 1},
        {"/etc/passwd", 1},
        {"a//b.ogg", 1},
        {"./dot.ogg", 1},
        {"a/", 1},
        {"tab\there.ogg", 0},
        {"cr\rhere.ogg", 0},
        {"del\x7f.ogg", 0},
        {"...ogg", 1},
        {"..hidden/x.ogg", 1},
    };
    // Only an exact ".." component is refused ("...ogg" and "..hidden" pass), including when
    // backslashes separate it. Names that reduce to nothing and names with tab, CR or DEL are
    // refused too. Leading, doubled and "." components pass because the local name drops them.
    for (const auto &c : cases)
        EXPECT_EQ(pvx_file_name_is_safe(c.name), c.safe) << c.name;
    // The length limit lies between these two: 1000 bytes pass and 1001 do not.
    EXPECT_EQ(pvx_file_name_is_safe(std::string(1000, 'n').c_str()), 1);
    EXPECT_EQ(pvx_file_name_is_safe(std::string(1001, 'n').c_str()), 0);
}

TEST(file_manifest, local_name_drops_empty_and_dot_components) {
    struct {
        const char *name, *local;
    } cases[] = {
        {"door.ogg", "door.ogg"},
        {"weather/rain heavy.ogg", "weather/rain heavy.ogg"},
        {"/lead.ogg", "lead.ogg"},
        {"a//b.ogg", "a/b.ogg"},
        {"./dot.ogg", "dot.ogg"},
        {"//x/./y//z/", "x/y/z"},
        {".hidden/./...ogg", ".hidden/...ogg"},
        {"./", ""},
    };
    // local is reused across cases, so each call must replace its whole text rather than add to
    // it.
    vond_fixed_string local;
    for (const auto &c : cases) {
        // For example, "//x/./y//z/" becomes "x/y/z": empty components from leading, doubled and
        // trailing slashes and "." components go, while ".hidden" and "...ogg" stay.
        pvx_file_local_name(c.name, &local);
        EXPECT_STREQ(local.text(), c.local) << c.name;
    }
}

TEST(file_manifest, record_lines) {
    log_capture log(1);
    struct {
        const char *line;
        int result;
        const char *hash, *name;
        int32_t size;
        const char *error;
    } cases[] = {
        {"0123456789abcdef 12 door.ogg", 1, "0123456789abcdef", "door.ogg", 12, nullptr},
        {" \t0123456789 +7 a name with  spaces  ", 1, "0123456789", "a name with  spaces  ", 7,
         nullptr},
        {"0123456789\t3\tx.ogg\n", 1, "0123456789", "x.ogg", 3, nullptr},
        {"", 0, nullptr, nullptr, 0, nullptr},
        {"   ", 0, nullptr, nullptr, 0, nullptr},
        {"# a comment", 0, nullptr, nullptr, 0, nullptr},
        {"ABCDEF0123456789 12 door.ogg", -1, nullptr, nullptr, 0, "bad or missing hash field"},
        {"012345678 12 door.ogg", -1, nullptr, nullptr, 0, "bad or missing hash field"},
        {"0123456789 -12 door.ogg", -1, nullptr, nullptr, 0, "bad or missing file size"},
        {"0123456789 x door.ogg", -1, nullptr, nullptr, 0, "bad or missing file size"},
        {"0123456789 12", -1, nullptr, nullptr, 0, "missing file name"},
        {"0123456789 12   ", -1, nullptr, nullptr, 0, "missing file name"},
        // A control byte in the hash would split the saved line in two.
        {"0123456789\r 5 x.ogg", -1, nullptr, nullptr, 0, "bad or missing hash field"},
        {"0123456789ab\x01"
         "cd 5 x.ogg",
         -1, nullptr, nullptr, 0, "bad or missing hash field"},
        {"0123456789\x7f 5 x.ogg", -1, nullptr, nullptr, 0, "bad or missing hash field"},
    };
    // parse_line gives 1 and a record, 0 and no record for blank or comment lines, and -1 and no
    // record for a syntax error. A hash must be at least ten lowercase hex digits, a size may
    // carry "+" but not "-", leading blanks are skipped, and the name keeps inner and trailing
    // spaces but not a newline.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::string error =
            std::string("Syntax error in file manifest - ") + (c.error ? c.error : "");
        // The same messages recur across cases, so the count before the call is taken to find the
        // one new entry.
        int errors_before = log.count(error);
        pvx_file_record *record = nullptr;
        EXPECT_EQ(pvx_file_manifest::parse_line(c.line, "file manifest", &record), c.result);
        if (c.result == 1) {
            ASSERT_NE(record, nullptr);
            EXPECT_STREQ(record->hash, c.hash);
            EXPECT_STREQ(record->name, c.name);
            EXPECT_EQ(record->size, c.size);
        } else {
            EXPECT_EQ(record, nullptr);
        }
        if (c.error) {
            EXPECT_EQ(log.count(error) - errors_before, 1);
            // Besides the message, the log holds the offending line on its own between newlines.
            EXPECT_EQ(log.count(std::string("\n") + c.line + "\n"), 1);
        }
        // Every path reaches this free, including those where record stayed null.
        pvx_file_record_free(record);
    }
}

TEST(file_manifest, saves_byte_for_byte_and_atomically) {
    log_capture log(1);
    std::string dir = make_temp_folder("manifest");
    std::string path = dir + "/update_manifest.lst";
    pvx_file_manifest manifest;
    manifest.append(pvx_file_record_new("old.ogg", "00112233445566778899aabb", 5));
    manifest.append(
        pvx_file_record_new("weather/rain heavy.ogg", "ffeeddccbbaa99887766", 1234567890));
    manifest.set_entry("new.ogg", "0123456789", 42); // new entries go to the front
    // Setting an existing name replaces its hash and size where it stands, so old.ogg stays behind
    // the new front entry.
    manifest.set_entry("old.ogg", "99999999999999999999", 6);
    ASSERT_EQ(manifest.save_file(path.c_str()), 1);
    // Each line is the hash, a space, the size right-aligned in ten columns, a space and the name.
    // For example, "42" gets eight pad spaces after the separating one, while 1234567890 fills the
    // field.
    EXPECT_EQ(read_file(path), std::string(header) +
                                   "0123456789         42 new.ogg\n"
                                   "99999999999999999999          6 old.ogg\n"
                                   "ffeeddccbbaa99887766 1234567890 weather/rain heavy.ogg\n");
    // The ten-character hash is still written, but save_file logs its length.
    EXPECT_EQ(
        log.count(
            "Error in pvx_file_manifest::save_file(), file 'new.ogg' had short hash len of 10."),
        1);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the owner may read and write the saved manifest.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A save that cannot complete leaves the old file as it was.
    std::string before = read_file(path);
    // A directory at path + ".new" blocks the file that save_file writes first. The save then
    // returns 0, the old contents stay, and an error naming the path is logged.
    ASSERT_EQ(mkdir((path + ".new").c_str(), 0700), 0);
    manifest.set_entry("another.ogg", "0123456789abcdef0123", 1);
    EXPECT_EQ(manifest.save_file(path.c_str()), 0);
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(
        log.count("Error in pvx_file_manifest::save_file() - unable to save file '" + path + "'."),
        1);
    remove_tree(dir);
}

TEST(file_manifest, loads_and_prunes_what_is_gone_or_changed) {
    log_capture log(1);
    std::string dir = make_temp_folder("manifest");
    mkdir((dir + "/sub").c_str(), 0700);
    write_file(dir + "/kept.ogg", "12345");
    write_file(dir + "/sub/kept too.ogg", "123");
    write_file(dir + "/resized.ogg", "1234");
    mkdir((dir + "/folder.ogg").c_str(), 0700);
    // A hash of 3000 bytes, far wider than the column, must load whole.
    std::string long_hash(3000, 'a');
    write_file(dir + "/m.lst", std::string(header) + "0123456789          5 kept.ogg\n" +
                                   long_hash +
                                   " 3 sub/kept too.ogg\n"
                                   "0123456789 5 resized.ogg\n"
                                   "0123456789 5 missing.ogg\n"
                                   "0123456789 0 folder.ogg\n"
                                   "0123456789 5 ../kept.ogg\n");
    pvx_file_manifest manifest;
    // Six records are read; the header's comment lines and blank line add none.
    EXPECT_EQ(manifest.load_file((dir + "/m.lst").c_str()), 6);
    // prune removes four records: resized.ogg (4 bytes, not 5), missing.ogg, folder.ogg (a
    // directory) and "../kept.ogg" (an unsafe name). That leaves kept.ogg and "sub/kept too.ogg".
    EXPECT_EQ(manifest.prune(dir.c_str()), 4);
    EXPECT_EQ(manifest.count(), 2);
    ASSERT_NE(manifest.find("sub/kept too.ogg"), nullptr);
    EXPECT_EQ(std::string(manifest.find("sub/kept too.ogg")->hash), long_hash);
    EXPECT_NE(manifest.find("kept.ogg"), nullptr);
    EXPECT_EQ(manifest.find("missing.ogg"), nullptr);

    // A syntax error stops the load; what came before it is kept.
    write_file(dir + "/bad.lst",
               "0123456789 5 kept.ogg\nnot a record\n0123456789 3 sub/kept too.ogg\n");
    pvx_file_manifest partial;
    // Both a syntax error and a file that cannot be opened give -1; after the syntax error, the
    // one record read before the bad line stays.
    EXPECT_EQ(partial.load_file((dir + "/bad.lst").c_str()), -1);
    EXPECT_EQ(partial.count(), 1);
    pvx_file_manifest none;
    EXPECT_EQ(none.load_file((dir + "/absent.lst").c_str()), -1);
    remove_tree(dir);
}

// What the updater accepts from a list comes back from its manifest file
// unchanged, or each update would fetch the pack again.
TEST(file_manifest, accepted_records_survive_a_save_and_load) {
    log_capture log(1);
    std::string dir = make_temp_folder("manifest");
    // The name is exactly pvx_name_max bytes long, ".ogg" included.
    std::string longest_name = std::string(pvx_name_max - 4, 'n') + ".ogg";
    // A "#" inside the hash or at the start of a name is data, not a comment, and the two high
    // bytes stay part of the hash. In the last line, the size "1" grows to ten columns when saved,
    // so the saved line is nine bytes longer than pvx_line_max, and load_file must still take it.
    const std::string lines[] = {
        "0123456789abcdef0123 4 door.ogg",
        " 0123456789\xc3\xa9 +7 a name with  spaces  ",
        "0123456789#x 99999999999 big.ogg",
        "0123456789 0 #not a comment",
        // The longest line the list may hold, with a hash that widens when
        // the size is written in its field of ten.
        std::string(pvx_line_max - 3 - longest_name.size(), 'a') + " 1 " + longest_name,
    };
    pvx_file_manifest manifest;
    for (const std::string &line : lines) {
        pvx_file_record *record = nullptr;
        ASSERT_EQ(pvx_file_manifest::parse_line(line.c_str(), "downloaded data", &record), 1)
            << line;
        manifest.set_entry(record->name, record->hash, record->size);
        pvx_file_record_free(record);
    }
    std::string path = dir + "/update_manifest.lst";
    ASSERT_EQ(manifest.save_file(path.c_str()), 1);
    pvx_file_manifest loaded;
    // load_file returns the number of records read, which must equal the number saved. The walk
    // below also checks that they keep the saved order.
    EXPECT_EQ(loaded.load_file(path.c_str()), manifest.count());
    const pvx_file_record *back = loaded.first();
    for (const pvx_file_record *record = manifest.first(); record; record = record->next) {
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(back->name), record->name);
        EXPECT_EQ(std::string(back->hash), record->hash);
        EXPECT_EQ(back->size, record->size);
        back = back->next;
    }
    EXPECT_EQ(back, nullptr);
    // Neither the parsing nor the reload logged any syntax error.
    EXPECT_EQ(log.count("Syntax error"), 0);
    remove_tree(dir);
}
