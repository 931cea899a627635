#include "dm/dialect_parts.h"

namespace dm::sql {

Outcome translateDates(Tokens &, const TranslationContext &)
{
    return std::nullopt;
}

} // namespace dm::sql
