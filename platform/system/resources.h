// The program's embedded resources: binary data by type and identifier, the message
// catalogue, icons and dialog templates. The data itself lives above this layer (res/): the
// program hands its table over at start-up, and tests can put a table of their own in its
// place.
#pragma once

#include <string>

#include "platform/system/library.h"
#include "platform/system/resource_types.h"
#include "platform/system/types.h"

// Hands the program's own table over, before anything is looked up; it must live as long as
// the process. Until then every lookup finds nothing.
void UseProgramResources(const ProgramResources& resources);

// The resources in use: the program's own unless a ScopedResources replaced them.
const ProgramResources& CurrentResources();

class ScopedResources {
  public:
    explicit ScopedResources(const ProgramResources& resources);
    ~ScopedResources();
    ScopedResources(const ScopedResources&) = delete;
    ScopedResources& operator=(const ScopedResources&) = delete;

  private:
    const ProgramResources* previous;
};

using HRSRC = const BinaryResource*;
using HGLOBAL = const BinaryResource*;

// The module argument names the program's own module when null, the only one with
// resources here.
HRSRC FindResourceA(HMODULE module, WORD id, const char* type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL loaded);

// The catalogue text with that identifier, loaded now; empty when there is none.
std::string LoadCatalogueText(UINT id);

const IconResource* FindIconResource(WORD id);
const DialogTemplate* FindDialogTemplate(int id);
