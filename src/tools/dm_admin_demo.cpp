#include "tools/dm_admin.h"

int runDemo(const QStringList &)
{
    return failure(QStringLiteral("demo: not yet available"));
}
