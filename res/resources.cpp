#include "res/resource_tables.h"

const ProgramResources& BuiltInResources() {
    static const ProgramResources resources{EmbeddedBinaries(), CatalogueTexts(), EmbeddedIcons(),
                                            DialogTemplates()};
    return resources;
}
