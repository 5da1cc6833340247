// hlr7300-lut-update-on-plug: the switch of the update on plug and the try its service runs.
#pragma once

int RunOnPlugProgram(int argc, char** argv);
