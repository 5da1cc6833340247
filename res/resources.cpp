/*
 * Gathers the four resource tables into one object, built on the first call and shared by all
 * later ones.
 */
#include "res/built_in_resources.h"
#include "res/resource_tables.h"

const ProgramResources& BuiltInResources() {
    static const ProgramResources resources{EmbeddedBinaries(), CatalogueTexts(), EmbeddedIcons(),
                                            DialogTemplates()};
    return resources;
}
