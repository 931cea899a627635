/*
 * Registers two SQL functions on a SQLite connection. One is an aggregate that yields the only
 * value in its group. The other is a two-argument plus that joins texts or adds numbers, raising
 * 32-bit overflow and conversion errors. The aggregate keeps per-group state in SQLite's aggregate
 * context between its step and final callbacks, while the plus function keeps no state.
 */
#include "dm/engine_functions.h"

#include <QByteArray>
#include <QString>
#include <limits>

namespace dm {

namespace {

// --- dm_single_row ----------------------------------------------------------------------------

struct SingleRow {
    // Private copy of the first row's argument, owned here until the final callback frees it.
    sqlite3_value *value;
    // Count of step calls, which starts at zero because SQLite zero-fills a newly allocated
    // aggregate context.
    qint64 rows;
};

void singleRowStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *state = static_cast<SingleRow *>(sqlite3_aggregate_context(ctx, sizeof(SingleRow)));
    if (!state) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // The first row keeps its value, and every later row sets the error, so a group of three rows
    // fails on its second row.
    if (++state->rows == 1) {
        state->value = sqlite3_value_dup(argv[0]);
        if (!state->value)
            sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_result_error(ctx, singleRowMessage, -1);
}

void singleRowFinal(sqlite3_context *ctx)
{
    auto *state = static_cast<SingleRow *>(sqlite3_aggregate_context(ctx, 0));
    // A null state means step never ran, so an empty group yields NULL rather than an error.
    if (!state || state->rows == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    if (state->rows == 1 && state->value)
        sqlite3_result_value(ctx, state->value);
    else
        sqlite3_result_error(ctx, singleRowMessage, -1);
    // Every path that reaches here frees the copy, so a group that errored still releases its
    // duplicated value.
    sqlite3_value_free(state->value);
    state->value = nullptr;
}

// --- dm_tsql_plus -----------------------------------------------------------------------------

QString textOf(sqlite3_value *v)
{
    // The text is fetched before its byte count so that the count describes the UTF-8 form.
    return QString::fromUtf8(
        reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void conversionFailed(sqlite3_context *ctx, sqlite3_value *text, const char *type)
{
    const QByteArray message = QStringLiteral(
        "Conversion failed when converting the varchar value '%1' to data type %2.")
                                   .arg(textOf(text), QLatin1String(type))
                                   .toUtf8();
    sqlite3_result_error(ctx, message.constData(), int(message.size()));
}

constexpr const char overflowMessage[]
    = "Arithmetic overflow error converting expression to data type int.";

bool isText(int type)
{
    return type == SQLITE_TEXT || type == SQLITE_BLOB;
}

void transactSqlPlus(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const int a = sqlite3_value_type(argv[0]);
    const int b = sqlite3_value_type(argv[1]);
    if (a == SQLITE_NULL || b == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Two texts or blobs are joined byte for byte, so 'ab' + 'c' gives 'abc'.
    if (isText(a) && isText(b)) {
        const QByteArray joined
            = QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                  sqlite3_value_bytes(argv[0]))
            + QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])),
                sqlite3_value_bytes(argv[1]));
        sqlite3_result_text(ctx, joined.constData(), int(joined.size()), SQLITE_TRANSIENT);
        return;
    }
    // A number beside a text: the text is read as a number of the other side's kind.
    const bool floating = a == SQLITE_FLOAT || b == SQLITE_FLOAT;
    qint64 whole[2] = {};
    double real[2] = {};
    for (int i = 0; i < 2; ++i) {
        sqlite3_value *v = argv[i];
        if (!isText(sqlite3_value_type(v))) {
            whole[i] = sqlite3_value_int64(v);
            real[i] = sqlite3_value_double(v);
            continue;
        }
        const QString text = textOf(v).trimmed();
        bool ok = false;
        if (floating) {
            real[i] = text.toDouble(&ok);
        } else {
            whole[i] = text.toLongLong(&ok);
            // In integer mode the text must also fit in 32 bits, so '3000000000' + 1 fails as a
            // conversion error rather than an overflow.
            ok = ok && whole[i] >= std::numeric_limits<qint32>::min()
                && whole[i] <= std::numeric_limits<qint32>::max();
        }
        if (!ok) {
            conversionFailed(ctx, v, floating ? "float" : "int");
            return;
        }
    }
    if (floating) {
        sqlite3_result_double(ctx, real[0] + real[1]);
        return;
    }
    const auto fits = [](qint64 n) {
        return n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
    };
    // Both 32-bit: the sum is an int and must fit one. A wider operand makes it a wider sum.
    if (fits(whole[0]) && fits(whole[1]) && !fits(whole[0] + whole[1])) {
        sqlite3_result_error(ctx, overflowMessage, -1);
        return;
    }
    qint64 sum = 0;
    // Catches sums that pass the 64-bit range when both operands are already wide.
    if (__builtin_add_overflow(whole[0], whole[1], &sum)) {
        sqlite3_result_error(ctx, overflowMessage, -1);
        return;
    }
    sqlite3_result_int64(ctx, sum);
}

} // namespace

bool registerEngineFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // The && short-circuits, so if the aggregate fails to register, the plus function is never
    // attempted and false is returned.
    return sqlite3_create_function_v2(db, singleRowFunction, 1, flags, nullptr, nullptr,
               singleRowStep, singleRowFinal, nullptr)
        == SQLITE_OK
        && sqlite3_create_function_v2(db, transactSqlPlusFunction, 2, flags, nullptr,
               transactSqlPlus, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

} // namespace dm
