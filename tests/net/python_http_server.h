// Python's http.server serving a folder on 127.0.0.1 with an ephemeral port,
// started for one test and stopped (by its own process id) at the end. The
// constructor waits until the server announces its port (or ends). With a
// request log path, the server's log lines (one per request, with the
// request line as the client sent it) go to that file. The server writes a
// request's line before it sends the reply, so once a client has all its
// replies the log holds all their lines.
#pragma once

#include <sys/types.h>

#include <string>

class python_http_server {
  public:
    explicit python_http_server(const std::string &folder, const std::string &request_log = "");
    ~python_http_server();
    python_http_server(const python_http_server &) = delete;
    python_http_server &operator=(const python_http_server &) = delete;

    // 0 when the server did not come up.
    int port = 0;

  private:
    pid_t pid = -1;
    int output = -1;
};
