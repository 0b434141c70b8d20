// EXEC of the ERP's procedures, rewritten into statements on the tables
// that stand for them in the embedded database (schema/sqlite/store/05_procedures.sql).
#include "db/SqlTranslate.h"

#include "db/SysFuncGlobal.h"

namespace tobrix::sqlt {

// Reads a name of one to three parts. Only the last part is the procedure, and the part before it
// must be dbo. Afterwards k is the first significant token after the name.
std::vector<Tokens> translateExec(const Tokens& s, const std::string& stmt) {
    size_t k = sig(s, 1);
    std::vector<std::string> nameParts;
    while (k < s.size() && isIdent(s[k])) {
        nameParts.push_back(normIdent(s[k]));
        if (!sigIsPunct(s, k + 1, ".")) {
            k = sig(s, k + 1);
            break;
        }
        k = sig(s, sig(s, k + 1) + 1);
    }
    if (nameParts.empty()) fail("EXEC without a procedure name", stmt);
    const std::string proc = nameParts.back();
    if (nameParts.size() > 3 || (nameParts.size() >= 2 && nameParts[nameParts.size() - 2] != "dbo"))
        fail("EXEC of a procedure outside the dbo schema", stmt);

    // Arguments: literals only, separated by commas.
    std::vector<std::string> args;
    Tokens rest = trimTokens(slice(s, k, s.size()));
    if (!rest.empty()) {
        // Splits on every comma token. A string literal is a single token, so a comma inside one
        // does not split it.
        std::vector<Tokens> parts(1);
        for (const Token& t : rest) {
            if (isPunct(t, ",")) parts.emplace_back();
            else parts.back().push_back(t);
        }
        for (const Tokens& raw : parts) {
            Tokens a = trimTokens(raw);
            std::string text;
            size_t i = 0;
            // A sign is allowed only before a number. Example: "- 5" becomes the text "-5".
            if (!a.empty() && (isPunct(a[0], "-") || isPunct(a[0], "+"))) {
                text = a[0].text;
                i = sig(a, 1);
            }
            // Each part must be exactly one literal after the optional sign. An empty part, as in
            // "1,,2", fails here before a[i] is read.
            if (i + 1 != a.size() || (a[i].kind != Tok::String && a[i].kind != Tok::Number) ||
                (!text.empty() && a[i].kind != Tok::Number))
                fail("EXEC argument \"" + sfg_Trim(render(a)) + "\" is not a literal", stmt);
            // The literal's token text, quotes included, is spliced into the generated SQL as
            // written.
            args.push_back(text + a[i].text);
        }
    }
    auto needArgs = [&](size_t n) {
        if (args.size() != n)
            fail("EXEC " + proc + " takes " + std::to_string(n) + " argument(s), " + std::to_string(args.size()) +
                     " given",
                 stmt);
    };

    std::vector<Tokens> out;
    // The UPDATE must come before the SELECT so the read sees the incremented number. IFNULL gives
    // 0 when no series row matches.
    if (proc == "corvale_generate_number") {
        needArgs(4);
        const std::string where = " WHERE [CO] = " + args[0] + " AND [Branch] = " + args[1] + " AND [ModCode] = " +
                                  args[2] + " AND [TxTp] = " + args[3];
        out.push_back(tokenize("UPDATE CorvaleNumberSeries SET [LastNumber] = [LastNumber] + 1" + where));
        out.push_back(tokenize("SELECT CAST(IFNULL((SELECT [LastNumber] FROM CorvaleNumberSeries" + where +
                               "), 0) AS INTEGER) AS [Number]"));
        return out;
    }
    if (proc == "pos_getvippoints" || proc == "gsm_getvippoints") {
        needArgs(1);
        const std::string module = proc == "pos_getvippoints" ? "'POS'" : "'GSM'";
        out.push_back(tokenize("SELECT CAST(IFNULL(SUM([Points]), 0) AS INTEGER) AS [TotalPoints] FROM VIPPointsTxans"
                               " WHERE [Module] = " +
                               module + " AND [VIPNo] = " + args[0]));
        return out;
    }
    // Reached only for a procedure name that neither branch above handles.
    fail("unknown procedure \"" + proc + "\"", stmt);
}

}  // namespace tobrix::sqlt
