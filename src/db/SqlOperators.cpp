// Operators and comparisons with SQL Server's meaning.
//
// SQLite decides what "+" means by the operator ('a' + 'b' is 0) and
// compares a number with a text as unequal whatever the text holds;
// SQL Server decides both by the operands' types: "+" joins two texts and
// adds numbers, a quoted number beside a number is converted, and text
// compares under the database's collation. The types are known only when
// the statement runs, so each operator becomes a call of a function that
// decides then (TsqlFunctions.h):
//
//   a + b, a - b, a * b, a / b, a % b    tsql_add(a, b) ... tsql_mod(a, b)
//   -a (a no number literal)             tsql_neg(a)
//   a = b (and < > <= >= <> !< !>)       tsql_cmp(a, b) = 0 ...
//   x BETWEEN a AND b, x IN (a, b)       tsql_between(x, a, b), tsql_in(x, a, b)
//
// Precedence is kept (* / % before + -, left to right). A comparison of a
// column with a literal, a parameter or another column stays as written:
// the column's type and collation already give SQL Server's answer, and
// its index stays usable. Except where they do not: a text column against
// a number (SQL Server converts the text, and fails on one that is no
// number), and a number column against a quoted text that is no number.
// ORDER BY and GROUP BY expressions other than a plain column get the
// collation. A DECIMAL column that is an operand of a function, or the
// result of a CASE, carries its type (tsql_dec(col, p, s)).
#include <cctype>
#include <functional>
#include <iterator>
#include <string_view>
#include <set>
#include <utility>

#include "db/SqlTranslate.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlDecimal.h"
#include "db/tsqlite/TsqlText.h"
#include "db/tsqlite/TsqlValues.h"

