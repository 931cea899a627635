#include "dm/dialect.h"

namespace dm {

Translation translate(const QString &sql, const TranslationContext &)
{
    Translation t;
    t.statements << sql;
    return t;
}

bool installCatalogue(sqlite3 *, Dialect, const QString &, QString *)
{
    return true;
}

} // namespace dm
