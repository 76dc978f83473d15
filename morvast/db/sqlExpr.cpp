/*
 * Builds filter text and its parameter list side by side, so that the nth "?" in the SQL belongs
 * to the nth entry in params. Factories such as compare and in make single conditions, join
 * combines them, and bind later walks the list to fill a prepared statement.
 */
#include "morvast/db/sqlExpr.h"

#include <SQLiteCpp/Statement.h>

namespace morvast::db {

Expr Expr::join(const Expr& a, const Expr& b, const char* op) {
    // An empty side is dropped, for OR as well as AND, so a filter can grow from a default Expr.
    if (a.empty()) return b;
    if (b.empty()) return a;
    std::vector<SqlValue> params = a.params_;
    // Parameters of a come first because its placeholders do.
    params.insert(params.end(), b.params_.begin(), b.params_.end());
    return Expr("(" + a.sql_ + ")" + op + "(" + b.sql_ + ")", std::move(params));
}

Expr compare(Column c, std::string_view op, SqlValue v) {
    return Expr(std::string(c.name()) + " " + std::string(op) + " ?", {std::move(v)});
}

Expr like(Column c, std::string pattern, char escape) {
    std::string sql = std::string(c.name()) + " LIKE ? ESCAPE ?";
    return Expr(std::move(sql), {std::move(pattern), std::string(1, escape)});
}

Expr in(Column c, const std::vector<SqlValue>& values) {
    // The constant 0 is false for every row.
    if (values.empty()) return Expr("0", {});
    std::string sql = std::string(c.name()) + " IN (";
    for (std::size_t i = 0; i < values.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    return Expr(std::move(sql), values);
}

Expr regexp(Column c, std::string pattern) {
    return Expr(std::string(c.name()) + " REGEXP ?", {std::move(pattern)});
}

Expr isNull(Column c) { return Expr(std::string(c.name()) + " IS NULL", {}); }

std::string escapeLike(std::string_view text, char escape) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // With a backslash as escape, 50%_a becomes 50\%\_a.
        if (ch == '%' || ch == '_' || ch == escape) out.push_back(escape);
        out.push_back(ch);
    }
    return out;
}

void bindValue(SQLite::Statement& statement, int index, const SqlValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The overload without a value binds NULL.
            if constexpr (std::is_same_v<T, std::nullptr_t>) statement.bind(index);
            else if constexpr (std::is_same_v<T, std::int64_t>) statement.bind(index, static_cast<int64_t>(v));
            else statement.bind(index, v);
        },
        value);
}

int bind(SQLite::Statement& statement, const Expr& expr, int first) {
    // Three parameters from index 1 return 4, where the next bind can start.
    for (const auto& value : expr.params()) bindValue(statement, first++, value);
    return first;
}

}  // namespace morvast::db
