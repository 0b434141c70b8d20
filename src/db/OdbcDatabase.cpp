// Placeholder until the ODBC backend lands.
#include "db/Database.h"

namespace tobrix {
std::unique_ptr<Database> makeOdbcDatabase(const std::string&, SqlDialect, const std::string& description) {
    throw DbError("ODBC backend not available for " + description);
}
}  // namespace tobrix
