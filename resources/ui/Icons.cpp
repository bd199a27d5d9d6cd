/*
 * Builds icons from embedded SVG files named by id, so id 143 is read from ":/icons/143.svg".
 */
#include "resources/ui/Icons.h"

#include <QFile>
#include <QIcon>
#include <QPixmap>

namespace res {

QIcon LoadIcon(int id)
{
    const QString path = QStringLiteral(":/icons/%1.svg").arg(id);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QPixmap LoadIconPixmap(int id, int size)
{
    return LoadIcon(id).pixmap(size, size);
}

} // namespace res
