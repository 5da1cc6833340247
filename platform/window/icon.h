// Icons of the program's resources.
#pragma once

#include <QIcon>

#include "platform/system/types.h"

// Both images of the icon resource; an empty icon when there is none.
QIcon LoadIconA(WORD id);

// Where an icon of the given size sits centred in a client area of the given size: the
// offset is (client - icon + 1) / 2, truncating toward zero, as the window system draws
// the icon of a minimised window.
int CentredIconOffset(int clientExtent, int iconExtent);
