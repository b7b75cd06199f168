// The quellmoor program: the toolkit's entry runs client_app.
#include <wx/app.h>

#include "client/client_app.h"
#include "client/main_window.h"

wxIMPLEMENT_APP_NO_MAIN(client_app);

int main(int argc, char **argv) {
    int status = wxEntry(argc, argv);
    return status ? status : client_exit_status;
}
