// tobrix-schema-gen: writes the SQLite form of the ERP tables from their SQL
// Server DDL. The build runs it; see src/db/SchemaDdl.h for what it accepts.
//
//   tobrix-schema-gen SOURCE_DIR OUTPUT_DIR FILE...
//
// Every FILE (relative to SOURCE_DIR, e.g. store/10_login.sql) is read, the
// set is checked as one database (the store and common tables may share one
// database), and OUTPUT_DIR/FILE receives the SQLite script.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "db/SchemaDdl.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: tobrix-schema-gen SOURCE_DIR OUTPUT_DIR FILE...\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path source = argv[1];
    const fs::path output = argv[2];
    try {
        std::vector<tobrix::DdlScript> scripts;
        for (int i = 3; i < argc; ++i) {
            std::ifstream in(source / argv[i], std::ios::binary);
            if (!in) throw tobrix::DdlError(std::string(argv[i]) + ": cannot be read");
            std::ostringstream text;
            text << in.rdbuf();
            scripts.push_back(tobrix::ddl_Parse(text.str(), argv[i]));
        }
        tobrix::ddl_Resolve(scripts);
        for (const tobrix::DdlScript& s : scripts) {
            const fs::path out = output / s.name;
            fs::create_directories(out.parent_path());
            std::ofstream file(out, std::ios::binary | std::ios::trunc);
            file << tobrix::ddl_SqliteScript(s);
            if (!file) {
                std::cerr << out.string() << ": cannot be written\n";
                return 1;
            }
        }
    } catch (const tobrix::DdlError& e) {
        std::cerr << "schema/sqlserver/" << e.what() << "\n";
        return 1;
    }
    return 0;
}
