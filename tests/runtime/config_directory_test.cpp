#include "runtime/config_directory.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"
#include "runtime/config_path.h"
#include "runtime/fixed_string.h"
#include "tests/support/deep_folder.h"
#include "tests/support/hang_guard.h"
#include "tests/support/own_mounts.h"
#include "tests/support/own_user_database.h"
#include "tests/support/saved_env.h"
#include "tests/support/syscall_faults.h"
#include "tests/support/test_files.h"

namespace {

// A named entry of a folder's access list: tag 2 a user, 8 a group.
struct access_grant {
    unsigned tag;
    uint32_t id;
    unsigned perm;
};

// Gives path an access list as setfacl would: the owner rwx, the owning
// group group_perm, the named entries (in order of tag, then id), the mask,
// others nothing. The kernel sets the mode's group bits to the mask.
bool give_access_list(const std::string &path, unsigned group_perm,
                      const std::vector<access_grant> &named, unsigned mask) {
    std::string bytes;
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; i++)
            bytes += char((value >> (8 * i)) & 0xff);
    };
    auto entry = [&](unsigned tag, unsigned perm, uint32_t id) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    };
    put(2, 4);
    entry(0x01, 7, UINT32_MAX);
    for (const access_grant &g : named)
        if (g.tag == 0x02) entry(g.tag, g.perm, g.id);
    entry(0x04, group_perm, UINT32_MAX);
    for (const access_grant &g : named)
        if (g.tag == 0x08) entry(g.tag, g.perm, g.id);
    entry(0x10, mask, UINT32_MAX);
    entry(0x20, 0, UINT32_MAX);
    return setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

// Runs body in a guarded child as uid with gid as its only group (as it is
// when uid is the test's own) and hands back the text it returned. With a
// user database given, the child enters it first: body sees paths, users and
// groups as they are inside it.
std::string answer_as(uid_t uid, gid_t gid, const std::function<std::string()> &body,
                      const own_user_database *users = nullptr) {
    return run_guarded_for_text([&](std::string *text) {
        if (users && !users->enter()) return 97;
        if (uid != geteuid() &&
            (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            return 99;
        *text = body();
        return 0;
    });
}

// The player's sentence names a long folder by its first and last 100
// characters.
std::string shortened(const std::string &name) {
    return name.size() <= 240 ? name : name.substr(0, 100) + "..." + name.substr(name.size() - 100);
}

// Each test works in its own folder with its own HOME and a base name unique
// to the process, so "/tmp/<base>" never meets another test's.
class ConfigDirectory : public ::testing::Test {
  public:
    void SetUp() override {
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        saved_cwd = here;
        // The start-up folder is recorded once per process, as the program does
        // before it moves; record it here, not in a folder the test deletes.
        vond_client_get_startup_directory();
        work = log.folder() + "/work";
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        ASSERT_EQ(chdir(work.c_str()), 0);
        base = "qm_cfg_" + std::to_string(getpid());
        tmp_candidate = "/tmp/" + base;
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved_cwd.c_str()), 0);
        remove_tree(tmp_candidate);
    }
    // A plain file where a candidate directory would go makes it unusable.
    void block(const std::string &path) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    std::string home_dir() {
        std::string home = log.folder() + "/home";
        mkdir(home.c_str(), 0700);
        return home;
    }

    log_capture log{3};
    saved_env saved_home{"HOME"};
    std::string saved_cwd, work, base, tmp_candidate;
};

TEST_F(ConfigDirectory, WithoutHomeNothingIsTried) {
    unsetenv("HOME");
    EXPECT_EQ(vond_client_set_up_config_directory(base.c_str()), 0);
    EXPECT_EQ(log.count("please set HOME environment variable and restart."), 1);
    EXPECT_EQ(log.count("Checking config directory"), 0);
    struct stat st;
    EXPECT_NE(stat(tmp_candidate.c_str(), &st), 0);
    EXPECT_EQ(vond_client_set_up_config_directory(nullptr), 0);
}

TEST_F(ConfigDirectory, HomeCandidateIsChosenAndEntered) {
    std::string home = home_dir();
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    std::string chosen = home + "/." + base;
    EXPECT_EQ(vond_client_get_config_directory(), chosen);
    struct stat st;
    ASSERT_EQ(stat(chosen.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(log.count("got final config directory '" + chosen + "'"), 1);

    std::string startup = vond_client_get_startup_directory();
    ASSERT_EQ(vond_client_cd_to_config_directory(), 1);
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), chosen);
    EXPECT_EQ(vond_client_get_startup_directory(), startup); // recorded once
}

TEST_F(ConfigDirectory, UnwritableCandidatesAreSkippedInOrder) {
    std::string home = home_dir();
    setenv("HOME", home.c_str(), 1);
    block(home + "/." + base);

    // The first fails, the second (relative to the working directory) wins.
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(vond_client_get_config_directory(), "." + base);
    EXPECT_EQ(log.count("Checking config directory: " + home + "/." + base + " [FAIL]"), 1);

    // Choosing again is reported, then searched as before: now the third wins.
    const std::string again =
        "attempt to change config directory path after initial configuration.";
    int reported = log.count(again);
    remove_tree(work + "/." + base);
    block(work + "/." + base);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(log.count(again), reported + 1);
    EXPECT_EQ(vond_client_get_config_directory(), tmp_candidate);

    // Only the last, the bare base name, is left.
    remove_tree(tmp_candidate);
    block(tmp_candidate);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(vond_client_get_config_directory(), base);

    // None left: giving up keeps nothing new.
    remove_tree(work + "/" + base);
    block(work + "/" + base);
    EXPECT_EQ(vond_client_set_up_config_directory(base.c_str()), 0);
    EXPECT_EQ(log.count("Giving up.  Cannot create config directory."), 1);
}

