// The sound-pack updater: loading and pruning a 5 000-entry manifest (goal
// under 50 ms), and a first fill of 1 000 small files from Python's
// http.server on loopback (goal under 5 s).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "net/file_updater.h"

namespace {

// mkdtemp fills in the XXXXXX; if it fails, the folder is /tmp.
std::string make_folder() {
    char pattern[] = "/tmp/qm_updater_bench_XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
}

void write_file(const std::string &path, const std::string &bytes) {
    // Parent folders are made first so nested paths can be written; the unnamed stream closes at
    // the end of the statement.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string record(int i, size_t size) {
    char line[128];
    // A manifest line holds a 20-digit index, the size and the path; i = 7, size 16 gives
    // "00000000000000000007 16 sounds/group07/sound0007.ogg".
    snprintf(line, sizeof line, "%020d %zu sounds/group%02d/sound%04d.ogg\n", i, size, i % 50, i);
    return line;
}

void manifest_load_and_prune(benchmark::State &state) {
    std::string folder = make_folder();
    std::string manifest = folder + "/update_manifest.lst";
    std::string text = "# header\n\n";
    for (int i = 0; i < 5000; i++) {
        text += record(i, 16);
        // to_string(100 + i % 50).substr(1) gives the two-digit group that %02d writes (i = 57
        // gives "07"), and the zero padding makes "0057", so the paths match the manifest for i
        // below 10000.
        write_file(folder + "/soundpack/sounds/group" + std::to_string(100 + i % 50).substr(1) +
                       "/sound" + std::string(4 - std::to_string(i).size(), '0') +
                       std::to_string(i) + ".ogg",
                   std::string(i % 10 ? 16 : 15, 's')); // every tenth file has changed size
    }
    write_file(manifest, text);
    for (auto _ : state) {
        // A fresh updater each iteration, so every load starts empty.
        vond_file_updater updater;
        updater.set_destination_path((folder + "/soundpack").c_str());
        updater.load_current_manifest(manifest.c_str());
        if (updater.entries_kept != 4500) state.SkipWithError("pruning kept the wrong entries");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(manifest_load_and_prune)->Unit(benchmark::kMillisecond);

// Python's http.server on an ephemeral port; 0 when it did not start.
int start_web_server(const std::string &folder, pid_t *pid) {
    // The pipe carries the child's stdout, where the server names its port.
    int fds[2];
    if (pipe(fds) != 0) return 0;
    *pid = fork();
    if (*pid == 0) {
        dup2(fds[1], 1);
        freopen("/dev/null", "w", stderr);
        // Port 0 lets the system choose a free port; -u keeps Python from buffering the line the
        // parent waits for.
        execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
               "--directory", folder.c_str(), (char *)nullptr);
        // Reached only if exec fails; _exit leaves without flushing stdio buffers copied from the
        // parent.
        _exit(127);
    }
    close(fds[1]);
    std::string said;
    char buffer[256];
    ssize_t n;
    // Reads until " port " appears or the pipe closes, then atoi parses the digits six characters
    // on, so "... port 41234 ..." gives 41234.
    while (said.find(" port ") == std::string::npos &&
           (n = read(fds[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, (size_t)n);
    close(fds[0]);
    size_t at = said.find(" port ");
    return at == std::string::npos ? 0 : atoi(said.c_str() + at + 6);
}

void first_fill_of_1000_files(benchmark::State &state) {
    std::string folder = make_folder();
    std::string list;
    for (int i = 0; i < 1000; i++) {
        std::string name = "sounds/group" + std::to_string(100 + i % 50).substr(1) + "/sound" +
                           std::string(4 - std::to_string(i).size(), '0') + std::to_string(i) +
                           ".ogg";
        write_file(folder + "/www/soundpack/" + name, std::string(4096, 'o'));
        list += record(i, 4096);
    }
    // The server offers the 1000-record list gzip-compressed, as list.gz.
    gzFile gz = gzopen((folder + "/www/soundpack/list.gz").c_str(), "wb");
    gzwrite(gz, list.data(), (unsigned)list.size());
    gzclose(gz);
    pid_t pid = -1;
    int port = start_web_server(folder + "/www", &pid);
    if (!port) state.SkipWithError("python3 http.server did not start");
    for (auto _ : state) {
        state.PauseTiming();
        // The destination is emptied outside the timing, so each fill starts with no files.
        std::filesystem::remove_all(folder + "/dest");
        state.ResumeTiming();
        vond_file_updater updater;
        updater.port = port;
        updater.set_destination_path((folder + "/dest").c_str());
        updater.set_temporary_file((folder + "/dest/tmp/update.tmp").c_str());
        // The manifest in the empty destination does not exist yet, so every listed file counts as
        // new.
        updater.load_current_manifest((folder + "/dest/update_manifest.lst").c_str());
        // Success means run_update returns 0 and all 1000 files were fetched.
        if (updater.run_update("127.0.0.1", "/soundpack", "list.gz") != 0 ||
            updater.files_updated != 1000)
            state.SkipWithError("the fill did not complete");
    }
    if (pid > 0) {
        // Stops the server and reaps it so no child outlives the benchmark.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(first_fill_of_1000_files)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