namespace tobrix::sqlt {

namespace {

// Words that end an operand; every other word is a name (or, before "(",
// a function).
const std::set<std::string, std::less<>> kKeywords = {
    "SELECT", "DISTINCT", "ALL",    "TOP",      "PERCENT", "FROM",     "WHERE",  "GROUP",   "BY",      "HAVING",
    "ORDER",  "ASC",      "DESC",   "AS",       "ON",      "JOIN",     "INNER",  "LEFT",    "RIGHT",   "OUTER",
    "CROSS",  "FULL",     "UNION",  "EXCEPT",   "INTERSECT", "INSERT", "INTO",   "VALUES",  "UPDATE",  "SET",
    "DELETE", "AND",      "OR",     "NOT",      "IS",      "IN",       "LIKE",   "ESCAPE",  "BETWEEN", "EXISTS",
    "WHEN",   "THEN",     "ELSE",   "END",      "LIMIT",   "OFFSET",   "WITH",   "COLLATE", "ANY",     "SOME",
    "OVER",   "PARTITION", "DEFAULT", "CASE",   "USING",   "NATURAL",  "GLOB",   "REGEXP",  "MATCH",   "RETURNING"};

enum class Kind { Operand, Arith, Compare, Keyword, Other };

struct Item {
    Kind kind = Kind::Other;
    Tokens pre;     // blanks before the item
    Tokens tokens;  // the item, rewritten inside
    std::string word;       // keyword or operator, upper case
    bool column = false;    // a plain column reference
    bool simple = false;    // a column, a literal, a parameter or NULL
    bool number = false;    // a number literal
    bool group = false;     // "( ... )"
};

bool isArithText(const std::string& s) { return s == "+" || s == "-" || s == "*" || s == "/" || s == "%" || s == "~"; }
bool isCompareText(const std::string& s) {
    return s == "=" || s == "==" || s == "<>" || s == "!=" || s == "<" || s == ">" || s == "<=" || s == ">=" ||
           s == "!<" || s == "!>";
}

// Upper-cases into a small buffer: no keyword is longer than it, and
// this runs for every word of every statement.
bool isKeyword(const Token& t) {
    if (t.kind != Tok::Word) return false;
    char upper[16];
    if (t.text.size() >= sizeof upper) return false;
    for (size_t i = 0; i < t.text.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(t.text[i])));
    return kKeywords.count(std::string_view(upper, t.text.size())) > 0;
}

Tokens text(const std::string& s) { return tokenize(s); }

// Index of the END that closes the CASE at i; t.size() when none.
size_t matchCase(const Tokens& t, size_t i) {
    int depth = 0;
    for (size_t j = i; j < t.size(); ++j) {
        if (isPunct(t[j], "(")) {
            j = matchParen(t, j);
            if (j >= t.size()) return t.size();
            continue;
        }
        if (isWord(t[j], "CASE")) ++depth;
        else if (isWord(t[j], "END") && --depth == 0) return j;
    }
    return t.size();
}

Tokens rewriteRegion(const Tokens& t, bool isUpdate, const Context& c);

std::vector<Item> itemize(const Tokens& t, const Context& c) {
    std::vector<Item> items;
    items.reserve(t.size() / 2 + 2);
    Tokens pre;
    auto previousIsOperand = [&] { return !items.empty() && items.back().kind == Kind::Operand; };
    for (size_t i = 0; i < t.size();) {
        const Token& tok = t[i];
        if (tok.kind == Tok::Space) {
            pre.push_back(tok);
            ++i;
            continue;
        }
        Item it;
        it.pre = std::move(pre);
        pre.clear();
        if (isPunct(tok, "(")) {
            const size_t close = matchParen(t, i);
            if (close >= t.size()) {  // unbalanced: leave the rest alone
                it.tokens = slice(t, i, t.size());
                items.push_back(std::move(it));
                break;
            }
            it.kind = Kind::Operand;
            it.group = true;
            it.tokens = {tok};
            append(it.tokens, rewriteRegion(slice(t, i + 1, close), false, c));
            it.tokens.push_back(t[close]);
            i = close + 1;
        } else if (isWord(tok, "CASE")) {
            const size_t end = matchCase(t, i);
            if (end >= t.size()) {
                it.tokens = slice(t, i, t.size());
                items.push_back(std::move(it));
                break;
            }
            it.kind = Kind::Operand;
            it.tokens = {tok};
            append(it.tokens, rewriteRegion(slice(t, i + 1, end), false, c));
            it.tokens.push_back(t[end]);
            i = end + 1;
        } else if (tok.kind == Tok::Word && !isKeyword(tok) && sigIsPunct(t, i + 1, "(")) {
            // A function call.
            const size_t open = sig(t, i + 1);
            const size_t close = matchParen(t, open);
            if (close >= t.size()) {
                it.tokens = slice(t, i, t.size());
                items.push_back(std::move(it));
                break;
            }
            it.kind = Kind::Operand;
            it.tokens = slice(t, i, open + 1);
            append(it.tokens, rewriteRegion(slice(t, open + 1, close), false, c));
            it.tokens.push_back(t[close]);
            i = close + 1;
        } else if (isWord(tok, "NULL")) {
            it.kind = Kind::Operand;
            it.simple = true;
            it.tokens = {tok};
            ++i;
        } else if (isIdent(tok) && !isKeyword(tok)) {
            // A name, possibly qualified: a.b.c or a.*
            it.kind = Kind::Operand;
            it.column = it.simple = true;
            size_t j = i;
            it.tokens.push_back(t[j]);
            while (sigIsPunct(t, j + 1, ".")) {
                const size_t dot = sig(t, j + 1);
                const size_t next = sig(t, dot + 1);
                if (next >= t.size() || !(isIdent(t[next]) || isPunct(t[next], "*"))) break;
                it.tokens.push_back(t[dot]);
                it.tokens.push_back(t[next]);
                if (isPunct(t[next], "*")) it.column = it.simple = false;
                j = next;
            }
            i = j + 1;
        } else if (tok.kind == Tok::String || tok.kind == Tok::Number || tok.kind == Tok::Param) {
            it.kind = Kind::Operand;
            it.simple = true;
            it.number = tok.kind == Tok::Number;
            it.tokens = {tok};
            ++i;
        } else if (isPunct(tok, "*") && !previousIsOperand()) {
            it.kind = Kind::Operand;  // SELECT *, COUNT(*)
            it.tokens = {tok};
            ++i;
        } else if (tok.kind == Tok::Punct && isArithText(tok.text)) {
            it.kind = Kind::Arith;
            it.word = tok.text;
            it.tokens = {tok};
            ++i;
        } else if (tok.kind == Tok::Punct && isCompareText(tok.text)) {
            it.kind = Kind::Compare;
            it.word = tok.text;
            it.tokens = {tok};
            ++i;
        } else if (tok.kind == Tok::Word) {
            it.kind = Kind::Keyword;
            it.word = sfg_Upper(tok.text);
            it.tokens = {tok};
            ++i;
        } else {
            it.tokens = {tok};
            ++i;
        }
        items.push_back(std::move(it));
    }
    if (!pre.empty()) {
        Item tail;
        tail.pre = std::move(pre);
        items.push_back(std::move(tail));
    }
    return items;
}

Tokens call(const std::string& fn, const Tokens& a, const Tokens& b) {
    Tokens out = text(fn + "(");
    append(out, a);
    appendText(out, ", ");
    append(out, b);
    appendText(out, ")");
    return out;
}

const char* functionOf(const std::string& op) {
    if (op == "+") return "tsql_add";
    if (op == "-") return "tsql_sub";
    if (op == "*") return "tsql_mul";
    if (op == "/") return "tsql_div";
    return "tsql_mod";
}

struct Term {
    std::vector<std::string> prefix;  // unary operators
    const Item* operand = nullptr;    // into the items being collapsed
};

// An operand's tokens, a column with its type.
Tokens typedTokens(const Item& it, const Context& c) { return it.column ? typedColumn(it.tokens, c) : it.tokens; }

Tokens unaryTokens(const Term& term, const Context& c) {
    Tokens out = typedTokens(*term.operand, c);
    // Innermost first; "- -1" must never become the comment "--1".
    for (auto p = term.prefix.rbegin(); p != term.prefix.rend(); ++p) {
        if (*p == "+") continue;
        if (*p == "-" && term.operand->number && out.size() == 1) {
            out.insert(out.begin(), Token{Tok::Punct, "-"});
            continue;
        }
        // A minus keeps the operand's type (SQLite's own makes a decimal a float).
        Tokens wrapped = text(*p == "-" ? "tsql_neg(" : *p + "(");
        append(wrapped, out);
        appendText(wrapped, ")");
        out = std::move(wrapped);
    }
    return out;
}

// Collapses each run "operand (op operand)*" into one operand.
std::vector<Item> collapseArithmetic(std::vector<Item> items, const Context& c) {
    std::vector<Item> out;
    out.reserve(items.size());
    auto isUnary = [](const Item& it) { return it.kind == Kind::Arith && (it.word == "+" || it.word == "-" || it.word == "~"); };
    size_t i = 0;
    while (i < items.size()) {
        const bool startsOperand = items[i].kind == Kind::Operand ||
                                   (isUnary(items[i]) && (out.empty() || out.back().kind != Kind::Operand));
        if (!startsOperand) {
            out.push_back(std::move(items[i++]));
            continue;
        }
        std::vector<Term> terms;
        std::vector<std::string> ops;
        size_t j = i;
        size_t chainEnd = i;
        for (;;) {
            Term term;
            size_t k = j;
            while (k < items.size() && isUnary(items[k])) term.prefix.push_back(items[k++].word);
            if (k >= items.size() || items[k].kind != Kind::Operand) break;
            term.operand = &items[k];
            terms.push_back(std::move(term));
            chainEnd = k + 1;
            if (k + 1 < items.size() && items[k + 1].kind == Kind::Arith && items[k + 1].word != "~") {
                ops.push_back(items[k + 1].word);
                j = k + 2;
                continue;
            }
            break;
        }
        // An operator with no operand after it is not part of the chain.
        if (!terms.empty() && ops.size() >= terms.size()) ops.resize(terms.size() - 1);
        if (terms.empty()) {
            out.push_back(std::move(items[i++]));
            continue;
        }
        Item merged;
        merged.kind = Kind::Operand;
        merged.pre = items[i].pre;
        if (ops.empty()) {
            if (terms[0].prefix.empty()) {
                Tokens pre = std::move(items[i].pre);
                merged = std::move(items[chainEnd - 1]);
                merged.pre = std::move(pre);
            } else if (terms[0].operand->number) {
                // A signed number: the text as written.
                for (size_t k = i; k < chainEnd; ++k) {
                    if (k > i) append(merged.tokens, items[k].pre);
                    append(merged.tokens, items[k].tokens);
                }
                merged.simple = terms[0].prefix.size() == 1 &&
                                (terms[0].prefix[0] == "-" || terms[0].prefix[0] == "+");
            } else {
                merged.tokens = unaryTokens(terms[0], c);
            }
            out.push_back(std::move(merged));
            i = chainEnd;
            continue;
        }
        // * / % bind tighter than + and -; both groups run left to right.
        std::vector<Tokens> sums;
        std::vector<std::string> sumOps;
        Tokens cur = unaryTokens(terms[0], c);
        for (size_t k = 0; k < ops.size(); ++k) {
            const Tokens next = unaryTokens(terms[k + 1], c);
            if (ops[k] == "*" || ops[k] == "/" || ops[k] == "%") {
                cur = call(functionOf(ops[k]), cur, next);
            } else {
                sums.push_back(std::move(cur));
                sumOps.push_back(ops[k]);
                cur = next;
            }
        }
        sums.push_back(std::move(cur));
        Tokens acc = sums[0];
        for (size_t k = 0; k < sumOps.size(); ++k) acc = call(functionOf(sumOps[k]), acc, sums[k + 1]);
        merged.tokens = std::move(acc);
        out.push_back(std::move(merged));
        i = chainEnd;
    }
    return out;
}

std::string comparisonOf(const std::string& op) {
    if (op == "==") return "=";
    if (op == "!=") return "<>";
    if (op == "!<") return ">=";
    if (op == "!>") return "<=";
    return op;
}

Item predicate(const Item& first, Tokens tokens) {
    Item p;
    p.kind = Kind::Operand;
    p.pre = first.pre;
    p.tokens = std::move(tokens);
    return p;
}

bool isKw(const std::vector<Item>& v, size_t i, std::string_view w) {
    return i < v.size() && v[i].kind == Kind::Keyword && v[i].word == w;
}

bool isOperand(const std::vector<Item>& v, size_t i) { return i < v.size() && v[i].kind == Kind::Operand; }

bool isComma(const Item& it) { return it.kind == Kind::Other && !it.tokens.empty() && it.tokens[0].text == ","; }

// True when SQLite's comparison of the column with the literal would not
// be SQL Server's: a text column against a number, a number column against
// a quoted text that is no number (SQL Server converts, or fails).
bool needsConversion(const Item& column, const Item& other, const Context& c) {
    if (!column.column || other.tokens.empty()) return false;
    // The literal: one token, or a signed number.
    if (other.tokens.size() > 1 && !(other.tokens.size() == 2 && (isPunct(other.tokens[0], "-") ||
                                                                  isPunct(other.tokens[0], "+"))))
        return false;
    const Token& lit = other.tokens.back();
    if (lit.kind != Tok::Number && lit.kind != Tok::String) return false;
    const tsql::SqlType type = c.columnType(column.tokens);
    if (type.isText()) return lit.kind == Tok::Number;
    if (lit.kind != Tok::String) return false;
    const std::string v = literalValue(lit);
    // '' is 0 on SQL Server; to SQLite's affinity it stays a text.
    if (type.kind == tsql::SqlType::Kind::Int) return !tsql::textToInteger(v) || sfg_Trim(v).empty();
    if (type.kind == tsql::SqlType::Kind::Decimal) return !tsql::decimalFromText(v);
    return false;
}

// The comparisons, BETWEEN and IN.
std::vector<Item> rewritePredicates(std::vector<Item> items, bool isUpdate, const Context& c) {
    std::vector<Item> out;
    out.reserve(items.size());
    bool inSet = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (it.kind == Kind::Keyword) {
            if (it.word == "SET" && isUpdate) inSet = true;
            else if (it.word == "WHERE" || it.word == "FROM") inSet = false;
        }
        if (it.kind == Kind::Compare && !out.empty() && out.back().kind == Kind::Operand && isOperand(items, i + 1)) {
            const bool assignment = inSet && it.word == "=" && out.size() >= 2 && out.back().column &&
                                    ((out[out.size() - 2].kind == Kind::Keyword && out[out.size() - 2].word == "SET") ||
                                     isComma(out[out.size() - 2]));
            const Item& l = out.back();
            const Item& r = items[i + 1];
            if (assignment || (l.simple && r.simple && (l.column || r.column) && !needsConversion(l, r, c) &&
                               !needsConversion(r, l, c))) {
                out.push_back(it);
                continue;
            }
            Tokens t = text("tsql_cmp(");
            append(t, typedTokens(l, c));
            appendText(t, ", ");
            append(t, typedTokens(r, c));
            appendText(t, ") " + comparisonOf(it.word) + " 0");
            out.back() = predicate(l, std::move(t));
            ++i;
            continue;
        }
        // x [NOT] BETWEEN a AND b
        if (it.kind == Kind::Keyword && it.word == "BETWEEN" && isOperand(items, i + 1) && isKw(items, i + 2, "AND") &&
            isOperand(items, i + 3)) {
            const bool negated = !out.empty() && out.back().kind == Kind::Keyword && out.back().word == "NOT";
            const size_t lAt = out.size() - (negated ? 2 : 1);
            if (!out.empty() && lAt < out.size() && out[lAt].kind == Kind::Operand) {
                const Item& l = out[lAt];
                const Item& a = items[i + 1];
                const Item& b = items[i + 3];
                if (!(l.column && a.simple && b.simple && !needsConversion(l, a, c) && !needsConversion(l, b, c))) {
                    Tokens t = text(negated ? "NOT tsql_between(" : "tsql_between(");
                    append(t, typedTokens(l, c));
                    appendText(t, ", ");
                    append(t, typedTokens(a, c));
                    appendText(t, ", ");
                    append(t, typedTokens(b, c));
                    appendText(t, ")");
                    Item p = predicate(l, std::move(t));
                    out.resize(lAt);
                    out.push_back(std::move(p));
                    i += 3;
                    continue;
                }
            }
        }
        // x [NOT] IN (a, b, ...)
        if (it.kind == Kind::Keyword && it.word == "IN" && isOperand(items, i + 1) && items[i + 1].group) {
            const Tokens& g = items[i + 1].tokens;
            const bool subquery = sigIsWord(g, 1, "SELECT") || sigIsWord(g, 1, "WITH");
            const bool negated = !out.empty() && out.back().kind == Kind::Keyword && out.back().word == "NOT";
            const size_t lAt = out.size() - (negated ? 2 : 1);
            if (!subquery && !out.empty() && lAt < out.size() && out[lAt].kind == Kind::Operand && !out[lAt].column) {
                const Item& l = out[lAt];
                Tokens t = text(negated ? "NOT tsql_in(" : "tsql_in(");
                append(t, typedTokens(l, c));
                appendText(t, ", ");
                append(t, slice(g, 1, g.size() - 1));
                appendText(t, ")");
                Item p = predicate(l, std::move(t));
                out.resize(lAt);
                out.push_back(std::move(p));
                ++i;
                continue;
            }
        }
        // The result of a CASE branch carries its type.
        if (items[i].column && !out.empty() && out.back().kind == Kind::Keyword &&
            (out.back().word == "THEN" || out.back().word == "ELSE")) {
            items[i].tokens = typedColumn(items[i].tokens, c);
            items[i].column = items[i].simple = false;
        }
        out.push_back(std::move(items[i]));
    }
    return out;
}

