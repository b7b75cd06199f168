// The quellmoor program: the toolkit's entry runs client_app.
#include <wx/app.h>
#include <wx/module.h>

#include "client/client_app.h"
#include "client/main_window.h"

#include <cstdlib>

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

} // namespace

int main(int argc, char **argv) {
    if (!getenv("GDK_GL")) gl_probe_turned_off = setenv("GDK_GL", "disable", 0) == 0;
    int status = wxEntry(argc, argv);
    return status ? status : client_exit_status;
}