// A candidate that already exists must be ours alone: another user's
// directory, one others can write to, or another user's link is skipped, and
// the log names the first thing wrong with it: owner, other-write, group,
// then the access list.
TEST_F(ConfigDirectory, CandidatesOthersOwnOrCanWriteAreRefused) {
    const uid_t other = 65534;
    struct refusal_case {
        const char *label;
        bool needs_root; // to give something to another user
        // Prepares the candidate at path; the next candidate is expected.
        void (*prepare)(const std::string &path, const std::string &spare);
        const char *why; // nullptr: used
    };
    const refusal_case cases[] = {
        {"world-writable", false,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0777);
         },
         "anyone may write to it"},
        {"group-writable, a group that is not ours", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0770);
             EXPECT_EQ(chown(path.c_str(), geteuid(), other), 0);
         },
         "its group includes other users"},
        {"world- and group-writable, a group that is not ours", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0777);
             EXPECT_EQ(chown(path.c_str(), geteuid(), other), 0);
         },
         "anyone may write to it"},
        {"another user's", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             EXPECT_EQ(chown(path.c_str(), other, other), 0);
         },
         "another user owns it"},
        {"another user's, world-writable", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             chmod(path.c_str(), 0777);
             EXPECT_EQ(chown(path.c_str(), other, other), 0);
         },
         "another user owns it"},
        {"another user's link to our directory", true,
         [](const std::string &path, const std::string &spare) {
             mkdir(spare.c_str(), 0700);
             EXPECT_EQ(symlink(spare.c_str(), path.c_str()), 0);
             EXPECT_EQ(lchown(path.c_str(), other, other), 0);
         },
         "another user owns it"},
        {"owner-only, its access list lets another user write", false,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             EXPECT_TRUE(give_access_list(path, 0, {{0x02, other, 7}}, 7));
         },
         "its access list lets other users write to it"},
        // The mode reads 0770 (the mask), but the group itself may not write.
        {"a group that is not ours may read, its access list lets another user write", true,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0750);
             EXPECT_EQ(chown(path.c_str(), geteuid(), other), 0);
             EXPECT_TRUE(give_access_list(path, 5, {{0x02, other, 7}}, 7));
         },
         "its access list lets other users write to it"},
        // A friend may read: what the list lets in is not written.
        {"owner-only, its access list lets another user read", false,
         [](const std::string &path, const std::string &) {
             mkdir(path.c_str(), 0700);
             EXPECT_TRUE(give_access_list(path, 0, {{0x02, geteuid(), 7}, {0x02, other, 5}}, 7));
         },
         nullptr},
        {"our own link to our directory", false,
         [](const std::string &path, const std::string &spare) {
             mkdir(spare.c_str(), 0700);
             EXPECT_EQ(symlink(spare.c_str(), path.c_str()), 0);
         },
         nullptr},
        {"our own, owner-only", false,
         [](const std::string &path, const std::string &) { mkdir(path.c_str(), 0700); }, nullptr},
    };
    std::string home = home_dir();
    setenv("HOME", home.c_str(), 1);
    for (const refusal_case &c : cases) {
        if (c.needs_root && geteuid() != 0) continue;
        SCOPED_TRACE(c.label);
        // The home candidate, then the /tmp one with both relative ones taken.
        const std::string spare = log.folder() + "/spare";
        for (int tmp = 0; tmp < 2; tmp++) {
            const std::string candidate = tmp ? tmp_candidate : home + "/." + base;
            const std::string next = tmp ? base : "." + base;
            remove_tree(home + "/." + base);
            remove_tree(work + "/." + base);
            remove_tree(work + "/" + base);
            remove_tree(tmp_candidate);
            remove_tree(spare);
            if (tmp) {
                block(home + "/." + base);
                block(work + "/." + base);
            }
            c.prepare(candidate, spare);
            const std::string refusal = "Refusing config directory '" + candidate + "'";
            const std::string said = refusal + ": " + (c.why ? c.why : "") + ".\n";
            const int refusals = log.count(refusal), said_before = log.count(said);
            ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
            EXPECT_EQ(vond_client_get_config_directory(), c.why ? next : candidate);
            EXPECT_EQ(log.count(refusal), refusals + (c.why ? 1 : 0));
            if (c.why) {
                EXPECT_EQ(log.count(said), said_before + 1);
                const char *notice = vond_client_config_directory_notice();
                if (!tmp) {
                    EXPECT_EQ(notice ? std::string(notice) : "(no notice)",
                              "Your settings are kept in '" + work + "/." + base + "', not in '" +
                                  candidate + "': " + c.why +
                                  ". A restart of the machine may clear '/tmp'.");
                }
            }
            unlink(candidate.c_str());
        }
    }
    remove_tree(work + "/" + base);
}

