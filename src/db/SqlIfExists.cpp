// IF [NOT] EXISTS (query) write [ELSE write]: SQLite has no IF, so each
// branch becomes a statement guarded by the query's outcome. When there
// are two branches the outcome is recorded first, in a temporary table:
// the branch that runs first may change what the query finds (a DELETE of
// a row it tests, an INSERT into a table it joins), and the second branch
// must still follow the outcome SQL Server saw.
#include "db/SqlTranslate.h"

#include "db/SysFuncGlobal.h"

namespace tobrix::sqlt {

namespace {

// A write statement that only takes effect when `guard` (a condition) holds.
Tokens guarded(const Tokens& s, const std::string& guard, const std::string& stmt) {
    size_t k = sig(s, 0);
    if (k < s.size() && (isWord(s[k], "UPDATE") || isWord(s[k], "DELETE"))) {
        Tokens out;
        size_t where = topLevelWord(s, "WHERE");
        if (where < s.size()) {
            append(out, slice(s, 0, where + 1));
            appendText(out, " (");
            append(out, slice(s, where + 1, s.size()));
            appendText(out, ") AND " + guard);
        } else {
            append(out, s);
            appendText(out, " WHERE " + guard);
        }
        return out;
    }
    if (k < s.size() && isWord(s[k], "INSERT")) {
        size_t values = topLevelWord(s, "VALUES");
        if (values < s.size()) {
            size_t open = sig(s, values + 1);
            if (open >= s.size() || !isPunct(s[open], "(")) fail("INSERT without a row of values", stmt);
            size_t close = matchParen(s, open);
            if (close >= s.size() || sig(s, close + 1) != s.size())
                fail("INSERT of several rows in an IF branch", stmt);
            Tokens out = slice(s, 0, values);
            appendText(out, "SELECT ");
            append(out, slice(s, open + 1, close));
            appendText(out, " WHERE " + guard);
            return out;
        }
        size_t select = topLevelWord(s, "SELECT");
        if (select < s.size()) {
            Tokens out = slice(s, 0, select);
            appendText(out, "SELECT * FROM (");
            append(out, slice(s, select, s.size()));
            appendText(out, ") WHERE " + guard);
            return out;
        }
        fail("INSERT without VALUES or SELECT in an IF branch", stmt);
    }
    fail("only a single UPDATE, INSERT or DELETE may follow IF EXISTS or ELSE", stmt);
}

}  // namespace

std::vector<Tokens> translateIf(const Tokens& s, const std::string& stmt) {
    size_t k = sig(s, 1);
    bool negated = false;
    if (k < s.size() && isWord(s[k], "NOT")) {
        negated = true;
        k = sig(s, k + 1);
    }
    if (k >= s.size() || !isWord(s[k], "EXISTS")) fail("IF without EXISTS", stmt);
    size_t open = sig(s, k + 1);
    if (open >= s.size() || !isPunct(s[open], "(")) fail("IF EXISTS without a parenthesized query", stmt);
    size_t close = matchParen(s, open);
    if (close >= s.size()) fail("unbalanced parentheses after IF EXISTS", stmt);
    const Tokens cond = trimTokens(slice(s, open + 1, close));
    if (cond.empty() || !isWord(cond[0], "SELECT")) fail("IF EXISTS without a SELECT", stmt);

    // The ELSE of the IF: outside parentheses and outside CASE ... END.
    size_t elseAt = s.size();
    int depth = 0, caseDepth = 0;
    for (size_t i = close + 1; i < s.size(); ++i) {
        if (isPunct(s[i], "(")) ++depth;
        else if (isPunct(s[i], ")")) --depth;
        else if (depth == 0 && isWord(s[i], "CASE")) ++caseDepth;
        else if (depth == 0 && isWord(s[i], "END") && caseDepth > 0) --caseDepth;
        else if (depth == 0 && caseDepth == 0 && isWord(s[i], "ELSE")) {
            elseAt = i;
            break;
        }
    }
    Tokens first = trimTokens(slice(s, close + 1, elseAt));
    Tokens second = elseAt < s.size() ? trimTokens(slice(s, elseAt + 1, s.size())) : Tokens{};
    if (first.empty()) fail("IF EXISTS without a statement", stmt);
    if (elseAt < s.size() && second.empty()) fail("ELSE without a statement", stmt);
    for (const Tokens* b : {&first, &second}) {
        if (b->empty()) continue;
        if (!isWord((*b)[0], "UPDATE") && !isWord((*b)[0], "INSERT") && !isWord((*b)[0], "DELETE"))
            fail("only a single UPDATE, INSERT or DELETE may follow IF EXISTS or ELSE", stmt);
    }
    // whenFound runs when the query finds a row, otherwise whenMissing.
    const Tokens& whenFound = negated ? second : first;
    const Tokens& whenMissing = negated ? first : second;
    const std::string condText = sfg_Trim(render(cond));
    const std::string found = "EXISTS (" + condText + ")";

    std::vector<Tokens> out;
    if (whenFound.empty() || whenMissing.empty()) {
        // One branch: its guard is evaluated once, before it writes.
        if (!whenFound.empty()) out.push_back(guarded(whenFound, found, stmt));
        if (!whenMissing.empty()) out.push_back(guarded(whenMissing, "NOT " + found, stmt));
        return out;
    }
    out.push_back(tokenize("CREATE TEMP TABLE IF NOT EXISTS tobrix_if_outcome (found INTEGER NOT NULL)"));
    out.push_back(tokenize("DELETE FROM temp.tobrix_if_outcome"));
    out.push_back(tokenize("INSERT INTO temp.tobrix_if_outcome (found) SELECT " + found));
    out.push_back(guarded(whenFound, "EXISTS (SELECT 1 FROM temp.tobrix_if_outcome WHERE found = 1)", stmt));
    out.push_back(guarded(whenMissing, "EXISTS (SELECT 1 FROM temp.tobrix_if_outcome WHERE found = 0)", stmt));
    return out;
}

}  // namespace tobrix::sqlt
