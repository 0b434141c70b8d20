#include "woo/catalogue/WooTaxonomyJson.h"

#include <cmath>

#include "woo/WooRecordJson.h"

namespace tobrix::wootax {

std::string readText(const nlohmann::json& obj, const char* member) {
    auto it = obj.find(member);
    if (it == obj.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_primitive()) return it->dump();
    return "";
}

void readInt(const nlohmann::json& obj, const char* member, long long& target) {
    auto it = obj.find(member);
    if (it == obj.end()) return;
    if (it->is_number_integer()) {
        target = it->get<long long>();
    } else if (it->is_number_float()) {
        // Converting a double outside the 64-bit range is undefined; such a
        // number (1e300) is no id or count and leaves the field as it was.
        const double d = it->get<double>();
        if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) target = static_cast<long long>(d);
    } else if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        try {
            size_t used = 0;
            long long v = std::stoll(s, &used);
            if (used == s.size()) target = v;
        } catch (const std::exception&) {
            // not a number: left as it was
        }
    }
}

void readBool(const nlohmann::json& obj, const char* member, bool& target) {
    auto it = obj.find(member);
    if (it == obj.end()) return;
    if (it->is_boolean()) target = it->get<bool>();
    else if (it->is_number_integer()) target = it->get<long long>() != 0;
}

std::string asciiJson(const nlohmann::ordered_json& value) {
    return wooj::UnicodeEscapes(value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace tobrix::wootax