// An access list that cannot be read refuses the folder with a reason of
// its own, after the mode has judged its group; a file system that keeps
// no access lists leaves the mode to judge all.
TEST_F(ConfigDirectory, AnAccessListThatCannotBeReadRefusesTheFolder) {
    struct list_case {
        const char *label;
        int error; // what reading the access list answers
        mode_t mode;
        bool other_group; // the folder's group is not ours (root only)
        const char *why;  // nullptr: accepted
    };
    const list_case cases[] = {
        {"an I/O error", EIO, 0700, false, "its access list cannot be read"},
        {"no access lists kept", ENOTSUP, 0700, false, nullptr},
        {"an I/O error, a group not ours may write", EIO, 0770, true,
         "its group includes other users"},
        {"no access lists kept, a group not ours may write", ENOTSUP, 0770, true,
         "its group includes other users"},
    };
    for (const list_case &c : cases) {
        if (c.other_group && geteuid() != 0) continue;
        SCOPED_TRACE(c.label);
        const std::string folder = work + "/judged";
        remove_tree(folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        if (c.other_group) {
            ASSERT_EQ(chown(folder.c_str(), geteuid(), 65534), 0);
        }
        const std::string answer = answer_as(geteuid(), getegid(), [&] {
            if (!inject_syscall_faults({{SYS_getxattr, c.error}}))
                return std::string("(no filter)");
            const char *why = "";
            const int top = vond_client_check_config_directory(folder.c_str());
            const int sub = vond_client_check_config_subdirectory(folder.c_str(), &why);
            return top && sub ? std::string("accepted")
                              : std::to_string(top) + std::to_string(sub) + " " + why;
        });
        if (answer == "(no filter)") GTEST_SKIP() << "no seccomp filter can be installed here";
        EXPECT_EQ(answer, c.why ? std::string("00 ") + c.why : "accepted");
        if (c.why) {
            EXPECT_TRUE(std::filesystem::is_empty(folder));
        }
    }
}

// A subfolder that is a link or no folder is not used: the player reads
// which, the log says what it is.
TEST_F(ConfigDirectory, SubfolderThatIsALinkOrNoFolderIsRefused) {
    const std::string target = work + "/target";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    struct subfolder_case {
        const char *label;
        void (*prepare)(const std::string &path, const std::string &target);
        const char *why;    // what the player reads
        const char *logged; // the log's reason
    };
    const subfolder_case cases[] = {
        {"a link to our own folder",
         [](const std::string &path, const std::string &target) {
             EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
         },
         "it is a symbolic link", "it is a symbolic link"},
        {"a dangling link",
         [](const std::string &path, const std::string &target) {
             EXPECT_EQ(symlink((target + "/gone").c_str(), path.c_str()), 0);
         },
         "it is a symbolic link", "it is a symbolic link"},
        {"a file", [](const std::string &path, const std::string &) { write_test_file(path, "x"); },
         "it is not a folder the client can write to", "it is not a directory"},
    };
    const std::string path = work + "/char_configs";
    for (const subfolder_case &c : cases) {
        SCOPED_TRACE(c.label);
        unlink(path.c_str());
        c.prepare(path, target);
        const std::string logged = "Refusing config directory '" + path + "': " + c.logged + ".\n";
        const int before = log.count(logged);
        const char *why = nullptr;
        EXPECT_EQ(vond_client_check_config_subdirectory(path.c_str(), &why), 0);
        EXPECT_EQ(why ? std::string(why) : "(none)", c.why);
        EXPECT_EQ(log.count(logged), before + 1);
        EXPECT_EQ(folder_names(target), std::set<std::string>{});
    }
}

// Started from HOME, ".<base>" is the home candidate again: it is refused
// once, by its first name, and the search goes on. One that is there is
// known by its inode; one that is not (its name too long to be made) by
// the folder it would be in, or by its absolute path.
TEST_F(ConfigDirectory, TheSameFolderByAnotherNameIsRefusedOnce) {
    const std::string name = "/." + base;
    const size_t last_used = PATH_MAX - 1 - vond_config_directory_room;
    struct twice_case {
        const char *label;
        size_t home_length; // 0: an ordinary one
        const char *why;
    };
    const twice_case cases[] = {
        {"anyone may write to it", 0, "anyone may write to it"},
        {"its name is too long", last_used + 1 - name.size(), "its name is too long"},
        // HOME itself cannot be looked at: its absolute path tells.
        {"its name is too long, HOME past the system's limit", 4500, "its name is too long"},
    };
    for (const twice_case &c : cases) {
        SCOPED_TRACE(c.label);
        remove_tree(tmp_candidate);
        const std::string top = make_temp_folder("qm_twice");
        deep_folder deep(top, c.home_length ? c.home_length : top.size());
        ASSERT_GE(deep.fd, 0);
        const std::string home_candidate = deep.path + name;
        if (!c.home_length) {
            ASSERT_EQ(mkdir(home_candidate.c_str(), 0700), 0);
            ASSERT_EQ(chmod(home_candidate.c_str(), 0777), 0);
        }
        setenv("HOME", deep.path.c_str(), 1);
        ASSERT_EQ(fchdir(deep.fd), 0);
        const int refusals = log.count("Refusing config directory '");
        const int set_up = vond_client_set_up_config_directory(base.c_str());
        ASSERT_EQ(chdir(work.c_str()), 0);
        ASSERT_EQ(set_up, 1);
        EXPECT_EQ(vond_client_get_config_directory(), tmp_candidate);
        EXPECT_EQ(log.count("Refusing config directory '"), refusals + 1);
        EXPECT_EQ(log.count("Refusing config directory '" + home_candidate + "': " + c.why + ".\n"),
                  1);
        const char *notice = vond_client_config_directory_notice();
        EXPECT_EQ(notice ? std::string(notice) : "(no notice)",
                  "Your settings are kept in '" + tmp_candidate + "', not in '" +
                      shortened(home_candidate) + "': " + c.why +
                      ". A restart of the machine may clear '/tmp'.");
    }
}

// A folder on another file system is another folder, whatever its inode
// number: the roots of two fresh tmpfs mounts share one. ~/.<base>, one such
// root that anyone may write to, is refused; ./.<base>, the other, is
// judged on its own and used.
TEST_F(ConfigDirectory, AFolderOnAnotherFileSystemIsNotTakenForARefusedOne) {
    const std::string home = home_dir();
    setenv("HOME", home.c_str(), 1);
    const std::string refused = home + "/." + base, here = work + "/." + base;
    ASSERT_EQ(mkdir(refused.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(here.c_str(), 0700), 0);
    const std::string answer = answer_as(geteuid(), getegid(), [&] {
        if (!enter_own_mount_namespace()) return std::string("(no namespace)");
        struct stat first, second;
        if (mount("qm_refused", refused.c_str(), "tmpfs", 0, "mode=0777,size=64k") != 0 ||
            mount("qm_here", here.c_str(), "tmpfs", 0, "mode=0700,size=64k") != 0 ||
            stat(refused.c_str(), &first) != 0 || stat(here.c_str(), &second) != 0)
            return std::string("(not mounted)");
        if (first.st_ino != second.st_ino || first.st_dev == second.st_dev)
            return std::string("(inode numbers differ)");
        if (!vond_client_set_up_config_directory(base.c_str())) return std::string("(not set up)");
        const char *notice = vond_client_config_directory_notice();
        return std::string(vond_client_get_config_directory()) + " | " +
               (notice ? notice : "(no notice)");
    });
    if (answer == "(no namespace)")
        GTEST_SKIP() << "no mount namespace of its own can be made here";
    if (answer == "(inode numbers differ)") GTEST_SKIP() << "tmpfs roots here differ in inode";
    EXPECT_EQ(answer, "." + base + " | Your settings are kept in '" + here + "', not in '" +
                          refused +
                          "': anyone may write to it. A restart of the machine may clear '/tmp'.");
}

// Another user who owns a link on the way to the folder could point it
// elsewhere, and one who may change a folder that holds a link, or that a
// link leads into or through, could put their own in its place: ~/.<base>
// is used only when every link that leads to the folder (by absolute or
// relative targets, as a folder's name on the way too) is the player's or
// root's, and from the first link on every folder passed through is one
// that only they may change (a sticky one holding the player's entries
// too). A refused one is not written to; the player is told why and the
// settings go to the start folder. The player is the owner by user id, not
// group id: some rows run as a player whose group id is another user's id.
TEST_F(ConfigDirectory, EveryLinkOnTheWayIsThePlayersOrRoots) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users";
    const uid_t player = 4000301, other = 65534, group_ids_user = 4000302;
    const std::string top = make_temp_folder("qm_links");
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    const std::string home = top + "/home", start = top + "/start", mine = top + "/mine";
    const std::string theirs = top + "/theirs", roots = top + "/roots";
    const std::string sticky = top + "/sticky", open_to_all = top + "/open";
    // The player's folder in another user's: they could rename it away.
    const std::string lent = theirs + "/lent";
    struct made_folder {
        std::string path;
        mode_t mode;
        uid_t owner;
    };
    const made_folder made[] = {
        {home, 0700, player}, {start, 0755, player}, {mine, 0700, player},   {theirs, 0755, other},
        {roots, 0755, 0},     {sticky, 01777, 0},    {open_to_all, 0777, 0}, {lent, 0700, player},
    };
    for (const made_folder &f : made) {
        ASSERT_EQ(mkdir(f.path.c_str(), 0700), 0);
        ASSERT_EQ(chmod(f.path.c_str(), f.mode), 0);
        ASSERT_EQ(chown(f.path.c_str(), f.owner, f.owner), 0);
    }
    const std::string candidate = home + "/." + base;
    const char *const changeable = "another user can change a folder on the way to it";
    struct link_step {
        std::string at, to;
        uid_t owner;
    };
    struct chain_case {
        const char *label;
        std::vector<link_step> links; // the first is ~/.<base>
        const char *why;              // nullptr: used
        gid_t player_group = 0;       // 0: the same id as the player's user id
        std::string kept_in = "";     // the folder used: empty for mine
    };
    const chain_case cases[] = {
        {"the player's link, to root's link, to the folder",
         {{candidate, roots + "/m", player}, {roots + "/m", mine, 0}},
         nullptr},
        {"root's link to the folder", {{candidate, mine, 0}}, nullptr},
        {"the player's link, to another user's link in their folder, to the folder",
         {{candidate, theirs + "/m", player}, {theirs + "/m", mine, other}},
         "another user owns a link on the way to it"},
        {"another user's link to the folder", {{candidate, mine, other}}, "another user owns it"},
        {"relative: the player's link, to another user's link, to the folder",
         {{candidate, "../theirs/m", player}, {theirs + "/m", "../mine", other}},
         "another user owns a link on the way to it"},
        {"relative: the player's link, to root's link, to the folder",
         {{candidate, "../roots/m", player}, {roots + "/m", "../mine", 0}},
         nullptr},
        {"to another user's link in the same folder",
         {{candidate, ".hop", player}, {home + "/.hop", mine, other}},
         "another user owns a link on the way to it"},
        {"to the player's link in the same folder",
         {{candidate, ".hop", player}, {home + "/.hop", mine, player}},
         nullptr},
        {"through a folder name that is another user's link",
         {{candidate, theirs + "/up/mine", player}, {theirs + "/up", "..", other}},
         "another user owns a link on the way to it"},
        {"the player's link, to the player's link in another user's folder, to the folder",
         {{candidate, theirs + "/m", player}, {theirs + "/m", mine, player}},
         changeable},
        {"relative: the player's link, to the player's link in another user's folder",
         {{candidate, "../theirs/m", player}, {theirs + "/m", "../mine", player}},
         changeable},
        {"the player's link to the player's folder in another user's folder",
         {{candidate, lent, player}},
         changeable,
         0,
         lent},
        {"the player's link, to the player's link in a folder anyone may write, to the folder",
         {{candidate, open_to_all + "/m", player}, {open_to_all + "/m", mine, player}},
         changeable},
        {"the player's link, to the player's link in root's sticky folder, to the folder",
         {{candidate, sticky + "/m", player}, {sticky + "/m", mine, player}},
         nullptr},
        {"a player whose group id is another user's: the player's link to the folder",
         {{candidate, mine, player}},
         nullptr,
         group_ids_user},
        {"a player whose group id is another user's: the player's link, to that user's link",
         {{candidate, roots + "/m", player}, {roots + "/m", mine, group_ids_user}},
         "another user owns a link on the way to it",
         group_ids_user},
    };
    for (const chain_case &c : cases) {
        SCOPED_TRACE(c.label);
        remove_tree(start + "/." + base);
        for (const std::string &folder : {home, mine, theirs, roots, sticky, open_to_all, lent}) {
            for (const std::string &name : folder_names(folder)) {
                if (folder + "/" + name == lent) continue;
                ASSERT_EQ(unlink((folder + "/" + name).c_str()), 0) << folder + "/" + name;
            }
        }
        for (const link_step &l : c.links) {
            ASSERT_EQ(symlink(l.to.c_str(), l.at.c_str()), 0) << l.at;
            ASSERT_EQ(lchown(l.at.c_str(), l.owner, l.owner), 0);
        }
        const std::string kept_in = c.kept_in.empty() ? mine : c.kept_in;
        // The player starts the client in start and saves a file where it
        // keeps its settings.
        const std::string told = answer_as(player, c.player_group ? c.player_group : player, [&] {
            setenv("HOME", home.c_str(), 1);
            if (chdir(start.c_str()) != 0 || !vond_client_set_up_config_directory(base.c_str()) ||
                !vond_client_cd_to_config_directory())
                return std::string("(not set up)");
            write_test_file("./saved.cfg", "kept");
            const char *notice = vond_client_config_directory_notice();
            return notice ? std::string(notice) : "(no notice)";
        });
        if (!c.why) {
            EXPECT_EQ(told, "(no notice)");
            EXPECT_EQ(read_file(kept_in + "/saved.cfg"), "kept");
            continue;
        }
        EXPECT_EQ(told, "Your settings are kept in '" + start + "/." + base + "', not in '" +
                            candidate + "': " + c.why +
                            ". A restart of the machine may clear '/tmp'.");
        EXPECT_EQ(read_file(start + "/." + base + "/saved.cfg"), "kept");
        EXPECT_TRUE(std::filesystem::is_empty(kept_in));
    }
    remove_tree(top);
}

// Lines of a user database: a user without home or login, and a group.
std::string user_line(const std::string &name, uid_t uid, gid_t gid,
                      const std::string &comment = "") {
    return name + ":x:" + std::to_string(uid) + ":" + std::to_string(gid) + ":" + comment +
           ":/nonexistent:/usr/sbin/nologin\n";
}
std::string group_line(const std::string &name, gid_t gid, const std::string &members = "") {
    return name + ":x:" + std::to_string(gid) + ":" + members + "\n";
}

// The group tests' players and groups: each test keeps them in a user
// database of its own, so nothing another program does to the machine's
// changes what the client reads.
struct test_account {
    const char *name;
    uid_t uid;
    gid_t gid;
};
struct test_group {
    const char *name;
    gid_t gid;
    const char *members;
};
const test_account group_test_accounts[] = {
    {"alone", 4000001, 4000001}, {"self", 4000002, 4000002},   {"listed", 4000003, 4000003},
    {"peer", 4000004, 4000004},  {"shared", 4000005, 4000005}, {"shared2", 4000006, 4000005},
    {"crew1", 4000007, 4000007}, {"np", 4000008, 4000008},     {"dup", 4000010, 4000010},
};
const test_group group_test_groups[] = {
    {"alone", 4000001, ""},      {"self", 4000002, "self"}, {"listed", 4000003, "peer"},
    {"peer", 4000004, ""},       {"shared", 4000005, ""},   {"crew", 4000007, ""},
    {"npx", 4000008, ""},        {"np", 4000009, ""},       {"dup", 4000010, ""},
    {"dup2", 4000010, "nobody"},
};

// The group tests become players (root only) and read a user database of
// their own, laid out in root. They skip only where the machine refuses a
// child the chroot into it; a helper that fails otherwise fails them.
class ConfigDirectoryGroups : public testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to become players and give folders away";
        bool refused = false;
        const std::string unusable = users.why_not_enterable(&refused);
        if (refused) GTEST_SKIP() << unusable;
        ASSERT_EQ(unusable, "");
    }
    ~ConfigDirectoryGroups() override { remove_tree(root); }

    const std::string root = make_temp_folder("qm_groups");
    const own_user_database users{root};
};

