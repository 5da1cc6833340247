/*
 * Looks entries up in the table that CurrentResources picks: a replacement while a ScopedResources
 * is in force, otherwise the program's own. Searches are linear and the first match wins. A found
 * entry's address serves as the handle itself, so finding, loading and locking a binary copies
 * nothing, and pointers handed out stay good only as long as the table behind them.
 */
#include "platform/system/resources.h"

#include <cstring>

namespace {

const ProgramResources kNoResources{};
const ProgramResources* programResources = &kNoResources;
const ProgramResources* replacement = nullptr;

}  // namespace

void UseProgramResources(const ProgramResources& resources) {
    programResources = &resources;
}

const ProgramResources& CurrentResources() {
    return replacement != nullptr ? *replacement : *programResources;
}

// Remembers the replacement in force before, so scopes nest; they must end in reverse order for
// each to restore the right table.
ScopedResources::ScopedResources(const ProgramResources& resources) : previous(replacement) {
    replacement = &resources;
}

ScopedResources::~ScopedResources() {
    replacement = previous;
}

HRSRC FindResourceA(HMODULE module, WORD id, const char* type) {
    if (module != nullptr || type == nullptr) {
        return nullptr;
    }
    for (const BinaryResource& entry : CurrentResources().binaries) {
        if (entry.id == id && std::strcmp(entry.type, type) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource != nullptr ? static_cast<DWORD>(resource->size) : 0;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    return resource;
}

const void* LockResource(HGLOBAL loaded) {
    return loaded != nullptr ? loaded->bytes : nullptr;
}

// An identifier with an empty text gives the same result as an unknown one.
std::string LoadCatalogueText(UINT id) {
    for (const CatalogueText& entry : CurrentResources().texts) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return {};
}

const IconResource* FindIconResource(WORD id) {
    for (const IconResource& entry : CurrentResources().icons) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& entry : CurrentResources().dialogs) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}