// ORDER BY / GROUP BY items that are expressions sort and group under the
// collation, as a text column does.
void collateSortKeys(std::vector<Item>& items) {
    static const std::set<std::string> kEndOfList = {"HAVING", "LIMIT",   "OFFSET", "UNION", "EXCEPT",
                                                     "INTERSECT", "ORDER", "WINDOW", "FOR"};
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        if (!(isKw(items, i, "ORDER") || isKw(items, i, "GROUP")) || !isKw(items, i + 1, "BY")) continue;
        size_t k = i + 2;
        while (k < items.size()) {
            // One sort key: the items up to "," or the end of the list.
            const size_t start = k;
            while (k < items.size() && !isComma(items[k]) &&
                   !(items[k].kind == Kind::Keyword && kEndOfList.count(items[k].word)) &&
                   !(items[k].kind == Kind::Other && items[k].tokens.empty()))
                ++k;
            size_t exprEnd = start;
            while (exprEnd < k && !(isKw(items, exprEnd, "ASC") || isKw(items, exprEnd, "DESC") ||
                                    isKw(items, exprEnd, "COLLATE")))
                ++exprEnd;
            const bool plain = exprEnd == start + 1 && (items[start].column || items[start].number);
            const bool hasCollate = exprEnd < k && isKw(items, exprEnd, "COLLATE");
            if (exprEnd > start && !plain && !hasCollate) append(items[exprEnd - 1].tokens, text(std::string(" COLLATE ") + tsql::kCollationName));
            if (k < items.size() && isComma(items[k])) {
                ++k;
                continue;
            }
            break;
        }
        i = k > i ? k - 1 : i;
    }
}