// Group write is the user's own only in the user's private group: the
// primary group, named like the user, that no other user has as primary
// group and no entry of which lists another member; an access list may let
// no other user or group write. Each player runs the checks as themselves
// on a folder of their own, as the folder and as a subfolder.
TEST_F(ConfigDirectoryGroups, GroupWriteIsOursOnlyInTheUsersPrivateGroup) {
    std::string user_lines, group_lines;
    for (const test_account &a : group_test_accounts)
        user_lines += user_line(a.name, a.uid, a.gid);
    for (const test_group &g : group_test_groups)
        group_lines += group_line(g.name, g.gid, g.members);
    users.write(user_lines, group_lines);

    const uint32_t nobody = 65534, nogroup = 65534, own_group = UINT32_MAX - 1;
    const char *const shared = "its group includes other users";
    const char *const listed = "its access list lets other users write to it";
    struct group_case {
        const char *label;
        const char *player;
        const char *folder_group; // nullptr: the player's primary group
        // With none the folder is 0770; else 0700 with this access list
        // (own_group: the player's primary group).
        std::vector<access_grant> grants;
        unsigned mask;
        const char *why; // nullptr: accepted
    };
    const group_case cases[] = {
        {"alone", "alone", nullptr, {}, 0, nullptr},
        {"lists only its own user", "self", nullptr, {}, 0, nullptr},
        {"lists another member", "listed", nullptr, {}, 0, shared},
        {"another user's primary group too", "shared", nullptr, {}, 0, shared},
        {"not named like the user", "crew1", nullptr, {}, 0, shared},
        {"named like the user, not the user's primary group", "np", "np", {}, 0, shared},
        {"a second entry of the gid lists another member", "dup", nullptr, {}, 0, shared},
        {"access list: another user may write", "alone", nullptr, {{0x02, nobody, 7}}, 7, listed},
        {"access list: another group may write", "alone", nullptr, {{0x08, nogroup, 7}}, 7, listed},
        {"access list: our private group may write",
         "alone",
         nullptr,
         {{0x08, own_group, 7}},
         7,
         nullptr},
        {"access list: a group shared with another member may write",
         "listed",
         nullptr,
         {{0x08, own_group, 7}},
         7,
         listed},
        {"access list: another user masked to read",
         "alone",
         nullptr,
         {{0x02, nobody, 7}},
         5,
         nullptr},
    };
    int index = 0;
    for (const group_case &c : cases) {
        SCOPED_TRACE(c.label);
        const test_account *player = nullptr;
        for (const test_account &a : group_test_accounts)
            if (std::string(a.name) == c.player) player = &a;
        ASSERT_NE(player, nullptr);
        gid_t folder_gid = player->gid;
        for (const test_group &g : group_test_groups)
            if (c.folder_group && std::string(g.name) == c.folder_group) folder_gid = g.gid;
        const std::string mine = "/" + std::to_string(index++);
        const std::string outside = root + mine;
        ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
        ASSERT_EQ(chown(outside.c_str(), player->uid, folder_gid), 0);
        ASSERT_EQ(chmod(outside.c_str(), c.grants.empty() ? 0770 : 0700), 0);
        if (!c.grants.empty()) {
            std::vector<access_grant> grants = c.grants;
            for (access_grant &g : grants)
                if (g.id == own_group) g.id = player->gid;
            ASSERT_TRUE(give_access_list(outside, 0, grants, c.mask));
        }
        const std::string answer = answer_as(
            player->uid, player->gid,
            [&] {
                const char *why = "";
                const int top = vond_client_check_config_directory(mine.c_str());
                const int sub = vond_client_check_config_subdirectory(mine.c_str(), &why);
                return top && sub ? std::string("accepted")
                                  : std::to_string(top) + std::to_string(sub) + " " + why;
            },
            &users);
        EXPECT_EQ(answer, c.why ? std::string("00 ") + c.why : "accepted");
        // A refused folder is not written to.
        if (c.why) {
            EXPECT_TRUE(std::filesystem::is_empty(outside));
        }
    }
}

