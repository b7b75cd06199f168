// The quellmoor program: the toolkit's entry runs client_app.
#include <wx/app.h>
#include <wx/module.h>

#include "client/client_app.h"
#include "client/main_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

wxIMPLEMENT_APP_NO_MAIN(client_app);

namespace {

// The toolkit opens the display with OpenGL probing off: the windows are drawn
// without it, and loading the GL driver (a software rasteriser on many
// machines) was the larger part of the time before the first window showed.
// A setting of the player's own is left alone.
bool gl_probe_turned_off = false;

// Takes the setting back once the toolkit has opened the display, so that
// programs the client starts (a browser) do not inherit it.
class toolkit_environment_module : public wxModule {
  public:
    bool OnInit() override {
        if (gl_probe_turned_off) unsetenv("GDK_GL");
        return true;
    }
    void OnExit() override {}

  private:
    wxDECLARE_DYNAMIC_CLASS(toolkit_environment_module);
};

wxIMPLEMENT_DYNAMIC_CLASS(toolkit_environment_module, wxModule);

// A launcher may start the program with standard input, output or error
// closed. The next descriptor opened (the X connection, the debug log) would
// take that number, and every line written to standard output would go into
// it: each closed one is put on /dev/null before anything else is opened.
// 0 when that cannot be done.
int standard_descriptors_opened() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = open("/dev/null", O_RDWR);
        if (null < 0) return 0;
        if (null == fd) continue;
        const int placed = dup2(null, fd);
        const int error = errno;
        close(null);
        errno = error;
        if (placed != fd) return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (!standard_descriptors_opened()) {
        fprintf(stderr,
                "Quellmoor: a closed standard input, output or error cannot be opened on "
                "/dev/null (%s).\n",
                strerror(errno));
        return 1;
    }
    if (!getenv("GDK_GL")) gl_probe_turned_off = setenv("GDK_GL", "disable", 0) == 0;
    int status = wxEntry(argc, argv);
    return status ? status : client_exit_status;
}
