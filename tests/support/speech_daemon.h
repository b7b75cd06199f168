// A real speech-dispatcher for a test: its own folder, socket, configuration
// and runtime directory, a silent voice (the generic module running "true"
// through ALSA's null device) and its log at the highest level, from which
// spoken() reads each message the daemon queued to speak. kill() ends it at
// once, as a crash would; pause() and resume() stop and continue it.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/spawn_to_file.h"
#include "tests/support/test_files.h"

class speech_daemon {
  public:
    explicit speech_daemon(const std::string &folder) : dir(folder) {
        write_test_file(dir + "/conf/speechd.conf",
                        "LogLevel 5\nDefaultModule silent\n"
                        "AddModule \"silent\" \"sd_generic\" \"silent.conf\"\n"
                        "AudioOutputMethod \"alsa\"\nAudioALSADevice \"null\"\n");
        write_test_file(dir + "/conf/modules/silent.conf",
                        "GenericExecuteSynth \"true\"\nAddVoice \"en\" \"MALE1\" \"silent\"\n");
        mkdir((dir + "/run").c_str(), 0700);
        mkdir((dir + "/log").c_str(), 0700);
    }
    ~speech_daemon() { kill(); }

    static bool installed() { return access("/usr/bin/speech-dispatcher", X_OK) == 0; }
    std::string socket_path() const { return dir + "/ssip"; }
    std::string address() const { return "unix_socket:" + socket_path(); }

    // Started and listening; false when it did not come up.
    bool start() {
        unlink(socket_path().c_str());
        const std::string home = "HOME=" + dir, runtime = "XDG_RUNTIME_DIR=" + dir + "/run";
        const std::string log_dir = dir + "/log", conf = dir + "/conf", sock = socket_path(),
                          pidfile = dir + "/run/pid";
        const char *argv[] = {"speech-dispatcher",
                              "-s",
                              "-t",
                              "0",
                              "-l",
                              "5",
                              "-c",
                              "unix_socket",
                              "-L",
                              log_dir.c_str(),
                              "-C",
                              conf.c_str(),
                              "-S",
                              sock.c_str(),
                              "-P",
                              pidfile.c_str(),
                              nullptr};
        const char *envp[] = {home.c_str(), runtime.c_str(), "PATH=/usr/bin:/bin", nullptr};
        pid = spawn_to_file(const_cast<char *const *>(argv), const_cast<char *const *>(envp),
                            dir + "/stdout");
        if (pid < 0) return false;
        return poll_until([&] { return access(socket_path().c_str(), F_OK) == 0 || exited(); }) &&
               !exited();
    }

    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGCONT);
        ::kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        unlink(socket_path().c_str());
    }
    // The daemon's whole session: its output modules stop with it.
    void pause() { ::kill(-pid, SIGSTOP); }
    void resume() { ::kill(-pid, SIGCONT); }

    // Each message queued to be spoken, in order, from the daemon's log.
    std::vector<std::string> spoken() const {
        std::vector<std::string> out;
        const std::string text = read_file(dir + "/log/speech-dispatcher.log");
        const std::string mark = "Queueing message |";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            at += mark.size();
            const size_t end = text.find("| with priority", at);
            if (end == std::string::npos) break;
            out.push_back(text.substr(at, end - at));
        }
        return out;
    }

  private:
    bool exited() {
        int status;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        pid = -1;
        return true;
    }
    std::string dir;
    pid_t pid = -1;
};
