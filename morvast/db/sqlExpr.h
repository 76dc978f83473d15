#pragma once
// Typed filter expressions for the data layer's queries.
//
// Column names come only from string literals in the program's own code (the constructor
// is consteval), and every value a caller supplies is bound as a parameter, so no caller
// text can ever change the SQL a query runs.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace SQLite { class Statement; }

namespace morvast::db {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Column {
public:
    template <std::size_t N>
    consteval Column(const char (&name)[N]) : name_(name, N - 1) {}  // NOLINT: literals only
    std::string_view name() const { return name_; }

private:
    std::string_view name_;
};

class Expr {
public:
    Expr() = default;  // the empty filter, which matches everything
    bool empty() const { return sql_.empty(); }
    const std::string& sql() const { return sql_; }
    // The expression as a WHERE condition: "1" (true) for the empty filter.
    std::string condition() const { return empty() ? "1" : sql_; }
    const std::vector<SqlValue>& params() const { return params_; }

    friend Expr operator&&(const Expr& a, const Expr& b) { return join(a, b, " AND "); }
    friend Expr operator||(const Expr& a, const Expr& b) { return join(a, b, " OR "); }
    friend Expr operator!(const Expr& a) { return a.empty() ? a : Expr("NOT (" + a.sql_ + ")", a.params_); }

    friend Expr compare(Column c, std::string_view op, SqlValue v);
    friend Expr like(Column c, std::string pattern, char escape);
    friend Expr in(Column c, const std::vector<SqlValue>& values);
    friend Expr regexp(Column c, std::string pattern);
    friend Expr isNull(Column c);

private:
    Expr(std::string sql, std::vector<SqlValue> params) : sql_(std::move(sql)), params_(std::move(params)) {}
    static Expr join(const Expr& a, const Expr& b, const char* op);

    std::string sql_;
    std::vector<SqlValue> params_;
};

Expr compare(Column c, std::string_view op, SqlValue v);
inline Expr operator==(Column c, SqlValue v) { return compare(c, "=", std::move(v)); }
inline Expr operator!=(Column c, SqlValue v) { return compare(c, "<>", std::move(v)); }
inline Expr operator<(Column c, SqlValue v) { return compare(c, "<", std::move(v)); }
inline Expr operator>(Column c, SqlValue v) { return compare(c, ">", std::move(v)); }
// `pattern` is a LIKE pattern; characters meant literally are escaped with escapeLike.
Expr like(Column c, std::string pattern, char escape = '\\');
// Membership; an empty list matches nothing.
Expr in(Column c, const std::vector<SqlValue>& values);
// Case-insensitive regular-expression search (the database's `regexp` function).
Expr regexp(Column c, std::string pattern);
Expr isNull(Column c);

// `text` with LIKE's wildcards and the escape character escaped.
std::string escapeLike(std::string_view text, char escape = '\\');

// Binds an expression's parameters to a statement, starting at parameter `first` (1-based).
// Returns the index after the last one bound.
int bind(SQLite::Statement& statement, const Expr& expr, int first = 1);
void bindValue(SQLite::Statement& statement, int index, const SqlValue& value);

}  // namespace morvast::db
