#include "app/lut_update_app.h"
#include "platform/resources.h"
#include "res/built_in_resources.h"

// The one application object of the process.
CLutUpdateApp theApp;

int main(int argc, char** argv) {
    UseProgramResources(BuiltInResources());
    return RunApplication(argc, argv);
}