// A folder that holds a link on the way is judged as the folder itself is:
// its group may write only when it is the player's private one, and its
// access list may let no one else write. Each player checks a folder of
// their own, reached through their link in such a folder.
TEST_F(ConfigDirectoryGroups, AFolderHoldingALinkIsJudgedAsTheFolderIs) {
    std::string user_lines, group_lines;
    for (const test_account &a : group_test_accounts)
        user_lines += user_line(a.name, a.uid, a.gid);
    for (const test_group &g : group_test_groups)
        group_lines += group_line(g.name, g.gid, g.members);
    users.write(user_lines, group_lines);
    const char *const changeable = "another user can change a folder on the way to it";
    struct holder_case {
        const char *label;
        const char *player;
        std::vector<access_grant> grants; // none: the holder is 0770
        const char *why;                  // nullptr: accepted
    };
    const holder_case cases[] = {
        {"the player's private group may write", "alone", {}, nullptr},
        {"a group that lists another member may write", "listed", {}, changeable},
        {"its access list lets another user write", "alone", {{0x02, 65534, 7}}, changeable},
    };
    int index = 0;
    for (const holder_case &c : cases) {
        SCOPED_TRACE(c.label);
        const test_account *player = nullptr;
        for (const test_account &a : group_test_accounts)
            if (std::string(a.name) == c.player) player = &a;
        ASSERT_NE(player, nullptr);
        const std::string holder = "/holder" + std::to_string(index);
        const std::string target = "/target" + std::to_string(index++);
        for (const std::string &folder : {holder, target, target + "/kept"}) {
            ASSERT_EQ(mkdir((root + folder).c_str(), 0700), 0);
            ASSERT_EQ(chown((root + folder).c_str(), player->uid, player->gid), 0);
        }
        ASSERT_EQ(chmod((root + holder).c_str(), c.grants.empty() ? 0770 : 0700), 0);
        if (!c.grants.empty()) {
            ASSERT_TRUE(give_access_list(root + holder, 0, c.grants, 7));
        }
        const std::string link = root + holder + "/m";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), player->uid, player->gid), 0);
        const std::string answer = answer_as(
            player->uid, player->gid,
            [&] {
                const char *why = "";
                return vond_client_check_config_subdirectory((holder + "/m/kept").c_str(), &why)
                           ? std::string("accepted")
                           : std::string(why);
            },
            &users);
        EXPECT_EQ(answer, c.why ? c.why : "accepted");
    }
}

