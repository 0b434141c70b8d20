// TOP(n) / TOP n after SELECT [DISTINCT|ALL] becomes LIMIT n at the end of
// that SELECT: before the ")" that closes its parentheses, or at the end of
// the statement.
#include "db/SqlTranslate.h"

#include "db/SysFuncGlobal.h"

namespace tobrix::sqlt {

// Keeps a stack of scopes, one for the statement and one per open parenthesis; each records
// whether its SELECT had TOP and the row count. When a scope's ")" arrives, or at the end for the
// statement's own scope, closeScope writes " LIMIT n" there. "SELECT TOP 5 a FROM (SELECT TOP(2) b
// FROM t) x" becomes, blanks aside, "SELECT a FROM (SELECT b FROM t LIMIT 2) x LIMIT 5".
Tokens moveTopToLimit(const Tokens& t, const std::string& stmt) {
    // Most statements have no TOP: nothing to move, nothing to refuse.
    bool hasTopWord = false;
    for (const Token& tok : t)
        if (isWord(tok, "TOP")) {
            hasTopWord = true;
            break;
        }
    if (!hasTopWord) return t;
    struct Scope {
        bool hasTop = false;
        // Set on UNION, EXCEPT or INTERSECT; a TOP before or after it in the same scope is
        // refused, since a LIMIT at the end would cover the whole compound.
        bool compound = false;
        Tokens limit;
    };
    std::vector<Scope> scopes(1);
    Tokens out;
    out.reserve(t.size() + 4);
    auto closeScope = [&](Scope& s) {
        if (!s.hasTop) return;
        while (!out.empty() && out.back().kind == Tok::Space) out.pop_back();
        out.push_back({Tok::Space, " "});
        out.push_back({Tok::Word, "LIMIT"});
        out.push_back({Tok::Space, " "});
        append(out, s.limit);
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (isPunct(tok, "(")) {
            scopes.emplace_back();
            out.push_back(tok);
            continue;
        }
        if (isPunct(tok, ")")) {
            // A ")" with no "(" before it pops nothing, so the statement's own scope is never
            // removed.
            if (scopes.size() > 1) {
                closeScope(scopes.back());
                scopes.pop_back();
            }
            out.push_back(tok);
            continue;
        }
        if (isWord(tok, "UNION") || isWord(tok, "EXCEPT") || isWord(tok, "INTERSECT")) {
            if (scopes.back().hasTop) fail("TOP in a SELECT combined with " + sfg_Upper(tok.text), stmt);
            scopes.back().compound = true;
            out.push_back(tok);
            continue;
        }
        if ((isWord(tok, "UPDATE") || isWord(tok, "DELETE")) && sigIsWord(t, i + 1, "TOP"))
            fail("TOP in " + sfg_Upper(tok.text), stmt);
        if (!isWord(tok, "SELECT")) {
            out.push_back(tok);
            continue;
        }
        out.push_back(tok);
        size_t k = sig(t, i + 1);
        if (k < t.size() && (isWord(t[k], "DISTINCT") || isWord(t[k], "ALL"))) {
            // The blanks and the DISTINCT or ALL are copied so TOP may follow them.
            append(out, slice(t, i + 1, k + 1));
            i = k;
            k = sig(t, i + 1);
        }
        if (k >= t.size() || !isWord(t[k], "TOP")) continue;
        Scope& s = scopes.back();
        if (s.hasTop || s.compound) fail("TOP in a SELECT combined with another SELECT", stmt);
        size_t v = sig(t, k + 1);
        size_t last;
        // TOP(expr) takes the whole parenthesized expression as the count; without parentheses
        // only a number literal is accepted, so TOP @n is refused.
        if (v < t.size() && isPunct(t[v], "(")) {
            last = matchParen(t, v);
            if (last >= t.size()) fail("unbalanced parentheses after TOP", stmt);
            s.limit = trimTokens(slice(t, v + 1, last));
            if (s.limit.empty()) fail("TOP without a row count", stmt);
        } else if (v < t.size() && t[v].kind == Tok::Number) {
            last = v;
            s.limit = {t[v]};
        } else {
            fail("TOP without a row count", stmt);
        }
        // PERCENT and WITH TIES have no LIMIT form in SQLite, so they are refused.
        if (sigIsWord(t, last + 1, "PERCENT")) fail("TOP ... PERCENT", stmt);
        if (sigIsWord(t, last + 1, "WITH") && sigIsWord(t, sig(t, last + 1) + 1, "TIES"))
            fail("TOP ... WITH TIES", stmt);
        s.hasTop = true;
        // The TOP clause is skipped by moving i to its last token; one blank takes its place.
        out.push_back({Tok::Space, " "});
        i = last;
    }
    closeScope(scopes.front());
    return out;
}

}  // namespace tobrix::sqlt
