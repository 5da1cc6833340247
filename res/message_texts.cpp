// The message catalogue: every fixed text that the tool shows, by identifier.
#include "res/resource_tables.h"

namespace {

// Identifiers are unique and ascend with gaps (2005 is followed by 2007), so an identifier is not
// an index into the table. A new text needs a number not yet taken. Each \n is a line break within
// the text, and the & in "&About..." marks the letter after it as the menu mnemonic.
constexpr CatalogueText kTexts[] = {
    {101, "&About..."},
    {1000, "Upgrade"},
    {2000,
     "Printer is not connected.\nPlease check a cable connection, and turn the printer OFF "
     "and then ON.\nAnd please download again."},
    {2001,
     "Two or more printers are connected.\nPlease connect only one printer.\nAnd please "
     "download again."},
    {2002, "It is under printing.\nPlease end printing.\nAnd please download again."},
    {2003, "Printer Error.\nPlease remove an error.\nAnd please download again."},
    {2004,
     "Failed Version Information!\nPlease turn the printer OFF and then ON.\nAnd please "
     "download again."},
    {2005, "DATA in the printer is the newest version."},
    {2007, "Failed! Time out Error!\nPlease turn the printer OFF and then ON, and download again."},
    {2008, "Failed!\nPlease turn the printer OFF and then ON, and download again."},
    {2011, "Menu is displayed.\nPlease release the menu mode, and download again."},
    {2024, "Success!\nThis DATA was downloaded properly on printer."},
    {2025, "Updating...\nDo not power off the printer."},
    {2026,
     "The printer is being updated by another program.\nDo not power off the printer.\nPlease "
     "wait, and download again."},
};

}  // namespace

// The table is built at compile time, so the span is usable even while other static objects are
// being initialised.
std::span<const CatalogueText> CatalogueTexts() {
    return kTexts;
}
