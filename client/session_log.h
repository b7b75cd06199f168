// The log of every session: the main output's text, as Save Logfile's plain
// text holds it, each line with the time it arrived in front ("[21:04:17] "),
// to "logs/<character>/<YYYY-MM-DD_HHMMSS>.txt" in the configuration
// directory; a new file at each login. Each connection's text before its login
// goes to a new file in "logs/quellmoor/", the client's own name, which no
// character may take.
// A log that cannot be written is told once and stops; play goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class vond_text_line_store;

// Room for the log's bytes that is not zeroed when it is opened: a flood's
// buffers grow by megabytes, and only what is written should be touched.
template <class T> struct session_log_allocator : std::allocator<T> {
    template <class U> struct rebind { using other = session_log_allocator<U>; };
    session_log_allocator() = default;
    template <class U> session_log_allocator(const session_log_allocator<U> &) {}
    template <class U> void construct(U *at) { ::new (static_cast<void *>(at)) U; }
    template <class U, class... A> void construct(U *at, A &&...from) {
        ::new (static_cast<void *>(at)) U(std::forward<A>(from)...);
    }
};
using session_log_bytes = std::vector<char, session_log_allocator<char>>;

// Writes bytes handed to it to one file on a thread of its own, so that the
// window never waits on the disk. What was handed is written and synced once
// a second of the program's clock (runtime/clock.h; sooner only when much
// waits), one write for all of it. The first
// failed write (full disk, a file-size limit, the file or its folder gone or
// refused) stops it for good; the failure is kept to be told once.
class session_log_writer {
  public:
    // The writer owns fd; room, when given, is the first buffer the window
    // fills after it hands its own (the writer opens the room of its others
    // on its own thread). When path is not empty, once a second it checks
    // that path still names the file (a file whose folder was removed takes
    // writes that nobody will ever read) and that its folder and the one
    // above it still pass as settings folders.
    session_log_writer(int fd, const std::string &path, session_log_bytes room = {});
    // Writes what was handed and closes the file.
    ~session_log_writer();
    // The same, then gives its roomiest buffer to the next file.
    session_log_bytes end();
    session_log_writer(const session_log_writer &) = delete;
    session_log_writer &operator=(const session_log_writer &) = delete;

    // GUI thread: hands on bytes' first length bytes, bytes keeping its
    // size (the room its owner fills). length becomes 0 once they are taken:
    // traded for the writer's empty buffer when nothing waits, else copied
    // into the room left after what waits. Unless whole, when there is no
    // room for them they are left in bytes, to be handed with more at the
    // next call. 0 when the writer has stopped or the disk lags too far
    // behind (nothing taken then).
    int hand(session_log_bytes &bytes, size_t &length, bool whole = false);
    // Why it stopped, the first time it is asked after it did; else empty.
    std::string take_failure();

    // The most that may wait for the disk before the log gives up.
    static const size_t waiting_limit = 16u << 20;
    // What waits is written at once from this much on, not at the second.
    static const size_t write_early = 256u << 10;

  private:
    void run();
    // Makes bytes as roomy as room, on the writer's thread, and trades it for
    // the empty buffer the window would get next when that one is smaller.
    void make_room(session_log_bytes &bytes, size_t room);
    static void clock_moved(void *writer);
    void fail(const std::string &why);
    int still_named();
    std::string refused_folder();

    int fd;
    std::string path;
    std::mutex lock;
    std::condition_variable wake;
    // Its first waiting_used bytes wait for the disk.
    session_log_bytes waiting;
    size_t waiting_used = 0;
    // The most room a buffer handed had: the writer's own grow to it.
    size_t largest_handed = 0;
    // The writer thread's own buffer, the one written last.
    session_log_bytes written;
    bool ended = false;
    std::string failure;
    bool stopped = false;
    bool failure_taken = false;
    bool ending = false;
    // Much waits: the writer writes before its second is up.
    bool urged = false;
    int clock_ticket = 0;
    // On the program's clock; the writer thread's alone once it runs.
    int64_t next_sync = 0;
    std::thread thread;
};

// The GUI thread's side: stamps the lines, keeps them until the tick hands
// them to the writer, and opens a file at each login.
class session_log {
  public:
    ~session_log();
    // Off closes the file; on starts one at the next text.
    void set_on(int on);
    int is_on() const { return on; }
    // A piece of the main output's text, as it is stored.
    void text(const char *bytes, size_t length);
    // The main output's store: what it gains from now on is logged, taken in
    // one pass at each tick rather than piece by piece as it is stored (a
    // flood stores millions of colour runs). Taken first from the store
    // followed before; nullptr follows none (a store about to go is
    // unfollowed first).
    void follow(const vond_text_line_store *store);
    // What the followed store gained since the last take.
    void take();
    // The followed store is about to drop its text: what it gained is taken
    // now, and what it gains next starts from its beginning.
    void before_clear();
    // Text that follows belongs to name's file, a new one.
    void login(const char *name);
    // A connection begins: what follows, until a login, goes to a new file
    // named for the session (the text before the first one stays in its file).
    void new_connection();
    // Once a tick: what waits goes to the writer. Returns a sentence for the
    // main output when the log has just stopped, else empty.
    std::string tick();
    // Writes what waits and closes the file (at exit).
    void close();

  private:
    void open_file();
    // In front of a line, in room made for it.
    void put_stamp();
    // bytes with first_room of room, its pages touched.
    static void open_room(session_log_bytes &bytes);
    // Room in pending for length more bytes.
    void make_room(size_t length);
    // The room a log starts with: its two buffers are opened when it is
    // turned on, not when a flood's first lines arrive.
    static constexpr size_t first_room = 1u << 20;
    void stop(const std::string &why);

    int on = 0;
    // Nothing is logged until the next login (a stopped log).
    int stopped = 0;
    int at_line_start = 1;
    // A connection was begun before; the next starts a file of its own.
    int connected_before = 0;
    int64_t stamp_second = -1;
    // The clock was read for a stamp in this tick.
    int stamp_read = 0;
    char stamp[16] = {};
    size_t stamp_length = 0;
    const vond_text_line_store *source = nullptr;
    // The source's bytes before this are logged (or were not to be).
    uint64_t taken = 0;
    std::string who;
    std::string file_path;
    // The text waiting for the tick: its first used bytes (pending's size
    // is the room opened for it).
    session_log_bytes pending;
    // The buffer the next file's writer starts with.
    session_log_bytes spare;
    size_t used = 0;
    std::string notice;
    session_log_writer *writer = nullptr;
};

// The folder for name's logs ("quellmoor" before a login), checked as every
// settings folder is (made when missing, refused and told once otherwise).
// 0 when it may not be used or name is not a plain character name.
int session_log_folder(const char *name, std::string *folder);
// The file's name for the local time t: "YYYY-MM-DD_HHMMSS.txt".
std::string session_log_file_name(int64_t t);
