// libFuzzer target: the taxonomy loaders. The first byte picks the loader
// ('c' category, 't' tag, 'a' attribute, 'T' attribute term, anything else a
// shipping class); the rest is the JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "woo/WooRecordJson.h"
#include "woo/catalogue/WooPAttributeTerms.h"
#include "woo/catalogue/WooPAttributes.h"
#include "woo/catalogue/WooPCategories.h"
#include "woo/catalogue/WooPShippingClasses.h"
#include "woo/catalogue/WooPTags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string json(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0]) {
            case 'c': tobrix::TWooPCategory().LoadFromJSON(json); break;
            case 't': tobrix::TWooPTag().LoadFromJSON(json); break;
            case 'a': tobrix::TWooPAttribute().LoadFromJSON(json); break;
            case 'T': tobrix::TWooPAttributeTerm().LoadFromJSON(json); break;
            default: tobrix::TWooPShippingClass().LoadFromJSON(json); break;
        }
    } catch (const tobrix::EWooJSONTypeError&) {
        // The loader's documented refusal of a member of the wrong type.
    }
    return 0;
}
