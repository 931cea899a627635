#include "dm/dialect_parts.h"

namespace dm::sql {

bool isTriggerStatement(const Tokens &)
{
    return false;
}

Translation translateTrigger(const Tokens &, const TranslationContext &)
{
    return failed(SqlErrorKind::Syntax, QString());
}

} // namespace dm::sql