// True when a region holds nothing this unit rewrites, at any depth: no
// operator, no comparison, no BETWEEN or IN, no ORDER BY or GROUP BY. Such
// a region (an INSERT's column and value lists, most SELECT lists) comes
// out as it went in, so it is not taken apart.
bool nothingToRewrite(const Tokens& t) {
    for (const Token& tok : t) {
        if (tok.kind == Tok::Punct && (isArithText(tok.text) || isCompareText(tok.text))) return false;
        if (isWord(tok, "BETWEEN") || isWord(tok, "IN") || isWord(tok, "ORDER") || isWord(tok, "GROUP") ||
            isWord(tok, "THEN") || isWord(tok, "ELSE"))
            return false;
    }
    return true;
}

Tokens rewriteRegion(const Tokens& t, bool isUpdate, const Context& c) {
    if (nothingToRewrite(t)) return t;
    std::vector<Item> items = rewritePredicates(collapseArithmetic(itemize(t, c), c), isUpdate, c);
    collateSortKeys(items);
    Tokens out;
    size_t n = 0;
    for (const Item& it : items) n += it.pre.size() + it.tokens.size();
    out.reserve(n);
    for (Item& it : items) {
        std::move(it.pre.begin(), it.pre.end(), std::back_inserter(out));
        std::move(it.tokens.begin(), it.tokens.end(), std::back_inserter(out));
    }
    return out;
}

}  // namespace

Tokens rewriteOperators(const Tokens& t, bool isUpdate, const Context& c) { return rewriteRegion(t, isUpdate, c); }

}  // namespace tobrix::sqlt
