#include "platform/window/icon.h"

#include <QPixmap>

#include "platform/system/resources.h"

QIcon LoadIconA(WORD id) {
    const IconResource* resource = FindIconResource(id);
    if (resource == nullptr) {
        return {};
    }
    QIcon icon;
    icon.addPixmap(QPixmap(resource->large));
    icon.addPixmap(QPixmap(resource->small));
    return icon;
}

int CentredIconOffset(int clientExtent, int iconExtent) {
    return (clientExtent - iconExtent + 1) / 2;
}