// Settings kept anywhere but the home folder's come with one sentence for
// the player: the folder used, in full, and why the home one was not.
TEST_F(ConfigDirectory, NoticeNamesTheFolderUsedAndWhyNotTheHomeOne) {
    const std::string home = home_dir();
    const std::string home_candidate = home + "/." + base;
    const std::string here = work + "/." + base;
    struct notice_case {
        const char *label;
        std::string home_value;
        void (*prepare)(ConfigDirectory &t, const std::string &home_candidate);
        std::string used; // empty: no notice
        const char *why;
    };
    const notice_case cases[] = {
        {"home refused", home,
         [](ConfigDirectory &, const std::string &c) {
             mkdir(c.c_str(), 0700);
             chmod(c.c_str(), 0707);
         },
         here, "anyone may write to it"},
        {"home missing", home + "/file/missing",
         [](ConfigDirectory &t, const std::string &) { t.block(t.home_dir() + "/file"); }, here,
         "it does not exist and cannot be made"},
        {"home a file", home, [](ConfigDirectory &t, const std::string &c) { t.block(c); }, here,
         "it is not a folder the client can write to"},
        {"only /tmp left", home,
         [](ConfigDirectory &t, const std::string &c) {
             t.block(c);
             t.block(t.work + "/." + t.base);
         },
         tmp_candidate, "it is not a folder the client can write to"},
        {"home usable", home, nullptr, "", nullptr},
    };
    for (const notice_case &c : cases) {
        SCOPED_TRACE(c.label);
        remove_tree(home_candidate);
        remove_tree(here);
        remove_tree(tmp_candidate);
        setenv("HOME", c.home_value.c_str(), 1);
        const std::string candidate = c.home_value + "/." + base;
        if (c.prepare) c.prepare(*this, candidate);
        const int said = log.count("Your settings are kept in ");
        ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
        const char *notice = vond_client_config_directory_notice();
        if (c.used.empty()) {
            EXPECT_EQ(notice, nullptr);
            EXPECT_EQ(log.count("Your settings are kept in "), said);
            continue;
        }
        ASSERT_NE(notice, nullptr);
        std::string expected = "Your settings are kept in '" + c.used + "', not in '" + candidate +
                               "': " + c.why + ".";
        if (c.used.compare(0, 5, "/tmp/") == 0)
            expected += " A restart of the machine may clear '/tmp'.";
        EXPECT_EQ(std::string(notice), expected);
        EXPECT_EQ(log.count(expected + "\n"), 1);
    }
    remove_tree(here);
}

// The walks over all users and groups may not stop early and call the group
// private: an entry not yet read may share it. An entry longer than the
// first buffer is read with a larger one; one too long to read at all (an
// unrelated line of over 1 MB) ends the walk, and the folder is refused as
// not checked, as it is when the player's own entries cannot be read. The
// player checks a 0770 folder of their private group, reading a user
// database of the test's own: a sharer only there refuses it.
TEST_F(ConfigDirectoryGroups, UsersTheWalkCannotReadMayShareTheGroup) {
    const uid_t uid = 4000201;
    const gid_t gid = 4000201;
    const std::string mine = "/mine";
    ASSERT_EQ(mkdir((root + mine).c_str(), 0700), 0);
    ASSERT_EQ(chown((root + mine).c_str(), uid, gid), 0);
    ASSERT_EQ(chmod((root + mine).c_str(), 0770), 0);
    const std::string player = user_line("lone", uid, gid), own_group = group_line("lone", gid);
    const std::string sharer = user_line("sharer", uid + 1, gid);
    const size_t readable = 20000, too_long = size_t(2) << 20;
    auto long_user = [](size_t length) {
        return user_line("long", 4000290, 4000290, std::string(length, 'g'));
    };
    auto long_group = [](size_t length) {
        std::string members;
        while (members.size() < length)
            members += "member,";
        members.pop_back();
        return group_line("long", 4000290, members);
    };
    const char *const unchecked = "its group could not be checked";
    struct walk_case {
        const char *label;
        std::string users, groups;
        const char *answer;
    };
    const walk_case cases[] = {
        {"a long user entry, read whole", player + long_user(readable), own_group, "accepted"},
        {"a user of the group only in the test's database", player + sharer, own_group,
         "its group includes other users"},
        {"a user entry too long to read, then a user of the group",
         player + long_user(too_long) + sharer, own_group, unchecked},
        {"a user entry too long to read before the player's", long_user(too_long) + player,
         own_group, unchecked},
        {"a long group entry, read whole", player, own_group + long_group(readable), "accepted"},
        {"a group entry too long to read after the player's group", player,
         own_group + long_group(too_long), unchecked},
        {"a group entry too long to read before the player's group", player,
         long_group(too_long) + own_group, unchecked},
    };
    for (const walk_case &c : cases) {
        SCOPED_TRACE(c.label);
        users.write(c.users, c.groups);
        const std::string answer = answer_as(
            uid, gid,
            [&] {
                const char *why = "";
                return vond_client_check_config_subdirectory(mine.c_str(), &why)
                           ? std::string("accepted")
                           : std::string(why);
            },
            &users);
        EXPECT_EQ(answer, c.answer);
    }
}

