// The real quellmoor program read as a screen reader reads it: a D-Bus
// session and an accessibility bus of the test's own, and the client's tree
// walked with pyatspi (tools/accessible_tree.py).
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/client/program_under_window_manager.h"
#include "tests/support/child_report.h"

// One object of the walk: its role, whether it takes the focus, its name,
// description and text.
struct accessible_object {
    std::string role;
    bool focusable = false;
    std::string name, description, text;
};

struct accessible_tree {
    std::vector<accessible_object> objects;
    int named = 0;
    // Focusable objects with neither a name nor any text.
    int silent = 0;
    std::string listing;
    // The object with the keyboard focus, and its whole text.
    std::string focused_role, focused_name, focused_text;
    // Where the focused object sits in the tree (two of one name differ),
    // and on its window: x, y, width and height.
    std::string focused_path;
    int focused_box[4] = {0, 0, 0, 0};

    // An object with this role whose name holds name and whose name,
    // description or text holds value.
    bool has(const std::string &role, const std::string &name,
             const std::string &value = "") const {
        for (const accessible_object &o : objects)
            if ((role.empty() || o.role == role) && o.name.find(name) != std::string::npos &&
                (o.name + "\n" + o.description + "\n" + o.text).find(value) != std::string::npos)
                return true;
        return false;
    }
};

inline accessible_tree parse_tree(const std::string &listing) {
    accessible_tree tree;
    tree.listing = listing;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 8, "focused\t") == 0) {
            const size_t tab = line.find('\t', 8);
            tree.focused_role = line.substr(8, tab - 8);
            const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
            tree.focused_name = rest.substr(0, rest.find('\t'));
            if (rest.find('\t') != std::string::npos) {
                std::istringstream where(rest.substr(rest.find('\t') + 1));
                where >> tree.focused_path;
                for (int &n : tree.focused_box)
                    where >> n;
            }
            while (std::getline(in, line) && line != "end of focused text")
                tree.focused_text += line + "\n";
            break;
        }
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        if (fields[0] == "object" && fields.size() == 7) {
            tree.objects.push_back({fields[2], fields[3] == "1", fields[4], fields[5], fields[6]});
            tree.named += !fields[4].empty();
        } else if (fields[0] == "silent") {
            tree.silent++;
        }
    }
    return tree;
}

class program_on_accessibility_bus : public program_under_window_manager {
  protected:
    void TearDown() override {
        stop_process(launcher);
        stop_process(session_bus);
        program_under_window_manager::TearDown();
    }

    // A D-Bus session of the test's own with the accessibility bus on it,
    // which the client (given bus_env) and the walker use.
    testing::AssertionResult start_buses() {
        const std::string socket = folder + "/session_bus";
        session_bus = spawn_with_env({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                      "--address=unix:path=" + socket},
                                     {}, folder + "/dbus.out");
        if (session_bus <= 0) return testing::AssertionFailure() << "dbus-daemon did not start";
        struct stat st;
        if (!wait_for([&] { return stat(socket.c_str(), &st) == 0; }))
            return testing::AssertionFailure() << read_file(folder + "/dbus.out");
        bus_env = {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket, "DISPLAY=" + display,
                   "NO_AT_BRIDGE=0"};
        // The accessibility bus's socket goes in the runtime folder: the
        // test's own, not one every test of the user shares.
        const std::string runtime = folder + "/runtime";
        if (mkdir(runtime.c_str(), 0700) != 0 && errno != EEXIST)
            return testing::AssertionFailure() << runtime << ": " << strerror(errno);
        std::vector<std::string> launcher_env = bus_env;
        launcher_env.push_back("XDG_RUNTIME_DIR=" + runtime);
        launcher = spawn_with_env({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
                                  launcher_env, folder + "/launcher.out");
        if (launcher <= 0)
            return testing::AssertionFailure() << "at-spi-bus-launcher did not start";
        return testing::AssertionSuccess();
    }

    // One walk of the client's tree; exit status 2 while the client is not
    // on the bus yet. focused_only: only what is on screen, for the focused
    // object alone (the quick walk).
    int walk(accessible_tree *tree, bool focused_only = false) {
        const std::string out = folder + "/walk.out";
        std::vector<std::string> args = {"/usr/bin/python3",
                                         QM_SOURCE_DIR "/tools/accessible_tree.py"};
        if (focused_only) args.push_back("--focused");
        args.push_back(std::to_string(client));
        pid_t walker = spawn_with_env(args, bus_env, out);
        if (walker <= 0) return -1;
        int status = 0;
        if (!wait_for([&] { return child_has_ended(walker, &status); })) {
            stop_process(walker);
            return -1;
        }
        *tree = parse_tree(read_file(out));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Walks what is on screen until the focus is on an object named name,
    // of role when one is given; false only after a hang or once the client
    // has ended. tree holds the last walk.
    bool focus_reaches(accessible_tree *tree, const std::string &name,
                       const std::string &role = "") {
        return wait_for([&] {
            return walk(tree, true) == 0 && tree->focused_name == name &&
                   (role.empty() || tree->focused_role == role);
        });
    }

    pid_t session_bus = -1, launcher = -1;
    std::vector<std::string> bus_env;
};
