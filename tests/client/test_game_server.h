// Runs the real quellmoor-test-server program on 127.0.0.1 for one test, with
// certificates from the test PKI, and reads back what it recorded. Also a
// pump that runs the client's main-loop passes until a condition holds.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/net/test_pki.h"
#include "tests/support/failure_report.h"
#include "tests/support/poll_until.h"

class test_game_server {
  public:
    struct settings {
        std::string mode = "packet";
        std::string script;                         // the script text (written to a file)
        std::string close_at;                       // handshake step at which to drop clients
        std::string silent_at;                      // handshake step after which it never answers
        const test_pem_pair *certificate = nullptr; // the "localhost" leaf by default
        std::string password = "sesame7";
    };

    explicit test_game_server(const settings &s);
    ~test_game_server();
    test_game_server(const test_game_server &) = delete;
    test_game_server &operator=(const test_game_server &) = delete;

    // True once the server listens (port is then set).
    bool started() const { return port > 0; }
    // The lines it recorded so far, whole ones only.
    std::string record() const;
    bool record_has(const std::string &line) const;
    // Points the client's settings (environment) at this server.
    void configure_client() const;

    // Whether it runs or how it ended, its record and its output: what a
    // failed test shows of it.
    std::string report() const;

    int port = 0;
    std::string folder;

  private:
    pid_t pid = -1;
    failure_report told{[this] { return report(); }};
};

// A server started with s (a failed start fails the test) and the client's
// settings pointed at it.
std::unique_ptr<test_game_server> serve_configured(const test_game_server::settings &s);

// The client lines of a record, one a line without "C:", leaving out what
// the client sends by itself: identification, settings report, keep-alive.
std::string typed_lines(const std::string &record);

// The test CA trusted through the environment and the TLS context made.
void trust_test_ca();
// Runs main-loop passes (and the toolkit's pending events, when asked) until
// done() holds or ms milliseconds passed.
bool pump_until(const std::function<bool()> &done, int ms = hang_limit_ms);
void pump_for(int ms);
