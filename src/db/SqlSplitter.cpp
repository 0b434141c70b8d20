// Splitting a batch into statements.
#include "db/SqlTranslate.h"

#include "db/SysFuncGlobal.h"

namespace tobrix::sqlt {

namespace {

// Splits on ";". A CREATE TRIGGER body keeps its inner semicolons up to
// its END.
std::vector<Tokens> splitStatements(const Tokens& all) {
    std::vector<Tokens> out(1);
    int blockDepth = 0;
    bool trigger = false;
    for (const Token& t : all) {
        Tokens& cur = out.back();
        if (isPunct(t, ";") && blockDepth == 0) {
            out.emplace_back();
            trigger = false;
            continue;
        }
        if (t.kind == Tok::Word) {
            if (!trigger && isWord(t, "TRIGGER")) {
                // "CREATE [TEMP|TEMPORARY] TRIGGER" at the start of a statement.
                std::vector<std::string> words;
                for (const Token& h : cur)
                    if (h.kind == Tok::Word) words.push_back(sfg_Upper(h.text));
                    else if (h.kind != Tok::Space) words.push_back("?");
                trigger = !words.empty() && words[0] == "CREATE" &&
                          (words.size() == 1 ||
                           (words.size() == 2 && (words[1] == "TEMP" || words[1] == "TEMPORARY")));
            } else if (trigger && (isWord(t, "BEGIN") || isWord(t, "CASE"))) {
                ++blockDepth;
            } else if (trigger && isWord(t, "END") && blockDepth > 0) {
                --blockDepth;
            }
        }
        cur.push_back(t);
    }
    return out;
}

bool startsWith(const Tokens& s, std::string_view word) {
    const size_t k = sig(s, 0);
    return k < s.size() && isWord(s[k], word);
}

}  // namespace

std::vector<Tokens> splitBatch(const Tokens& all) {
    // "IF EXISTS (...) UPDATE ... ; ELSE INSERT ..." is one statement in
    // SQL Server: the ";" before ELSE ends only the first branch.
    std::vector<Tokens> statements;
    for (Tokens& part : splitStatements(all)) {
        if (startsWith(part, "ELSE") && !statements.empty() && startsWith(statements.back(), "IF")) {
            statements.back().push_back({Tok::Space, " "});
            append(statements.back(), part);
        } else {
            statements.push_back(std::move(part));
        }
    }
    return statements;
}

}  // namespace tobrix::sqlt
