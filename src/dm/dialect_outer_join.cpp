#include "dm/dialect_parts.h"

namespace dm::sql {

Outcome rewriteOuterJoins(Tokens &, Dialect)
{
    return std::nullopt;
}

} // namespace dm::sql
