// Placeholder: splits on ";" at line ends only. To be replaced by the rewriter.
#include "db/SqlDialect.h"

namespace tobrix {

std::vector<std::string> translateToSqlite(const std::string& tsql) {
    std::vector<std::string> out;
    std::string cur;
    size_t start = 0;
    while (start <= tsql.size()) {
        size_t nl = tsql.find('\n', start);
        std::string line = tsql.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        bool ends = !line.empty() && line.back() == ';';
        if (ends) line.pop_back();
        for (const char* hint : {"WITH (NOLOCK)", "with (nolock)", "WITH(NOLOCK)"})
            for (size_t at; (at = line.find(hint)) != std::string::npos;) line.erase(at, std::string(hint).size());
        cur += line;
        cur += '\n';
        if (ends) {
            out.push_back(cur);
            cur.clear();
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    if (cur.find_first_not_of(" \r\n\t") != std::string::npos) out.push_back(cur);
    return out;
}

}  // namespace tobrix