// A HOME too long for a path is not used, and the player's sentence names it
// by its ends, so that the reason is read.
TEST_F(ConfigDirectory, OverlongHomeIsNotUsedCutShort) {
    std::string home = home_dir() + "/" + std::string(6000, 'h');
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(vond_client_get_config_directory(), "." + base);
    // The report of the cut candidate is itself cut; the next one is tried.
    EXPECT_EQ(log.count("Checking config directory: "), 2);
    const char *notice = vond_client_config_directory_notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(std::string(notice), "Your settings are kept in '" + work + "/." + base +
                                       "', not in '" + shortened(home + "/." + base) +
                                       "': its name is too long. A restart of the machine may "
                                       "clear '/tmp'.");
}

// HOME is joined to the folder's name with one slash, whether it is "/" or
// ends in one.
TEST_F(ConfigDirectory, HomeEndingInASlashIsNotDoubled) {
    const std::string home = home_dir();
    setenv("HOME", (home + "/").c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_EQ(vond_client_get_config_directory(), home + "/." + base);

    // "/" itself, as a player who may not make a folder there.
    if (geteuid() != 0) return;
    const std::string open_root = make_temp_folder("qm_slash");
    ASSERT_EQ(chmod(open_root.c_str(), 0755), 0);
    const std::string start = open_root + "/start";
    ASSERT_EQ(mkdir(start.c_str(), 0755), 0);
    ASSERT_EQ(chown(start.c_str(), unprivileged_test_user, unprivileged_test_user), 0);
    const std::string told = answer_as(unprivileged_test_user, unprivileged_test_user, [&] {
        setenv("HOME", "/", 1);
        if (chdir(start.c_str()) != 0 || !vond_client_set_up_config_directory(base.c_str()))
            return std::string("(not set up)");
        const char *notice = vond_client_config_directory_notice();
        return notice ? std::string(notice) : "(no notice)";
    });
    EXPECT_EQ(told, "Your settings are kept in '" + start + "/." + base + "', not in '/." + base +
                        "': it does not exist and cannot be made. A restart of the machine may "
                        "clear '/tmp'.");
    remove_tree(open_root);
}

// Every settings path is built from the folder's absolute path, which the
// system refuses past PATH_MAX: started from a folder that deep, or one
// whose path cannot be had at all (a folder above it the player may not
// read), the settings go to /tmp, nothing is made in the start folder, and
// the folder the player is told of is the one written to.
TEST_F(ConfigDirectory, NoticeNamesAStartFolderPastThePathLimit) {
    const std::string missing_home = home_dir() + "/file/missing";
    block(home_dir() + "/file");
    setenv("HOME", missing_home.c_str(), 1);
    const std::string home_candidate = missing_home + "/." + base;
    deep_folder deep(make_temp_folder("qm_deep"), 5000);
    ASSERT_GE(deep.fd, 0);
    ASSERT_GT(deep.path.size(), 4096u);
    const std::string told = "Your settings are kept in '" + tmp_candidate + "', not in '" +
                             home_candidate +
                             "': it does not exist and cannot be made. A restart of the machine "
                             "may clear '/tmp'.";
    // Set up from the deep folder: the notice, then where a settings file
    // written through the client's own path lands.
    auto set_up_there = [&] {
        if (fchdir(deep.fd) != 0 || !vond_client_set_up_config_directory(base.c_str()))
            return std::string("(not set up)");
        const char *notice = vond_client_config_directory_notice();
        vond_fixed_string probe;
        if (!vond_client_config_file_path("probe.cfg", &probe)) return std::string("(no path)");
        // Into a folder that is there: a wrong path makes none.
        const int fd = open(probe.text(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool written = fd >= 0 && write(fd, "probe", 5) == 5;
        if (fd >= 0) close(fd);
        if (!written) return "(not written to " + std::string(probe.text()) + ")";
        return notice ? std::string(notice) : "(no notice)";
    };

    const std::string told_here = set_up_there();
    ASSERT_EQ(chdir(work.c_str()), 0);
    EXPECT_EQ(told_here, told);
    EXPECT_EQ(read_file(tmp_candidate + "/probe.cfg"), "probe");
    EXPECT_NE(faccessat(deep.fd, ("." + base).c_str(), F_OK, 0), 0);
    EXPECT_EQ(log.count("Refusing config directory '." + base + "': its name is too long.\n"), 1);

    if (geteuid() != 0) return;
    remove_tree(tmp_candidate);
    ASSERT_EQ(fchown(deep.fd, unprivileged_test_user, unprivileged_test_user), 0);
    ASSERT_EQ(chmod(deep.top.c_str(), 0711), 0);
    EXPECT_EQ(answer_as(unprivileged_test_user, unprivileged_test_user, set_up_there), told);
    EXPECT_EQ(read_file(tmp_candidate + "/probe.cfg"), "probe");
    EXPECT_NE(faccessat(deep.fd, ("." + base).c_str(), F_OK, 0), 0);
    EXPECT_EQ(log.count("Refusing config directory '." + base +
                        "': the path of the folder the client was started from cannot be read.\n"),
              1);
}

// A folder is used only when every path the client builds in it fits the
// system's limit; the longest is a file in char_configs whose name is as
// long as a file name may be (a character's file). Around that edge and the
// limit itself, as ~/.<base> and as ./.<base> of the start folder: a folder
// used holds that file, one refused could not, for "its name is too long",
// and is not made.
TEST_F(ConfigDirectory, AFolderIsUsedOnlyWhenTheLongestFileInItFits) {
    const std::string longest_file = "/char_configs/" + std::string(NAME_MAX, 'c');
    const size_t last_used = PATH_MAX - 1 - longest_file.size();
    const std::string missing_home = home_dir() + "/file/missing";
    block(home_dir() + "/file");
    struct length_case {
        bool from_home; // else ./.<base> of the start folder, HOME missing
        size_t length;  // of the candidate's absolute path
        bool used;
    };
    const length_case cases[] = {
        {true, last_used, true},       {true, last_used + 1, false}, {true, 4080, false},
        {true, PATH_MAX - 1, false},   {true, PATH_MAX, false},      {false, last_used, true},
        {false, last_used + 1, false}, {false, 4084, false},         {false, PATH_MAX - 1, false},
    };
    const std::string name = "/." + base;
    for (const length_case &c : cases) {
        SCOPED_TRACE((c.from_home ? "~/." : "./.") + base + " of " + std::to_string(c.length) +
                     " bytes");
        remove_tree(work + name);
        remove_tree(tmp_candidate);
        deep_folder deep(make_temp_folder("qm_long"), c.length - name.size());
        ASSERT_GE(deep.fd, 0);
        const std::string candidate = deep.path + name;
        ASSERT_EQ(candidate.size(), c.length);
        setenv("HOME", (c.from_home ? deep.path : missing_home).c_str(), 1);
        if (!c.from_home) {
            ASSERT_EQ(fchdir(deep.fd), 0);
        }
        const std::string refused = "Refusing config directory '" +
                                    (c.from_home ? candidate : name.substr(1)) +
                                    "': its name is too long.\n";
        const int refusals_before = log.count(refused);
        const int set_up = vond_client_set_up_config_directory(base.c_str());
        ASSERT_EQ(chdir(work.c_str()), 0);
        ASSERT_EQ(set_up, 1);
        // Long names are compared by their ends.
        const std::string chosen = shortened(vond_client_get_config_directory());
        const char *notice = vond_client_config_directory_notice();
        if (c.used) {
            EXPECT_EQ(chosen, shortened(c.from_home ? candidate : name.substr(1)));
            const std::string file = candidate + longest_file;
            ASSERT_EQ(file.size(), size_t(PATH_MAX - 1));
            ASSERT_EQ(mkdir((candidate + "/char_configs").c_str(), 0700), 0);
            write_test_file(file, "fits");
            EXPECT_EQ(read_file(file), "fits");
            continue;
        }
        EXPECT_EQ(log.count(refused), refusals_before + 1);
        if (c.from_home) {
            EXPECT_EQ(chosen, name.substr(1));
            EXPECT_EQ(notice ? std::string(notice) : "(no notice)",
                      "Your settings are kept in '" + work + name + "', not in '" +
                          shortened(candidate) +
                          "': its name is too long. A restart of the machine may clear '/tmp'.");
        } else {
            EXPECT_EQ(chosen, tmp_candidate);
        }
        // Not made; and made by hand, it could not hold the longest file.
        if (faccessat(deep.fd, name.c_str() + 1, F_OK, 0) == 0) {
            ADD_FAILURE() << "the refused folder was made";
            continue;
        }
        ASSERT_EQ(mkdirat(deep.fd, name.c_str() + 1, 0700), 0);
        ASSERT_EQ(mkdirat(deep.fd, (name.substr(1) + "/char_configs").c_str(), 0700), 0);
        const int fd = open((candidate + longest_file).c_str(), O_WRONLY | O_CREAT, 0600);
        const int error = errno;
        EXPECT_LT(fd, 0);
        EXPECT_EQ(error, ENAMETOOLONG);
    }
    remove_tree(work + name);
}

// The room is counted on the name the client builds paths from: a short
// link to a folder whose real path is long leaves every settings path
// short. Such a folder is used, and so is char_configs in it: it holds a
// character's file of the longest name, up to the longest real path a link
// can name.
TEST_F(ConfigDirectory, AShortLinkToAFolderWithALongRealPathKeepsEverything) {
    const std::string home = home_dir(), candidate = home + "/." + base;
    const std::string longest_file = "/char_configs/" + std::string(NAME_MAX - 4, 'c') + ".cfg";
    for (size_t length : {size_t(3900), size_t(4085), size_t(PATH_MAX - 1)}) {
        SCOPED_TRACE("a real path of " + std::to_string(length) + " bytes");
        unlink(candidate.c_str());
        deep_folder deep(make_temp_folder("qm_real"), length);
        ASSERT_GE(deep.fd, 0);
        ASSERT_EQ(deep.path.size(), length);
        ASSERT_EQ(symlink(deep.path.c_str(), candidate.c_str()), 0);
        setenv("HOME", home.c_str(), 1);
        const int refusals = log.count("Refusing config directory '");
        ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
        EXPECT_EQ(vond_client_get_config_directory(), candidate);
        vond_fixed_string folder, file;
        ASSERT_TRUE(vond_client_config_file_path("char_configs", &folder));
        const char *why = "(none)";
        EXPECT_EQ(vond_client_check_config_subdirectory(folder.text(), &why), 1) << why;
        EXPECT_EQ(log.count("Refusing config directory '"), refusals);
        ASSERT_TRUE(vond_client_config_file_path(longest_file.c_str() + 1, &file));
        write_test_file(file.text(), "kept");
        EXPECT_EQ(read_file(file.text()), "kept");
        // Where the link leads, by names relative to the folder.
        const int kept = openat(deep.fd, longest_file.c_str() + 1, O_RDONLY);
        EXPECT_GE(kept, 0);
        if (kept >= 0) close(kept);
    }
    unlink(candidate.c_str());
}

// The start folder is recorded however long its path: a program that moved
// that deep before its first asking records it whole. (The program run
// below moves there only then: the test framework needs a working folder
// of an ordinary length to start.)
TEST(ConfigDirectoryStartup, AFolderPastThePathLimitIsRecordedWhole) {
    const char *const report_variable = "QM_STARTUP_FOLDER_REPORT";
    const char *const folder_variable = "QM_STARTUP_FOLDER_FD";
    const char *const report = getenv(report_variable);
    const char *const folder = getenv(folder_variable);
    if (report && folder) {
        ASSERT_EQ(fchdir(atoi(folder)), 0);
        write_test_file(report, vond_client_get_startup_directory());
        return;
    }
    deep_folder deep(make_temp_folder("qm_startup"), 5000);
    ASSERT_GE(deep.fd, 0);
    ASSERT_GT(deep.path.size(), 4096u);
    const std::string report_path = deep.top + "/report";
    const int status = run_guarded([&] {
        if (setenv(report_variable, report_path.c_str(), 1) != 0 ||
            setenv(folder_variable, std::to_string(deep.fd).c_str(), 1) != 0)
            return 97;
        execl("/proc/self/exe", "/proc/self/exe",
              "--gtest_filter=ConfigDirectoryStartup.AFolderPastThePathLimitIsRecordedWhole",
              nullptr);
        return 98;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(report_path), deep.path);
}

TEST_F(ConfigDirectory, CdReportsAMissingDirectory) {
    std::string home = home_dir();
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory(base.c_str()), 1);
    ASSERT_EQ(rmdir((home + "/." + base).c_str()), 0);
    EXPECT_EQ(vond_client_cd_to_config_directory(), 0);
    EXPECT_EQ(log.count("Error in vond_client_cd_to_config_directory(), target path does not "
                        "exist."),
              1);
}

} // namespace
